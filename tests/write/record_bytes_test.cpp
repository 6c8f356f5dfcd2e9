// The writer's records as the engine's own parsers read them: real sizes in the local header,
// the UTF-8 flag only on names beyond ASCII, and the ZIP64 forms exactly when a value does not
// fit (4 GiB sizes and offsets, 65,535 items), with only the values that need it.
#include <gtest/gtest.h>

#include "archive/format/little_endian.h"
#include "archive/format/records.h"
#include "archive/write/record_bytes.h"

namespace {

// Builds a deflated item with a fixed CRC and date-time, so that only the name, sizes and offset
// vary between cases; Zip64Local follows the uncompressed size alone, so the local header's form
// is decided before the packed size is known.
TQPWrittenItem Item(const std::string& name, uint64_t size, uint64_t packed, uint64_t offset) {
  TQPWrittenItem item;
  item.Name = name;
  item.Method = kMethodDeflate;
  item.Size = size;
  item.CompressedSize = packed;
  item.LocalOffset = offset;
  item.Zip64Local = size >= kZip64LocalThreshold;
  item.Crc32 = 0x12345678;
  // The high word is the DOS date and the low word the time: the local-header check below expects
  // Date 0x57A3 and Time 0x6C21.
  item.DosDateTime = 0x57A3'6C21;
  return item;
}

// The ZIP64 field's data in a header's extra fields (empty when there is none).
std::vector<uint64_t> Zip64Values(const std::vector<uint8_t>& record, size_t fixed, uint16_t nameLength,
                                  uint16_t extraLength) {
  std::vector<uint64_t> values;
  // Each extra field is a 2-byte id and a 2-byte data size followed by that many bytes; the loop
  // stops once fewer than 4 bytes of the extra area remain, so a trailing fragment is never read
  // as a field.
  for (size_t at = fixed + nameLength; at + 4 <= fixed + nameLength + extraLength;) {
    const uint16_t id = GetLE<uint16_t>(&record[at]), size = GetLE<uint16_t>(&record[at + 2]);
    // Only the ZIP64 field is read, as consecutive 8-byte values: a data size of 16 gives two
    // values.
    if (id == kZip64ExtraId)
      for (size_t i = 0; i < size; i += 8) values.push_back(GetLE<uint64_t>(&record[at + 4 + i]));
    // Skips the 4 header bytes plus the data, which moves on to the next field whatever its id.
    at += 4 + size;
  }
  return values;
}

// An ASCII name and sizes far below 4 GiB: neither the UTF-8 flag nor a data descriptor, and no
// ZIP64 field.
TEST(RecordBytes, SmallItemsTakeTheClassicForm) {
  const std::vector<uint8_t> local = LocalHeaderBytes(Item("dir/a.txt", 1000, 400, 77));
  TLocalFileHeader header;
  header.Parse(std::span<const uint8_t, TLocalFileHeader::kSize>(local.data(), TLocalFileHeader::kSize));
  EXPECT_EQ(header.Signature, kLocalHeaderSignature);
  EXPECT_EQ(header.UncompressedSize, 1000u);
  EXPECT_EQ(header.CompressedSize, 400u);
  EXPECT_EQ(header.Crc32, 0x12345678u);
  EXPECT_EQ(header.Time, 0x6C21);
  EXPECT_EQ(header.Date, 0x57A3);
  EXPECT_EQ(header.Flags & kFlagUtf8, 0);
  EXPECT_EQ(header.Flags & kFlagDataDescriptor, 0);
  EXPECT_TRUE(Zip64Values(local, TLocalFileHeader::kSize, header.NameLength, header.ExtraLength).empty());

  // The name holds non-ASCII characters, so the central header sets the UTF-8 flag and stores the
  // name's UTF-8 bytes unchanged right after the fixed part.
  const std::vector<uint8_t> central = CentralHeaderBytes(Item("Grüße/日本.txt", 1000, 400, 77));
  TCentralDirHeader entry;
  entry.Parse(std::span<const uint8_t, TCentralDirHeader::kSize>(central.data(), TCentralDirHeader::kSize));
  EXPECT_EQ(entry.Flags & kFlagUtf8, kFlagUtf8);
  EXPECT_EQ(entry.LocalHeaderOffset, 77u);
  EXPECT_EQ(std::string(central.begin() + TCentralDirHeader::kSize, central.begin() + TCentralDirHeader::kSize + entry.NameLength),
            "Grüße/日本.txt");
  EXPECT_TRUE(Zip64Values(central, TCentralDirHeader::kSize, entry.NameLength, entry.ExtraLength).empty());
}

TEST(RecordBytes, Zip64CarriesOnlyTheValuesThatDoNotFit) {
  // 5 GiB is 5,368,709,120, beyond 32 bits, so both sizes of this item need the ZIP64 form.
  const uint64_t big = uint64_t{5} << 30;
  const std::vector<uint8_t> local = LocalHeaderBytes(Item("big", big, big - 9, 0));
  TLocalFileHeader header;
  header.Parse(std::span<const uint8_t, TLocalFileHeader::kSize>(local.data(), TLocalFileHeader::kSize));
  // Both classic size fields hold the marker, and the ZIP64 field carries the size first and then
  // the packed size.
  EXPECT_EQ(header.UncompressedSize, kMarker32);
  EXPECT_EQ(header.CompressedSize, kMarker32);
  EXPECT_EQ(Zip64Values(local, TLocalFileHeader::kSize, header.NameLength, header.ExtraLength),
            (std::vector<uint64_t>{big, big - 9}));

  // A large item's size, a small packed size and a far offset: the two that do not fit.
  const std::vector<uint8_t> central = CentralHeaderBytes(Item("far", big, 1000, big + 1));
  TCentralDirHeader entry;
  entry.Parse(std::span<const uint8_t, TCentralDirHeader::kSize>(central.data(), TCentralDirHeader::kSize));
  // The packed size of 1000 stays in its classic field and is left out of the ZIP64 field, which
  // holds just the size and then the offset.
  EXPECT_EQ(entry.UncompressedSize, kMarker32);
  EXPECT_EQ(entry.CompressedSize, 1000u);
  EXPECT_EQ(entry.LocalHeaderOffset, kMarker32);
  EXPECT_EQ(Zip64Values(central, TCentralDirHeader::kSize, entry.NameLength, entry.ExtraLength),
            (std::vector<uint64_t>{big, big + 1}));

  // Just below 4 GiB everything fits.
  const std::vector<uint8_t> fits = CentralHeaderBytes(Item("near", 1000, 1000, 0xFFFFFFFEull));
  // The same header object is parsed again; an offset of 0xFFFFFFFE still fits the classic field,
  // so no ZIP64 field is written.
  entry.Parse(std::span<const uint8_t, TCentralDirHeader::kSize>(fits.data(), TCentralDirHeader::kSize));
  EXPECT_EQ(entry.LocalHeaderOffset, 0xFFFFFFFEu);
  EXPECT_TRUE(Zip64Values(fits, TCentralDirHeader::kSize, entry.NameLength, entry.ExtraLength).empty());
}

TEST(RecordBytes, EndRecordsTakeZip64FromTheCountOrOffsetThatNeedsIt) {
  // 65,534 items and a 1000-byte offset fit the classic end record, which is then the only record.
  const std::vector<uint8_t> plain = EndRecordsBytes(65534, 1000, 500);
  ASSERT_EQ(plain.size(), TEndOfCentralDir::kSize);
  TEndOfCentralDir end;
  end.Parse(std::span<const uint8_t, TEndOfCentralDir::kSize>(plain.data(), TEndOfCentralDir::kSize));
  EXPECT_EQ(end.TotalEntries, 65534);
  EXPECT_EQ(end.DirectoryOffset, 1000u);

  // 65,535 items or a 6 GiB offset each bring the ZIP64 end record and its locator ahead of the
  // classic end record.
  for (const auto& [count, offset] : {std::pair<uint64_t, uint64_t>{65535, 1000}, {3, uint64_t{6} << 30}}) {
    const std::vector<uint8_t> records = EndRecordsBytes(count, offset, 500);
    ASSERT_EQ(records.size(), TZip64EndOfCentralDir::kSize + TZip64Locator::kSize + TEndOfCentralDir::kSize);
    TZip64EndOfCentralDir end64;
    end64.Parse(std::span<const uint8_t, TZip64EndOfCentralDir::kSize>(records.data(), TZip64EndOfCentralDir::kSize));
    EXPECT_EQ(end64.Signature, kZip64EndRecordSignature);
    EXPECT_EQ(end64.TotalEntries, count);
    EXPECT_EQ(end64.DirectoryOffset, offset);
    // The ZIP64 end record's size field leaves out its own 12 leading bytes, the signature and the
    // size field itself.
    EXPECT_EQ(end64.RecordSize, TZip64EndOfCentralDir::kSize - 12);
    TZip64Locator locator;
    locator.Parse(std::span<const uint8_t, TZip64Locator::kSize>(records.data() + TZip64EndOfCentralDir::kSize,
                                                                   TZip64Locator::kSize));
    // The locator points past the directory, whose offset is given and whose size is 500, to where
    // the ZIP64 end record starts.
    EXPECT_EQ(locator.EndRecordOffset, offset + 500);
    end.Parse(std::span<const uint8_t, TEndOfCentralDir::kSize>(records.data() + records.size() - TEndOfCentralDir::kSize,
                                                                TEndOfCentralDir::kSize));
    // Only the value that does not fit becomes a marker: 65,535 items give kMarker16 with the
    // offset kept, while 3 items at 6 GiB keep the count and mark the offset.
    EXPECT_EQ(end.TotalEntries, count >= 65535 ? kMarker16 : count);
    EXPECT_EQ(end.DirectoryOffset, offset >= kMarker32 ? kMarker32 : offset);
  }
}

}  // namespace
