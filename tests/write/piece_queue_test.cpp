// How the workers' queue cuts a run into pieces: every item's bytes handed over once, in order,
// with its first and last piece marked; items over the piece size in whole pieces, and the run's
// last large pieces in halves, the same however many workers take them (the pieces decide the
// bytes of the archive).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/write/piece_queue.h"

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

TQPWriteEntry InMemory(const std::string& name, uint64_t size, char fill) {
  TQPWriteEntry entry;
  entry.Name = name;
  entry.Content.assign(size, fill);
  // A few distinct bytes, so that a piece handed over from the wrong offset shows.
  for (uint64_t i = 0; i < size; i += 4099) entry.Content[i] = static_cast<char>('a' + i % 26);
  entry.Size = size;
  return entry;
}

struct Cut {
  size_t entry;
  uint64_t offset, length;
  bool first, last;
  bool operator==(const Cut&) const = default;
};

// Takes every piece of a stored run (level 0) and checks that each item's pieces join up to its
// bytes; returns the cut.
std::vector<Cut> Pieces(const std::vector<TQPWriteEntry>& entries, unsigned workers) {
  TQPPieceQueue queue(entries, 0, workers);
  std::vector<Cut> cuts;
  std::vector<std::string> joined(entries.size());
  size_t expected = 0;
  for (const TQPWriteEntry& entry : entries) expected += entry.IsFolder() ? 0 : 1;
  for (size_t items = 0; items < expected;) {
    std::unique_ptr<TQPPiece> piece = queue.TakeNext();
    EXPECT_TRUE(piece->Error.empty()) << piece->Error;
    cuts.push_back({piece->Entry, piece->Offset, piece->Length, piece->First, piece->Last});
    EXPECT_EQ(piece->Offset, joined[piece->Entry].size());
    joined[piece->Entry].append(piece->Raw.begin(), piece->Raw.end());
    items += piece->Last ? 1 : 0;
  }
  for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(joined[i], entries[i].Content) << entries[i].Name;
  return cuts;
}

TEST(PieceQueue, TheRunsLastLargePiecesAreHalvedWhateverTheWorkers) {
  // 3 MiB whole; 512 KiB whole; 9 MiB as 4 + 4 + 1. The last four pieces, from the end: the
  // 1 MiB and both 4 MiB pieces are halved, the 512 KiB item is not.
  const std::vector<TQPWriteEntry> entries = {InMemory("a", 3 * kMiB, 'a'), InMemory("d/", 0, ' '),
                                              InMemory("d/b", kMiB / 2, 'b'), InMemory("d/c", 9 * kMiB, 'c')};
  const std::vector<Cut> expected = {
      {0, 0, 3 * kMiB, true, true},          {2, 0, kMiB / 2, true, true},
      {3, 0, 2 * kMiB, true, false},         {3, 2 * kMiB, 2 * kMiB, false, false},
      {3, 4 * kMiB, 2 * kMiB, false, false}, {3, 6 * kMiB, 2 * kMiB, false, false},
      {3, 8 * kMiB, kMiB / 2, false, false}, {3, 8 * kMiB + kMiB / 2, kMiB / 2, false, true}};
  for (const unsigned workers : {1u, 2u, 3u, 8u}) EXPECT_EQ(Pieces(entries, workers), expected) << workers;
}

TEST(PieceQueue, SmallRunsAndOddSizesStayWhole) {
  // Below 1 MiB nothing is cut; an odd size is halved with the larger half first.
  const std::vector<TQPWriteEntry> small = {InMemory("a", 1000, 'a'), InMemory("b", kMiB - 1, 'b')};
  EXPECT_EQ(Pieces(small, 2), (std::vector<Cut>{{0, 0, 1000, true, true}, {1, 0, kMiB - 1, true, true}}));
  const std::vector<TQPWriteEntry> odd = {InMemory("a", kMiB + 1, 'a')};
  EXPECT_EQ(Pieces(odd, 2), (std::vector<Cut>{{0, 0, kMiB / 2 + 1, true, false}, {0, kMiB / 2 + 1, kMiB / 2, false, true}}));
}

}  // namespace
