// Maps engine paths (UTF-16, '\' separators) to POSIX paths (UTF-8, '/') and back, and finds
// names the way a case-insensitive Windows file system would when the exact one is missing.
// The lookups take the folder listings of a destination when there is one (kept and trusted
// for its lifetime) and scan afresh for each question when there is none.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace qp::platform::posix {

class FolderListings;

// '\' becomes '/', UTF-16 becomes UTF-8. Nothing else is interpreted (no drive letters).
std::string ToNativePath(std::u16string_view path);
// The reverse: UTF-8 to UTF-16, '/' to '\'.
std::u16string FromNativePath(std::string_view native);

// What resolving learnt about the path it returned, so that a caller about to stat that same
// path need not ask the system a second time. Found: it exists and is no symbolic link, st is
// what stat gives. Missing: it does not exist, error is what stat reports. Unknown: ask.
struct Lookup {
  enum State { Unknown, Found, Missing };
  State state = Unknown;
  struct stat st {};
  int error = 0;
};

// The POSIX path of an existing file or folder: the exact name when it exists, otherwise every
// missing component is looked up case-insensitively in its folder. When nothing matches the
// mapped path comes back unchanged, so the caller's system call reports ENOENT. `lookup`,
// when given, is filled; `listings` may be null.
std::string ResolveExisting(std::u16string_view path, FolderListings* listings = nullptr, Lookup* lookup = nullptr);
// The POSIX path for a name about to be created: the folders are resolved as above; the last
// component is the existing file whose name differs only in letter case when there is one,
// otherwise it is kept exactly as given.
std::string ResolveForCreate(std::u16string_view path, FolderListings* listings = nullptr);

// Case-insensitive lookup of name inside folder ("" for the current folder), through
// `listings` when given. Writes the name as it is on disk into match.
bool FindFolded(FolderListings* listings, const std::string& folder, std::string_view name, std::string& match);

// Folder and last component of a POSIX path ("" as folder for a bare name).
void SplitPath(const std::string& path, std::string& folder, std::string& name);
// `folder` + '/' + `name`, without doubling a separator.
std::string Join(const std::string& folder, const std::string& name);

}  // namespace qp::platform::posix
