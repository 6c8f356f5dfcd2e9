// The fuzz mutator's archive model: parsing and writing back keeps every byte, the
// consistent write-back makes an archive the directory reader takes as stored, and each
// mutation kind changes what it says it changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/zipmodel/zip_mutations.h"
#include "tests/archive/open_memory.h"
#include "tests/support/zip_builder.h"

using namespace zipmodel;

namespace {

// Plain byte-for-byte copies in both directions, so a round trip through the model can be compared
// with the input exactly.
Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string ToString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The kinds in record order, so two parses can be compared by their shape alone.
std::vector<Kind> KindsOf(const std::vector<Record>& records) {
  std::vector<Kind> kinds;
  for (const Record& r : records) kinds.push_back(r.kind);
  return kinds;
}

size_t CountOf(const std::vector<Record>& records, Kind kind) {
  size_t n = 0;
  // The comparison adds 0 or 1 for each record.
  for (const Record& r : records) n += r.kind == kind;
  return n;
}

ZipEntry Entry(std::string name, std::string data) {
  // Every other field keeps its default, so callers set only what a case needs.
  ZipEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}

// Two items (one deflated, with an extra field and a comment) and an archive comment.
std::string KnownArchive() {
  ZipEntry a = Entry("docs/a.txt", "alpha alpha alpha alpha"), b = Entry("b.bin", std::string(300, 'b'));
  b.deflate = true;
  // The round-trip and parse tests find this field as the only extra of the second central record,
  // records[3].
  b.centralExtra = ::ExtraField(0x5455, "\x01\x02\x03\x04\x05");
  b.comment = "item comment";
  return ZipBuilder().Add(a).Add(b).Comment("archive comment").Build();
}

// A byte mutator that sets every byte to 0x5A, so that a mutation by it shows.
size_t Flatten(uint8_t* data, size_t size, size_t) {
  for (size_t i = 0; i < size; ++i) data[i] = 0x5A;
  // Returns the size unchanged, so the mutated range keeps its length; the third argument is not
  // used.
  return size;
}

// Applies `m` with successive seeds until it applies; the records after it.
std::vector<Record> Applied(const std::string& archive, Mutation m, unsigned seed = 1) {
  for (;; ++seed) {
    // Each try parses the archive afresh, so a seed whose mutation did not apply leaves nothing
    // behind for the next one.
    std::vector<Record> records = Parse(ToBytes(archive));
    Random random(seed);
    if (Mutate(records, m, random, Flatten)) return records;
  }
}

}  // namespace

TEST(ZipModel, ArchivesWrittenBackUnchangedAreTheSameBytes) {
  ZipEntry zip64 = Entry("big", "zip64 sized"), described = Entry("later", "described"),
           aes = Entry("secret", "hidden text");
  zip64.zip64 = true;
  described.dataDescriptor = true;
  aes.password = "pw";
  aes.aesStrength = 3;
  // Besides well-formed archives, these include truncated ones, a bare end signature and an empty
  // input; each must still come back byte for byte from Parse and Write.
  const std::string archives[] = {
      KnownArchive(),
      ZipBuilder().Add(zip64).Add(described).Zip64EndRecords().Build(),
      ZipBuilder().Prefix(std::string(100, 'x') + "PK").Add(aes).RelativeOffsets().Build(),
      ZipBuilder().Add(described).OmitEndRecord().Build(),
      KnownArchive().substr(0, 77),  // cut inside an item's data
      KnownArchive().substr(0, 20),  // cut inside the first header
      std::string("PK\x05\x06short"),
      "",
  };
  for (const std::string& archive : archives) EXPECT_EQ(ToString(Write(Parse(ToBytes(archive)))), archive);
  std::minstd_rand random(7);
  // Fifty copies with 20 random bytes overwritten in each; the fixed seed 7 makes the damage the
  // same on every run.
  for (int n = 0; n < 50; ++n) {
    std::string noise = KnownArchive();
    for (int k = 0; k < 20; ++k) noise[random() % noise.size()] = static_cast<char>(random());
    EXPECT_EQ(ToString(Write(Parse(ToBytes(noise)))), noise);
  }
}

TEST(ZipModel, ParsesTheRecordsOfAnArchive) {
  const std::vector<Record> records = Parse(ToBytes(KnownArchive()));
  // Both items' local records come first, then both central records, then the end record.
  EXPECT_EQ(KindsOf(records),
            (std::vector<Kind>{Kind::kLocal, Kind::kLocal, Kind::kCentral, Kind::kCentral, Kind::kEnd}));
  EXPECT_EQ(ToString(records[0].name), "docs/a.txt");
  // The first item is not deflated, so its body is the text as given.
  EXPECT_EQ(ToString(records[0].body), "alpha alpha alpha alpha");
  ASSERT_EQ(records[3].extras.size(), 1u);
  EXPECT_EQ(records[3].extras[0].id, 0x5455);
  EXPECT_EQ(ToString(records[3].body), "item comment");
  EXPECT_EQ(ToString(records[4].body), "archive comment");
  ZipEntry zip64Entry = Entry("z", "d");
  zip64Entry.zip64 = true;
  // The zip64 end record and its locator show up as records of their own kinds.
  const std::vector<Record> zip64 =
      Parse(ToBytes(ZipBuilder().Add(zip64Entry).Zip64EndRecords().Build()));
  EXPECT_EQ(CountOf(zip64, Kind::kZip64End), 1u);
  EXPECT_EQ(CountOf(zip64, Kind::kZip64Locator), 1u);
}

TEST(ZipModel, ConsistentWriteBackKeepsAConsistentArchiveAndMendsABrokenOne) {
  std::vector<Record> records = Parse(ToBytes(KnownArchive()));
  // On an archive that already agrees with itself, MakeConsistent must change no byte.
  MakeConsistent(records);
  EXPECT_EQ(ToString(Write(records)), KnownArchive());

  // A longer name and more stored data in item 0, a dropped comment: the reader still takes
  // the directory as stored, with the new name and size.
  records[0].name = ToBytes("a much longer name.txt");
  records[0].body.resize(1000, 'z');
  records[4].body.clear();
  MakeConsistent(records);
  OpenedArchive opened(ToString(Write(records)));
  EXPECT_EQ(opened.manager.DirectoryState, dsStored);
  ASSERT_EQ(opened.Count(), 2);
  EXPECT_EQ(opened.Name(0), u"a much longer name.txt");
  EXPECT_EQ(opened.manager.Directory.ItemRef(0).CompressedSize(), 1000u);
  EXPECT_EQ(opened.manager.Directory.ItemRef(0).CentralDirItem.Crc32,
            TestCrc32(ToString(records[0].body)));
  // With no prefix the first local record starts at offset 0, so the second item's local header
  // lies exactly one record size in.
  EXPECT_EQ(opened.manager.Directory.ItemRef(1).LocalHeaderOffset(), records[0].Size());
}

TEST(ZipModel, EachMutationChangesWhatItNames) {
  const std::string archive = KnownArchive();
  const std::vector<Record> before = Parse(ToBytes(archive));
  for (int m = 0; m < static_cast<int>(Mutation::kCount); ++m) {
    bool changed = false;
    // Seeds 1 to 19 are tried until the written archive differs from the original.
    for (unsigned seed = 1; seed < 20 && !changed; ++seed)
      changed = ToString(Write(Applied(archive, static_cast<Mutation>(m), seed))) != archive;
    EXPECT_TRUE(changed) << "mutation " << m;
  }
  EXPECT_EQ(Applied(archive, Mutation::kDuplicate).size(), before.size() + 1);
  EXPECT_EQ(Applied(archive, Mutation::kDrop).size(), before.size() - 1);
  const std::vector<Record> reordered = Applied(archive, Mutation::kReorder);
  // The sequence of kinds stays the same while the bytes differ.
  EXPECT_EQ(KindsOf(reordered), KindsOf(before));
  EXPECT_NE(ToString(Write(reordered)), archive);
  const std::vector<Record> data = Applied(archive, Mutation::kData);
  // Flatten's 0x5A bytes read as "ZZZ" in the body of one of the two local records.
  EXPECT_TRUE(ToString(data[0].body).find("ZZZ") != std::string::npos ||
              ToString(data[1].body).find("ZZZ") != std::string::npos);
}

TEST(ZipModel, Zip64MutationsGiveMarkersWithTheirValuesOrZip64EndRecords) {
  bool sawField = false, sawEndRecords = false;
  for (unsigned seed = 1; seed < 40; ++seed) {
    std::vector<Record> records = Applied(KnownArchive(), Mutation::kZip64, seed);
    // One outcome of the mutation: a zip64 end record and a locator, exactly one of each.
    if (CountOf(records, Kind::kZip64End) == 1 && CountOf(records, Kind::kZip64Locator) == 1) {
      sawEndRecords = true;
      MakeConsistent(records);
      OpenedArchive opened(ToString(Write(records)));
      EXPECT_TRUE(opened.manager.IsZip64);
      EXPECT_EQ(opened.Count(), 2);
    }
    for (const Record& r : records) {
      // The other outcome: a central record whose first extra has id 1.
      if (r.kind != Kind::kCentral || r.extras.empty() || r.extras[0].id != 1) continue;
      sawField = true;
      EXPECT_EQ(r.Get(central::kCompressed), 0xFFFFFFFFu);
      // The 32-bit compressed size is set to its all-ones marker, and the 24-byte field has room
      // for three 8-byte values.
      EXPECT_EQ(r.extras[0].data.size(), 24u);
      MakeConsistent(records);
      OpenedArchive opened(ToString(Write(records)));
      EXPECT_EQ(opened.manager.DirectoryState, dsStored);
      EXPECT_EQ(opened.Count(), 2);
    }
  }
  // Over 39 seeds, each of the two outcomes must turn up at least once.
  EXPECT_TRUE(sawField);
  EXPECT_TRUE(sawEndRecords);
}

TEST(ZipModel, MutateArchiveKeepsThePrefixBoundAndTheSizeLimit) {
  // One prefix byte, 0x07, comes before the archive proper.
  const std::string archive = "\x07" + KnownArchive();
  size_t structured = 0;
  for (unsigned seed = 0; seed < 200; ++seed) {
    Bytes buffer = ToBytes(archive);
    buffer.resize(archive.size() + 4096);
    const size_t size = MutateArchive(buffer.data(), archive.size(), buffer.size(), seed, 1, Flatten);
    ASSERT_LE(size, buffer.size());
    const uint8_t prefix = buffer[0];
    // The prefix changes by a bit flip at most, never by the byte mutator's 0x5A.
    if (prefix != 0x5A) structured += (prefix ^ 0x07) == 0 || ((prefix ^ 0x07) & ((prefix ^ 0x07) - 1)) == 0;
  }
  // More than 120 of the 200 seeds must leave the prefix in that form.
  EXPECT_GT(structured, 120u);
  Bytes small = ToBytes(KnownArchive());
  // With no spare room (capacity equal to the size), the result must still fit the buffer.
  EXPECT_LE(MutateArchive(small.data(), small.size(), small.size(), 3, 0, Flatten), small.size());
}
