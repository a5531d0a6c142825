/*
 * Turns one focus reading into a decision, whether the focus counts as a secure field, and into a
 * diagnostic text for the same outcome.
 */
#include "platform/desktop/accessibility_focus.h"

namespace quendrile::platform {

using Outcome = AccessibilityFocusReading::Outcome;

// Outcomes where no focused element could be looked at count as open, so a desktop without an
// accessibility bus stays usable. A focus that exists but cannot be read counts as secure.
SecureFieldVerdict secureFieldVerdict(const AccessibilityFocusReading& reading) {
  switch (reading.outcome) {
    case Outcome::noBus:
    case Outcome::appNotOnBus:
    case Outcome::nothingFocused:
      return SecureFieldVerdict::open();
    case Outcome::unreadable:
      return SecureFieldVerdict::secureFor(kFocusUnreadable);
    case Outcome::element:
      return reading.passwordRole ? SecureFieldVerdict::secureFor(kSecureTextField)
                                  : SecureFieldVerdict::open();
  }
  // Reached only by a value outside the enumerators, which gets the cautious answer.
  return SecureFieldVerdict::secureFor(kFocusUnreadable);
}

// A note is added only for the two outcomes in which password fields go undetected.
AccessibilityFocusDiagnostics focusDiagnostics(const AccessibilityFocusReading& reading) {
  AccessibilityFocusDiagnostics result;
  result.role = reading.role;
  result.app = reading.app;
  switch (reading.outcome) {
    case Outcome::noBus:
      result.outcome = "no-bus";
      result.note =
          "no accessibility bus is running (at-spi2-core), so password fields cannot be "
          "detected; dictation is allowed everywhere";
      break;
    case Outcome::appNotOnBus:
      result.outcome = "app-not-on-bus";
      result.note =
          "the focused application does not expose itself on the accessibility bus, so a "
          "password field in it cannot be detected";
      break;
    case Outcome::nothingFocused:
      result.outcome = "nothing-focused";
      break;
    case Outcome::unreadable:
      result.outcome = "unreadable";
      break;
    case Outcome::element:
      result.outcome = "element";
      break;
  }
  return result;
}

}  // namespace quendrile::platform
