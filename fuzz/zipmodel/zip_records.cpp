// Parsing an archive into records and writing it back (see zip_records.h).
#include "zip_records.h"

#include <algorithm>
#include <array>


namespace zipmodel {

namespace {

// The signature and fixed-part size of one kind. kRaw has no entry, so SignatureOf and FixedSizeOf
// give 0 for it.
struct KindInfo {
  Kind kind;
  uint32_t signature;
  size_t fixedSize;
};

// The lowest byte of each signature is 0x50 ('P'). NextRecordStart uses this to skip most
// positions cheaply.
constexpr std::array<KindInfo, 6> kKinds = {{{Kind::kLocal, 0x04034B50, 30},
                                             {Kind::kCentral, 0x02014B50, 46},
                                             {Kind::kZip64End, 0x06064B50, 56},
                                             {Kind::kZip64Locator, 0x07064B50, 20},
                                             {Kind::kEnd, 0x06054B50, 22},
                                             {Kind::kDescriptor, 0x08074B50, 16}}};

// The numeric fields MutateFieldValue may pick, per kind, returned by FieldsOf.
constexpr Field kLocalFields[] = {local::kVersion, local::kFlags,        local::kMethod,     local::kTime,
                                  local::kDate,    local::kCrc,          local::kCompressed, local::kUncompressed,
                                  local::kNameLength, local::kExtraLength};
constexpr Field kCentralFields[] = {central::kMadeBy,        central::kVersion,      central::kFlags,
                                    central::kMethod,        central::kTime,         central::kDate,
                                    central::kCrc,           central::kCompressed,   central::kUncompressed,
                                    central::kNameLength,    central::kExtraLength,  central::kCommentLength,
                                    central::kDisk,          central::kInternal,     central::kExternal,
                                    central::kOffset};
constexpr Field kZip64EndFields[] = {zip64end::kRecordSize,   zip64end::kDisk,    zip64end::kDirectoryDisk,
                                     zip64end::kEntriesOnDisk, zip64end::kEntries, zip64end::kDirectorySize,
                                     zip64end::kDirectoryOffset};
constexpr Field kLocatorFields[] = {locator::kDisk, locator::kOffset, locator::kTotalDisks};
constexpr Field kEndFields[] = {end::kDisk,          end::kDirectoryDisk,   end::kEntriesOnDisk, end::kEntries,
                                end::kDirectorySize, end::kDirectoryOffset, end::kCommentLength};
constexpr Field kDescriptorFields[] = {descriptor::kCrc, descriptor::kCompressed, descriptor::kUncompressed};

// Little-endian, for widths up to 8.
uint64_t ReadLE(const uint8_t* p, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= static_cast<uint64_t>(p[i]) << (8 * i);
  return value;
}

// The kind whose signature starts at `at`, when its fixed part fits.
const KindInfo* KindAt(std::span<const uint8_t> bytes, size_t at) {
  // A signature counts only when its whole fixed part fits. A local signature 10 bytes before the
  // end (fixed part 30) is left to raw bytes.
  if (at + 4 > bytes.size()) return nullptr;
  const uint64_t signature = ReadLE(&bytes[at], 4);
  for (const KindInfo& info : kKinds)
    if (info.signature == signature && at + info.fixedSize <= bytes.size()) return &info;
  return nullptr;
}

// The next place at or after `from` where a record could start, or the end.
size_t NextRecordStart(std::span<const uint8_t> bytes, size_t from) {
  for (size_t at = from; at < bytes.size(); ++at)
    if (bytes[at] == 'P' && KindAt(bytes, at) != nullptr) return at;
  return bytes.size();
}

Bytes Slice(std::span<const uint8_t> bytes, size_t at, size_t length) {
  return Bytes(bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin() + static_cast<ptrdiff_t>(at + length));
}

// Splits an extra area into whole fields and the bytes after the last whole one.
void ParseExtras(Record& r, std::span<const uint8_t> area) {
  // Each field is a 2-byte id, a 2-byte size and its data. A field whose size runs past the area
  // ends the loop, and it joins extraTail whole, header included. A 6-byte area declaring 8 data
  // bytes thus becomes a 6-byte tail, and Write reproduces the area exactly.
  size_t at = 0;
  while (at + 4 <= area.size()) {
    const size_t size = ReadLE(&area[at + 2], 2);
    if (at + 4 + size > area.size()) break;
    r.extras.push_back({static_cast<uint16_t>(ReadLE(&area[at], 2)), Slice(area, at + 4, size)});
    at += 4 + size;
  }
  r.extraTail = Slice(area, at, area.size() - at);
}

// The length of a local header's data: its compressed size when that ends where another
// record (or the file) starts, else up to the next place a record could start.
size_t LocalDataLength(const Record& r, std::span<const uint8_t> bytes, size_t dataStart) {
  // With bit 3 set the stored size is not used.
  const uint64_t stored = r.Get(local::kCompressed);
  const bool descriptor = (r.Get(local::kFlags) & 8) != 0;
  // The size is compared against the bytes left, not added to dataStart, so a huge stored value
  // cannot overflow.
  if (!descriptor && stored <= bytes.size() - dataStart) {
    const size_t after = dataStart + static_cast<size_t>(stored);
    if (after == bytes.size() || KindAt(bytes, after) != nullptr) return static_cast<size_t>(stored);
  }
  return NextRecordStart(bytes, dataStart) - dataStart;
}

// Reads the record of `info` at `at`; false (nothing read) when its variable parts do not fit.
bool ParseRecord(const KindInfo& info, std::span<const uint8_t> bytes, size_t& at, Record& r) {
  r.kind = info.kind;
  r.fixed = Slice(bytes, at, info.fixedSize);
  size_t nameLength = 0, extraLength = 0, bodyLength = 0;
  // KindAt has already ensured the fixed part fits, so this cannot wrap.
  const size_t rest = bytes.size() - at - info.fixedSize;
  if (info.kind == Kind::kLocal) {
    nameLength = r.Get(local::kNameLength);
    extraLength = r.Get(local::kExtraLength);
  } else if (info.kind == Kind::kCentral) {
    nameLength = r.Get(central::kNameLength);
    extraLength = r.Get(central::kExtraLength);
    bodyLength = r.Get(central::kCommentLength);
  } else if (info.kind == Kind::kZip64End) {
    const uint64_t size = r.Get(zip64end::kRecordSize);
    // A size of 44 or less, or one that runs past the input, leaves the body empty.
    bodyLength = size > 44 && size - 44 <= rest ? static_cast<size_t>(size - 44) : 0;
  } else if (info.kind == Kind::kEnd) {
    bodyLength = std::min<size_t>(r.Get(end::kCommentLength), rest);  // a cut comment is still read
  }
  // A false return leaves `at` unchanged, and Parse throws away the partly filled record.
  if (nameLength + extraLength + bodyLength > rest) return false;
  size_t p = at + info.fixedSize;
  r.name = Slice(bytes, p, nameLength);
  p += nameLength;
  ParseExtras(r, bytes.subspan(p, extraLength));
  p += extraLength;
  // The data length is settled only after the name and extras, since it starts where they end.
  if (info.kind == Kind::kLocal) bodyLength = LocalDataLength(r, bytes, p);
  r.body = Slice(bytes, p, bodyLength);
  at = p + bodyLength;
  return true;
}

void PutBytes(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

}  // namespace

uint64_t Record::Get(Field f) const {
  // A field beyond the fixed part, such as one of another kind, reads as 0.
  return f.offset + f.width <= fixed.size() ? ReadLE(&fixed[f.offset], f.width) : 0;
}

void Record::Set(Field f, uint64_t value) {
  if (f.offset + f.width > fixed.size()) return;
  for (size_t i = 0; i < f.width; ++i) fixed[f.offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Four header bytes per field plus the tail: what Write emits and FixLengths stores as the extra
// length.
size_t Record::ExtraSize() const {
  size_t size = extraTail.size();
  for (const ExtraField& e : extras) size += 4 + e.data.size();
  return size;
}

uint32_t SignatureOf(Kind kind) {
  for (const KindInfo& info : kKinds)
    if (info.kind == kind) return info.signature;
  return 0;
}

size_t FixedSizeOf(Kind kind) {
  for (const KindInfo& info : kKinds)
    if (info.kind == kind) return info.fixedSize;
  return 0;
}

// Empty for kRaw, which MutateFieldValue uses to skip raw records.
std::span<const Field> FieldsOf(Kind kind) {
  switch (kind) {
    case Kind::kLocal: return kLocalFields;
    case Kind::kCentral: return kCentralFields;
    case Kind::kZip64End: return kZip64EndFields;
    case Kind::kZip64Locator: return kLocatorFields;
    case Kind::kEnd: return kEndFields;
    case Kind::kDescriptor: return kDescriptorFields;
    case Kind::kRaw: break;
  }
  return {};
}

std::vector<Record> Parse(std::span<const uint8_t> bytes) {
  std::vector<Record> records;
  size_t at = 0;
  // Records and raw runs cover the input without gaps, so Write of an unchanged result gives back
  // the same bytes.
  while (at < bytes.size()) {
    const KindInfo* info = KindAt(bytes, at);
    Record r;
    if (info != nullptr && ParseRecord(*info, bytes, at, r)) {
      records.push_back(std::move(r));
      continue;
    }
    // Raw bytes up to the next place a record could start, joined to raw bytes before them.
    const size_t next = NextRecordStart(bytes, at + 1);
    // Adjacent raw runs merge into one record, so a raw record is never followed by another.
    if (records.empty() || records.back().kind != Kind::kRaw) records.push_back(Record{});
    PutBytes(records.back().body, Slice(bytes, at, next - at));
    at = next;
  }
  return records;
}

Bytes Write(const std::vector<Record>& records) {
  Bytes out;
  for (const Record& r : records) {
    PutBytes(out, r.fixed);
    PutBytes(out, r.name);
    for (const ExtraField& e : r.extras) {
      const size_t at = out.size();
      out.resize(at + 4);
      for (size_t i = 0; i < 2; ++i) {
        out[at + i] = static_cast<uint8_t>(e.id >> (8 * i));
        // The size is taken from the data's current length, so extras grown or shrunk by a
        // mutation still frame themselves.
        out[at + 2 + i] = static_cast<uint8_t>(e.data.size() >> (8 * i));
      }
      PutBytes(out, e.data);
    }
    PutBytes(out, r.extraTail);
    PutBytes(out, r.body);
  }
  return out;
}

}  // namespace zipmodel
