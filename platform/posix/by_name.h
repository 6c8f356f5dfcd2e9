// The by-name file operations of the POSIX layer, with the folder listings they look names
// up through: a destination's own (Destination), or none (the free functions of platform.h).
// Each leaves its error where LastSystemError() finds it, as the free functions do.
#pragma once

#include <cstdint>
#include <string>

namespace qp::platform::posix {

class FolderListings;
class HeldFolder;

// Records `error` as the calling thread's last one; false, for `return Fail(...)`.
bool Fail(int error);

bool FileExistsIn(FolderListings* listings, const std::u16string& path);
bool DeleteFileIn(FolderListings* listings, const std::u16string& path);
bool MoveFileReplaceIn(FolderListings* listings, const std::u16string& from, const std::u16string& to);
uint32_t FileAttributesIn(FolderListings* listings, const std::u16string& path);
bool SetFileAttributesIn(FolderListings* listings, const std::u16string& path, uint32_t attributes);
int64_t FileDosDateTimeIn(FolderListings* listings, const std::u16string& path);
// Folders with links followed everywhere (ForceDirectories).
bool ForceDirectoriesIn(FolderListings* listings, const std::string& native);
// The folders of `native` below `held`'s chosen folder, whose native path is the first
// `rootLength` characters of `native`: the chosen folder as ForceDirectoriesIn does, the rest
// without following a link.
bool ForceBeneathIn(FolderListings* listings, HeldFolder& held, const std::string& native, size_t rootLength);
// A descriptor of `path` created for reading and writing (truncated when it exists), or -1
// with the cause in `error`. With `exclusive`, a name that is taken (in any letter case)
// fails with EEXIST. `held` and `listings` may be null.
int CreateDescriptor(const std::u16string& path, bool exclusive, HeldFolder* held, FolderListings* listings,
                     int& error);

}  // namespace qp::platform::posix
