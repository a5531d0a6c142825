// Fuzzes the three JSON exports with arbitrary request bytes. Every call must either answer
// strict JSON with an empty last-error slot, or fail with one of the documented request
// messages; an internal panic or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/ffi/quendrile.h"
#include "core/json/reader.h"

namespace {

using Export = char* (*)(const char*);

void check(Export function, const std::string& request, std::string_view request_message) {
  char* answer = function(request.c_str());
  const char* error = quendrile_last_error();
  if (answer != nullptr) {
    if (error != nullptr) std::abort();
    const std::string_view text(answer);
    try {
      quendrile::json::TextReader reader(text);
      const auto token = reader.value();
      if (token.kind != quendrile::json::Kind::Object) std::abort();
      reader.skip(token);
      reader.finish();
    } catch (const quendrile::json::Error&) {
      std::abort();  // the answer is not strict JSON
    }
    quendrile_string_free(answer);
    return;
  }
  if (error == nullptr) std::abort();
  const std::string_view message(error);
  if (message != request_message && message != "request is not valid UTF-8") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The request is the bytes up to the first NUL, as the exports read it.
  const std::string request(reinterpret_cast<const char*>(data),
                            strnlen(reinterpret_cast<const char*>(data), size));
  check(quendrile_clean, request, "invalid request JSON (missing 'raw' or malformed)");
  check(quendrile_classify_command, request, "invalid request JSON (missing 'text' or malformed)");
  check(quendrile_expand_snippet, request,
        "invalid request JSON (missing 'text'/'rules' or malformed)");
  return 0;
}
