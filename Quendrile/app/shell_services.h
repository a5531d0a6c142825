// The desktop services the channel methods and the last-dictation actions reach: insertion
// and clipboard, devices, permissions, keyboard facts, links, file panels, relaunch, launch at
// login, the cloud clients' makers and the application's own termination.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quendrile/dictation/session/session_engines.h"
#include "Quendrile/dictation/values/dictation_context.h"
#include "platform/audio/input_devices.h"
#include "platform/desktop/accessibility_focus.h"
#include "platform/desktop/keyboards.h"
#include "platform/desktop/pasteboard.h"
#include "platform/desktop/system_shortcuts.h"
#include "platform/services/permissions.h"
#include "platform/services/text_insertion.h"
#include "platform/shell/shell_services.h"

namespace quendrile::app {

struct ShellServices {
  // `context` is the bridge's dictation context, whose vocabulary the polish body carries.
  using PolishMaker = std::function<std::shared_ptr<dictation::PolishClient>(
      const std::string& url, const std::string& token, const std::string& preset,
      std::shared_ptr<const dictation::SharedDictationContext> context)>;
  using SttMaker = std::function<std::shared_ptr<dictation::SttStreaming>(
      const std::string& url, const std::string& token)>;

  // Required.
  std::shared_ptr<platform::TextInserter> inserter;
  std::shared_ptr<platform::Pasteboard> pasteboard;
  std::shared_ptr<platform::InputDevices> inputDevices;
  std::shared_ptr<platform::Permissions> permissions;
  std::shared_ptr<platform::SystemShortcuts> systemShortcuts;
  std::function<platform::AccessibilityFocusReading()> focus;
  std::shared_ptr<platform::UrlOpener> urls;
  std::shared_ptr<platform::FilePanels> panels;
  std::shared_ptr<platform::Relauncher> relauncher;
  std::shared_ptr<platform::LaunchAtLogin> launchAtLogin;
  // The application's normal termination path (shutdown runs).
  std::function<void()> terminate;

  // Optional.
  // Brings the application to the front before a panel shows.
  std::function<void()> bringToFront;
  // The cloud clients for a configuration; empty makers (or an empty answer) mean the
  // configuration is not usable.
  PolishMaker makePolishClient;
  SttMaker makeSttClient;
  // The user's home folder; empty: $HOME.
  std::filesystem::path home;
  // The core library's version text; empty: the library's own.
  std::function<const char*()> coreVersion;
  // Whether one of this application's windows has the keyboard focus (a delayed replacement
  // would then type into it); empty: never.
  std::function<bool()> ownWindowHasFocus;
  // Which keyboard is attached, asked only where Fn reaches applications; empty: unknown.
  std::shared_ptr<platform::KeyboardCache> keyboards;
  // Where log lines go; empty: standard error.
  std::function<void(const std::string&)> log;

  bool complete() const {
    return inserter && pasteboard && inputDevices && permissions && systemShortcuts && focus &&
           urls && panels && relauncher && launchAtLogin && terminate;
  }
};

}  // namespace quendrile::app
