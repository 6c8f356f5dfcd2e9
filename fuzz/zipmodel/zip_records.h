// The records of a ZIP archive as the structure-aware fuzz mutator sees them: a file parsed
// into a list of records (local headers with their data, central headers, ZIP64 end records
// and locators, end records, data descriptors) and the raw bytes between them. Every record
// keeps its fixed part as the bytes read, so an archive written back unchanged is the same
// bytes; the variable parts (name, extra fields, comment, data) are separate so that they can
// grow, shrink or be swapped. Writing back can make the lengths, sizes, CRCs, counts and
// offsets agree with what is written, or leave them as they are (deliberately inconsistent).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zipmodel {

using Bytes = std::vector<uint8_t>;

enum class Kind { kRaw, kLocal, kCentral, kZip64End, kZip64Locator, kEnd, kDescriptor };

struct ExtraField {
  uint16_t id = 0;
  Bytes data;
};

// Where a field of a fixed part lies.
struct Field {
  uint8_t offset;
  uint8_t width;
};

struct Record {
  Kind kind = Kind::kRaw;
  // The fixed part, signature included, as read (empty for raw bytes).
  Bytes fixed;
  Bytes name;
  std::vector<ExtraField> extras;
  // Extra-area bytes that do not form a whole field, kept after the fields.
  Bytes extraTail;
  // The comment (central and end records), the extensible data (ZIP64 end record), the item
  // data (local headers) or the bytes themselves (raw).
  Bytes body;

  uint64_t Get(Field f) const;
  void Set(Field f, uint64_t value);
  size_t ExtraSize() const;
  size_t Size() const { return fixed.size() + name.size() + ExtraSize() + body.size(); }
};

// The fields of each fixed part that the mutations and the write-back name.
namespace local {
inline constexpr Field kVersion{4, 2}, kFlags{6, 2}, kMethod{8, 2}, kTime{10, 2}, kDate{12, 2}, kCrc{14, 4},
    kCompressed{18, 4}, kUncompressed{22, 4}, kNameLength{26, 2}, kExtraLength{28, 2};
}
namespace central {
inline constexpr Field kMadeBy{4, 2}, kVersion{6, 2}, kFlags{8, 2}, kMethod{10, 2}, kTime{12, 2}, kDate{14, 2},
    kCrc{16, 4}, kCompressed{20, 4}, kUncompressed{24, 4}, kNameLength{28, 2}, kExtraLength{30, 2},
    kCommentLength{32, 2}, kDisk{34, 2}, kInternal{36, 2}, kExternal{38, 4}, kOffset{42, 4};
}
namespace zip64end {
inline constexpr Field kRecordSize{4, 8}, kDisk{16, 4}, kDirectoryDisk{20, 4}, kEntriesOnDisk{24, 8},
    kEntries{32, 8}, kDirectorySize{40, 8}, kDirectoryOffset{48, 8};
}
namespace locator {
inline constexpr Field kDisk{4, 4}, kOffset{8, 8}, kTotalDisks{16, 4};
}
namespace end {
inline constexpr Field kDisk{4, 2}, kDirectoryDisk{6, 2}, kEntriesOnDisk{8, 2}, kEntries{10, 2},
    kDirectorySize{12, 4}, kDirectoryOffset{16, 4}, kCommentLength{20, 2};
}
namespace descriptor {
inline constexpr Field kCrc{4, 4}, kCompressed{8, 4}, kUncompressed{12, 4};
}

uint32_t SignatureOf(Kind kind);
size_t FixedSizeOf(Kind kind);
// The numeric fields of a kind's fixed part (none for raw bytes).
std::span<const Field> FieldsOf(Kind kind);

// Splits `bytes` into records; whatever is no whole record stays raw bytes.
std::vector<Record> Parse(std::span<const uint8_t> bytes);
// Makes lengths, sizes, stored-data CRCs, counts and offsets agree with the records as they
// are now: the k-th central header describes the k-th local header.
void MakeConsistent(std::vector<Record>& records);
Bytes Write(const std::vector<Record>& records);

}  // namespace zipmodel
