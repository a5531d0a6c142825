// Feeds arbitrary bytes to the clean-up as text, language tag and dictionary pairs, and checks
// that the result is always normalised text with each rule reported at most once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/cleanup/cleanup.h"

namespace {

using quendrile::cleanup::AppliedRule;
using quendrile::cleanup::clean;
using quendrile::cleanup::CleanupRequest;
using quendrile::cleanup::normalize_whitespace;

constexpr std::string_view kLangs[] = {"en", "ko", "es", "ja", "zh", "fr", "ja-JP", ""};

// Layout: one control byte (verbatim flag, language), then NUL-separated fields: the raw text,
// then alternating `from` and `to` texts.
CleanupRequest decode(const std::uint8_t* data, std::size_t size) {
  CleanupRequest request;
  if (size == 0) return request;
  request.verbatim = (data[0] & 0x80) != 0;
  request.lang = std::string(kLangs[data[0] % std::size(kLangs)]);
  std::vector<std::string> fields(1);
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      fields.emplace_back();
    } else {
      fields.back().push_back(static_cast<char>(data[i]));
    }
  }
  request.raw = fields[0];
  for (std::size_t i = 1; i + 1 < fields.size(); i += 2) {
    request.replacements.push_back({fields[i], fields[i + 1]});
  }
  return request;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const CleanupRequest request = decode(data, size);
  const auto result = clean(request);
  if (normalize_whitespace(result.text) != result.text) std::abort();
  bool seen[10] = {};
  for (AppliedRule rule : result.applied) {
    const auto code = static_cast<std::size_t>(rule);
    if (code >= 10 || seen[code]) std::abort();
    seen[code] = true;
  }
  return 0;
}
