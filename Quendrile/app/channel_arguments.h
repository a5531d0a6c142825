// Reads the arguments of a dictation-channel call: one map with text keys, where a missing
// key, a value of another kind or arguments that are no map at all count as absent.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/channel/value.h"

namespace quendrile::app {

class ChannelArguments {
 public:
  explicit ChannelArguments(const channel::Value& arguments) : arguments_(arguments) {}

  // The arguments as they came.
  const channel::Value& raw() const { return arguments_; }

  std::optional<std::string> text(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;
  // The lists and maps below default to empty when absent.
  // A list whose every element is a text; a list holding anything else is absent as a whole.
  std::vector<std::string> textList(std::string_view key) const;
  // The maps of a list, other elements dropped.
  std::vector<const channel::Value::Map*> mapList(std::string_view key) const;
  // A map whose every value is a text; a map holding anything else is absent as a whole.
  std::map<std::string, std::string> textMap(std::string_view key) const;

 private:
  const channel::Value* find(std::string_view key) const;
  const channel::Value& arguments_;
};

}  // namespace quendrile::app
