// The structure-aware mutations (zip_mutations.h).
#include "zip_mutations.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace zipmodel {

namespace {

constexpr uint16_t kZip64Id = 0x0001, kAesId = 0x9901, kUnicodeNameId = 0x554E, kUnicodePathId = 0x7075;

// Gives 0 when n is 0 instead of taking random() % 0. MutateExtraField relies on this for a record
// with no extras, where the 0 is only used as the insertion position. Otherwise the result lies in
// [0, n), so Below(random, 4) is 0..3.
uint64_t Below(Random& random, uint64_t n) { return n == 0 ? 0 : random() % n; }

bool IsItemHeader(const Record& r) { return r.kind == Kind::kLocal || r.kind == Kind::kCentral; }

// A random record that `wanted` accepts, or -1.
template <typename Predicate>
ptrdiff_t Pick(const std::vector<Record>& records, Random& random, Predicate wanted) {
  // Collects the index of every match first, so the choice is uniform over the matching records.
  // Every caller checks for -1 before indexing.
  std::vector<size_t> candidates;
  for (size_t i = 0; i < records.size(); ++i)
    if (wanted(records[i])) candidates.push_back(i);
  return candidates.empty() ? -1 : static_cast<ptrdiff_t>(candidates[Below(random, candidates.size())]);
}

// A value that readers treat specially, or one near the field's own.
uint64_t InterestingValue(Random& random, uint64_t current, uint8_t width) {
  // The mask of the field's width: 0xFFFF for 2 bytes, 0xFFFFFFFF for 4. Width 8 takes its own
  // branch because shifting 1 by 64 bits is undefined.
  const uint64_t all = width >= 8 ? ~0ull : (1ull << (8 * width)) - 1;
  switch (Below(random, 9)) {
    case 0: return 0;
    case 1: return 1;
    case 2: return all;  // the ZIP64 marker of 16- and 32-bit fields
    // The nudges wrap within the field. For a 2-byte field holding 0xFFFF, +1 gives 0.
    case 3: return (current + 1) & all;
    case 4: return (current - 1) & all;
    case 5: return current ^ (1ull << Below(random, 8 * width));
    // The largest value with the top bit clear, such as 0x7FFF for a 2-byte field.
    case 6: return all >> 1;
    case 7: return Below(random, 1024);
    // A minstd_rand value carries at most 31 bits. Shifting one by 31 and XORing in another
    // spreads random bits over 62 bits before the mask cuts them to the width.
    default: return (static_cast<uint64_t>(random()) << 31 ^ random()) & all;
  }
}

// Grows the buffer by `room` so the byte mutator may enlarge the data up to size + room, then
// trims it to the length the mutator returns.
void MutateBytes(Bytes& bytes, Random& random, ByteMutator mutator, size_t room) {
  const size_t size = bytes.size();
  bytes.resize(size + room);
  // The byte mutator is never handed empty data: a single random byte is written instead. This
  // needs room > 0, and callers pass 64 or 256.
  if (size == 0) {
    bytes[0] = static_cast<uint8_t>(random());
    bytes.resize(1);
    return;
  }
  bytes.resize(mutator(bytes.data(), size, size + room));
}

bool MutateFieldValue(std::vector<Record>& records, Random& random) {
  // Only kRaw records have no field list, so any other kind can be picked.
  const ptrdiff_t i = Pick(records, random, [](const Record& r) { return !FieldsOf(r.kind).empty(); });
  if (i < 0) return false;
  Record& r = records[static_cast<size_t>(i)];
  const auto fields = FieldsOf(r.kind);
  const Field f = fields[Below(random, fields.size())];
  // Set leaves the record untouched when the field lies beyond its fixed part.
  r.Set(f, InterestingValue(random, r.Get(f), f.width));
  return true;
}

bool MutateFlags(std::vector<Record>& records, Random& random) {
  const ptrdiff_t i = Pick(records, random, IsItemHeader);
  if (i < 0) return false;
  Record& r = records[static_cast<size_t>(i)];
  const Field f = r.kind == Kind::kLocal ? local::kFlags : central::kFlags;
  // Encrypted, data descriptor, strong encryption, UTF-8 names, or any other.
  static constexpr int kBits[] = {0, 3, 6, 11};
  // Four times in five it flips one of the listed bits; otherwise any of the 16.
  const int bit = Below(random, 5) < 4 ? kBits[Below(random, 4)] : static_cast<int>(Below(random, 16));
  // Flipping bit 3 changes parsing: LocalDataLength and FixLengths both ignore the stored
  // compressed size while it is set.
  r.Set(f, r.Get(f) ^ (1u << bit));
  return true;
}

bool MutateMethod(std::vector<Record>& records, Random& random) {
  const ptrdiff_t i = Pick(records, random, IsItemHeader);
  if (i < 0) return false;
  Record& r = records[static_cast<size_t>(i)];
  static constexpr uint16_t kMethods[] = {0, 8, 9, 12, 14, 99, 1, 6, 93, 95};
  // Five times in six a method comes from the list; otherwise the low 16 bits of a random value.
  const uint16_t method =
      Below(random, 6) ? kMethods[Below(random, std::size(kMethods))] : static_cast<uint16_t>(random());
  r.Set(r.kind == Kind::kLocal ? local::kMethod : central::kMethod, method);
  return true;
}

// `at` must not exceed name.size(). MutateName draws it from [0, size], so text can also be
// appended.
void Insert(Bytes& name, size_t at, std::string_view text) {
  name.insert(name.begin() + static_cast<ptrdiff_t>(at), text.begin(), text.end());
}

bool MutateName(std::vector<Record>& records, Random& random) {
  const ptrdiff_t i = Pick(records, random, IsItemHeader);
  if (i < 0) return false;
  Bytes& name = records[static_cast<size_t>(i)].name;
  const size_t at = Below(random, name.size() + 1);
  static constexpr std::string_view kPieces[] = {"/", "\\", "../", "..\\", ":", "C:\\", "//", "./", "\\\\?\\", "*?"};
  switch (Below(random, 6)) {
    case 0: Insert(name, at, kPieces[Below(random, std::size(kPieces))]); break;
    case 1: name.clear(); break;
    case 2: name.insert(name.begin() + static_cast<ptrdiff_t>(at), static_cast<uint8_t>(0x80 | random())); break;
    // Grows the name by 1 to 300 'n' bytes, held to 0xFFFF because the name length field is two
    // bytes wide.
    case 3: name.resize(std::min<size_t>(name.size() + 1 + Below(random, 300), 0xFFFF), 'n'); break;
    // `at` can equal the size, hence the modulo.
    case 4: if (!name.empty()) name[at % name.size()] = static_cast<uint8_t>(random()); break;
    default: {  // the name of another item, so that two collide
      // Pick cannot return -1 here, since record i itself qualifies. It may pick i, which leaves
      // the name as it was yet still counts as done.
      const ptrdiff_t j = Pick(records, random, IsItemHeader);
      records[static_cast<size_t>(i)].name = records[static_cast<size_t>(j)].name;
    }
  }
  return true;
}

// Appends `width` bytes, least significant first, as in every ZIP field.
void PutLE(Bytes& out, uint64_t value, size_t width) {
  for (size_t k = 0; k < width; ++k) out.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

// A new extra field of a kind the reader acts on.
ExtraField MakeExtra(const Record& r, Random& random) {
  ExtraField e;
  switch (Below(random, 4)) {
    case 0:  // ZIP64 values: uncompressed, compressed, offset, disk
      e.id = kZip64Id;
      // One to four 8-byte values, each near 100 or one that readers treat specially.
      for (uint64_t n = Below(random, 4) + 1, k = 0; k < n; ++k) PutLE(e.data, InterestingValue(random, 100, 8), 8);
      break;
    case 1:  // AES: vendor version, "AE", strength, method
      e.id = kAesId;
      PutLE(e.data, 1 + Below(random, 2), 2);
      e.data.push_back('A'), e.data.push_back('E');
      e.data.push_back(static_cast<uint8_t>(1 + Below(random, 4)));
      PutLE(e.data, Below(random, 2) ? 8 : 0, 2);
      break;
    case 2:  // a Unicode name in UTF-16 behind its signature and count
      e.id = kUnicodeNameId;
      PutLE(e.data, 0x5843554E, 4);
      // The count is one less than the name's length, equal to it or one more. On an empty name, 0
      // - 1 wraps, and its low four bytes 0xFFFFFFFF are written.
      PutLE(e.data, r.name.size() + Below(random, 3) - 1, 4);
      // Each name byte becomes one 16-bit unit. About one in eight is replaced by a fixed value
      // instead.
      for (uint8_t c : r.name) PutLE(e.data, Below(random, 8) ? c : 0x4E2D, 2);
      break;
    default:  // a Unicode path: version, CRC of the stored name, UTF-8
      e.id = kUnicodePathId;
      e.data.push_back(1);
      // A random value takes the place of the name's CRC.
      PutLE(e.data, random(), 4);
      e.data.insert(e.data.end(), r.name.begin(), r.name.end());
  }
  return e;
}

bool MutateExtraField(std::vector<Record>& records, Random& random, ByteMutator bytes) {
  const ptrdiff_t i = Pick(records, random, IsItemHeader);
  if (i < 0) return false;
  Record& r = records[static_cast<size_t>(i)];
  // When there are no extras, `which` is 0, and only case 0 (insertion at the front) can run.
  const size_t which = Below(random, r.extras.size());
  switch (r.extras.empty() ? 0 : Below(random, 4)) {
    // Inserts before an existing field, or at the front, never after the last one.
    case 0: r.extras.insert(r.extras.begin() + static_cast<ptrdiff_t>(which), MakeExtra(r, random)); break;
    case 1: r.extras.erase(r.extras.begin() + static_cast<ptrdiff_t>(which)); break;
    case 2: MutateBytes(r.extras[which].data, random, bytes, 64); break;
    default: r.extras[which].id = static_cast<uint16_t>(InterestingValue(random, r.extras[which].id, 2));
  }
  return true;
}

template <typename Predicate>
bool Reorder(std::vector<Record>& records, Random& random, Predicate wanted) {
  // The two picks are independent. With a single candidate they always coincide, so the swap is
  // refused.
  const ptrdiff_t a = Pick(records, random, wanted), b = Pick(records, random, wanted);
  if (a < 0 || a == b) return false;
  std::swap(records[static_cast<size_t>(a)], records[static_cast<size_t>(b)]);
  return true;
}

bool MutateOrder(std::vector<Record>& records, Random& random) {
  // Only locals among themselves or centrals among themselves. This changes which central header
  // MakeConsistent pairs with which local one.
  const Kind kind = Below(random, 2) ? Kind::kLocal : Kind::kCentral;
  return Reorder(records, random, [kind](const Record& r) { return r.kind == kind; });
}

bool DuplicateRecord(std::vector<Record>& records, Random& random) {
  const ptrdiff_t i = Pick(records, random, [](const Record& r) { return r.kind != Kind::kRaw; });
  if (i < 0) return false;
  // Copied before the insertion, because inserting may reallocate the vector and would leave a
  // reference dangling.
  const Record copy = records[static_cast<size_t>(i)];
  records.insert(records.begin() + static_cast<ptrdiff_t>(Below(random, records.size() + 1)), copy);
  return true;
}

bool DropRecord(std::vector<Record>& records, Random& random) {
  // Leaves at least one record behind.
  if (records.size() < 2) return false;
  records.erase(records.begin() + static_cast<ptrdiff_t>(Below(random, records.size())));
  return true;
}

// An item whose sizes (and, in the directory, offset) are markers with the values in a ZIP64 field.
bool MoveIntoZip64(Record& r) {
  const bool central = r.kind == Kind::kCentral;
  const Field u = central ? central::kUncompressed : local::kUncompressed;
  const Field c = central ? central::kCompressed : local::kCompressed;
  ExtraField e{kZip64Id, {}};
  PutLE(e.data, r.Get(u), 8);
  PutLE(e.data, r.Get(c), 8);
  r.Set(u, 0xFFFFFFFF);
  r.Set(c, 0xFFFFFFFF);
  if (central) {
    PutLE(e.data, r.Get(central::kOffset), 8);
    r.Set(central::kOffset, 0xFFFFFFFF);
  }
  // Any older ZIP64 field goes first, so the record ends up with exactly one, placed first.
  std::erase_if(r.extras, [](const ExtraField& x) { return x.id == kZip64Id; });
  r.extras.insert(r.extras.begin(), std::move(e));
  return true;
}

// ZIP64 end record and locator in front of the end record (values set by the write-back).
bool AddZip64EndRecords(std::vector<Record>& records) {
  const auto end = std::find_if(records.begin(), records.end(), [](const Record& r) { return r.kind == Kind::kEnd; });
  if (end == records.end()) return false;
  // A zeroed fixed part of the kind's size, with no variable parts.
  Record record{Kind::kZip64End, Bytes(FixedSizeOf(Kind::kZip64End)), {}, {}, {}, {}};
  record.Set({0, 4}, SignatureOf(Kind::kZip64End));
  // The record size counts the bytes after the first 12, and 56 - 12 = 44. FixLengths adds any
  // body to this later.
  record.Set(zip64end::kRecordSize, 44);
  // Both version fields get 45, the version the ZIP format names for ZIP64.
  record.Set({12, 2}, 45), record.Set({14, 2}, 45);
  Record locatorRecord{Kind::kZip64Locator, Bytes(FixedSizeOf(Kind::kZip64Locator)), {}, {}, {}, {}};
  locatorRecord.Set({0, 4}, SignatureOf(Kind::kZip64Locator));
  locatorRecord.Set(locator::kTotalDisks, 1);
  // Inserting may invalidate `end`, so the locator is placed relative to the iterator insert
  // returns. The order becomes ZIP64 end, locator, end record. Counts and offsets stay zero unless
  // MakeConsistent runs.
  const auto at = records.insert(end, std::move(record));
  records.insert(at + 1, std::move(locatorRecord));
  return true;
}

bool MutateZip64(std::vector<Record>& records, Random& random) {
  // One call in three adds end records; otherwise an item header moves its values into ZIP64.
  if (Below(random, 3) == 0) return AddZip64EndRecords(records);
  const ptrdiff_t i = Pick(records, random, IsItemHeader);
  return i >= 0 && MoveIntoZip64(records[static_cast<size_t>(i)]);
}

bool MutateData(std::vector<Record>& records, Random& random, ByteMutator bytes) {
  // Local headers hold item data in their body and raw records hold the bytes between records.
  // Central and end records are left to the other mutations.
  const ptrdiff_t i =
      Pick(records, random, [](const Record& r) { return r.kind == Kind::kLocal || r.kind == Kind::kRaw; });
  if (i < 0) return false;
  MutateBytes(records[static_cast<size_t>(i)].body, random, bytes, 256);
  return true;
}

}  // namespace

bool Mutate(std::vector<Record>& records, Mutation m, Random& random, ByteMutator bytes) {
  switch (m) {
    case Mutation::kFieldValue: return MutateFieldValue(records, random);
    case Mutation::kFlags: return MutateFlags(records, random);
    case Mutation::kMethod: return MutateMethod(records, random);
    case Mutation::kName: return MutateName(records, random);
    case Mutation::kExtraField: return MutateExtraField(records, random, bytes);
    case Mutation::kReorder: return MutateOrder(records, random);
    case Mutation::kDuplicate: return DuplicateRecord(records, random);
    case Mutation::kDrop: return DropRecord(records, random);
    case Mutation::kZip64: return MutateZip64(records, random);
    case Mutation::kData: return MutateData(records, random, bytes);
    // kCount only bounds the random choice of a mutation.
    case Mutation::kCount: break;
  }
  return false;
}

size_t MutateArchive(uint8_t* data, size_t size, size_t max, unsigned seed, size_t prefix, ByteMutator bytes) {
  Random random(seed);
  // A fifth of the calls, and inputs with nothing past the prefix, go to the byte mutator alone.
  if (size <= prefix || Below(random, 5) == 0) return bytes(data, size, max);
  // One call in eight that gets this far flips a single bit of the options prefix.
  if (prefix > 0 && Below(random, 8) == 0) data[Below(random, prefix)] ^= static_cast<uint8_t>(1u << Below(random, 8));
  std::vector<Record> records = Parse({data + prefix, size - prefix});
  // Only raw bytes were found, so there is no structure to work on.
  if (std::none_of(records.begin(), records.end(), [](const Record& r) { return r.kind != Kind::kRaw; }))
    return bytes(data, size, max);
  // Aims at one to three mutations that apply, allowing eight attempts in all. A mutation that
  // returns false is retried with a newly drawn kind, so fewer may be done.
  for (uint64_t n = 1 + Below(random, 3), tries = 0; n > 0 && tries < 8; ++tries)
    if (Mutate(records, static_cast<Mutation>(Below(random, static_cast<uint64_t>(Mutation::kCount))), random, bytes))
      --n;
  if (seed & 1) MakeConsistent(records);
  const Bytes out = Write(records);
  // The records are copies, so data past the prefix is still the input when the output does not
  // fit and the byte mutator takes over.
  if (prefix + out.size() > max) return bytes(data, size, max);
  std::memcpy(data + prefix, out.data(), out.size());
  return prefix + out.size();
}

}  // namespace zipmodel
