// MakeConsistent (zip_records.h): the write-back that ties an archive together again after a
// mutation, so that the reader gets past its length, size, CRC, count and offset checks and
// the mutation is tested further in.
#include <algorithm>

#include "archive/format/crc32.h"
#include "zip_records.h"

namespace zipmodel {

namespace {

constexpr uint32_t kMarker32 = 0xFFFFFFFF;
constexpr uint16_t kMarker16 = 0xFFFF;

void SetUnlessMarker(Record& r, Field f, uint64_t value) {
  const uint64_t marker = f.width == 2 ? kMarker16 : kMarker32;
  if (r.Get(f) != marker) r.Set(f, std::min<uint64_t>(value, marker));
}

// The item values a ZIP64 field can stand in for, in the order its values come.
enum ItemValue { kUncompressed, kCompressed, kOffset };

Field ItemField(const Record& r, ItemValue which) {
  static constexpr Field kLocal[] = {local::kUncompressed, local::kCompressed};
  static constexpr Field kCentral[] = {central::kUncompressed, central::kCompressed, central::kOffset};
  return r.kind == Kind::kCentral ? kCentral[which] : kLocal[which];
}

// The 8 bytes of the ZIP64 field that hold `which` when its header field is a marker, or null.
uint8_t* Zip64Slot(Record& r, ItemValue which) {
  size_t slot = 0;
  for (int k = 0; k < which; ++k) slot += r.Get(ItemField(r, static_cast<ItemValue>(k))) == kMarker32;
  for (ExtraField& e : r.extras)
    if (e.id == 1 && e.data.size() >= 8 * (slot + 1)) return &e.data[8 * slot];
  return nullptr;
}

uint64_t GetItemValue(Record& r, ItemValue which) {
  const uint64_t stored = r.Get(ItemField(r, which));
  const uint8_t* slot = stored == kMarker32 ? Zip64Slot(r, which) : nullptr;
  if (slot == nullptr) return stored;
  uint64_t value = 0;
  for (size_t i = 0; i < 8; ++i) value |= static_cast<uint64_t>(slot[i]) << (8 * i);
  return value;
}

// Sets the header field, or the ZIP64 value when the field holds the marker.
void SetItemValue(Record& r, ItemValue which, uint64_t value) {
  if (r.Get(ItemField(r, which)) != kMarker32) {
    r.Set(ItemField(r, which), std::min<uint64_t>(value, kMarker32 - 1));
    return;
  }
  if (uint8_t* slot = Zip64Slot(r, which))
    for (size_t i = 0; i < 8; ++i) slot[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Lengths from the variable parts; a local header's compressed size from its data, and for
// stored, unencrypted data its uncompressed size and CRC too.
void FixLengths(Record& r) {
  if (r.kind == Kind::kLocal) {
    r.Set(local::kNameLength, r.name.size());
    r.Set(local::kExtraLength, r.ExtraSize());
    if ((r.Get(local::kFlags) & 8) != 0) return;
    SetItemValue(r, kCompressed, r.body.size());
    if (r.Get(local::kMethod) == 0 && (r.Get(local::kFlags) & 1) == 0) {
      SetItemValue(r, kUncompressed, r.body.size());
      r.Set(local::kCrc, ~UpdateCrc32(0xFFFFFFFF, r.body.data(), r.body.size()));
    }
  } else if (r.kind == Kind::kCentral) {
    r.Set(central::kNameLength, r.name.size());
    r.Set(central::kExtraLength, r.ExtraSize());
    r.Set(central::kCommentLength, r.body.size());
  } else if (r.kind == Kind::kZip64End) {
    r.Set(zip64end::kRecordSize, 44 + r.body.size());
  } else if (r.kind == Kind::kEnd) {
    r.Set(end::kCommentLength, r.body.size());
  }
}

// The central header takes what its local header says of the item, and its offset (the
// name is taken before the offsets are counted, since it changes the header's size).
void Describe(Record& c, Record& l, uint64_t localOffset) {
  c.Set(central::kVersion, l.Get(local::kVersion));
  c.Set(central::kFlags, l.Get(local::kFlags));
  c.Set(central::kMethod, l.Get(local::kMethod));
  c.Set(central::kTime, l.Get(local::kTime));
  c.Set(central::kDate, l.Get(local::kDate));
  c.Set(central::kCrc, l.Get(local::kCrc));
  SetItemValue(c, kCompressed, GetItemValue(l, kCompressed));
  SetItemValue(c, kUncompressed, GetItemValue(l, kUncompressed));
  SetItemValue(c, kOffset, localOffset);
}

// The end records count the central headers from the first one on.
void DescribeDirectory(std::vector<Record>& records, const std::vector<uint64_t>& offsets, uint64_t fileSize) {
  uint64_t count = 0, start = fileSize, size = 0, zip64End = fileSize;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].kind == Kind::kZip64End) zip64End = offsets[i];
    if (records[i].kind != Kind::kCentral) continue;
    start = std::min(start, offsets[i]);
    size += records[i].Size();
    ++count;
  }
  for (Record& r : records) {
    if (r.kind == Kind::kEnd) {
      SetUnlessMarker(r, end::kEntries, count);
      SetUnlessMarker(r, end::kEntriesOnDisk, count);
      SetUnlessMarker(r, end::kDirectorySize, size);
      SetUnlessMarker(r, end::kDirectoryOffset, start);
    } else if (r.kind == Kind::kZip64End) {
      r.Set(zip64end::kEntries, count);
      r.Set(zip64end::kEntriesOnDisk, count);
      r.Set(zip64end::kDirectorySize, size);
      r.Set(zip64end::kDirectoryOffset, start);
    } else if (r.kind == Kind::kZip64Locator) {
      r.Set(locator::kOffset, zip64End);
    }
  }
}

}  // namespace

void MakeConsistent(std::vector<Record>& records) {
  // The k-th central header describes the k-th local header.
  std::vector<size_t> locals, centrals;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].kind == Kind::kLocal) locals.push_back(i);
    if (records[i].kind == Kind::kCentral) centrals.push_back(i);
  }
  const size_t pairs = std::min(locals.size(), centrals.size());
  for (size_t k = 0; k < pairs; ++k) records[centrals[k]].name = records[locals[k]].name;
  for (Record& r : records) FixLengths(r);
  std::vector<uint64_t> offsets;
  uint64_t at = 0;
  for (const Record& r : records) {
    offsets.push_back(at);
    at += r.Size();
  }
  for (size_t k = 0; k < pairs; ++k) Describe(records[centrals[k]], records[locals[k]], offsets[locals[k]]);
  DescribeDirectory(records, offsets, at);
}

}  // namespace zipmodel
