/*
 * Reads typed values out of a channel call's arguments. A missing key or a value of another type
 * gives an empty result, so callers cannot tell the two apart.
 */
#include "Quendrile/app/channel_arguments.h"

namespace quendrile::app {

using channel::Value;

const Value* ChannelArguments::find(std::string_view key) const { return arguments_.find(key); }

std::optional<std::string> ChannelArguments::text(std::string_view key) const {
  const Value* value = find(key);
  return value ? value->textValue() : std::nullopt;
}

std::optional<bool> ChannelArguments::boolean(std::string_view key) const {
  const Value* value = find(key);
  return value ? value->boolValue() : std::nullopt;
}

// One element that is not text empties the whole result: ["a", 3] gives an empty list, not ["a"].
std::vector<std::string> ChannelArguments::textList(std::string_view key) const {
  const Value* value = find(key);
  if (!value || !value->isList()) return {};
  std::vector<std::string> texts;
  for (const auto& element : value->asList()) {
    if (!element.isText()) return {};
    texts.push_back(element.asText());
  }
  return texts;
}

// Elements that are not maps are skipped, so a map followed by 3 gives one entry. The pointers
// refer to the stored values and must not outlive them.
std::vector<const Value::Map*> ChannelArguments::mapList(std::string_view key) const {
  const Value* value = find(key);
  if (!value || !value->isList()) return {};
  std::vector<const Value::Map*> maps;
  for (const auto& element : value->asList()) {
    if (element.isMap()) maps.push_back(&element.asMap());
  }
  return maps;
}

// All or nothing, like textList().
std::map<std::string, std::string> ChannelArguments::textMap(std::string_view key) const {
  const Value* value = find(key);
  if (!value || !value->isMap()) return {};
  std::map<std::string, std::string> texts;
  for (const auto& [name, element] : value->asMap()) {
    if (!element.isText()) return {};
    texts.emplace(name, element.asText());
  }
  return texts;
}

}  // namespace quendrile::app
