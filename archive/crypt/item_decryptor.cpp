// Choosing an item's scheme and making its decryptor.
#include "archive/crypt/item_decryptor.h"

#include "archive/crypt/aes_scheme.h"
#include "archive/format/dir_item.h"
#include "archive/format/records.h"

TItemScheme ItemSchemeOf(uint16_t flags, uint16_t versionNeeded, uint8_t cryptoAlgorithm) {
  if (!(flags & kFlagEncrypted)) return TItemScheme::None;
  // AES needs both conditions; an encrypted item whose algorithm is outside the AES range, or
  // whose version needed reaches kStrongEncryptionVersion, gets the traditional scheme.
  if (versionNeeded < kStrongEncryptionVersion && cryptoAlgorithm >= caAES_128 && cryptoAlgorithm <= caAES_256)
    return TItemScheme::Aes;
  return TItemScheme::Classic;
}

TItemCryptoInfo ItemCryptoInfoOf(const TDirItem& item, const TLocalFileHeader& local) {
  TItemCryptoInfo info;
  info.Flags = item.CentralDirItem.Flags;
  info.VersionNeeded = item.CentralDirItem.VersionNeeded;
  info.CryptoAlgorithm = item.CryptoAlgorithm;
  info.ActualMethod = item.ActualMethod;
  // The local header's CRC-32, time and flags feed the traditional scheme's check byte.
  info.TakeLocal(local);
  return info;
}

void TItemCryptoInfo::TakeLocal(const TLocalFileHeader& local) {
  LocalFlags = local.Flags;
  LocalTime = local.Time;
  LocalCrc32 = local.Crc32;
}

std::unique_ptr<IQPItemDecryptor> IQPItemDecryptor::Create(const TItemCryptoInfo& info) {
  switch (ItemSchemeOf(info.Flags, info.VersionNeeded, info.CryptoAlgorithm)) {
    case TItemScheme::None:
      return nullptr;
    case TItemScheme::Classic:
      return std::make_unique<TQPClassicDecryptor>(info.LocalCrc32, info.LocalTime, info.LocalFlags);
    case TItemScheme::Aes:
      // An algorithm value that AesKeyBits cannot turn into 128, 192 or 256 bits makes the
      // constructor raise ECryptoError.
      return std::make_unique<TQPAesDecryptor>(AesKeyBits(static_cast<TQPCryptoAlgorithm>(info.CryptoAlgorithm)));
  }
  // Reached only for a value outside the three enumerators.
  return nullptr;
}

std::optional<uint64_t> IQPItemDecryptor::PayloadSize(uint64_t compressedSize) const {
  const uint64_t overhead = HeaderSize() + TrailerSize();
  // Guards the unsigned subtraction from wrapping: an AES-256 item has 18 + 10 = 28 bytes of
  // overhead, so a compressed size of 20 gives none and 100 gives 72.
  if (compressedSize < overhead) return std::nullopt;
  return compressedSize - overhead;
}
