/*
 * Checks how a focus reading becomes a secure-field verdict and a diagnostics record, and how a
 * caret position becomes text. The readings are filled in by hand, so no accessibility bus is
 * needed.
 */
#include "platform/desktop/accessibility_focus.h"

#include <gtest/gtest.h>

#include "platform/desktop/focus_probe.h"

namespace quendrile::platform {
namespace {

using Outcome = AccessibilityFocusReading::Outcome;

// An unreadable focus counts as secure, while a missing bus or application leaves the field open
// but must carry a note. The element outcome appears twice because there the password role alone
// decides the verdict.
TEST(AccessibilityFocusVerdict, FailsClosedOnlyForWhatExistsButCannotBeRead) {
  struct Case {
    Outcome outcome;
    bool password;
    SecureFieldVerdict expected;
    const char* diagnosticsOutcome;
    bool noted;
  };
  for (const Case& c : {
           Case{Outcome::noBus, false, SecureFieldVerdict::open(), "no-bus", true},
           Case{Outcome::appNotOnBus, false, SecureFieldVerdict::open(), "app-not-on-bus", true},
           Case{Outcome::nothingFocused, false, SecureFieldVerdict::open(), "nothing-focused",
                false},
           Case{Outcome::unreadable, false, SecureFieldVerdict::secureFor("focus-unreadable"),
                "unreadable", false},
           Case{Outcome::element, true, SecureFieldVerdict::secureFor("ax-secure-text-field"),
                "element", false},
           Case{Outcome::element, false, SecureFieldVerdict::open(), "element", false},
       }) {
    AccessibilityFocusReading reading;
    reading.outcome = c.outcome;
    reading.passwordRole = c.password;
    // Role and app are filled in for every outcome, even those without a focused element, to check
    // that the diagnostics pass them on unchanged.
    reading.role = c.password ? "password text" : "text";
    reading.app = "Editor";
    SCOPED_TRACE(c.diagnosticsOutcome);
    EXPECT_EQ(secureFieldVerdict(reading), c.expected);
    const AccessibilityFocusDiagnostics d = focusDiagnostics(reading);
    EXPECT_EQ(d.outcome, c.diagnosticsOutcome);
    EXPECT_EQ(!d.note.empty(), c.noted) << d.note;
    EXPECT_EQ(d.role, reading.role);
    EXPECT_EQ(d.app, "Editor");
  }
  AccessibilityFocusReading none;
  none.outcome = Outcome::noBus;
  EXPECT_NE(focusDiagnostics(none).note.find("password fields cannot be detected"),
            std::string::npos);
}

TEST(CaretFingerprint, JoinsThreeNumbers) {
  EXPECT_EQ(caretFingerprint(120, 45, 0), "120:45:0");
  // Negative values are written out like other numbers, not left blank.
  EXPECT_EQ(caretFingerprint(-1, -1, -1), "-1:-1:-1");
}

}  // namespace
}  // namespace quendrile::platform
