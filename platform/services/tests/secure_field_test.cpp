#include "platform/services/secure_field.h"

#include <gtest/gtest.h>

namespace quendrile::platform {
namespace {

TEST(DecideSecureField, VerdictTable) {
  struct Case {
    const char* name;
    bool secureEventInput;
    std::int32_t error;
    bool hasElement;
    const char* subrole;  // null: not readable
    const char* reason;   // null: open
  };
  const std::vector<Case> cases = {
      {"secure entry wins over an ordinary field", true, ax_error::success, true, "AXTextField",
       "secure-event-input"},
      {"secure entry wins over an unreadable focus", true, ax_error::apiDisabled, false, nullptr,
       "secure-event-input"},
      {"password field", false, ax_error::success, true, "AXSecureTextField",
       "ax-secure-text-field"},
      {"ordinary field", false, ax_error::success, true, "AXTextField", nullptr},
      {"unreadable subrole", false, ax_error::success, true, nullptr, nullptr},
      {"success without element", false, ax_error::success, false, nullptr, nullptr},
      {"nothing focused", false, ax_error::noValue, false, nullptr, nullptr},
      {"attribute unsupported", false, ax_error::attributeUnsupported, false, nullptr, nullptr},
      {"not trusted", false, ax_error::apiDisabled, false, nullptr, "focus-unreadable"},
      {"not implemented", false, ax_error::notImplemented, false, nullptr, "focus-unreadable"},
      {"cannot complete", false, ax_error::cannotComplete, false, nullptr, "focus-unreadable"},
      {"invalid element", false, ax_error::invalidUIElement, false, nullptr, "focus-error--25202"},
      {"unknown failure", false, 7, false, nullptr, "focus-error-7"},
  };
  for (const Case& c : cases) {
    FocusFacts facts;
    facts.secureEventInput = c.secureEventInput;
    facts.focusError = c.error;
    facts.hasElement = c.hasElement;
    if (c.subrole) facts.subrole = c.subrole;
    const SecureFieldVerdict expected =
        c.reason ? SecureFieldVerdict::secureFor(c.reason) : SecureFieldVerdict::open();
    const SecureFieldVerdict verdict = decideSecureField(facts);
    EXPECT_EQ(verdict, expected) << c.name;
    EXPECT_EQ(verdict.isSecure(), c.reason != nullptr) << c.name;
  }
}

TEST(AccessibilityErrorName, NamesAndUnknownCodes) {
  struct Case {
    std::int32_t code;
    const char* name;
  };
  for (const Case& c :
       {Case{0, "success"}, Case{-25200, "failure"}, Case{-25202, "invalidUIElement"},
        Case{-25205, "attributeUnsupported"}, Case{-25211, "apiDisabled (not trusted)"},
        Case{-25212, "noValue (nothing focused)"}, Case{-25214, "notEnoughPrecision"},
        Case{-25215, "unknown(-25215)"}, Case{12, "unknown(12)"}}) {
    EXPECT_EQ(accessibilityErrorName(c.code), c.name) << c.code;
  }
}

}  // namespace
}  // namespace quendrile::platform
