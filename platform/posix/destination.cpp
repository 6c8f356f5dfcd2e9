// The destination on POSIX: the chosen folder held open, and the folder listings of the
// case-insensitive lookup, both owned by the one Destination object.
#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/beneath.h"
#include "platform/posix/by_name.h"
#include "platform/posix/folder_listings.h"
#include "platform/posix/path_mapping.h"

namespace qp::platform {
namespace {

// Trailing slashes are trimmed but a lone "/" is kept, so "/data/out//" is held as "/data/out" and
// "/" stays "/".
std::string NativeRoot(const std::u16string& root) {
  std::string native = posix::ToNativePath(root);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  return native;
}

// Turns a helper's bool into a Status; on false the code comes from LastSystemError, the
// thread-local value the posix helpers set through Fail.
Status Outcome(bool ok) {
  return ok ? Status() : Status::Failure(LastSystemError());
}

}  // namespace

// Holds the root as the caller gave it, the folder held open from its trimmed native form, and the
// listings that every by-name call below shares.
struct Destination::State {
  explicit State(const std::u16string& chosen) : root(chosen), held(NativeRoot(chosen)) {}
  std::u16string root;
  posix::HeldFolder held;
  posix::FolderListings listings;
};

Destination::Destination(const std::u16string& root) : state_(std::make_unique<State>(root)) {}

Destination::~Destination() = default;

const std::u16string& Destination::Root() const {
  return state_->root;
}

Status Destination::MakeFolders(const std::u16string& path) {
  const std::string native = posix::ToNativePath(path);
  // Below the chosen folder nothing is entered through a link; a path that is not below it
  // (the chosen folder itself, or one a handler chose) was chosen whole.
  if (state_->held.Below(native).empty()) return Outcome(posix::ForceDirectoriesIn(&state_->listings, native));
  const std::string& root = state_->held.Root();
  // Finds where the part below the held folder starts. If the path begins with the held root's
  // text, it is that text's length, e.g. 9 for "/data/out" in "/data/out/a/b"; otherwise it is the
  // length of HeldPath().
  const size_t rootLength = native.compare(0, root.size(), root) == 0 ? root.size() : state_->held.HeldPath().size();
  return Outcome(posix::ForceBeneathIn(&state_->listings, state_->held, native, rootLength));
}

Status Destination::Create(const std::u16string& path, File& file) {
  return CreateInto(path, false, file);
}

Status Destination::CreateNew(const std::u16string& path, File& file) {
  return CreateInto(path, true, file);
}

// The file is closed first, so on failure it holds no descriptor. Exclusive refuses a name that
// exists in any letter case, and the error CreateDescriptor reports becomes the Status.
Status Destination::CreateInto(const std::u16string& path, bool exclusive, File& file) {
  file.Close();
  int error = 0;
  const int fd = posix::CreateDescriptor(path, exclusive, &state_->held, &state_->listings, error);
  if (fd < 0) return Status::Failure(error);
  file.Attach(fd);
  return Status();
}

// These queries use this destination's listings, so lookups reuse its scans, and the deletes and
// moves below keep those scans in step.
bool Destination::FileExists(const std::u16string& path) {
  return posix::FileExistsIn(&state_->listings, path);
}

uint32_t Destination::GetFileAttributes(const std::u16string& path) {
  return posix::FileAttributesIn(&state_->listings, path);
}

int64_t Destination::FileDosDateTime(const std::u16string& path) {
  return posix::FileDosDateTimeIn(&state_->listings, path);
}

Status Destination::SetFileAttributes(const std::u16string& path, uint32_t attributes) {
  return Outcome(posix::SetFileAttributesIn(&state_->listings, path, attributes));
}

Status Destination::DeleteFile(const std::u16string& path) {
  return Outcome(posix::DeleteFileIn(&state_->listings, path));
}

Status Destination::MoveFileReplace(const std::u16string& from, const std::u16string& to) {
  return Outcome(posix::MoveFileReplaceIn(&state_->listings, from, to));
}

}  // namespace qp::platform
