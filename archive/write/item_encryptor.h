// The encryption of one item as the writer stores it: WinZip AES-256 in its AE-2 form (salt
// and password verifier in front, the authentication code behind, no CRC), or the
// traditional PKZIP scheme (a 12-byte header in front, its last byte checking the CRC). Built
// on the engine's own AES, HMAC-SHA1 and PBKDF2; one encryptor per item, fed the item's
// stored bytes in order. Keys are wiped when the encryptor goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive/crypt/classic_keys.h"
#include "crypto/hmac.h"
#include "crypto/rijndael.h"

class IQPItemEncryptor {
 public:
  virtual ~IQPItemEncryptor() = default;
  // The bytes in front of the data.
  virtual std::vector<uint8_t> Header() = 0;
  virtual void EncryptInPlace(std::span<uint8_t> data) = 0;
  // The bytes behind the data (empty for the traditional scheme).
  virtual std::vector<uint8_t> Trailer() = 0;
};

// The AES salt is 16 bytes; it must be unpredictable, or the same password gives the same keys.
constexpr size_t kAes256SaltSize = 16;

class TQPAesEncryptor : public IQPItemEncryptor {
 public:
  TQPAesEncryptor(const std::string& password, std::span<const uint8_t, kAes256SaltSize> salt);
  ~TQPAesEncryptor() override;
  std::vector<uint8_t> Header() override { return header_; }
  void EncryptInPlace(std::span<uint8_t> data) override;
  std::vector<uint8_t> Trailer() override;

 private:
  std::vector<uint8_t> header_;
  std::unique_ptr<TCipher_Rijndael> cipher_;
  THMACContext hmac_;
};

class TQPClassicEncryptor : public IQPItemEncryptor {
 public:
  // `random` gives the header's first 11 bytes; the 12th is the top byte of the item's CRC.
  TQPClassicEncryptor(const std::string& password, std::span<const uint8_t, 11> random, uint32_t crc);
  ~TQPClassicEncryptor() override;
  std::vector<uint8_t> Header() override { return header_; }
  void EncryptInPlace(std::span<uint8_t> data) override;
  std::vector<uint8_t> Trailer() override { return {}; }

 private:
  std::vector<uint8_t> header_;
  ClassicKeys keys_;
};
