// The salts: the system's random bytes, or for tests a SHA-1 of QP_TEST_SALT and the name.
#include "tools/salt_source.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "crypto/hash_registry.h"
#include "platform/platform.h"

std::function<void(const std::string& name, uint8_t* bytes, size_t count)> SaltSource() {
  // Only a non-empty value switches to the hashed salts.
  const char* fixed = std::getenv("QP_TEST_SALT");
  if (fixed && *fixed) {
    const std::string seed = fixed;
    return [seed](const std::string& name, uint8_t* bytes, size_t count) {
      const HashDescriptor& sha1 = SHA1Descriptor();
      // The zero byte separates seed and name, so seed "ab" with name "c" hashes differently from
      // "a" with "bc".
      const std::string text = seed + '\0' + name;
      uint8_t digest[kHashMaxDigestLength];
      THashContext context;
      sha1.init(context);
      sha1.update(context, text.data(), text.size());
      sha1.finalize(context, digest);
      // At most the digest's length is copied; when `count` is larger, the bytes past it are left
      // as they were.
      std::copy(digest, digest + std::min<size_t>(count, sha1.digestLength), bytes);
    };
  }
  return [](const std::string&, uint8_t* bytes, size_t count) {
    // Throws rather than returning with `bytes` unfilled.
    if (!qp::platform::SystemRandomBytes(bytes, count)) throw std::runtime_error("the system's random source failed");
  };
}
