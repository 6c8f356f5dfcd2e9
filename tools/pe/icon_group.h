// The program's application icon: the first icon group of its resources (the one Explorer
// shows) and the icon images it names, replaced by the images of an icon file.
#pragma once

#include <vector>

#include "tools/pe/icon_file.h"
#include "tools/pe/resource_tree.h"

// Replaces the first icon group (keeping its name and language) and the images only it used,
// or adds group 1, language neutral, when the program has no icon. The new images take the
// lowest free icon numbers.
void ReplaceApplicationIcon(std::vector<ResourceEntry>& entries, const std::vector<IconImage>& images);
