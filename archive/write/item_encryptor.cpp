// Encrypting an item's stored bytes: AES-256 in counter mode with HMAC-SHA1 over the
// ciphertext (keys by PBKDF2-HMAC-SHA1, 1000 rounds), or the traditional stream cipher.
#include "archive/write/item_encryptor.h"

#include "archive/crypt/aes_scheme.h"
#include "crypto/byte_order.h"
#include "crypto/cipher_exception.h"
#include "crypto/pbkdf2.h"

using qp_crypto_detail::SecureZero;

// Derives 2 * 32 bytes plus the verifier in one PBKDF2 run and splits them in that order: the AES
// key, then the HMAC key, then the verifier that follows the salt in the header.
TQPAesEncryptor::TQPAesEncryptor(const std::string& password, std::span<const uint8_t, kAes256SaltSize> salt) {
  constexpr size_t keyLength = 32;
  uint8_t derived[kAesMaxDerivedLength];  // AES key, HMAC key, verification value
  const HashDescriptor* sha1 = FindHashByName("SHA1");
  if (Pbkdf2(sha1, password.data(), password.size(), salt.data(), salt.size(), kAesIterations, derived,
             static_cast<uint16_t>(2 * keyLength + kAesVerifierSize)) != kPbkdf2Ok)
    throw ECryptoError("no SHA-1 for the AES key derivation");
  cipher_ = NewAesCounterCipher(derived, keyLength);
  HmacStart(hmac_, *sha1, derived + keyLength, keyLength);
  header_.assign(salt.begin(), salt.end());
  header_.insert(header_.end(), derived + 2 * keyLength, derived + 2 * keyLength + kAesVerifierSize);
  // The keys now live in the cipher and the HMAC context, so the derived copy is wiped.
  SecureZero(derived, sizeof derived);
}

TQPAesEncryptor::~TQPAesEncryptor() {
  if (cipher_) cipher_->Wipe();
  SecureZero(&hmac_, sizeof hmac_);
}

void TQPAesEncryptor::EncryptInPlace(std::span<uint8_t> data) {
  AesCounterModeWithCode(*cipher_, hmac_, data.data(), data.data(), data.size(), false);
}

// Finishes the HMAC, so it is called once, after the last EncryptInPlace; the 20-byte SHA-1 code
// is cut to kAesAuthCodeSize.
std::vector<uint8_t> TQPAesEncryptor::Trailer() {
  uint8_t code[20];
  HmacFinish(hmac_, code);
  return std::vector<uint8_t>(code, code + kAesAuthCodeSize);
}

TQPClassicEncryptor::TQPClassicEncryptor(const std::string& password, std::span<const uint8_t, 11> random,
                                         uint32_t crc) {
  InitClassicKeys(keys_, password);
  header_.assign(random.begin(), random.end());
  header_.push_back(static_cast<uint8_t>(crc >> 24));
  // Encrypting the header advances the keys, so the item's bytes must follow it through the same
  // encryptor.
  EncryptInPlace(header_);
}

TQPClassicEncryptor::~TQPClassicEncryptor() { SecureZero(&keys_, sizeof keys_); }

void TQPClassicEncryptor::EncryptInPlace(std::span<uint8_t> data) {
  for (uint8_t& byte : data) {
    const uint8_t plain = byte;
    byte = plain ^ ClassicStreamByte(keys_);
    // The keys are updated with the plaintext byte, so the stream depends on every byte before it
    // and the bytes must come in order.
    UpdateClassicKeys(keys_, plain);
  }
}
