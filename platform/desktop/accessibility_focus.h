// What the accessibility bus tells about the keyboard focus, and the secure-field verdict and
// diagnostics that follow from it. Linux has no system-wide secure keyboard entry, so the
// verdict rests on the focused object alone.
#pragma once

#include <optional>
#include <string>

#include "platform/services/secure_field.h"

namespace quendrile::platform {

struct AccessibilityFocusReading {
  enum class Outcome {
    noBus,           // no accessibility bus at all: password fields cannot be detected
    appNotOnBus,     // the focused application does not expose itself on the bus
    nothingFocused,  // no window or no object has the focus
    unreadable,      // a focused object exists but reading it failed or timed out
    element,         // the focused object was read
  };
  Outcome outcome = Outcome::nothingFocused;
  std::optional<std::string> role;  // the object's role name, when read
  bool passwordRole = false;        // the object is a password field
  std::optional<std::string> app;   // the name of the focused application, when known
};

// Fails closed: an unreadable focus is secure; a password field is secure; everything
// else (including no bus) is open.
SecureFieldVerdict secureFieldVerdict(const AccessibilityFocusReading& reading);

// What the diagnostics report about the focus.
struct AccessibilityFocusDiagnostics {
  std::string outcome;  // "no-bus", "app-not-on-bus", "nothing-focused", "unreadable", "element"
  std::optional<std::string> role;
  std::optional<std::string> app;
  // Why password fields cannot be detected, when they cannot; empty otherwise.
  std::string note;
};

AccessibilityFocusDiagnostics focusDiagnostics(const AccessibilityFocusReading& reading);

}  // namespace quendrile::platform
