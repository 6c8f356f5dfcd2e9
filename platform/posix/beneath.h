// Opening below a destination without following links, race-free: the folder the person
// chose is held open by the destination that owns this object, and names below it are
// resolved from that descriptor, never from the path again, so that a folder swapped for a
// link after it was checked cannot redirect a write.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>

namespace qp::platform::posix {

class FolderListings;

// The chosen folder, held open once it is asked for. Owned by one destination; one thread at
// a time.
class HeldFolder {
 public:
  // `root` is the chosen folder as a native path, without a trailing '/'.
  explicit HeldFolder(std::string root) : root_(std::move(root)) {}
  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // Opens the chosen folder, links in it followed (the person chose it), unless it is open
  // already; when the name is not found, the folder of another letter case is taken. The
  // descriptor, or -1 with errno set when the folder cannot be opened.
  int Hold(FolderListings* listings);
  // The chosen folder as given, and as it was found on disk once held.
  const std::string& Root() const { return root_; }
  const std::string& HeldPath() const { return held_; }
  // The part of `native` below the chosen folder, or empty when it is not below it.
  std::string Below(const std::string& native) const;

  // Opens `native` like open(2). When it lies below the chosen folder and the system resolves
  // paths beneath a descriptor (openat2), the part below is resolved from the held folder
  // with no link followed anywhere in it, in the one call: a link on the way fails with ELOOP.
  int Open(const std::string& native, int flags, mode_t mode, FolderListings* listings);

 private:
  std::string root_;
  std::string held_;
  int fd_ = -1;
};

// Whether every folder of `relative` below the held folder `rootFd` exists, entered without
// following a link (one call where openat2 is there). False when unknown.
bool FolderExistsBeneath(int rootFd, const std::string& relative);

}  // namespace qp::platform::posix
