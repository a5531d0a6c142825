// The Qwen speech helper's wire: 4-byte little-endian lengths before JSON payloads, raw
// little-endian float samples after a request. Shared by the helper and the application's side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendrile::qwen {

inline constexpr std::size_t maxPayloadBytes = 65'536;
inline constexpr std::uint64_t maxSamples = 14'400'000;  // 900 s at 16 kHz
inline constexpr int sampleRate = 16'000;

// The length header followed by the payload: one buffer for one write.
std::string encodeFrame(std::string_view payload);
// The payload length of a header, or nullopt when it is 0 or above maxPayloadBytes.
std::optional<std::uint32_t> payloadLength(const unsigned char header[4]);

enum class ReadEnd { complete, endOfInput, failed };
// Reads exactly `count` bytes from `fd` into `into` (repeating short reads, retrying EINTR).
ReadEnd readExactly(int fd, void* into, std::size_t count);
// Writes all of `bytes` to `fd`: one write call unless the kernel takes less. A socket is
// written with MSG_NOSIGNAL so a gone peer gives EPIPE, never a signal. Answers 0 or the errno.
int writeAll(int fd, std::string_view bytes);

}  // namespace quendrile::qwen
