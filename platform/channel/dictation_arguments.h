// Names and arguments of the dictation-channel methods that the interface sends and the shell
// leaves to the interface: both sides, and both sides' tests, spell them from here.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "platform/channel/value.h"

namespace quendrile::channel::dictation {

// Whether dictations are kept in the history: {"enabled": bool}.
struct SetHistoryCapture {
  static constexpr std::string_view method = "setHistoryCapture";
  static constexpr std::string_view enabled = "enabled";

  static Value arguments(bool on) { return Value(Value::Map{{std::string(enabled), Value(on)}}); }
};

// The texts of the keyboard's messages: {"copy": {key: text}}.
struct SetKeyboardCopy {
  static constexpr std::string_view method = "setKeyboardCopy";
  static constexpr std::string_view copy = "copy";

  static Value arguments(const std::map<std::string, std::string>& texts) {
    Value::Map map;
    for (const auto& [key, text] : texts) map.emplace(key, Value(text));
    return Value(Value::Map{{std::string(copy), Value(std::move(map))}});
  }
};

// The shell answers these as not implemented, which the interface takes as no answer.
inline constexpr std::array<std::string_view, 2> kLeftToTheInterface = {SetHistoryCapture::method,
                                                                        SetKeyboardCopy::method};

}  // namespace quendrile::channel::dictation
