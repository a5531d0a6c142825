/*
 * Asks the platform channel whether sign-in is available and for a token, checking the kind of
 * each answer before using it, and makes random nonces as hex text.
 */
#include "interface/native/apple_sign_in_channel.h"

#include <QRandomGenerator>
#include <array>
#include <cstdint>

#include "interface/native/decode_errors.h"

namespace quendrile::native {

using channel::Value;

QCoro::Task<bool> AppleSignInChannel::isAvailable() {
  auto call = invokeOrNull(channel_, "available");
  const Value answer = co_await std::move(call);
  // Null counts as unavailable; any other answer that is not a boolean throws.
  if (answer.isNull()) co_return false;
  if (!answer.isBool()) {
    throw TypeError("available should answer a boolean, found " +
                    std::string(channel::kindName(answer.kind())));
  }
  co_return answer.asBool();
}

QCoro::Task<std::optional<std::string>> AppleSignInChannel::requestIdToken(std::string nonce) {
  auto call = invokeDirect(channel_, "signIn", Value::map({{"nonce", nonce}}));
  const Value answer = co_await std::move(call);
  // Null gives an empty optional, not an error, so callers must handle having no token.
  if (answer.isNull()) co_return std::nullopt;
  if (!answer.isText()) {
    throw TypeError("signIn should answer a text, found " +
                    std::string(channel::kindName(answer.kind())));
  }
  co_return answer.asText();
}

std::string AppleSignInChannel::makeNonce() {
  // Eight 32-bit words are 32 bytes, hence the 64 hex digits reserved below.
  std::array<std::uint32_t, 8> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  static constexpr char digits[] = "0123456789abcdef";
  std::string nonce;
  nonce.reserve(64);
  for (std::uint32_t word : words) {
    for (int byte = 0; byte < 4; ++byte) {
      // Takes the lowest byte first, the cast dropping higher bits: 0x12345678 becomes "78563412".
      const auto value = static_cast<std::uint8_t>(word >> (8 * byte));
      nonce += digits[value >> 4];
      nonce += digits[value & 0xf];
    }
  }
  return nonce;
}

}  // namespace quendrile::native
