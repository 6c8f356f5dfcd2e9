// The system's cryptographic random source on POSIX: getrandom, which blocks only until the
// kernel's pool was first seeded.
#include <sys/random.h>

#include <cerrno>

#include "platform/platform.h"

namespace qp::platform {

bool SystemRandomBytes(void* buffer, size_t count) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (count > 0) {
    const ssize_t got = getrandom(bytes, count, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += got;
    count -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace qp::platform
