// The held destination folder and the opens resolved beneath it without following links.
#include "platform/posix/beneath.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/posix/path_mapping.h"

#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

namespace qp::platform::posix {
namespace {

// Cleared once the system answers that it has no openat2 (an older kernel, or a sandbox that
// filters it): the plain open, after the folders were checked one by one, is then all there
// is. A fact about the system, the same for every destination.
std::atomic<bool> gHaveOpenat2{true};

// openat2 with RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS, or -1 with errno; ENOSYS when the
// system lacks it.
int OpenNoLinks(int dirFd, const char* relative, int flags, mode_t mode) {
#if defined(SYS_openat2) && defined(RESOLVE_BENEATH)
  if (gHaveOpenat2.load(std::memory_order_relaxed)) {
    struct open_how how {};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    const long fd = syscall(SYS_openat2, dirFd, relative, &how, sizeof how);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
    gHaveOpenat2.store(false, std::memory_order_relaxed);
  }
#else
  (void)dirFd, (void)relative, (void)flags, (void)mode;
#endif
  errno = ENOSYS;
  return -1;
}

// The part of `native` below `root`, or empty when it is not below it. Every separator
// between the two goes: a destination given with a trailing '/' joins its items with a
// second one, and a part that starts with '/' is not below anything to openat2.
std::string BelowFolder(const std::string& root, const std::string& native) {
  if (root.empty()) return std::string();
  const size_t prefix = root == "/" ? 0 : root.size();
  if (native.compare(0, prefix, root, 0, prefix) != 0 || native.size() <= prefix || native[prefix] != '/')
    return std::string();
  const size_t start = native.find_first_not_of('/', prefix);
  return start == std::string::npos ? std::string() : native.substr(start);
}

}  // namespace

HeldFolder::~HeldFolder() {
  if (fd_ >= 0) ::close(fd_);
}

int HeldFolder::Hold(FolderListings* listings) {
  if (fd_ >= 0) return fd_;
  std::string path = root_;
  fd_ = ::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0 && errno == ENOENT) {
    // Typed in another letter case than the folder has on disk.
    path = ResolveExisting(FromNativePath(root_), listings);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    fd_ = ::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd_ >= 0) held_ = path;
  return fd_;
}

std::string HeldFolder::Below(const std::string& native) const {
  std::string relative = BelowFolder(root_, native);
  if (relative.empty() && !held_.empty() && held_ != root_) relative = BelowFolder(held_, native);
  return relative;
}

int HeldFolder::Open(const std::string& native, int flags, mode_t mode, FolderListings* listings) {
  const std::string relative = Below(native);
  if (!relative.empty() && Hold(listings) >= 0) {
    const int fd = OpenNoLinks(fd_, relative.c_str(), flags, mode);
    if (fd >= 0 || errno != ENOSYS) return fd;
  }
  return ::open(native.c_str(), flags | O_CLOEXEC, mode);
}

bool FolderExistsBeneath(int rootFd, const std::string& relative) {
  const int fd = OpenNoLinks(rootFd, relative.c_str(), O_PATH | O_DIRECTORY, 0);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace qp::platform::posix
