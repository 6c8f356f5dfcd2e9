// Entries whose damage could hide an item when the directory is read: the folder bit on an
// entry that carries data, archives of nothing but empty items behind a program, and
// cut-off archives whose local headers keep their sizes in ZIP64 fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/format/item_kind.h"
#include "tests/archive/open_memory.h"
#include "tests/support/zip_builder.h"

namespace {

constexpr uint16_t kMadeOnUnix = 0x031E;
constexpr uint16_t kMadeOnDos = 0x0014;
constexpr uint32_t kRegularFileMode = 0100644u << 16;
constexpr uint32_t kDirectoryMode = 040755u << 16;

ZipEntry Entry(std::string name, std::string data, uint32_t attributes = 0x20, uint16_t madeBy = kMadeOnUnix) {
  ZipEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.externalAttributes = attributes;
  e.versionMadeBy = madeBy;
  return e;
}

bool LocalHeaderAt(const std::string& bytes, uint64_t offset) {
  return offset + 4 <= bytes.size() && bytes.compare(offset, 4, "PK\x03\x04") == 0;
}

std::string Text(size_t size) {
  std::string s;
  for (size_t i = 0; s.size() < size; ++i) s += "line " + std::to_string(i) + "\n";
  s.resize(size);
  return s;
}

TEST(FolderBit, EachEntryIsJudgedByItsNameItsWritersModeAndItsData) {
  struct Case {
    ZipEntry entry;
    TQPItemKind kind;
  };
  const std::vector<Case> cases = {
      {Entry("plain.txt", "data"), TQPItemKind::File},
      {Entry("dir/", "", 0x10), TQPItemKind::Folder},
      // A trailing separator names a folder even over data and a file's mode.
      {Entry("named/", "data", kRegularFileMode | 0x20), TQPItemKind::Folder},
      {Entry("skeleton", "", 0x10, kMadeOnDos), TQPItemKind::Folder},
      {Entry("unixdir", "", kDirectoryMode | 0x10), TQPItemKind::Folder},
      // A Unix writer's mode says file: the DOS byte is noise, with or without data.
      {Entry("noise.bin", Text(40000), kRegularFileMode | 0xFF), TQPItemKind::File},
      {Entry("empty.txt", "", kRegularFileMode | 0x10), TQPItemKind::File},
      // The bit on data that no mode calls a file's: neither kind holds.
      {Entry("dos.bin", Text(40000), 0x10, kMadeOnDos), TQPItemKind::Damaged},
      {Entry("modeless.bin", "x", 0x10), TQPItemKind::Damaged},
      {Entry("unixdata", "x", kDirectoryMode | 0x10), TQPItemKind::Damaged},
      // A regular-file mode counts only from a Unix writer.
      {Entry("dosmode.bin", "x", kRegularFileMode | 0x10, kMadeOnDos), TQPItemKind::Damaged},
  };
  ZipBuilder builder;
  for (const Case& c : cases) builder.Add(c.entry);
  OpenedArchive a(builder.Build());
  ASSERT_EQ(a.Count(), static_cast<int32_t>(cases.size()));
  for (int32_t i = 0; i < a.Count(); ++i) {
    const TDirItem& item = a.manager.Directory.ItemRef(i);
    EXPECT_EQ(QPItemKindOf(item), cases[static_cast<size_t>(i)].kind) << cases[static_cast<size_t>(i)].entry.name;
    // The search's attribute filter sees the folder bit on folders only.
    EXPECT_EQ((QPSearchAttributesOf(item) & 0x10) != 0, item.IsFolder() && (item.CentralDirItem.ExternalAttributes & 0x10))
        << cases[static_cast<size_t>(i)].entry.name;
  }
}

TEST(FolderBit, OffsetCorrectionMovesEveryEntryThatIsNoFolder) {
  const std::string prefix(3000, 'M');
  const std::string bytes = ZipBuilder()
                                .Prefix(prefix)
                                .RelativeOffsets()
                                .Add(Entry("dir/", "", 0x10))
                                .Add(Entry("file.bin", Text(5000), kRegularFileMode | 0x10))
                                .Add(Entry("dos.bin", Text(100), 0x10, kMadeOnDos))
                                .Build();
  OpenedArchive a(bytes);
  ASSERT_EQ(a.Count(), 3);
  EXPECT_EQ(a.manager.PrefixLength, prefix.size());
  // The folder's offset is never used and stays as stored; both entries with data are moved.
  EXPECT_EQ(a.manager.Directory.ItemRef(0).LocalHeaderOffset(), 0u);
  EXPECT_TRUE(LocalHeaderAt(bytes, a.manager.Directory.ItemRef(1).LocalHeaderOffset()));
  EXPECT_TRUE(LocalHeaderAt(bytes, a.manager.Directory.ItemRef(2).LocalHeaderOffset()));
}

TEST(EmptyItems, RelativeOffsetsBehindAProgramAreCorrectedWithoutAnyData) {
  const std::string prefix = "MZ" + std::string(4094, '\x90');
  ZipBuilder builder;
  builder.Prefix(prefix).RelativeOffsets().Add(Entry("a.txt", "")).Add(Entry("d/", "", 0x10)).Add(Entry("d/b.txt", ""));
  const std::string bytes = builder.Build();
  OpenedArchive a(bytes);
  ASSERT_EQ(a.Count(), 3);
  EXPECT_EQ(a.manager.PrefixLength, prefix.size());
  EXPECT_TRUE(LocalHeaderAt(bytes, a.manager.Directory.ItemRef(0).LocalHeaderOffset()));
  EXPECT_TRUE(LocalHeaderAt(bytes, a.manager.Directory.ItemRef(2).LocalHeaderOffset()));

  // The same items with offsets that count from the file's start are left as they are.
  const std::string absolute = builder.RelativeOffsets(false).Build();
  OpenedArchive b(absolute);
  ASSERT_EQ(b.Count(), 3);
  EXPECT_EQ(b.manager.Directory.ItemRef(0).LocalHeaderOffset(), prefix.size());
  EXPECT_TRUE(LocalHeaderAt(absolute, b.manager.Directory.ItemRef(2).LocalHeaderOffset()));
}

TEST(EmptyItems, AFirstItemFoundAtBothPlacesLeavesTheDecisionToTheNext) {
  // A prefix as long as the first item's header and name: its stored absolute offset and that
  // offset plus the prefix both hold a header, and only the second item tells.
  const std::string prefix(35, 'P');
  const std::string bytes =
      ZipBuilder().Prefix(prefix).Add(Entry("a.txt", "")).Add(Entry("b.txt", "")).Add(Entry("long-name.txt", "")).Build();
  OpenedArchive a(bytes);
  ASSERT_EQ(a.Count(), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(LocalHeaderAt(bytes, a.manager.Directory.ItemRef(i).LocalHeaderOffset()));
  EXPECT_EQ(a.manager.Directory.ItemRef(0).LocalHeaderOffset(), prefix.size());
}

ZipEntry Zip64Entry(std::string name, std::string data, bool deflate, bool streamed) {
  ZipEntry e = Entry(std::move(name), std::move(data));
  e.deflate = deflate;
  e.zip64 = true;
  e.zip64Local = true;
  e.dataDescriptor = streamed;
  e.versionNeeded = 45;
  return e;
}

TEST(Zip64CutOff, EveryIntactItemIsRecoveredFromItsLocalZip64Sizes) {
  for (const bool streamed : {false, true}) {
    const std::vector<ZipEntry> entries = {Zip64Entry("one.txt", Text(3000), true, streamed),
                                           Zip64Entry("two.bin", Text(700), false, streamed),
                                           Zip64Entry("three.txt", Text(9000), true, streamed)};
    ZipBuilder builder;
    for (const ZipEntry& e : entries) builder.Add(e);
    const std::string whole = builder.Zip64EndRecords().Build();
    const size_t directory = whole.find("PK\x01\x02");
    ASSERT_NE(directory, std::string::npos);
    // Cut at the directory, inside it, inside the ZIP64 records and one byte short of the end.
    for (const size_t cut : {directory, directory + 30, whole.find("PK\x06\x06") + 10, whole.size() - 1}) {
      SCOPED_TRACE(std::to_string(cut) + (streamed ? " streamed" : ""));
      OpenedArchive a(whole.substr(0, cut));
      EXPECT_EQ(a.manager.DirectoryState, dsRebuiltCutOff);
      ASSERT_EQ(a.Count(), 3);
      for (int32_t i = 0; i < 3; ++i) {
        const TDirItem& item = a.manager.Directory.ItemRef(i);
        const ZipEntry& e = entries[static_cast<size_t>(i)];
        EXPECT_EQ(item.UncompressedSize(), e.data.size());
        EXPECT_EQ(item.CompressedSize(), e.deflate ? RawDeflate(e.data).size() : e.data.size());
        EXPECT_EQ(item.CentralDirItem.Crc32, TestCrc32(e.data));
        EXPECT_FALSE(item.IsFolder());
      }
    }
  }
}

TEST(Zip64CutOff, ACutInsideTheLastItemKeepsTheOnesBeforeIt) {
  const std::string whole = ZipBuilder()
                                .Add(Zip64Entry("one.txt", Text(3000), true, false))
                                .Add(Zip64Entry("two.txt", Text(5000), false, false))
                                .Add(Zip64Entry("three.txt", Text(9000), false, false))
                                .Build();
  const size_t third = whole.find("PK\x03\x04", whole.find("two.txt") + 1);
  ASSERT_NE(third, std::string::npos);
  OpenedArchive a(whole.substr(0, third + 200));
  EXPECT_EQ(a.manager.DirectoryState, dsRebuiltCutOff);
  ASSERT_GE(a.Count(), 2);
  EXPECT_EQ(a.Name(0), u"one.txt");
  EXPECT_EQ(a.Name(1), u"two.txt");
  EXPECT_EQ(a.manager.Directory.ItemRef(1).UncompressedSize(), 5000u);
}

}  // namespace
