// SHA-256 of bytes or of a file's contents as 64 lower-case hexadecimal digits (OpenSSL), and
// the test for such a digest text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quendrile::note::local_recording {

std::string sha256_hex(std::string_view bytes);

// SHA-256 of what `fd` reads from its current offset to its end, in reads of 1 MiB.
// `before_block` runs before each non-empty block is added and may throw to stop the hashing.
// Throws std::system_error when a read fails.
std::string sha256_hex_of_descriptor(int fd, const std::function<void()>& before_block = {});

// True for exactly 64 characters from 0-9 and a-f.
bool is_sha256_hex(std::string_view text);

}  // namespace quendrile::note::local_recording
