// The one rule for where an item's data starts and what decoding it means.
#include "archive/extract/item_plan.h"

#include <algorithm>

#include "archive/crypt/item_decryptor.h"
#include "archive/format/dir_item.h"
#include "archive/format/records.h"

bool TQPItemFacts::Encrypted() const { return (Crypto.Flags & kFlagEncrypted) != 0; }

bool TQPItemFacts::Decodable() const {
  return Method == kMethodStored || Method == kMethodDeflate || Method == kMethodDeflate64;
}

TQPItemFacts QPItemFactsOf(const TDirItem& item) {
  const TCentralDirHeader& central = item.CentralDirItem;
  TQPItemFacts facts;
  facts.LocalHeaderOffset = item.LocalHeaderOffset();
  facts.Method = item.ActualMethod;
  facts.StoredMethod = central.Method;
  facts.Crypto = ItemCryptoInfoOf(item, TLocalFileHeader{});
  facts.CompressedSize = item.CompressedSize();
  facts.UncompressedSize = item.UncompressedSize();
  facts.Crc32 = central.Crc32;
  return facts;
}

namespace {

// The directory names this header as the item's: bytes that are no local header, or a header
// of another method or encryption, do not hold the item the directory describes.
bool HeaderDescribesItem(const TQPItemFacts& facts, const TLocalFileHeader& local) {
  return local.Signature == kLocalHeaderSignature && local.Method == facts.StoredMethod &&
         ((local.Flags ^ facts.Crypto.Flags) & kFlagEncrypted) == 0;
}

TQPItemMethod MethodOf(uint16_t method) {
  if (method == kMethodDeflate) return TQPItemMethod::Deflate;
  if (method == kMethodDeflate64) return TQPItemMethod::Deflate64;
  return TQPItemMethod::Stored;
}

}  // namespace

TQPItemPlan QPPlanItemData(const TQPItemFacts& facts, const TLocalFileHeader& local, uint64_t dataEnd) {
  TQPItemPlan plan;
  plan.DataOffset = facts.LocalHeaderOffset + TLocalFileHeader::kSize + local.NameLength + local.ExtraLength;
  TQPDecodeJob& job = plan.Job;
  job.Method = MethodOf(facts.Method);
  // The data cannot reach past where the archive's data ends (into the central directory).
  job.CompressedSize = std::min(facts.CompressedSize, dataEnd > plan.DataOffset ? dataEnd - plan.DataOffset : 0);
  job.UncompressedSize = facts.UncompressedSize;
  job.CheckIntegrity = facts.Crypto.VersionNeeded < kStrongEncryptionVersion;
  job.StoredCrc = facts.Crc32;
  if (!facts.Decodable() || !HeaderDescribesItem(facts, local)) {
    plan.Status = TQPDecodeStatus::Damaged;
    return plan;
  }
  TItemCryptoInfo crypto = facts.Crypto;
  crypto.TakeLocal(local);
  plan.Decryptor = IQPItemDecryptor::Create(crypto);
  if (!plan.Decryptor) return plan;
  const std::optional<uint64_t> payload = plan.Decryptor->PayloadSize(job.CompressedSize);
  if (!payload) {
    plan.Status = TQPDecodeStatus::Damaged;  // too short for its own encryption header
    return plan;
  }
  job.CompressedSize = *payload;
  plan.AesOfUnknownStrength = facts.StoredMethod == kMethodAes && plan.Decryptor->Scheme() == TItemScheme::Classic;
  return plan;
}
