// TQPDirArray: the item directory, the items in central-directory order, with a names list of
// their folded names for lookup by name, made at the first lookup.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/format/dir_item.h"
#include "archive/directory/string_hash.h"

class TQPDirArray {
 public:
  // Frees every item and empties the names list.
  void Clear();
  // Resizes to n items; new slots start empty. Storage grows in chunks of doubling size and
  // is kept while the count shrinks; SetCount(0) frees everything.
  void SetCount(int32_t n);
  int32_t Count() const { return count_; }

  // A copy of item i; native error 2 outside 0..Count()-1.
  TDirItem GetItem(int32_t i) const;
  // Item i itself; native error 3 outside 0..Count()-1.
  TDirItem& ItemRef(int32_t i);
  const TDirItem& ItemRef(int32_t i) const;

  void ClearTags();
  // The highest index whose folded name equals fold(name), or -1.
  [[nodiscard]] bool FindName(std::u16string_view name, int32_t& index);
  // Names item i, keeping the names list in step; native error 59 when it is not.
  void SetEntryName(int32_t i, const std::u16string& name);

 private:
  // Items live in chunks that are never moved, so references from ItemRef stay valid while
  // the directory grows. The first chunks double in size from kFirstChunk items up to
  // kLastChunk, and every later chunk holds kLastChunk: a directory of one item costs a small
  // chunk, not thousands of empty slots, and a large one at most one chunk of empty slots.
  static constexpr int32_t kFirstChunkShift = 6;
  static constexpr int32_t kLastChunkShift = 12;
  static constexpr int32_t kFirstChunk = 1 << kFirstChunkShift;
  static constexpr int32_t kLastChunk = 1 << kLastChunkShift;
  static constexpr size_t kDoublingChunks = kLastChunkShift - kFirstChunkShift + 1;
  // The items the doubling chunks hold together.
  static constexpr int32_t kDoublingItems = kFirstChunk * ((1 << kDoublingChunks) - 1);
  static size_t ChunkSize(size_t chunk) {
    return chunk < kDoublingChunks ? static_cast<size_t>(kFirstChunk) << chunk : static_cast<size_t>(kLastChunk);
  }
  // The chunk of item i: among the doubling ones, chunk k starts at item kFirstChunk * (2^k - 1).
  static size_t ChunkOf(int32_t i) {
    if (i >= kDoublingItems) return kDoublingChunks + static_cast<size_t>((i - kDoublingItems) >> kLastChunkShift);
    return static_cast<size_t>(std::bit_width(static_cast<uint32_t>(i + kFirstChunk)) - 1 - kFirstChunkShift);
  }
  static size_t PlaceIn(int32_t i, size_t chunk) {
    if (chunk >= kDoublingChunks) return static_cast<size_t>((i - kDoublingItems) & (kLastChunk - 1));
    return static_cast<size_t>(i + kFirstChunk) - (static_cast<size_t>(kFirstChunk) << chunk);
  }
  TDirItem& At(int32_t i) {
    const size_t chunk = ChunkOf(i);
    return chunks_[chunk][PlaceIn(i, chunk)];
  }
  const TDirItem& At(int32_t i) const {
    const size_t chunk = ChunkOf(i);
    return chunks_[chunk][PlaceIn(i, chunk)];
  }

  std::vector<std::unique_ptr<TDirItem[]>> chunks_;
  int32_t count_ = 0;
  TQPHashedStringList names_;
  // Whether names_ was made (at the first FindName) and is kept in step since.
  bool namesListed_ = false;
};
