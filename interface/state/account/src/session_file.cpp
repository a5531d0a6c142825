/*
 * Reads a JSON file under a size limit and gives its top-level map; no value, another kind of
 * value or a std::exception gives nullopt.
 */
#include "interface/state/account/session_file.h"

#include <exception>

#include "interface/native/json_values.h"

namespace quendrile::account {

std::optional<channel::Value::Map> readSessionFileObject(const std::string& path) {
  try {
    std::optional<channel::Value> value = native::valueFromJsonFile(path, kMaxSessionFileBytes);
    if (value && value->isMap()) return std::move(value->asMap());
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace quendrile::account
