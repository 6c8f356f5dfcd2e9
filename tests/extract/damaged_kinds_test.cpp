// Entries that a damaged field must not hide: the folder bit on an entry with data (a file
// when a Unix writer's mode says so, else a failed item), archives of empty items behind a
// program with offsets as written, and cut-off ZIP64 archives, through extraction, testing
// and the search.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/extract/extract_fixture.h"

namespace extract_test {
namespace {

// Version-made-by with host byte 0 (MS-DOS) and spec version 20, so the high half of the external
// attributes carries no Unix mode and only the DOS bits in the low half count.
constexpr uint16_t kMadeOnDos = 0x0014;
// Unix st_mode values shifted into the high 16 bits of the external attributes, where Unix writers
// keep them; tests OR DOS bits such as 0x10, the folder bit, into the low half.
constexpr uint32_t kRegularFileMode = 0100644u << 16;
constexpr uint32_t kDirectoryMode = 040755u << 16;

// Takes the entry by value and returns the changed copy so it can sit inline inside a
// ZipBuilder().Add chain; the default 0x031E marks a Unix host (3) with spec version 30, so the
// mode in the high half is read.
ZipEntry WithAttributes(ZipEntry e, uint32_t attributes, uint16_t madeBy = 0x031E) {
  e.externalAttributes = attributes;
  e.versionMadeBy = madeBy;
  return e;
}

class DamagedKindsTest : public ExtractTest {
 protected:
  void SetUp() override {
    ExtractTest::SetUp();
    // Records each failure as "name test|extract native" and answers fxaIgnore, so one run goes on
    // past every failing item and the test can compare the whole list afterwards.
    arc_.OnProcessFileFailure = [this](TComponent*, const std::u16string& n, TQPProcessOperation op, int32_t native,
                                       int32_t, const std::u16string&, TQPAction& action) {
      failures.push_back(qp::platform::Utf16ToUtf8(n) + (op == poTest ? " test " : " extract ") +
                         std::to_string(native));
      action = fxaIgnore;
    };
  }
  void TestAll() { arc_.TestFiles(u"*.*", 10431, u""); }

  // Filled by both TestAll and ExtractAll; tests clear it between the two when each run's failures
  // are checked on their own.
  std::vector<std::string> failures;
};

TEST_F(DamagedKindsTest, AUnixFileCarryingTheFolderBitIsExtractedAndTestedAsAFile) {
  const std::string data = TextLike(40000, 3);
  // 0xFF sets every DOS bit including the folder bit, yet the mode says a regular file, so neither
  // the test nor the extraction may report anything.
  Open(ZipBuilder()
           .Add(Entry("a.txt", "first"))
           .Add(WithAttributes(Entry("noise.bin", data, true), kRegularFileMode | 0xFF))
           .Add(Entry("z.txt", "last")));
  TestAll();
  EXPECT_TRUE(failures.empty());
  ExtractAll();
  EXPECT_TRUE(failures.empty());
  ASSERT_TRUE(std::filesystem::is_regular_file(At("noise.bin")));
  EXPECT_EQ(Read("noise.bin"), data);
  EXPECT_EQ(Read("z.txt"), "last");
}

TEST_F(DamagedKindsTest, DamagedDataOfSuchAFileFailsItsTest) {
  ZipEntry entry = WithAttributes(Entry("noise.bin", TextLike(40000, 3), true), kRegularFileMode | 0x10);
  // Flipping one bit of the stored CRC leaves the data readable but makes the check fail, both in
  // testing and in extraction, and no file may be left behind.
  entry.crc = TestCrc32(entry.data) ^ 0x100;
  Open(ZipBuilder().Add(Entry("a.txt", "first")).Add(entry));
  TestAll();
  EXPECT_EQ(failures, std::vector<std::string>{"noise.bin test 8"});
  failures.clear();
  ExtractAll();
  EXPECT_EQ(failures, std::vector<std::string>{"noise.bin extract 8"});
  EXPECT_FALSE(Exists("noise.bin"));
}

TEST_F(DamagedKindsTest, TheFolderBitOnDataOfNoFileFailsThatItemAndTheRunGoesOn) {
  // Two ways to have the folder bit on data: a DOS writer with no mode to overrule it, and a Unix
  // mode that says directory; both must fail with native 8 while a.txt and z.txt still come out.
  // Failure names use backslash separators.
  Open(ZipBuilder()
           .Add(Entry("a.txt", "first"))
           .Add(WithAttributes(Entry("sub/dos.bin", TextLike(40000), true), 0x10, kMadeOnDos))
           .Add(WithAttributes(Entry("unixdir", "data"), kDirectoryMode | 0x10))
           .Add(Entry("z.txt", "last")));
  ExtractAll();
  EXPECT_EQ(failures, (std::vector<std::string>{"sub\\dos.bin extract 8", "unixdir extract 8"}));
  // Neither a file nor a folder is made for them, nor the folder the name lies in.
  EXPECT_FALSE(Exists("sub"));
  EXPECT_FALSE(Exists("unixdir"));
  EXPECT_EQ(Read("a.txt"), "first");
  EXPECT_EQ(Read("z.txt"), "last");
  failures.clear();
  TestAll();
  EXPECT_EQ(failures, (std::vector<std::string>{"sub\\dos.bin test 8", "unixdir test 8"}));
}

TEST_F(DamagedKindsTest, FoldersWithoutDataOrNamedAsFoldersStayFolders) {
  // "named/" has only the archive bit (0x20) but a trailing slash and data, and is still made a
  // folder; "skeleton" has the folder bit from a DOS writer and no data, and nothing is written
  // for it. Extraction and testing run back to back, so an empty list means neither failed.
  Open(ZipBuilder()
           .Add(WithAttributes(Entry("docs/", ""), 0x10))
           .Add(WithAttributes(Entry("skeleton", ""), 0x10, kMadeOnDos))
           .Add(WithAttributes(Entry("named/", "stray bytes"), 0x20))
           .Add(Entry("docs/a.txt", "in docs")));
  ExtractAll();
  TestAll();
  EXPECT_TRUE(failures.empty());
  EXPECT_TRUE(std::filesystem::is_directory(At("docs")));
  EXPECT_TRUE(std::filesystem::is_directory(At("named")));
  EXPECT_FALSE(Exists("skeleton"));
  EXPECT_EQ(Read("docs/a.txt"), "in docs");
}

TEST_F(DamagedKindsTest, ASearchForFilesOnlyFindsEveryEntryThatIsNoFolder) {
  Open(ZipBuilder()
           .Add(WithAttributes(Entry("docs/", ""), 0x10))
           .Add(WithAttributes(Entry("noise.bin", "data"), kRegularFileMode | 0x10))
           .Add(WithAttributes(Entry("dos.bin", "data"), 0x10, kMadeOnDos))
           .Add(Entry("plain.txt", "data")));
  std::vector<std::u16string> found;
  TQPArchiveItem item;
  for (bool more = arc_.FindFirst(u"*.*", item, 0x21, u""); more; more = arc_.FindNext(item))
    found.push_back(item.FileName);
  // Every entry but "docs/" is found, in archive order, including the two whose folder bit sits on
  // data.
  EXPECT_EQ(found, (std::vector<std::u16string>{u"noise.bin", u"dos.bin", u"plain.txt"}));
}

TEST_F(DamagedKindsTest, CorpusFileWithEveryDosBitOnAnEmptyUnixFile) {
  const std::filesystem::path corpus = "/work/shared/corpus/libzip/testfile-ef.zip";
  // Skips rather than fails where the corpus is not on the machine.
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << corpus << " is not there";
  std::ifstream in(corpus, std::ios::binary);
  Open(std::string(std::istreambuf_iterator<char>(in), {}));
  ExtractAll();
  TestAll();
  EXPECT_TRUE(failures.empty());
  // Every peer writes the empty file; so does the engine now.
  ASSERT_TRUE(std::filesystem::is_regular_file(At("testfile.txt")));
  EXPECT_EQ(std::filesystem::file_size(At("testfile.txt")), 0u);
}

TEST_F(DamagedKindsTest, EmptyItemsBehindAProgramWithOffsetsAsWrittenAreExtracted) {
  Open(ZipBuilder()
           .Prefix("MZ" + std::string(8190, '\x90'))
           .RelativeOffsets()
           .Add(Entry("placeholder.txt", ""))
           .Add(WithAttributes(Entry("logs/", ""), 0x10))
           .Add(Entry("logs/today.log", "")));
  ExtractAll();
  TestAll();
  EXPECT_TRUE(failures.empty());
  ASSERT_TRUE(std::filesystem::is_regular_file(At("placeholder.txt")));
  EXPECT_EQ(std::filesystem::file_size(At("logs/today.log")), 0u);
}

TEST_F(DamagedKindsTest, ACutOffZip64ArchiveGivesBackItsItemsAndSaysItIsCutOff) {
  ZipBuilder builder;
  std::vector<std::string> data;
  for (int i = 0; i < 4; ++i) {
    // Sizes 5000, 8000, 11000 and 14000; only item 3 uses a data descriptor, and 45 is the version
    // needed for ZIP64.
    ZipEntry e = Entry("item" + std::to_string(i) + ".txt", TextLike(5000 + 3000 * i, i + 1), i % 2 == 0);
    e.zip64 = e.zip64Local = true;
    e.dataDescriptor = i == 3;
    e.versionNeeded = 45;
    data.push_back(e.data);
    builder.Add(e);
  }
  const std::string whole = builder.Zip64EndRecords().Build();
  // Keeping only 100 bytes past the first central header drops the rest of the directory and the
  // ZIP64 end records, so the directory has to be rebuilt from the local headers.
  Open(whole.substr(0, whole.find("PK\x01\x02") + 100));
  EXPECT_EQ(arc_.GetDirectoryState(), dsRebuiltCutOff);
  ExtractAll();
  EXPECT_TRUE(failures.empty());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Read("item" + std::to_string(i) + ".txt"), data[static_cast<size_t>(i)]) << i;
}

TEST_F(DamagedKindsTest, AStreamedItemCutOffBeforeItsDescriptorFailsRatherThanPassingAsEmpty) {
  for (const bool zip64 : {false, true}) {
    SCOPED_TRACE(zip64 ? "ZIP64" : "32-bit");
    // Closing and clearing first gives the second pass a fresh archive and an empty failure list.
    arc_.CloseArchive();
    failures.clear();
    ZipEntry first = Entry("first.txt", TextLike(3000, 1), true);
    ZipEntry cut = Entry("cut.txt", TextLike(6000, 2), true);
    first.dataDescriptor = cut.dataDescriptor = true;
    first.zip64Local = cut.zip64Local = zip64;
    const std::string whole = ZipBuilder().Add(first).Add(cut).Build();
    // The first "cut.txt" is in that item's local header; 500 bytes past it the data stops short
    // of its descriptor, so the size is never known.
    Open(whole.substr(0, whole.find("cut.txt") + 500));
    EXPECT_EQ(arc_.GetDirectoryState(), dsRebuiltCutOff);
    TestAll();
    EXPECT_EQ(failures, std::vector<std::string>{"cut.txt test 8"});
    failures.clear();
    // The first pass already wrote first.txt into the same folder; omAlways lets the second pass
    // write it again without a question.
    arc_.Options().OverwriteMode = omAlways;
    ExtractAll();
    EXPECT_EQ(failures, std::vector<std::string>{"cut.txt extract 8"});
    EXPECT_EQ(Read("first.txt"), first.data);
    EXPECT_FALSE(Exists("cut.txt"));
  }
}

}  // namespace
}  // namespace extract_test
