// Fuzzes whole store requests through quendrile_store_exec on a fresh in-memory store. The
// input is a sequence of requests separated by NUL bytes, run in order on one store, so that
// requests meet the rows earlier ones wrote. Every call must answer one strict JSON object
// with an empty last-error slot, or fail with a message; an internal panic, a poisoned handle
// or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/ffi/fuzz/strict_object.h"
#include "core/ffi/quendrile.h"

namespace {

void check_failure(const char* error) {
  if (error == nullptr) std::abort();
  const std::string_view message(error);
  if (message.empty() || message.starts_with("internal panic") ||
      message.starts_with("local database is in an unrecoverable state")) {
    std::abort();
  }
}

void run(QuendrileStore* store, const std::string& request) {
  char* answer = quendrile_store_exec(store, request.c_str());
  if (answer != nullptr) {
    if (quendrile_last_error() != nullptr) std::abort();
    if (!quendrile::ffi::fuzz::is_strict_json_object(answer)) std::abort();
    quendrile_string_free(answer);
  } else {
    check_failure(quendrile_last_error());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QuendrileStore* store = quendrile_store_open(":memory:");
  if (store == nullptr) std::abort();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    run(store, std::string(input.substr(start, end - start)));
    start = end + 1;
  }
  quendrile_store_close(store);
  return 0;
}
