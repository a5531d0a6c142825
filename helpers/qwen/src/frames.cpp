/*
 * Turns payloads into length-prefixed frames and moves bytes over descriptors that may transfer
 * less than asked. A reader fetches the 4 header bytes with readExactly, passes them to
 * payloadLength, then reads that many bytes.
 */
#include "helpers/qwen/frames.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace quendrile::qwen {

std::string encodeFrame(std::string_view payload) {
  std::string frame(4 + payload.size(), '\0');
  const auto length = static_cast<std::uint32_t>(payload.size());
  // Lowest byte first: a length of 300 (0x12c) is sent as 2c 01 00 00.
  for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>((length >> (8 * i)) & 0xff);
  frame.replace(4, payload.size(), payload);
  return frame;
}

std::optional<std::uint32_t> payloadLength(const unsigned char header[4]) {
  const std::uint32_t length = std::uint32_t(header[0]) | (std::uint32_t(header[1]) << 8) |
                               (std::uint32_t(header[2]) << 16) | (std::uint32_t(header[3]) << 24);
  if (length == 0 || length > maxPayloadBytes) return std::nullopt;
  return length;
}

ReadEnd readExactly(int fd, void* into, std::size_t count) {
  auto* out = static_cast<char*>(into);
  std::size_t have = 0;
  while (have < count) {
    const ssize_t n = ::read(fd, out + have, count - have);
    if (n > 0) {
      have += static_cast<std::size_t>(n);
    } else if (n == 0) {
      // Also the answer when input stops partway, with the earlier bytes already in the buffer.
      return ReadEnd::endOfInput;
    } else if (errno != EINTR) {
      return ReadEnd::failed;
    }
  }
  return ReadEnd::complete;
}

int writeAll(int fd, std::string_view bytes) {
  bool socket = true;
  while (!bytes.empty()) {
    ssize_t n = socket ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) : -1;
    if (n < 0 && socket && errno == ENOTSOCK) {
      // Nothing was sent yet, so the loop repeats with the same bytes and uses write for the rest.
      socket = false;
      continue;
    }
    if (!socket) n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace quendrile::qwen
