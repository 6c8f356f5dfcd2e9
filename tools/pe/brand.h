// The publisher's branding of a self-extractor's stub: its application icon and its version
// strings, written into the program image before the archive is appended.
#pragma once

#include <vector>

#include "tools/pe/byte_io.h"
#include "tools/pe/icon_file.h"
#include "tools/pe/version_strings.h"

struct BrandRequest {
  std::vector<IconImage> Icon;  // none: the stub's icon stays
  std::vector<VersionString> Version;

  bool Empty() const { return Icon.empty() && Version.empty(); }
};

// The stub's bytes with the request applied. Throws EPeFormat when the stub is not a program
// image that can be rewritten: damaged headers or resources, a signature or other data behind
// the image (sign the self-extractor after it is made, never the stub before).
Bytes BrandProgram(Bytes stub, const BrandRequest& request);
