// Making folder trees on Win32, with junctions and symbolic links followed only up to a point.
#pragma once

#include <cstddef>
#include <string>

namespace qp::platform::win32 {

// Creates the folder and every missing parent. Reparse points are followed only within the
// first `followLinksUpTo` characters (the folder the person chose); an existing one further
// down fails the call instead of being entered.
bool ForceDirectoriesFollowingUpTo(const std::u16string& path, size_t followLinksUpTo);

}  // namespace qp::platform::win32
