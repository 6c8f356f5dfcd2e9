// Serialising the writer's records: fixed fields through PutLE, then the name and the extra
// fields (ZIP64 sizes and offset, the extended timestamp, the AES descriptor).
#include "archive/write/record_bytes.h"

#include "archive/crypt/aes_scheme.h"
#include "archive/format/little_endian.h"
#include "archive/format/records.h"

namespace {

constexpr uint16_t kExtendedTimeExtraId = 0x5455;
constexpr uint16_t kVersionMadeBy = (0 << 8) | 45;  // MS-DOS attributes, format version 4.5

// Appends `value` in little-endian order.
template <typename T>
void Put(std::vector<uint8_t>& out, T value) {
  // PutLE fills a stack buffer of exactly sizeof(T) bytes and the whole buffer is appended, so
  // each call grows `out` by 1, 2, 4 or 8 bytes.
  uint8_t bytes[sizeof(T)];
  PutLE<T>(bytes, value);
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

// Any byte of 0x80 or above makes the name non-ASCII; an empty name counts as ASCII.
bool IsAscii(const std::string& name) {
  for (unsigned char c : name)
    if (c >= 0x80) return false;
  return true;
}

// The UTF-8 bit is added only when the name has a byte past ASCII, so a name such as "docs/a.txt"
// keeps the item's own flags unchanged.
uint16_t FlagsOf(const TQPWrittenItem& item) { return item.Flags | (IsAscii(item.Name) ? 0 : kFlagUtf8); }

// The checks run from the greatest need down: an AES item says 51 even when it also takes ZIP64
// sizes; otherwise deflate and folders need 20 and a stored file 10.
uint16_t VersionNeeded(const TQPWrittenItem& item, bool zip64) {
  if (item.Method == kMethodAes) return 51;
  if (zip64) return 45;
  return item.Method == kMethodDeflate || item.IsFolderName() ? 20 : 10;
}

// The field takes 9 bytes: 4 for its ID and length, then 5 of data, a flags byte and a 32-bit
// time. Negative times are written as 0.
void PutTimeExtra(std::vector<uint8_t>& extra, int64_t unixTime) {
  Put<uint16_t>(extra, kExtendedTimeExtraId);
  Put<uint16_t>(extra, 5);
  Put<uint8_t>(extra, 1);  // the modification time only
  Put<uint32_t>(extra, static_cast<uint32_t>(unixTime < 0 ? 0 : unixTime));
}

// The field takes 11 bytes: after ID and length come the vendor version, the two vendor letters,
// the key strength and the method that lies under the encryption.
void PutAesExtra(std::vector<uint8_t>& extra, uint16_t actualMethod) {
  Put<uint16_t>(extra, kAesExtraId);
  Put<uint16_t>(extra, 7);
  Put<uint16_t>(extra, kAesVendorVersion);
  Put<uint8_t>(extra, 'A');
  Put<uint8_t>(extra, 'E');
  Put<uint8_t>(extra, 3);  // AES-256
  Put<uint16_t>(extra, actualMethod);
}

// The fixed fields shared by both headers, from the version needed to the name's length.
void PutCommon(std::vector<uint8_t>& out, const TQPWrittenItem& item, bool zip64, uint32_t compressed,
               uint32_t size) {
  // Both headers share this order; only the `compressed` and `size` that callers pass differ,
  // either the true value or kMarker32.
  Put<uint16_t>(out, VersionNeeded(item, zip64));
  Put<uint16_t>(out, FlagsOf(item));
  Put<uint16_t>(out, item.Method);
  Put<uint32_t>(out, item.DosDateTime);  // time in the low half, then the date, as stored
  Put<uint32_t>(out, item.Crc32);
  Put<uint32_t>(out, compressed);
  Put<uint32_t>(out, size);
  Put<uint16_t>(out, static_cast<uint16_t>(item.Name.size()));
}

// Both headers end with these extras after any ZIP64 field: the timestamp always, and the AES
// descriptor only for method 99 items.
std::vector<uint8_t> CommonExtras(const TQPWrittenItem& item) {
  std::vector<uint8_t> extra;
  PutTimeExtra(extra, item.UnixTime);
  if (item.Method == kMethodAes) PutAesExtra(extra, item.AesActualMethod);
  return extra;
}

// A field whose value goes to the ZIP64 extra holds kMarker32 instead. When `inZip64` is false the
// value is cast to 32 bits, so callers pass true wherever it may not fit.
uint32_t Field32(uint64_t value, bool inZip64) { return inZip64 ? kMarker32 : static_cast<uint32_t>(value); }

}  // namespace

bool TQPWrittenItem::IsFolderName() const { return !Name.empty() && Name.back() == '/'; }

std::vector<uint8_t> LocalHeaderBytes(const TQPWrittenItem& item) {
  std::vector<uint8_t> extra;
  // Zip64Local is fixed before the data's size is known, so the local field always carries both
  // sizes (16 bytes), and both header fields then hold the marker.
  if (item.Zip64Local) {
    Put<uint16_t>(extra, kZip64ExtraId);
    Put<uint16_t>(extra, 16);
    Put<uint64_t>(extra, item.Size);
    Put<uint64_t>(extra, item.CompressedSize);
  }
  const std::vector<uint8_t> common = CommonExtras(item);
  extra.insert(extra.end(), common.begin(), common.end());
  std::vector<uint8_t> out;
  Put<uint32_t>(out, kLocalHeaderSignature);
  PutCommon(out, item, item.Zip64Local, Field32(item.CompressedSize, item.Zip64Local),
            Field32(item.Size, item.Zip64Local));
  // This length must match the extra bytes appended after the name, since a reader reaches the
  // data by skipping the name and the extra.
  Put<uint16_t>(out, static_cast<uint16_t>(extra.size()));
  out.insert(out.end(), item.Name.begin(), item.Name.end());
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

std::vector<uint8_t> CentralHeaderBytes(const TQPWrittenItem& item) {
  // Only the values that do not fit go to the ZIP64 field, in the format's fixed order.
  const bool bigSize = item.Size >= kMarker32, bigPacked = item.CompressedSize >= kMarker32;
  const bool bigOffset = item.LocalOffset >= kMarker32;
  std::vector<uint8_t> extra;
  if (bigSize || bigPacked || bigOffset) {
    Put<uint16_t>(extra, kZip64ExtraId);
    // Eight bytes per overflowing value. For example, a 5 GiB item packed to 3 GiB at offset 100
    // gets length 8, holding only the size.
    Put<uint16_t>(extra, static_cast<uint16_t>(8 * (bigSize + bigPacked + bigOffset)));
    if (bigSize) Put<uint64_t>(extra, item.Size);
    if (bigPacked) Put<uint64_t>(extra, item.CompressedSize);
    if (bigOffset) Put<uint64_t>(extra, item.LocalOffset);
  }
  const std::vector<uint8_t> common = CommonExtras(item);
  extra.insert(extra.end(), common.begin(), common.end());
  std::vector<uint8_t> out;
  Put<uint32_t>(out, kCentralHeaderSignature);
  Put<uint16_t>(out, kVersionMadeBy);
  // Here ZIP64 for the version needed means any overflow. Each field still gets the marker only
  // for its own overflow.
  PutCommon(out, item, bigSize || bigPacked || bigOffset, Field32(item.CompressedSize, bigPacked),
            Field32(item.Size, bigSize));
  Put<uint16_t>(out, static_cast<uint16_t>(extra.size()));
  Put<uint16_t>(out, 0);  // comment
  Put<uint16_t>(out, 0);  // disk
  Put<uint16_t>(out, 0);  // internal attributes
  // Only the DOS byte of the attributes is kept, which matches a made-by host of 0.
  Put<uint32_t>(out, item.Attributes & 0xFF);
  Put<uint32_t>(out, Field32(item.LocalOffset, bigOffset));
  out.insert(out.end(), item.Name.begin(), item.Name.end());
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

std::vector<uint8_t> EndRecordsBytes(uint64_t count, uint64_t directoryOffset, uint64_t directorySize) {
  // Any one overflow adds the ZIP64 end record and its locator ahead of the classic record. The
  // classic record is always written, with markers in the fields that do not fit.
  const bool zip64 = count >= kMarker16 || directoryOffset >= kMarker32 || directorySize >= kMarker32;
  std::vector<uint8_t> out;
  if (zip64) {
    // The ZIP64 end record starts right after the directory, and the locator gives that offset.
    const uint64_t endOffset = directoryOffset + directorySize;
    Put<uint32_t>(out, kZip64EndRecordSignature);
    // The size field counts what follows the signature and this field itself, hence the 12 bytes
    // subtracted.
    Put<uint64_t>(out, TZip64EndOfCentralDir::kSize - 12);
    Put<uint16_t>(out, kVersionMadeBy);
    Put<uint16_t>(out, 45);
    Put<uint32_t>(out, 0);
    Put<uint32_t>(out, 0);
    Put<uint64_t>(out, count);
    Put<uint64_t>(out, count);
    Put<uint64_t>(out, directorySize);
    Put<uint64_t>(out, directoryOffset);
    Put<uint32_t>(out, kZip64LocatorSignature);
    // The locator gives the disk holding the ZIP64 end record (0), that record's offset, and the
    // total number of disks (1).
    Put<uint32_t>(out, 0);
    Put<uint64_t>(out, endOffset);
    Put<uint32_t>(out, 1);
  }
  Put<uint32_t>(out, kEndRecordSignature);
  Put<uint16_t>(out, 0);
  Put<uint16_t>(out, 0);
  // A count at or above kMarker16 writes kMarker16 here, and the real count goes in the ZIP64
  // record written above.
  Put<uint16_t>(out, static_cast<uint16_t>(count >= kMarker16 ? kMarker16 : count));
  Put<uint16_t>(out, static_cast<uint16_t>(count >= kMarker16 ? kMarker16 : count));
  Put<uint32_t>(out, Field32(directorySize, directorySize >= kMarker32));
  Put<uint32_t>(out, Field32(directoryOffset, directoryOffset >= kMarker32));
  Put<uint16_t>(out, 0);
  return out;
}
