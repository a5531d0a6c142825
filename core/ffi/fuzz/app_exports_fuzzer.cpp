// Fuzzes the settings-load, hotkey-check, readiness-plan and error-text exports with arbitrary
// request bytes. Every call must either answer a strict JSON object with an empty last-error
// slot, or fail with one of the documented request messages; an internal panic or a sanitizer
// report is a finding.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/ffi/fuzz/strict_object.h"
#include "core/ffi/quendrile.h"

namespace {

using Export = char* (*)(const char*);

constexpr std::array<std::string_view, 7> kFailurePrefixes = {"invalid request JSON: ",
                                                              "unknown platform \"",
                                                              "unknown model state \"",
                                                              "unknown hotkey state \"",
                                                              "unknown permission \"",
                                                              "request is not valid UTF-8",
                                                              "request is "};

void check(Export function, const std::string& request) {
  char* answer = function(request.c_str());
  const char* error = quendrile_last_error();
  if (answer != nullptr) {
    if (error != nullptr) std::abort();
    if (!quendrile::ffi::fuzz::is_strict_json_object(answer)) std::abort();
    quendrile_string_free(answer);
    return;
  }
  if (error == nullptr) std::abort();
  const std::string_view message(error);
  for (std::string_view prefix : kFailurePrefixes) {
    if (message.starts_with(prefix)) return;
  }
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The request is the bytes up to the first NUL, as the exports read it.
  const std::string request(reinterpret_cast<const char*>(data),
                            strnlen(reinterpret_cast<const char*>(data), size));
  check(quendrile_settings_load, request);
  check(quendrile_hotkey_check, request);
  check(quendrile_onboarding_plan, request);
  check(quendrile_error_info, request);
  return 0;
}
