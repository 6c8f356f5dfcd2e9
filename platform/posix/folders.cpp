// Making folder trees on POSIX: with links followed (a path that was chosen whole), or below
// a destination's held folder, entered by descriptor without following a link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/beneath.h"
#include "platform/posix/by_name.h"
#include "platform/posix/folder_listings.h"
#include "platform/posix/path_mapping.h"

namespace qp::platform::posix {
namespace {

// Opens the folder `name` inside dirFd without following a link, or -1 with errno: ELOOP
// for a link, ENOTDIR for anything else that is no folder.
int OpenFolderNoFollow(int dirFd, const std::string& name) {
  const int fd = openat(dirFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0 || errno != ENOTDIR) return fd;
  struct stat st;
  errno = fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
  return -1;
}

bool Listed(FolderListings* listings, const std::string& folder) {
  return listings != nullptr && listings->IsListed(folder);
}

// The walk below the held folder: the folders entered, each by descriptor with the length of
// its path, the held folder at the bottom. Only a path that goes back with ".." needs more
// than the last one kept open.
class BeneathWalk {
 public:
  BeneathWalk(FolderListings* listings, int rootFd, std::string current, bool climbs)
      : listings_(listings), current_(std::move(current)), climbs_(climbs), entered_{{rootFd, current_.size()}} {}
  ~BeneathWalk() {
    for (size_t i = 1; i < entered_.size(); ++i)
      if (entered_[i].first >= 0) close(entered_[i].first);
  }
  BeneathWalk(const BeneathWalk&) = delete;
  BeneathWalk& operator=(const BeneathWalk&) = delete;

  // One component of the path; `last` for the deepest folder. False with the error recorded.
  bool Step(const std::string& component, bool last);

 private:
  bool Climb();
  // The folder `component` inside the one entered last, by descriptor: -1 when it is missing.
  bool Find(int fd, const std::string& component, std::string& next, int& child);

  FolderListings* listings_;
  std::string current_;
  const bool climbs_;
  std::vector<std::pair<int, size_t>> entered_;
  bool made_ = false;  // the folder entered last was just made: nothing is in it yet
};

bool BeneathWalk::Climb() {
  // ".." goes back to the folder entered before, never above the held folder.
  if (entered_.size() == 1) return Fail(EINVAL);
  if (entered_.back().first >= 0) close(entered_.back().first);
  entered_.pop_back();
  current_.resize(entered_.back().second);
  made_ = false;
  return true;
}

bool BeneathWalk::Find(int fd, const std::string& component, std::string& next, int& child) {
  if (!Listed(listings_, current_)) {
    child = OpenFolderNoFollow(fd, component);
    if (child < 0 && errno != ENOENT) return Fail(errno);
  }
  // A folder that differs only in case may stand in for the name, but a symbolic link may
  // not: it would lead the tree out of where it is being made. The exact name is made then;
  // the exact name as a link is refused.
  std::string match;
  if (child < 0 && FindFolded(listings_, current_, component, match)) {
    child = OpenFolderNoFollow(fd, match);
    if (child >= 0) {
      next = Join(current_, match);
    } else if (errno != ELOOP || match == component) {
      return Fail(errno);
    }
  }
  return true;
}

bool BeneathWalk::Step(const std::string& component, bool last) {
  if (component.empty() || component == ".") return true;
  if (component == "..") return Climb();
  const int fd = entered_.back().first;
  if (fd < 0) return Fail(ENOENT);  // only the last folder is left unentered
  std::string next = Join(current_, component);
  int child = -1;
  if (!made_ && !Find(fd, component, next, child)) return false;
  bool madeHere = false;
  if (child < 0) {
    if (mkdirat(fd, component.c_str(), 0777) == 0) {
      if (listings_ != nullptr) listings_->NoteCreated(next);
      madeHere = true;
    } else if (errno != EEXIST) {
      return Fail(errno);
    }
    // The last folder, just made, need not be entered: files are opened from the held
    // folder. One made meanwhile by someone else is checked to be a folder, not a link.
    if (!(last && madeHere)) {
      child = OpenFolderNoFollow(fd, component);
      if (child < 0) return Fail(errno);
    }
  }
  made_ = madeHere;
  current_ = std::move(next);
  if (!climbs_ && entered_.size() > 1) {
    if (fd >= 0) close(fd);
    entered_.pop_back();
  }
  entered_.emplace_back(child, current_.size());
  return true;
}

bool Climbs(std::string_view rest) {
  return rest == ".." || rest.substr(0, 3) == "../" || rest.find("/../") != std::string_view::npos ||
         (rest.size() >= 3 && rest.substr(rest.size() - 3) == "/..");
}

// Makes the folders of `native` from `pos` on inside the held folder `rootFd` (whose path is
// `current`), entering each by descriptor without following links: a folder swapped for a
// link between two steps is never entered, and nothing is made through one. A folder whose
// listing is kept answers whether a name is there without a call.
bool WalkBeneath(FolderListings* listings, int rootFd, const std::string& current, const std::string& native,
                 size_t pos) {
  const size_t stop = native.find_last_not_of('/') + 1;
  while (pos < stop && native[pos] == '/') ++pos;
  if (pos >= stop) return true;  // the held folder itself
  std::string match;
  // A tree that is all there, as in every folder but the first of a run: one call. A name the
  // held folder's listing lacks is not looked for.
  const std::string first = native.substr(pos, native.find('/', pos) - pos);
  if ((!Listed(listings, current) || (FindFolded(listings, current, first, match) && match == first)) &&
      FolderExistsBeneath(rootFd, native.substr(pos, stop - pos)))
    return true;
  // No name the system could take is longer; walking by descriptor would not notice.
  if (stop - pos >= PATH_MAX) return Fail(ENAMETOOLONG);
  BeneathWalk walk(listings, rootFd, current, Climbs(std::string_view(native.data() + pos, stop - pos)));
  while (pos < stop) {
    size_t end = native.find('/', pos);
    if (end == std::string::npos || end > stop) end = stop;
    const std::string component = native.substr(pos, end - pos);
    pos = end + 1;
    if (!walk.Step(component, pos >= stop)) return false;
  }
  return true;
}

// One component of a tree made with links followed: the folder `next` inside `current`,
// reused in another letter case when there is one, made when missing.
bool FollowStep(FolderListings* listings, const std::string& current, const std::string& component,
                std::string& next, bool& made) {
  struct stat st;
  std::string match;
  if (made) {
    // Inside a folder just made, nothing is there yet.
    if (mkdir(next.c_str(), 0777) != 0) return Fail(errno);
    if (listings != nullptr) listings->NoteCreated(next);
  } else if (stat(next.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return Fail(ENOTDIR);
  } else if (component != "." && component != ".." && FindFolded(listings, current, component, match)) {
    next = Join(current, match);
    if (stat(next.c_str(), &st) != 0) return Fail(errno);
    if (!S_ISDIR(st.st_mode)) return Fail(ENOTDIR);
  } else if (mkdir(next.c_str(), 0777) == 0) {
    if (listings != nullptr) listings->NoteCreated(next);
    made = true;
  } else if (errno != EEXIST) {
    return Fail(errno);
  } else if (stat(next.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Fail(ENOTDIR);  // made meanwhile, as something else
  }
  return true;
}

}  // namespace

bool ForceDirectoriesIn(FolderListings* listings, const std::string& native) {
  if (native.empty()) return Fail(ENOENT);
  // The folder of an earlier run, or one made beside another: one call settles it.
  struct stat st;
  if (stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  // Walk the components, reusing an existing folder whose name differs only in case, as a
  // Windows file system would, and creating the rest.
  std::string current = native[0] == '/' ? "/" : "";
  size_t pos = 0;
  bool made = false;
  while (pos < native.size()) {
    size_t end = native.find('/', pos);
    if (end == std::string::npos) end = native.size();
    const std::string component = native.substr(pos, end - pos);
    pos = end + 1;
    if (component.empty()) continue;
    std::string next = Join(current, component);
    if (!FollowStep(listings, current, component, next, made)) return false;
    current = std::move(next);
  }
  return true;
}

bool ForceBeneathIn(FolderListings* listings, HeldFolder& held, const std::string& native, size_t rootLength) {
  // The chosen folder, links and all, made when it is missing; what lies below it is made
  // from its descriptor.
  int fd = held.Hold(listings);
  if (fd < 0) {
    if (!ForceDirectoriesIn(listings, held.Root())) return false;
    if ((fd = held.Hold(listings)) < 0) return Fail(errno);
  }
  return WalkBeneath(listings, fd, held.HeldPath(), native, rootLength);
}

}  // namespace qp::platform::posix

namespace qp::platform {

bool ForceDirectories(const std::u16string& path) {
  return posix::ForceDirectoriesIn(nullptr, posix::ToNativePath(path));
}

}  // namespace qp::platform
