// A Tk window for the shortcut's desktop tests: a menu bar over a focused line, run by wish in
// a process of its own. It logs "down <keysym>" and "up <keysym>" for each key it gets,
// "focus: <widget>" when the focus moves and "menu: File" when the File menu opens, and first
// "ready <outer window> <toplevel window>" (the outer one is the window manager's frame when
// one manages it).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/desktop/testing/xvfb_display.h"

namespace quendrile::desktop::testing {

inline constexpr const char* kTkMenuScript = R"(
menu .mb -tearoff 0
menu .mb.file -tearoff 0
.mb add cascade -label File -underline 0 -menu .mb.file
.mb.file add command -label Open
. configure -menu .mb
bind Menu <Map> {+puts "menu: File"; flush stdout}
bind all <FocusIn> {puts "focus: %W"; flush stdout}
bind all <KeyPress> {puts "down %K"; flush stdout}
bind all <KeyRelease> {puts "up %K"; flush stdout}
entry .line
pack .line
focus -force .line
update
after 200 {puts "ready [expr {[wm frame .]}] [winfo id .]"; flush stdout}
)";

// What follows "ready " in a window's log once the whole line is there.
inline std::optional<std::string> readyLine(const std::filesystem::path& log) {
  const std::string text = platform::testing::readFile(log);
  const auto at = text.find("ready ");
  if (at == std::string::npos) return std::nullopt;
  const auto end = text.find('\n', at);
  if (end == std::string::npos) return std::nullopt;
  return text.substr(at + 6, end - at - 6);
}

}  // namespace quendrile::desktop::testing
