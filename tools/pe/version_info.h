// The program's version resource with the publisher's strings set: every string table gets
// them (other strings stay), and a dotted numeric FileVersion or ProductVersion also sets the
// fixed file-version numbers that Properties shows.
#pragma once

#include <vector>

#include "tools/pe/resource_tree.h"
#include "tools/pe/version_strings.h"

// Changes the version resource among `entries` (every language of it), or adds one (language
// neutral, Unicode) when the program has none. Throws EPeFormat when the existing one does
// not read.
void ApplyVersionStrings(std::vector<ResourceEntry>& entries, const std::vector<VersionString>& strings);
