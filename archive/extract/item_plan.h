// The plan of one item's data: what the directory says about it (TQPItemFacts, copied so that
// the decode-ahead workers never touch the directory) and, once its local header is read,
// where the data starts and the decode job over it (QPPlanItemData). The loop and the workers
// both plan through these two functions, so they cannot disagree on an item.
#pragma once

#include <cstdint>
#include <memory>

#include "archive/crypt/item_decryptor.h"
#include "archive/extract/item_decoder.h"

struct TDirItem;
struct TLocalFileHeader;

struct TQPItemFacts {
  uint64_t LocalHeaderOffset = 0;
  uint16_t Method = 0;         // the method the data is packed with (behind an AES wrapper)
  uint16_t StoredMethod = 0;   // the directory's method field (99 for AES)
  TItemCryptoInfo Crypto;      // the directory's part; the local header's comes with the plan
  uint64_t CompressedSize = 0;
  uint64_t UncompressedSize = 0;
  uint32_t Crc32 = 0;

  bool Encrypted() const;
  // A method the decoder knows (stored, deflate, deflate64).
  bool Decodable() const;
};
[[nodiscard]] TQPItemFacts QPItemFactsOf(const TDirItem& item);

struct TQPItemPlan {
  // Done when the item can be decoded; Damaged for a method the decoder does not know, a local
  // header that is none or names another method or encryption than the directory, or an item
  // too short for its own encryption header.
  TQPDecodeStatus Status = TQPDecodeStatus::Done;
  // CompressedSize is the payload: bounded by where data may end, less the encryption's
  // header and trailer.
  TQPDecodeJob Job;
  // Where the item's bytes start (its encryption header first, when it has one).
  uint64_t DataOffset = 0;
  // The item's decryptor, not yet opened; null for a plain item.
  std::unique_ptr<IQPItemDecryptor> Decryptor;
  // Method 99 with an AES strength none of 128, 192 or 256 bits: the item is left on the
  // traditional scheme, and a password that does not open it that way means the data is AES
  // of a strength not supported (never a reason to ask for another password).
  bool AesOfUnknownStrength = false;
};
// `dataEnd` is where an item's data may run to at most (the central directory's start in a
// single file).
[[nodiscard]] TQPItemPlan QPPlanItemData(const TQPItemFacts& facts, const TLocalFileHeader& local, uint64_t dataEnd);
