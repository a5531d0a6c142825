// Feeds arbitrary bytes to the strict reader: it must never crash, whatever it accepts
// must read back identically after writing, and nlohmann must accept it too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/json/json.h"

namespace json = quendrile::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  json::Held held;
  try {
    held = json::parse_held(text);
  } catch (const json::Error& e) {
    if (!e.position()) std::abort();  // syntax failures are always positioned
    return 0;
  }
  // Written compactly, the value reads back as the same value.
  const std::string compact = json::Writer().value(held).take();
  if (!json::equal(json::parse_held(compact), held)) std::abort();
  const std::string pretty = json::Writer(json::Style::Pretty).value(held).take();
  if (!json::equal(json::parse_held(pretty), held)) std::abort();
  // The tree keeps the later duplicate; reading the tree through a reader gives it back.
  const json::Tree tree = json::parse_tree(text);
  if (!json::equal(json::to_tree(held), tree)) std::abort();
  if (!json::equal(json::from_tree<json::Tree>(tree), tree)) std::abort();
  // Whatever the strict reader accepts is standard JSON.
  if (nlohmann::json::parse(text, nullptr, false).is_discarded()) std::abort();
  return 0;
}
