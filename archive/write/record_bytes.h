// The bytes of the records the writer emits: a local header, a central header, and the end
// records (with their ZIP64 forms exactly when a value does not fit). Pure functions from the
// values to bytes; the writer decides the values and where the bytes go.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a local and a central header say of one item once its data is written.
struct TQPWrittenItem {
  std::string Name;           // UTF-8; flag bit 11 is set when it is not plain ASCII
  uint16_t Method = 0;        // as stored in the header: 0, 8, or 99 for AES
  uint16_t Flags = 0;         // bit 0 for encryption; bit 11 is added for non-ASCII names
  uint32_t DosDateTime = 0;
  int64_t UnixTime = 0;
  uint32_t Crc32 = 0;         // 0 for AES AE-2 items, whose authentication code replaces it
  uint64_t CompressedSize = 0;  // everything after the local header: salt, data, code
  uint64_t Size = 0;
  uint64_t LocalOffset = 0;   // from the start of the output file
  uint32_t Attributes = 0;    // DOS attributes (low byte of the external attributes)
  bool Zip64Local = false;    // the local header carries ZIP64 sizes (decided before the data)
  uint16_t AesActualMethod = 0;  // with Method 99: the method under the encryption
  bool IsFolderName() const;
};

// Sizes of an item at or above this take the ZIP64 form in its local header; the margin
// covers what encryption adds to the data.
constexpr uint64_t kZip64LocalThreshold = 0xFFFFFFFFull - 64;

std::vector<uint8_t> LocalHeaderBytes(const TQPWrittenItem& item);
std::vector<uint8_t> CentralHeaderBytes(const TQPWrittenItem& item);
// The end of central directory record, preceded by the ZIP64 end record and its locator when
// the count, the directory's size or its offset does not fit the classic record.
std::vector<uint8_t> EndRecordsBytes(uint64_t count, uint64_t directoryOffset, uint64_t directorySize);
