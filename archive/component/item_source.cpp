// The component as the item source of a run (extract/item_source.h): the volume that holds an
// item made current, the archive's bytes read on across volumes, and the password loop; and
// ExtractItemToStream, one item decoded outside any run.
#include <limits>

#include "archive/base/exception.h"
#include "archive/component/archiver.h"
#include "archive/extract/extract_run.h"
#include "archive/io/file_stream.h"

void TQPBaseArchiver::ExtractItemToStream(int32_t ItemIndex, TQPStream& Destination) {
  if (!source_->DirManager() || ItemIndex < 0 || ItemIndex >= ItemCount())
    throw EQPException(neIndexOutOfBounds, this);
  TQPExtractRun::DecodeAlone(*this, ItemIndex, Destination, EngineSettings);
}

bool TQPBaseArchiver::SeekToItem(const TDirItem& item) {
  if (spanningMode_ != smNone) source_->SelectVolumeOf(item);
  TQPStream* archive = source_->Stream();
  const uint64_t offset = item.LocalHeaderOffset();
  if (!archive || offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
  archive->SetPosition(static_cast<int64_t>(offset));
  return true;
}

bool TQPBaseArchiver::ReadBlock(uint8_t* buffer, size_t count) { return source_->ReadAcrossVolumes(buffer, count); }

uint64_t TQPBaseArchiver::Position() { return static_cast<uint64_t>(source_->Stream()->Position()); }

void TQPBaseArchiver::Skip(uint64_t count) {
  source_->Stream()->Seek(static_cast<int64_t>(count), qp::platform::SeekOrigin::Current);
}

uint64_t TQPBaseArchiver::DataEnd() const {
  // Across volumes the directory's offset is that of another volume: no bound from it.
  if (spanningMode_ != smNone || !source_->DirManager()) return std::numeric_limits<uint64_t>::max();
  return source_->DirManager()->DirectoryStart;
}

TQPFileStream* TQPBaseArchiver::ConcurrentArchive() {
  if (spanningMode_ != smNone) return nullptr;
  return dynamic_cast<TQPFileStream*>(source_->Stream());
}

std::u16string TQPBaseArchiver::ShownVolumeName() const { return source_->ShownVolumeName(); }

bool TQPBaseArchiver::StopOnDiskFull() {
  bool stop = false;
  DoOnDiskFull(-1, FileName, stop);
  return stop;
}
