// The system's cryptographic random source on Win32: BCryptGenRandom with the system's
// preferred generator (bcrypt.dll, linked only into the programs that call this).
#include <windows.h>
#include <bcrypt.h>

#include "platform/platform.h"

namespace qp::platform {

bool SystemRandomBytes(void* buffer, size_t count) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (count > 0) {
    const ULONG piece = count > 0x10000000u ? 0x10000000u : static_cast<ULONG>(count);
    if (BCryptGenRandom(nullptr, bytes, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0) return false;
    bytes += piece;
    count -= piece;
  }
  return true;
}

}  // namespace qp::platform
