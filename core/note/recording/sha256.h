// SHA-256 of bytes as 64 lower-case hexadecimal digits (OpenSSL), and the test for such a
// digest text; the same digest fed piece by piece, or read from an open file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quendrile::note::local_recording {

std::string sha256_hex(std::string_view bytes);

// True for exactly 64 characters from 0-9 and a-f.
bool is_sha256_hex(std::string_view text);

// The digest of bytes that arrive in pieces; `finish_hex` ends it (further use throws).
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  void update(std::string_view bytes);
  std::string finish_hex();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// The digest of everything still to be read from `fd`, in reads of 1 MiB with constant
// memory; the descriptor stays open. `before_block` runs before each non-empty block is added
// and may throw to stop the hashing. Throws std::system_error when a read fails.
std::string sha256_hex_of_descriptor(int fd, const std::function<void()>& before_block = {});

}  // namespace quendrile::note::local_recording
