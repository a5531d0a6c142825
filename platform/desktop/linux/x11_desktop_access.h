// Permissions and system shortcuts on an X11 desktop. There is no permission to grant: the
// keyboard can be observed and input controlled when the X server offers XInput 2 and XTEST
// (a Wayland session without X access does not), the microphone is usable when a sound server
// answers and offers a source, and password fields can be told apart when the accessibility
// bus runs. Fn never reaches X11, and the input sources are the keyboard layout groups.
#pragma once

#include <functional>
#include <string>

#include "platform/desktop/system_shortcuts.h"
#include "platform/log/log_sink.h"
#include "platform/services/permissions.h"

namespace quendrile::platform {

// Whether a PulseAudio server (PipeWire's included) answers and lists at least one source
// (`server` empty: the user's own).
std::function<bool()> pulseAudioAnswers(std::string server);

class X11Permissions final : public Permissions {
 public:
  struct Options {
    std::string display;  // empty: $DISPLAY
    // Whether the sound server answers with a source (the microphone is then authorised);
    // empty: the user's PulseAudio server.
    std::function<bool()> soundServerAnswers;
    LogSink log;  // empty: standard error
    // Whether the accessibility bus runs; empty: nothing tells, so the check counts as there.
    std::function<bool()> accessibilityBus;
  };
  explicit X11Permissions(Options options);

  // Answers `authorized` when the sound server answers with a source, else `denied`: no
  // policy is involved, the user starts a sound server and the next reading sees it.
  MicrophoneAuthorization microphone() override;
  void requestMicrophone(std::function<void(bool granted)> done) override;
  // `working` when the X server offers XInput 2 and XTEST, else `notGranted` (reason logged).
  InputControlState inputControl() override;
  bool inputControlTrusted(bool prompting) override;
  bool inputControlUsable() override;
  KeyObservationState keyObservation() override;
  bool requestKeyObservation() override;
  bool passwordFieldCheck() override;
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
  // The kernel's Fn key code (464) lies beyond X11's key codes (8 to 255), and most keyboards
  // handle Fn in their firmware: false.
  bool fnReachesApplications() override { return false; }

 private:
  std::string display_;
};

}  // namespace quendrile::platform
