// Fuzzes settings load and the hotkey grammar with their invariants: a normalized map loads
// back unchanged with no issue, and an accepted hotkey's canonical text reads back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/settings/load.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendrile;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto platform = static_cast<Platform>(size % 4);

  if (auto hotkey = Hotkey::parse(input, platform)) {
    const auto again = Hotkey::parse(hotkey->canonical_text(), platform);
    check(again && *again == *hotkey);
  }

  // The input as values of the setting keys: pieces separated by NUL bytes in key order.
  StoredSettings stored;
  size_t start = 0;
  for (size_t i = 0; i < kSettingKeys.size() && start <= input.size(); ++i) {
    size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    stored.emplace(kSettingKeys[(i + size) % kSettingKeys.size()],
                   std::string(input.substr(start, end - start)));
    start = end + 1;
  }
  const LoadReport first = load(stored, platform);
  const StoredSettings normalized = save(first.settings);
  const LoadReport second = load(normalized, platform);
  check(second.issues.empty());
  check(second.settings == first.settings);
  return 0;
}
