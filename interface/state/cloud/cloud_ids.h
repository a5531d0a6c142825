// The digest and the random identifier the cloud clients share: SHA-256 of
// bytes with its lower-case hexadecimal text, and version 4 UUID texts from a secure source.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quendrile::cloud {

// The 32-byte SHA-256 digest of the bytes.
std::array<std::uint8_t, 32> sha256(std::string_view bytes);
// The digest as 64 lower-case hexadecimal digits, two per byte, in order.
std::string sha256Hex(std::string_view bytes);

// 16 bytes with the version (4) and variant (10) bits set, as 8-4-4-4-12 lower-case
// hexadecimal digits. The bytes come from the system's secure random source, or, when given,
// from `random` one at a time (tests pass a fixed source).
std::string randomUuid(const std::function<std::uint8_t()>& random = {});

}  // namespace quendrile::cloud
