// One call of a JSON export through the C caller, as a value tests can compare and print.
#pragma once

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "core/ffi/tests/c_caller.h"

namespace quendrile::ffi::testing {

struct Outcome {
  bool ok = false;
  std::optional<std::string> text;  // answer, or last error (nullopt: slot empty)
  bool operator==(const Outcome&) const = default;
};

inline void PrintTo(const Outcome& o, std::ostream* os) {
  *os << (o.ok ? "answer " : "error ") << (o.text ? "'" + *o.text + "'" : "<null>");
}

inline Outcome call(CTool tool, const char* request) {
  CCallResult r = c_call(tool, request);
  Outcome out{r.ok != 0, r.text ? std::optional<std::string>(r.text) : std::nullopt};
  c_result_free(&r);
  return out;
}
inline Outcome call(CTool tool, const std::string& request) { return call(tool, request.c_str()); }

// One store request through the C caller.
inline Outcome exec(QuendrileStore* store, const char* request) {
  CCallResult r = c_store_exec(store, request);
  Outcome out{r.ok != 0, r.text ? std::optional<std::string>(r.text) : std::nullopt};
  c_result_free(&r);
  return out;
}
inline Outcome exec(QuendrileStore* store, const std::string& request) {
  return exec(store, request.c_str());
}

inline Outcome answer(std::string text) { return {true, std::move(text)}; }
inline Outcome error(std::string text) { return {false, std::move(text)}; }

// The calling thread's last error as the C caller sees it.
inline std::optional<std::string> last_error() {
  char* copy = c_last_error_copy();
  std::optional<std::string> out;
  if (copy) out = copy;
  std::free(copy);
  return out;
}

}  // namespace quendrile::ffi::testing
