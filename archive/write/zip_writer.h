// WriteZipArchive: writes a whole ZIP archive of the given items at the end of an open file
// (behind a self-extractor's stub, or at its start): every item's local header with its real
// sizes and CRC, its data, then the central directory and the end records, ZIP64 records
// exactly where a value needs them. Offsets count from the start of the file. The items'
// data is compressed on several threads (piece_queue.h) and written in the order given. The
// caller owns the file and removes it when this throws (EQPWriteError, naming the path).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/write/write_entry.h"
#include "platform/platform.h"

enum class TQPWriteEncryption { None, Aes256, Classic };

struct TQPWriteOptions {
  int Level = 6;     // 0 stores; 1 to 12 deflate
  unsigned Workers = 1;
  TQPWriteEncryption Encryption = TQPWriteEncryption::None;
  std::string Password;  // bytes as stored by the key derivation
  // Fills `count` unpredictable bytes for the salt of the item named `name`.
  std::function<void(const std::string& name, uint8_t* bytes, size_t count)> Random;
  // Called after each piece of data: items finished and bytes read so far.
  std::function<void(uint64_t items, uint64_t bytes)> Progress;
  std::string OutputName;  // for messages
};

struct TQPWriteSummary {
  uint64_t Items = 0;
  uint64_t Bytes = 0;       // of the items' data
  uint64_t ArchiveSize = 0;  // from the first local header to the end
};

TQPWriteSummary WriteZipArchive(qp::platform::File& out, const std::vector<TQPWriteEntry>& entries,
                                const TQPWriteOptions& options);
