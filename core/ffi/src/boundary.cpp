/*
 * Carries text across the C interface: it checks incoming requests, copies answers into malloc
 * memory and keeps one last-error message per thread. Text with an embedded NUL would be cut short
 * as a C string, so it is dropped whole instead.
 */
#include "core/ffi/boundary.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/unicode/utf8.h"

namespace quendrile::ffi {
namespace {

thread_local std::optional<std::string> t_last_error;

}  // namespace

void set_last_error(std::string_view message) {
  if (message.find('\0') != std::string_view::npos) {
    t_last_error.reset();
    return;
  }
  t_last_error.emplace(message);
}

void clear_last_error() { t_last_error.reset(); }

// The pointer is valid only until this thread next sets or clears its message.
const char* last_error() { return t_last_error ? t_last_error->c_str() : nullptr; }

char* to_returned_text(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return nullptr;
  auto* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out == nullptr) throw std::bad_alloc();
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

// Must stay paired with the malloc in to_returned_text; null is a no-op.
void release_returned_text(char* text) { std::free(text); }

std::string_view request_text(const char* request, std::size_t limit) {
  if (request == nullptr) throw Refusal{"null request pointer"};
  // The null check must come first, since the view measures the string.
  const std::string_view text(request);
  if (text.size() > limit) {
    throw Refusal{"request is " + std::to_string(text.size()) + " bytes, over the " +
                  std::to_string(limit) + " byte limit"};
  }
  if (!unicode::is_valid_utf8(text)) throw Refusal{"request is not valid UTF-8"};
  return text;
}

}  // namespace quendrile::ffi
