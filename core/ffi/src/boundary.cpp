#include "core/ffi/boundary.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace quendrile::ffi {
namespace {

thread_local std::optional<std::string> t_last_error;

bool is_valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t at = 0;
  while (at < text.size()) {
    if (bytes[at] < 0x80) {
      ++at;
      continue;
    }
    const auto rest = static_cast<std::int32_t>(std::min<std::size_t>(text.size() - at, 4));
    std::int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(bytes + at, i, rest, c);
    if (c < 0) return false;  // also refuses encoded surrogates and overlong forms
    at += static_cast<std::size_t>(i);
  }
  return true;
}

}  // namespace

void set_last_error(std::string_view message) {
  if (message.find('\0') != std::string_view::npos) {
    t_last_error.reset();
    return;
  }
  t_last_error.emplace(message);
}

void clear_last_error() { t_last_error.reset(); }

const char* last_error() { return t_last_error ? t_last_error->c_str() : nullptr; }

char* to_returned_text(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return nullptr;
  auto* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out == nullptr) throw std::bad_alloc();
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

void release_returned_text(char* text) { std::free(text); }

std::string_view request_text(const char* request) {
  if (request == nullptr) throw Refusal{"null request pointer"};
  const std::string_view text(request);
  if (!is_valid_utf8(text)) throw Refusal{"request is not valid UTF-8"};
  return text;
}

}  // namespace quendrile::ffi
