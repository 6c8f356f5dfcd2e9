// The pending file of one item: creating it (beside the destination when that is replaced),
// finishing it, committing it into place, and removing it when it is not committed.
#include "archive/extract/pending_file.h"

#include "archive/base/path_utils.h"
#include "platform/platform.h"

namespace pf = qp::platform;

namespace {

// A name in the destination's folder that no file has yet, for the new data of a file that
// is being replaced.
std::u16string TemporaryNameBeside(pf::Destination& destination, const std::u16string& dest) {
  const std::u16string folder = QPFolderOf(dest);
  static uint32_t sequence = 0;
  for (;;) {
    // "~qp%08x.tmp", spelt out: the printf family would add its whole formatter to the
    // self-extractor for these eight digits.
    const auto tag = static_cast<uint32_t>(pf::HighResCounter() ^ (++sequence * 0x9E3779B9u));
    std::u16string candidate = folder + u"~qp";
    for (int shift = 28; shift >= 0; shift -= 4) candidate += u"0123456789abcdef"[(tag >> shift) & 15];
    candidate += u".tmp";
    if (destination.GetFileAttributes(candidate) == pf::kInvalidAttributes) return candidate;
  }
}

}  // namespace

TQPPendingFile::TQPPendingFile(pf::Destination& destination, std::unique_ptr<TQPFileStream> file, std::u16string dest,
                               std::u16string target)
    : destination_(destination), file_(std::move(file)), dest_(std::move(dest)), target_(std::move(target)) {}

pf::Status TQPPendingFile::Create(pf::Destination& destination, const std::u16string& dest, bool replacing,
                                  std::unique_ptr<TQPPendingFile>& pending) {
  std::u16string target = replacing ? TemporaryNameBeside(destination, dest) : dest;
  pf::File file;
  const pf::Status created = destination.Create(target, file);
  if (!created) return created;
  // No memory is not a file that cannot be created: that goes on as it is.
  std::unique_ptr<TQPFileStream> stream = TQPFileStream::Adopt(std::move(file), target);
  pending.reset(new TQPPendingFile(destination, std::move(stream), dest, std::move(target)));
  return created;
}

std::unique_ptr<TQPPendingFile> TQPPendingFile::CreateIfNew(pf::Destination& destination, const std::u16string& dest) {
  pf::File file;
  if (!destination.CreateNew(dest, file)) return nullptr;
  std::unique_ptr<TQPFileStream> stream = TQPFileStream::Adopt(std::move(file), dest);
  return std::unique_ptr<TQPPendingFile>(new TQPPendingFile(destination, std::move(stream), dest, dest));
}

TQPPendingFile::~TQPPendingFile() {
  if (committed_) return;
  file_.reset();
  static_cast<void>(destination_.DeleteFile(target_));
}

pf::Status TQPPendingFile::Finish(uint32_t dosDateTime, const uint32_t* attributes, bool flush) {
  if (attributes)
    file_->Handle().SetDosDateTimeAndAttributes(dosDateTime, *attributes);
  else
    file_->Handle().SetDosDateTime(dosDateTime);
  return flush ? file_->Flush() : pf::Status();
}

pf::Status TQPPendingFile::Commit() {
  file_.reset();
  if (target_ != dest_) {
    static_cast<void>(destination_.SetFileAttributes(dest_, 0));
    const pf::Status moved = destination_.MoveFileReplace(target_, dest_);
    if (!moved) {
      // A read-only temporary file (the item's attributes) could not be removed otherwise.
      static_cast<void>(destination_.SetFileAttributes(target_, 0));
      return moved;
    }
  }
  committed_ = true;
  return pf::Status();
}
