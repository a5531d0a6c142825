// SHA-256 of bytes as 64 lower-case hexadecimal digits (OpenSSL), and the test for such a
// digest text; the same digest fed piece by piece, or read from an open file.
#pragma once

#include <memory>
#include <optional>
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
// memory; nothing when a read fails. The descriptor stays open.
std::optional<std::string> sha256_hex_of_fd(int fd);

}  // namespace quendrile::note::local_recording
