// What every exported C function of the core shares: the per-thread last-error slot, the
// fault barrier and the allocation of returned texts (released by quendrile_string_free).
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

namespace quendrile::ffi {

// Sets the calling thread's slot; a message holding a NUL byte leaves the slot empty.
void set_last_error(std::string_view message);
void clear_last_error();
// The slot's text or nullptr.
const char* last_error();

// A copy of `text` with a terminating NUL, allocated the way quendrile_string_free
// releases it. Returns nullptr when `text` contains a NUL byte.
char* to_returned_text(std::string_view text);
void release_returned_text(char* text);

// A request the function refuses; its message goes to the slot unchanged.
struct Refusal {
  std::string message;
};

// Runs `body` (returning the answer text) for the exported function `function`: a Refusal
// sets the slot to its message, any other exception to "internal panic in <function>";
// both return nullptr. On success the slot is cleared and the answer returned as a new
// text ("output contained NUL byte" when it holds a NUL).
template <class Body>
char* run_json_export(const char* function, Body&& body) noexcept {
  try {
    std::string answer = body();
    char* out = to_returned_text(answer);
    if (out == nullptr) {
      set_last_error("output contained NUL byte");
      return nullptr;
    }
    clear_last_error();
    return out;
  } catch (const Refusal& refusal) {
    try {
      set_last_error(refusal.message);
    } catch (...) {
      clear_last_error();
    }
  } catch (...) {
    try {
      set_last_error(std::string("internal panic in ") + function);
    } catch (...) {
      clear_last_error();
    }
  }
  return nullptr;
}

// The request text of a JSON export: the bytes up to the first NUL. Throws Refusal with
// "null request pointer" or "request is not valid UTF-8".
std::string_view request_text(const char* request);

// The largest request, in bytes before the NUL, that the settings, hotkey, plan and
// error-text exports take.
inline constexpr std::size_t kRequestByteLimit = 1048576;

// As request_text, with the size checked between the two: a longer request throws Refusal
// with "request is <size> bytes, over the 1048576 byte limit".
std::string_view limited_request_text(const char* request);

}  // namespace quendrile::ffi
