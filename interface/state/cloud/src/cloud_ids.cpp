/*
 * Computes SHA-256 digests and random version-4 UUIDs as text for the cloud code. Both texts go
 * through hexOf, which writes lower-case digits, two for each byte.
 */
#include "interface/state/cloud/cloud_ids.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <algorithm>

namespace quendrile::cloud {

namespace {

// The high half of a byte comes first, so 0x4f becomes "4f".
std::string hexOf(const std::uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0f];
  }
  return text;
}

}  // namespace

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
  const QByteArray digest =
      QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                               QCryptographicHash::Sha256);
  std::array<std::uint8_t, 32> result{};
  std::copy_n(reinterpret_cast<const std::uint8_t*>(digest.constData()), result.size(),
              result.begin());
  return result;
}

std::string sha256Hex(std::string_view bytes) {
  const std::array<std::uint8_t, 32> digest = sha256(bytes);
  return hexOf(digest.data(), digest.size());
}

// Calls `random` 16 times, in byte order, which makes the id predictable for a given source. When
// it is empty, four 32-bit words of the system generator are unpacked, lowest byte first: byte 5
// is bits 8 to 15 of word 1.
std::string randomUuid(const std::function<std::uint8_t()>& random) {
  std::array<std::uint8_t, 16> bytes{};
  if (random) {
    for (auto& byte : bytes) byte = random();
  } else {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)));
    }
  }
  // The version and variant bits overwrite drawn ones, leaving 122 random bits: 0xff becomes 0x4f
  // in byte 6 and 0xbf in byte 8.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  const std::string hex = hexOf(bytes.data(), bytes.size());
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

}  // namespace quendrile::cloud
