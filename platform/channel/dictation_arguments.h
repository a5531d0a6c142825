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

// A method that turns one thing on or off, with its one member: {key: bool}.
struct Switch {
  std::string_view method;
  std::string_view key;

  Value arguments(bool on) const { return Value(Value::Map{{std::string(key), Value(on)}}); }
};

// Whether dictations are kept in the history.
inline constexpr Switch kSetHistoryCapture{"setHistoryCapture", "enabled"};
// Whether the cues play sounds.
inline constexpr Switch kSetSoundFeedback{"setSoundFeedback", "enabled"};
// Whether the voice bar shows while dictating.
inline constexpr Switch kSetVoiceBar{"setVoiceBar", "on"};
// Whether the application starts at login.
inline constexpr Switch kSetLaunchAtLogin{"setLaunchAtLogin", "enabled"};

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
inline constexpr std::array<std::string_view, 2> kLeftToTheInterface = {kSetHistoryCapture.method,
                                                                        SetKeyboardCopy::method};

}  // namespace quendrile::channel::dictation
