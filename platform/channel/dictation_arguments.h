// Names and arguments of dictation-channel methods the interface sends: the switches both sides
// read, and the methods the shell leaves to the interface. Both sides and their tests spell
// them from here.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "platform/channel/value.h"

namespace quendrile::channel::dictation {

// The arguments of a method that turns one thing on or off: {key: on}.
inline Value switchArguments(std::string_view key, bool on) {
  return Value(Value::Map{{std::string(key), Value(on)}});
}

// Whether dictations are kept in the history: {"enabled": bool}.
struct SetHistoryCapture {
  static constexpr std::string_view method = "setHistoryCapture";
  static constexpr std::string_view enabled = "enabled";

  static Value arguments(bool on) { return switchArguments(enabled, on); }
};

// Whether the cues play sounds: {"enabled": bool}.
struct SetSoundFeedback {
  static constexpr std::string_view method = "setSoundFeedback";
  static constexpr std::string_view enabled = "enabled";

  static Value arguments(bool on) { return switchArguments(enabled, on); }
};

// Whether the voice bar shows while dictating: {"on": bool}.
struct SetVoiceBar {
  static constexpr std::string_view method = "setVoiceBar";
  static constexpr std::string_view on = "on";

  static Value arguments(bool shown) { return switchArguments(on, shown); }
};

// Whether the application starts at login: {"enabled": bool}.
struct SetLaunchAtLogin {
  static constexpr std::string_view method = "setLaunchAtLogin";
  static constexpr std::string_view enabled = "enabled";

  static Value arguments(bool on) { return switchArguments(enabled, on); }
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
