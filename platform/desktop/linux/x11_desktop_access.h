// Privacy permissions and system shortcuts on an X11 desktop. There is no permission to grant:
// the keyboard can be watched and keys posted when the X server offers XInput 2 and XTEST
// (a Wayland session without X access does not), and the microphone is usable when the sound
// server answers. Fn never reaches X11, and the input sources are the keyboard layout groups.
#pragma once

#include <functional>
#include <string>

#include "platform/desktop/system_shortcuts.h"
#include "platform/log/log_sink.h"
#include "platform/services/permissions.h"

namespace quendrile::platform {

// Whether a PulseAudio server answers (`server` empty: the user's own).
std::function<bool()> pulseAudioAnswers(std::string server);

class X11Permissions final : public Permissions {
 public:
  struct Options {
    std::string display;  // empty: $DISPLAY
    // Whether the sound server answers (the microphone is then authorised); empty: the
    // user's PulseAudio server.
    std::function<bool()> soundServerAnswers;
    LogSink log;  // empty: standard error
  };
  explicit X11Permissions(Options options);

  // Answers `authorized` when the sound server answers, else `restricted` (nothing this
  // application can ask for would change it).
  MicrophoneAuthorization microphone() override;
  void requestMicrophone(std::function<void(bool granted)> done) override;
  // `working` when the X server offers XInput 2 and XTEST, else `notGranted` (reason logged).
  AccessibilityState accessibility() override;
  bool accessibilityTrusted(bool prompting) override;
  bool accessibilityUsable() override;
  InputMonitoringState inputMonitoring() override;
  bool requestInputMonitoring() override;
  // There are no privacy panes to open here: false.
  bool openSettings(SettingsPane pane) override;

 private:
  // Empty when keys can be watched and posted, else why not.
  std::string keyAccessProblem();

  Options options_;
};

class X11SystemShortcuts final : public SystemShortcuts {
 public:
  explicit X11SystemShortcuts(std::string display = {});
  // Fn never reaches applications on X11: nothing.
  std::optional<FnClaim> fnKeyClaim() override { return std::nullopt; }
  // The number of XKB layout groups; 1 when the display cannot be read.
  int inputSourceCount() override;

 private:
  std::string display_;
};

}  // namespace quendrile::platform
