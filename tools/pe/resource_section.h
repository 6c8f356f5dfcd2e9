// A program image's resources read out and put back: the resource section rebuilt in place
// (the base-relocation section behind it moved along) or, where the layout does not allow
// that, a new resource section added at the end. The section table, the image size, the
// size of initialised data and the checksum follow; no other byte of the program changes.
#pragma once

#include <vector>

#include "tools/pe/pe_image.h"
#include "tools/pe/resource_tree.h"

// The image's resources (none when it has no resource directory).
std::vector<ResourceEntry> ReadImageResources(const PeImage& image);

// The image with `entries` as its resources. Throws EPeFormat when neither way fits the image.
Bytes ReplaceImageResources(const PeImage& image, const std::vector<ResourceEntry>& entries);
