// The digest and the random identifier the summary and publication clients share: SHA-256 of
// bytes with its lower-case hexadecimal text, and version 4 UUID texts from a secure source.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quendrile::summary {

// The 32-byte SHA-256 digest of the bytes.
std::array<std::uint8_t, 32> sha256(std::string_view bytes);
// The digest as 64 lower-case hexadecimal digits, two per byte, in order.
std::string sha256Hex(std::string_view bytes);

// 16 bytes from the system's secure random source with the version (4) and variant (10)
// bits set, as 8-4-4-4-12 lower-case hexadecimal digits.
std::string randomUuid();

}  // namespace quendrile::summary
