// SHA-256 of bytes as 64 lower-case hexadecimal digits (OpenSSL), and the test for such a
// digest text.
#pragma once

#include <string>
#include <string_view>

namespace quendrile::note::local_recording {

std::string sha256_hex(std::string_view bytes);

// True for exactly 64 characters from 0-9 and a-f.
bool is_sha256_hex(std::string_view text);

}  // namespace quendrile::note::local_recording
