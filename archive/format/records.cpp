// Field-by-field parsing of the fixed parts of the ZIP records.
#include "archive/format/records.h"

#include "archive/format/little_endian.h"

// The layout is fixed: signature at 0, flags at 6, method at 8, CRC at 14, sizes at 18 and 22, and
// the name and extra lengths at 26 and 28. The name and extra field follow the 30 bytes and are
// not read here. The signature is stored unchecked; the caller compares it.
void TLocalFileHeader::Parse(std::span<const uint8_t, kSize> bytes) {
  const uint8_t* p = bytes.data();
  Signature = GetLE<uint32_t>(p);
  VersionNeeded = GetLE<uint16_t>(p + 4);
  Flags = GetLE<uint16_t>(p + 6);
  Method = GetLE<uint16_t>(p + 8);
  Time = GetLE<uint16_t>(p + 10);
  Date = GetLE<uint16_t>(p + 12);
  Crc32 = GetLE<uint32_t>(p + 14);
  CompressedSize = GetLE<uint32_t>(p + 18);
  UncompressedSize = GetLE<uint32_t>(p + 22);
  NameLength = GetLE<uint16_t>(p + 26);
  ExtraLength = GetLE<uint16_t>(p + 28);
}

// This reads a descriptor that begins with its signature, followed by the CRC and the two 32-bit
// sizes. Whether the four bytes really are kDataDescriptorSignature is for the caller to judge.
void TDataDescriptor::Parse(std::span<const uint8_t, kSize> bytes) {
  const uint8_t* p = bytes.data();
  Signature = GetLE<uint32_t>(p);
  Crc32 = GetLE<uint32_t>(p + 4);
  CompressedSize = GetLE<uint32_t>(p + 8);
  UncompressedSize = GetLE<uint32_t>(p + 12);
}

// The same layout as the 32-bit descriptor, except that the sizes are eight bytes each, at 8 and
// 16, giving 24 bytes in all.
void TZip64DataDescriptor::Parse(std::span<const uint8_t, kSize> bytes) {
  const uint8_t* p = bytes.data();
  Signature = GetLE<uint32_t>(p);
  Crc32 = GetLE<uint32_t>(p + 4);
  CompressedSize = GetLE<uint64_t>(p + 8);
  UncompressedSize = GetLE<uint64_t>(p + 16);
}

// The name, extra field and comment follow the 46 bytes in that order, with their lengths at 28,
// 30 and 32. A size or offset equal to kMarker32 means the true value is in the ZIP64 extra field.
void TCentralDirHeader::Parse(std::span<const uint8_t, kSize> bytes) {
  const uint8_t* p = bytes.data();
  Signature = GetLE<uint32_t>(p);
  VersionMadeBy = GetLE<uint16_t>(p + 4);
  VersionNeeded = GetLE<uint16_t>(p + 6);
  Flags = GetLE<uint16_t>(p + 8);
  Method = GetLE<uint16_t>(p + 10);
  Time = GetLE<uint16_t>(p + 12);
  Date = GetLE<uint16_t>(p + 14);
  Crc32 = GetLE<uint32_t>(p + 16);
  CompressedSize = GetLE<uint32_t>(p + 20);
  UncompressedSize = GetLE<uint32_t>(p + 24);
  NameLength = GetLE<uint16_t>(p + 28);
  ExtraLength = GetLE<uint16_t>(p + 30);
  CommentLength = GetLE<uint16_t>(p + 32);
  DiskNumberStart = GetLE<uint16_t>(p + 34);
  InternalAttributes = GetLE<uint16_t>(p + 36);
  ExternalAttributes = GetLE<uint32_t>(p + 38);
  LocalHeaderOffset = GetLE<uint32_t>(p + 42);
}

// A comment of CommentLength bytes follows these 22 bytes. The 16-bit counts and the 32-bit size
// and offset may hold marker values, and then the ZIP64 end record carries the real ones.
void TEndOfCentralDir::Parse(std::span<const uint8_t, kSize> bytes) {
  const uint8_t* p = bytes.data();
  Signature = GetLE<uint32_t>(p);
  DiskNumber = GetLE<uint16_t>(p + 4);
  StartDisk = GetLE<uint16_t>(p + 6);
  EntriesOnDisk = GetLE<uint16_t>(p + 8);
  TotalEntries = GetLE<uint16_t>(p + 10);
  DirectorySize = GetLE<uint32_t>(p + 12);
  DirectoryOffset = GetLE<uint32_t>(p + 16);
  CommentLength = GetLE<uint16_t>(p + 20);
}

// RecordSize counts the bytes after its own field, so a record with no extensible data stores 44.
void TZip64EndOfCentralDir::Parse(std::span<const uint8_t, kSize> bytes) {
  const uint8_t* p = bytes.data();
  Signature = GetLE<uint32_t>(p);
  RecordSize = GetLE<uint64_t>(p + 4);
  VersionMadeBy = GetLE<uint16_t>(p + 12);
  VersionNeeded = GetLE<uint16_t>(p + 14);
  DiskNumber = GetLE<uint32_t>(p + 16);
  StartDisk = GetLE<uint32_t>(p + 20);
  EntriesOnDisk = GetLE<uint64_t>(p + 24);
  TotalEntries = GetLE<uint64_t>(p + 32);
  DirectorySize = GetLE<uint64_t>(p + 40);
  DirectoryOffset = GetLE<uint64_t>(p + 48);
}

// The locator gives the offset of the ZIP64 end record, which is then read as a
// TZip64EndOfCentralDir.
void TZip64Locator::Parse(std::span<const uint8_t, kSize> bytes) {
  const uint8_t* p = bytes.data();
  Signature = GetLE<uint32_t>(p);
  EndRecordDisk = GetLE<uint32_t>(p + 4);
  EndRecordOffset = GetLE<uint64_t>(p + 8);
  TotalDisks = GetLE<uint32_t>(p + 16);
}
