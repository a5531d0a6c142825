/*
 * Answers permission questions by probing the servers concerned at the moment of asking, and
 * counts keyboard layout groups. The key questions all go through keyAccessProblem(), which opens
 * a display connection of its own and returns an empty string when nothing is lacking;
 * microphone() relies on a replaceable probe of the sound server. No result is cached, so a server
 * that starts later shows up at the next call.
 */
#include "platform/desktop/linux/x11_desktop_access.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include "platform/audio/audio_input.h"
#include "platform/audio/linux/pulse_connection.h"
#include "platform/audio/linux/pulse_sources.h"
#include "platform/desktop/linux/x11_connection.h"

namespace quendrile::platform {

std::function<bool()> pulseAudioAnswers(std::string server) {
  return [server = std::move(server)] {
    try {
      PulseConnection probe(server);
      // The lock is declared after the connection, so it is released before the connection goes
      // away.
      PulseLock lock(probe.loop());
      const auto sources = listPulseSources(probe);
      return sources.has_value() && !sources->empty();
    } catch (const AudioInputError&) {
      return false;
    }
  };
}

X11Permissions::X11Permissions(Options options) : options_(std::move(options)) {
  if (!options_.log) options_.log = standardErrorLog();
  if (!options_.soundServerAnswers) options_.soundServerAnswers = pulseAudioAnswers({});
}

MicrophoneAuthorization X11Permissions::microphone() {
  const bool answers = options_.soundServerAnswers();
  return answers ? MicrophoneAuthorization::authorized : MicrophoneAuthorization::denied;
}

void X11Permissions::requestMicrophone(std::function<void(bool granted)> done) {
  // The callback runs before this method returns, since there is no prompt to wait for.
  done(microphone() == MicrophoneAuthorization::authorized);
}

std::string X11Permissions::keyAccessProblem() {
  auto display = x11::openDisplay(options_.display);
  if (!display) {
    return "no X display can be reached (" +
           (options_.display.empty() ? std::string("$DISPLAY") : options_.display) +
           "); a Wayland session needs X access (XWayland) for the global shortcut";
  }
  int opcode = 0;
  int event = 0;
  int error = 0;
  if (!XQueryExtension(display.get(), "XInputExtension", &opcode, &event, &error)) {
    return "the X server has no XInput extension";
  }
  // These two go in as the version this client asks for and come back as the version the server
  // supports.
  int major = 2;
  int minor = 0;
  if (XIQueryVersion(display.get(), &major, &minor) != Success || major < 2) {
    return "the X server has no XInput 2";
  }
  if (!XTestQueryExtension(display.get(), &event, &error, &major, &minor)) {
    return "the X server has no XTEST extension";
  }
  return {};
}

InputControlState X11Permissions::inputControl() {
  const std::string problem = keyAccessProblem();
  if (problem.empty()) return InputControlState::working;
  options_.log("keys cannot be watched or posted: " + problem);
  return InputControlState::notGranted;
}

bool X11Permissions::inputControlTrusted(bool) { return keyAccessProblem().empty(); }

bool X11Permissions::inputControlUsable() { return keyAccessProblem().empty(); }

KeyObservationState X11Permissions::keyObservation() {
  return keyAccessProblem().empty() ? KeyObservationState::granted : KeyObservationState::denied;
}

bool X11Permissions::requestKeyObservation() {
  return keyObservation() == KeyObservationState::granted;
}

bool X11Permissions::passwordFieldCheck() {
  // Without a probe the check counts as available.
  return options_.accessibilityBus ? options_.accessibilityBus() : true;
}

bool X11Permissions::openSettings(SettingsPane) { return false; }

X11SystemShortcuts::X11SystemShortcuts(std::string display) : display_(std::move(display)) {}

int X11SystemShortcuts::inputSourceCount() {
  auto display = x11::openDisplay(display_);
  if (!display) return 1;
  int groups = 1;
  // Asking for no map parts yields a bare descriptor, which XkbGetControls then fills with the
  // group count. A keyboard set up with two layouts gives 2; if the controls cannot be read, the
  // answer stays 1.
  if (XkbDescPtr xkb = XkbGetMap(display.get(), 0, XkbUseCoreKbd)) {
    if (XkbGetControls(display.get(), XkbAllControlsMask, xkb) == Success && xkb->ctrls &&
        xkb->ctrls->num_groups > 0) {
      groups = xkb->ctrls->num_groups;
    }
    // The final True frees the whole descriptor, controls included, so num_groups has to be copied
    // out first.
    XkbFreeKeyboard(xkb, 0, True);
  }
  return groups;
}

}  // namespace quendrile::platform
