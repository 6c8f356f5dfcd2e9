// The destination on Win32: the chosen folder, below which no junction or symbolic link is
// entered while folders are made. The file system folds letter case itself, so there are no
// listings to keep.
#include "platform/platform.h"
#include "platform/win32/folders.h"

namespace qp::platform {
namespace {

bool IsSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}

Status Outcome(bool ok) {
  return ok ? Status() : Status::Failure(LastSystemError());
}

Status FileOutcome(bool ok, const File& file) {
  return ok ? Status() : Status::Failure(file.LastError());
}

}  // namespace

struct Destination::State {
  std::u16string root;
  size_t rootLength = 0;  // without trailing separators
};

Destination::Destination(const std::u16string& root) : state_(std::make_unique<State>()) {
  state_->root = root;
  size_t length = root.size();
  while (length > 1 && IsSeparator(root[length - 1])) --length;
  state_->rootLength = length;
}

Destination::~Destination() = default;

const std::u16string& Destination::Root() const {
  return state_->root;
}

Status Destination::MakeFolders(const std::u16string& path) {
  // Below the chosen folder no reparse point is entered; a path that is not below it (the
  // chosen folder itself, or one a handler chose) was chosen whole.
  const size_t root = state_->rootLength;
  const bool below = root > 0 && path.size() > root + 1 && path.compare(0, root, state_->root, 0, root) == 0 &&
                     IsSeparator(path[root]);
  return Outcome(win32::ForceDirectoriesFollowingUpTo(path, below ? root : path.size()));
}

Status Destination::Create(const std::u16string& path, File& file) {
  return CreateInto(path, false, file);
}

Status Destination::CreateNew(const std::u16string& path, File& file) {
  return CreateInto(path, true, file);
}

Status Destination::CreateInto(const std::u16string& path, bool exclusive, File& file) {
  return FileOutcome(exclusive ? file.CreateNew(path) : file.Create(path), file);
}

bool Destination::FileExists(const std::u16string& path) {
  return qp::platform::FileExists(path);
}

uint32_t Destination::GetFileAttributes(const std::u16string& path) {
  return qp::platform::GetFileAttributes(path);
}

int64_t Destination::FileDosDateTime(const std::u16string& path) {
  return qp::platform::FileDosDateTime(path);
}

Status Destination::SetFileAttributes(const std::u16string& path, uint32_t attributes) {
  return Outcome(qp::platform::SetFileAttributes(path, attributes));
}

Status Destination::DeleteFile(const std::u16string& path) {
  return Outcome(qp::platform::DeleteFile(path));
}

Status Destination::MoveFileReplace(const std::u16string& from, const std::u16string& to) {
  return Outcome(qp::platform::MoveFileReplace(from, to));
}

}  // namespace qp::platform
