/*
 * Computes SHA-256 digests through OpenSSL and gives them as 64 lower-case hex digits, the form
 * that is_sha256_hex accepts. Sha256Stream takes its input in pieces through update, and one
 * finish_hex ends the stream. sha256_hex_of_descriptor feeds such a stream block by block, so a
 * large file need not fit in memory. Failures reported by OpenSSL are thrown as runtime_error.
 */
#include "core/note/recording/sha256.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace quendrile::note::local_recording {

namespace {

std::string hex(const unsigned char* digest, unsigned int length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0f]);
  }
  return out;
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 digest failed");
  return hex(digest, length);
}

bool is_sha256_hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Owns the OpenSSL context. EVP_MD_CTX_new may return null, which the constructor tests; freeing
// null does nothing.
struct Sha256Stream::Context {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(md); }
};

Sha256Stream::Sha256Stream() : context_(std::make_unique<Context>()) {
  if (!context_->md || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 digest failed");
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::update(std::string_view bytes) {
  if (!context_ || EVP_DigestUpdate(context_->md, bytes.data(), bytes.size()) != 1)
    throw std::runtime_error("SHA-256 digest failed");
}

std::string Sha256Stream::finish_hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!context_ || EVP_DigestFinal_ex(context_->md, digest, &length) != 1)
    throw std::runtime_error("SHA-256 digest failed");
  // Drops the context, so a later update or finish_hex throws instead of working on a finished
  // digest.
  context_.reset();
  return hex(digest, length);
}

// Reads from the descriptor's current position to the end, and neither rewinds nor closes it.
// before_block, when set, runs before each block is hashed; an exception from it ends the reading.
std::string sha256_hex_of_descriptor(int fd, const std::function<void()>& before_block) {
  constexpr std::size_t kRead = 1 << 20;
  std::vector<char> buffer(kRead);
  Sha256Stream stream;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    // A read that a signal interrupted before it got data is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::system_error(errno, std::generic_category(), "read");
    if (got == 0) break;
    if (before_block) before_block();
    stream.update({buffer.data(), static_cast<std::size_t>(got)});
  }
  return stream.finish_hex();
}

}  // namespace quendrile::note::local_recording
