// Files and folders by name on POSIX: existence, deletion, renaming, DOS attributes and times,
// folder trees, free space and the well-known folders, all in engine path form.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos_time_range.h"
#include "platform/platform.h"
#include "platform/posix/attribute_mode.h"
#include "platform/posix/by_name.h"
#include "platform/posix/folder_listings.h"
#include "platform/posix/path_mapping.h"

namespace qp::platform::posix {
namespace {

// errno is clobbered too easily between a failure and the caller's question, so keep our own.
thread_local int tLastError = 0;

// `followed`, when given, tells whether the answer came from a stat that follows a link.
bool StatResolved(FolderListings* listings, const std::u16string& path, std::string& native, struct stat& st,
                  bool* followed = nullptr) {
  // The lookup may already have a status. Found uses the status the lookup took, Missing reports
  // the lookup's own error, and any other state falls back to a stat of the resolved name.
  Lookup lookup;
  native = ResolveExisting(path, listings, &lookup);
  // An empty result means the path could not be resolved at all; it is reported as ENOENT.
  if (native.empty()) {
    return Fail(ENOENT);
  }
  if (lookup.state == Lookup::Found) {
    st = lookup.st;
  } else if (lookup.state == Lookup::Missing) {
    return Fail(lookup.error);
  } else {
    // Set before the stat, so that on failure FileExistsIn knows a stat that follows links was
    // tried and a dangling link may be the cause.
    if (followed != nullptr) *followed = true;
    if (stat(native.c_str(), &st) != 0) return Fail(errno);
  }
  return true;
}

// The DOS attributes of what `native` names, `st` its status.
uint32_t AttributesOf(const std::string& native, const struct stat& st) {
  // Folders get faDirectory and everything else faArchive. Read-only is the owner's write bit, as
  // File checks it. A dot-name is hidden: ".profile" is, while "." (one character) and ".." are
  // not.
  uint32_t attributes = 0;
  if (S_ISDIR(st.st_mode)) {
    attributes |= faDirectory;
  } else {
    attributes |= faArchive;
  }
  if ((st.st_mode & S_IWUSR) == 0) {
    attributes |= faReadOnly;
  }
  std::string folder, name;
  SplitPath(native, folder, name);
  if (name.size() > 1 && name[0] == '.' && name != "..") {
    attributes |= faHidden;
  }
  return attributes;
}

}  // namespace

// Stores the error in the thread-local slot and returns false, so callers can write "return
// Fail(e)" or "ok || Fail(e)".
bool Fail(int error) {
  tLastError = error;
  return false;
}

bool FileExistsIn(FolderListings* listings, const std::u16string& path) {
  std::string native;
  struct stat st;
  bool followed = false;
  if (!StatResolved(listings, path, native, st, &followed)) {
    // A symbolic link whose target is missing is still a name that is taken: the overwrite
    // rules must judge it as a file, or a create would write through it.
    const int error = tLastError;
    // lstat looks at the name itself rather than its target, so only a link whose target is
    // missing counts as taken here.
    if (followed && lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return true;
    return Fail(error);
  }
  // An existing folder is not a file: the answer is false with EISDIR.
  return !S_ISDIR(st.st_mode) || Fail(EISDIR);
}

bool DeleteFileIn(FolderListings* listings, const std::u16string& path) {
  // lstat judges the name, not a link's target. So a link is unlinked itself, and the read-only
  // guard applies only to regular files.
  const std::string native = ResolveExisting(path, listings);
  struct stat st;
  if (native.empty() || lstat(native.c_str(), &st) != 0) {
    return Fail(native.empty() ? ENOENT : errno);
  }
  if (S_ISDIR(st.st_mode)) {
    return Fail(EISDIR);
  }
  // As on Windows, the read-only attribute protects a file from deletion.
  if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
    return Fail(EACCES);
  }
  if (unlink(native.c_str()) != 0) {
    return Fail(errno);
  }
  // The listing is updated only after the unlink succeeded, so a failed delete leaves it as it
  // was.
  if (listings != nullptr) listings->NoteRemoved(native);
  return true;
}

bool MoveFileReplaceIn(FolderListings* listings, const std::u16string& from, const std::u16string& to) {
  // An empty source or target means one side could not be resolved; ENOENT is returned before
  // anything is renamed.
  const std::string source = ResolveExisting(from, listings);
  const std::string target = ResolveForCreate(to, listings);
  if (source.empty() || target.empty()) {
    return Fail(ENOENT);
  }
  if (rename(source.c_str(), target.c_str()) != 0) {
    return Fail(errno);
  }
  if (listings != nullptr) {
    // Removal is noted first. If it drops the folder's listing, NoteCreated finds none, and the
    // next lookup rescans that folder.
    listings->NoteRemoved(source);
    listings->NoteCreated(target);
  }
  return true;
}

uint32_t FileAttributesIn(FolderListings* listings, const std::u16string& path) {
  std::string native;
  struct stat st;
  // Any failure gives kInvalidAttributes, with the reason in LastSystemError.
  if (!StatResolved(listings, path, native, st)) return kInvalidAttributes;
  return AttributesOf(native, st);
}

bool SetFileAttributesIn(FolderListings* listings, const std::u16string& path, uint32_t attributes) {
  std::string native;
  struct stat st;
  if (!StatResolved(listings, path, native, st)) return false;
  // Only the permission bits go to ModeForAttributes. chmod runs only when they change, so asking
  // for the attributes a file already has succeeds without touching it.
  const mode_t mode = ModeForAttributes(st.st_mode & 07777, attributes);
  if (mode != (st.st_mode & 07777) && chmod(native.c_str(), mode) != 0) {
    return Fail(errno);
  }
  return true;
}

namespace {

// Local time as DOS fields; false (errno set) when the system cannot convert the time.
bool LocalDosDateTime(time_t t, uint32_t& dos) {
  // Packs local time into DOS fields. For 2024-03-15 13:45:30 the date is (44<<9)|(3<<5)|15 =
  // 22639 and the time is (13<<11)|(45<<5)|15 = 28079. Seconds are halved, so odd seconds round
  // down.
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) {
    Fail(EOVERFLOW);
    return false;
  }
  const int year = local.tm_year + 1900;
  // The 7-bit year field counts from 1980, so 2107 is its last year. Years outside that range
  // clamp to the limits instead of failing.
  if (year < 1980 || year > 2107) {
    dos = year < 1980 ? kDosDateTimeMin : kDosDateTimeMax;
    return true;
  }
  const uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) |
                        (static_cast<uint32_t>(local.tm_mon + 1) << 5) |
                        static_cast<uint32_t>(local.tm_mday);
  // A leap second (tm_sec 60) still has to fit the 5-bit field.
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  const uint32_t time = (static_cast<uint32_t>(local.tm_hour) << 11) |
                        (static_cast<uint32_t>(local.tm_min) << 5) |
                        static_cast<uint32_t>(second / 2);
  dos = (date << 16) | time;
  return true;
}

}  // namespace

int64_t FileDosDateTimeIn(FolderListings* listings, const std::u16string& path) {
  std::string native;
  struct stat st;
  if (!StatResolved(listings, path, native, st)) return -1;
  uint32_t dos = 0;
  // Only whole seconds of the modification time are used; the nanoseconds are dropped.
  if (!LocalDosDateTime(st.st_mtim.tv_sec, dos)) return -1;
  return dos;
}

}  // namespace qp::platform::posix

namespace qp::platform {

using posix::Fail;

// The value is per thread, so it reports the last failure on the calling thread only.
int LastSystemError() {
  return posix::tLastError;
}

bool FileExists(const std::u16string& path) {
  return posix::FileExistsIn(nullptr, path);
}

bool DirectoryExists(const std::u16string& path) {
  std::string native;
  struct stat st;
  if (!posix::StatResolved(nullptr, path, native, st)) return false;
  // A path that exists but is not a folder gives false with ENOTDIR.
  return S_ISDIR(st.st_mode) || Fail(ENOTDIR);
}

bool DeleteFile(const std::u16string& path) {
  return posix::DeleteFileIn(nullptr, path);
}

bool MoveFileReplace(const std::u16string& from, const std::u16string& to) {
  return posix::MoveFileReplaceIn(nullptr, from, to);
}

uint32_t GetFileAttributes(const std::u16string& path) {
  return posix::FileAttributesIn(nullptr, path);
}

bool SetFileAttributes(const std::u16string& path, uint32_t attributes) {
  return posix::SetFileAttributesIn(nullptr, path, attributes);
}

int64_t FileDosDateTime(const std::u16string& path) {
  return posix::FileDosDateTimeIn(nullptr, path);
}

bool GetFileFacts(const std::u16string& path, FileFacts& facts) {
  std::string native;
  struct stat st;
  if (!posix::StatResolved(nullptr, path, native, st)) return false;
  // Folders report size 0. UnixTime is the raw modification time in seconds, not converted to DOS
  // form.
  facts.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  facts.UnixTime = static_cast<int64_t>(st.st_mtime);
  facts.Attributes = posix::AttributesOf(native, st);
  return true;
}

uint32_t DosDateTimeFromUnix(int64_t seconds) {
  uint32_t dos = 0;
  // Never fails: when local time cannot be computed, negative seconds clamp to the earliest DOS
  // value and all others to the latest.
  if (!posix::LocalDosDateTime(static_cast<time_t>(seconds), dos)) return seconds < 0 ? kDosDateTimeMin : kDosDateTimeMax;
  return dos;
}

DriveType GetDriveType(const std::u16string&) {
  return DriveType::Fixed;
}

// Walks up to the nearest existing ancestor. For a missing "/data/out/new/sub", statvfs fails with
// ENOENT, then "/data/out/new" is tried, then "/data/out", which answers.
int64_t DiskFreeSpace(const std::u16string& path) {
  std::string native = posix::ResolveExisting(path);
  if (native.empty()) native.assign(1, '.');
  for (;;) {
    struct statvfs vfs;
    if (statvfs(native.c_str(), &vfs) == 0) {
      // f_bavail counts the blocks free to unprivileged users, and f_frsize gives their size in
      // bytes.
      return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
    }
    if (errno != ENOENT && errno != ENOTDIR) {
      Fail(errno);
      return -1;
    }
    std::string folder, name;
    posix::SplitPath(native, folder, name);
    const std::string parent = folder.empty() ? "." : folder;
    // When the parent comes out equal to the path, there is no ancestor left to try.
    if (parent == native) {
      Fail(ENOENT);
      return -1;
    }
    native = parent;
  }
}

std::u16string TempFolder() {
  const char* env = std::getenv("TMPDIR");
  // Uses TMPDIR when it is set and non-empty, else "/tmp". Trailing slashes are trimmed, and the
  // engine form then gets exactly one trailing backslash.
  std::string folder = env != nullptr && env[0] != '\0' ? env : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') {
    folder.pop_back();
  }
  std::u16string result = posix::FromNativePath(folder);
  if (result.empty() || result.back() != u'\\') {
    result.push_back(u'\\');
  }
  return result;
}

std::u16string CurrentFolder() {
  std::vector<char> buffer(4096);
  // getcwd fails with ERANGE while the buffer is too small, so the buffer doubles until the path
  // fits. Any other error gives an empty string.
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      Fail(errno);
      return std::u16string();
    }
    buffer.resize(buffer.size() * 2);
  }
  return posix::FromNativePath(buffer.data());
}

std::u16string ExecutablePath() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) {
      Fail(errno);
      return std::u16string();
    }
    // readlink neither terminates the result nor reports truncation, so a result that fills the
    // buffer is retried with a buffer twice the size.
    if (static_cast<size_t>(n) < buffer.size()) {
      return posix::FromNativePath(std::string_view(buffer.data(), static_cast<size_t>(n)));
    }
    buffer.resize(buffer.size() * 2);  // possibly truncated: try again with more room
  }
}

}  // namespace qp::platform
