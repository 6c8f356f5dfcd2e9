// TQPPendingFile: the file one item's data is written to until the item is complete. For a
// new file it is the destination itself; for a file that is being replaced it is a temporary
// file beside it, so that a failure, a skip or a cancel loses nothing. Unless Commit succeeds,
// the pending file removes itself when it goes, and an existing file stays as it was. The
// extraction of one item owns it; it borrows the run's destination (through which it is
// made, moved and removed) and the decoder borrows its stream while it writes.
#pragma once

#include <memory>
#include <string>

#include "archive/io/file_stream.h"
#include "platform/platform.h"

class TQPPendingFile {
 public:
  // Creates the file for `dest` in `destination`: a temporary one beside it when `replacing`.
  // The result carries the system's cause when the file cannot be created.
  [[nodiscard]] static qp::platform::Status Create(qp::platform::Destination& destination, const std::u16string& dest,
                                                   bool replacing, std::unique_ptr<TQPPendingFile>& pending);
  // Creates `dest` only when no file answers to the name yet (the common case of a new item:
  // one call settles it). Null when the name is taken or the file cannot be made.
  static std::unique_ptr<TQPPendingFile> CreateIfNew(qp::platform::Destination& destination, const std::u16string& dest);

  TQPPendingFile(const TQPPendingFile&) = delete;
  TQPPendingFile& operator=(const TQPPendingFile&) = delete;
  ~TQPPendingFile();

  TQPFileStream& Stream() { return *file_; }
  // The complete item: time and attributes through the open handle (looking the name up
  // again would cost a call per file), then a flush when asked. A failure is the flush's,
  // with its cause; the time and attributes are best effort.
  [[nodiscard]] qp::platform::Status Finish(uint32_t dosDateTime, const uint32_t* attributes, bool flush);
  // Closes the file and puts it in the destination's place. A failure is an existing file
  // that cannot be replaced (the pending one is removed).
  [[nodiscard]] qp::platform::Status Commit();

 private:
  TQPPendingFile(qp::platform::Destination& destination, std::unique_ptr<TQPFileStream> file, std::u16string dest,
                 std::u16string target);

  qp::platform::Destination& destination_;
  std::unique_ptr<TQPFileStream> file_;
  std::u16string dest_;
  std::u16string target_;  // dest_ itself, or the temporary file beside it
  bool committed_ = false;
};
