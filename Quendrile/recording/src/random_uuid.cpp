/*
 * Fills 16 bytes from the kernel's random source and formats them as an uppercase version 4 UUID.
 */
#include "Quendrile/recording/random_uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <system_error>

namespace quendrile::recording {

std::string newUuid() {
  unsigned char bytes[16] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    // A signal may interrupt the call before it delivers anything; the loop then retries, and it
    // also tops up a short read.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), "getrandom");
    got += static_cast<std::size_t>(n);
  }
  // The high nibble holds the version and the low one stays random, so 0xff becomes 0x4f.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0f]);
  }
  return out;
}

}  // namespace quendrile::recording
