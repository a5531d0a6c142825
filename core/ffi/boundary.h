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

// Sets the slot to `message`, or empties it when even that fails.
inline void report_failure(std::string_view message) noexcept {
  try {
    set_last_error(message);
  } catch (...) {
    clear_last_error();
  }
}

// Runs `body` for the exported function `function` inside the fault barrier: a Refusal sets
// the slot to its message, any other exception to "internal panic in <function>"; both
// return `failed`. On success the slot is cleared and the body's result returned.
template <class Result, class Body>
Result run_guarded(const char* function, Result failed, Body&& body) noexcept {
  try {
    Result result = body();
    clear_last_error();
    return result;
  } catch (const Refusal& refusal) {
    report_failure(refusal.message);
  } catch (...) {
    try {
      report_failure(std::string("internal panic in ") + function);
    } catch (...) {
      clear_last_error();
    }
  }
  return failed;
}

// Runs `body` (returning the answer text) for the exported function `function` inside the
// fault barrier (run_guarded); the answer is returned as a new text ("output contained NUL
// byte" when it holds a NUL).
template <class Body>
char* run_json_export(const char* function, Body&& body) noexcept {
  return run_guarded<char*>(function, nullptr, [&]() -> char* {
    char* out = to_returned_text(body());
    if (out == nullptr) throw Refusal{"output contained NUL byte"};
    return out;
  });
}

// The largest request, in bytes before the NUL, that any JSON export takes.
inline constexpr std::size_t kRequestByteLimit = 1048576;

// The request text of a JSON export: the bytes up to the first NUL. Throws Refusal with
// "null request pointer", then "request is <size> bytes, over the <limit> byte limit" for a
// longer request, then "request is not valid UTF-8".
std::string_view request_text(const char* request, std::size_t limit = kRequestByteLimit);

// The largest backup_import request the store export takes. A backup_export whose document
// would not fit such a request, quoted together with the request's other members, is
// refused, so import takes every document export writes.
inline constexpr std::size_t kBackupByteLimit = 16 * 1024 * 1024;
// Room kept in a backup_import request for its members beside the document.
inline constexpr std::size_t kBackupRequestMembers = 256;

}  // namespace quendrile::ffi
