/*
 * Checks the decision whether the focused field must be treated as secure, and the names of the
 * focus error codes. Facts about the focus go into decideSecureField, which gives either an open
 * verdict or a secure one with a reason. The tests build the facts by hand, and then from error
 * codes through focusFactsForError, so that both stages are covered together.
 */
#include "platform/services/secure_field.h"

#include <gtest/gtest.h>

#include <vector>

namespace quendrile::platform {
namespace {

// Turns the tables' shorthand into a verdict: a null reason is the open verdict, anything else a
// secure one with that reason.
SecureFieldVerdict verdictFor(const char* reason) {
  return reason ? SecureFieldVerdict::secureFor(reason) : SecureFieldVerdict::open();
}

TEST(DecideSecureField, VerdictTable) {
  struct Case {
    const char* name;
    bool secureKeyboardEntry;
    bool focusUnreadable;
    // Empty when the lookup reported no error worth keeping; any code present makes the verdict
    // secure.
    std::optional<std::int32_t> focusError;
    bool passwordRole;
    const char* reason;  // null: open
  };
  // The rows fix the precedence: secure keyboard entry beats an unreadable focus and a password
  // role, and an error code beats the role. The reason joins focus-error- and the code, so -25202
  // gives two hyphens in focus-error--25202.
  const std::vector<Case> cases = {
      {"secure entry wins over an ordinary field", true, false, std::nullopt, false,
       "secure-event-input"},
      {"secure entry wins over a password field", true, false, std::nullopt, true,
       "secure-event-input"},
      {"secure entry wins over an unreadable focus", true, true, std::nullopt, false,
       "secure-event-input"},
      {"password field", false, false, std::nullopt, true, "ax-secure-text-field"},
      {"ordinary field or nothing focused", false, false, std::nullopt, false, nullptr},
      {"unreadable focus", false, true, std::nullopt, false, "focus-unreadable"},
      {"invalid element", false, false, focus_error::invalidUIElement, false, "focus-error--25202"},
      {"unknown failure", false, false, 7, false, "focus-error-7"},
      {"a failure wins over a role", false, false, 7, true, "focus-error-7"},
  };
  for (const Case& c : cases) {
    FocusFacts facts;
    facts.secureKeyboardEntry = c.secureKeyboardEntry;
    facts.focusUnreadable = c.focusUnreadable;
    facts.focusError = c.focusError;
    facts.passwordRole = c.passwordRole;
    const SecureFieldVerdict verdict = decideSecureField(facts);
    EXPECT_EQ(verdict, verdictFor(c.reason)) << c.name;
    // Asked separately from the comparison above, so that isSecure is checked against the table
    // too.
    EXPECT_EQ(verdict.isSecure(), c.reason != nullptr) << c.name;
  }
}

// The codes the diagnostics report, read as focus facts and on to the verdict.
TEST(FocusFactsForError, FailsClosedExceptWhenNothingIsFocused) {
  struct Case {
    const char* name;
    std::int32_t code;
    const char* reason;  // null: open
  };
  // Three groups: codes that leave the field open, codes that mean the focus could not be read,
  // and the rest, which carry their number in the reason. An unknown code such as 7 falls into the
  // last group and is secure.
  const std::vector<Case> cases = {
      {"success", focus_error::success, nullptr},
      {"nothing focused", focus_error::noValue, nullptr},
      {"attribute unsupported", focus_error::attributeUnsupported, nullptr},
      {"not trusted", focus_error::apiDisabled, "focus-unreadable"},
      {"not implemented", focus_error::notImplemented, "focus-unreadable"},
      {"cannot complete", focus_error::cannotComplete, "focus-unreadable"},
      {"invalid element", focus_error::invalidUIElement, "focus-error--25202"},
      {"unknown failure", 7, "focus-error-7"},
  };
  for (const Case& c : cases) {
    const FocusFacts facts = focusFactsForError(c.code);
    // An error code alone says nothing about secure entry or the role, so both facts must stay
    // false; the reason then comes from the code only.
    EXPECT_FALSE(facts.secureKeyboardEntry) << c.name;
    EXPECT_FALSE(facts.passwordRole) << c.name;
    EXPECT_EQ(decideSecureField(facts), verdictFor(c.reason)) << c.name;
  }
}

TEST(FocusErrorName, NamesAndUnknownCodes) {
  struct Case {
    std::int32_t code;
    const char* name;
  };
  // Codes outside the known names keep their number in the text: -25215, one past the last named
  // code in this list, gives unknown(-25215), and so does a positive one.
  for (const Case& c :
       {Case{0, "success"}, Case{-25200, "failure"}, Case{-25202, "invalidUIElement"},
        Case{-25205, "attributeUnsupported"}, Case{-25211, "apiDisabled (not trusted)"},
        Case{-25212, "noValue (nothing focused)"}, Case{-25214, "notEnoughPrecision"},
        Case{-25215, "unknown(-25215)"}, Case{12, "unknown(12)"}}) {
    EXPECT_EQ(focusErrorName(c.code), c.name) << c.code;
  }
}

}  // namespace
}  // namespace quendrile::platform
