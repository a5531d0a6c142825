#include "platform/services/secure_field.h"

#include <gtest/gtest.h>

namespace quendrile::platform {
namespace {

TEST(DecideSecureField, VerdictTable) {
  struct Case {
    const char* name;
    FocusFacts facts;
    SecureFieldVerdict expected;
  };
  const auto secure = SecureFieldVerdict::secureFor;
  const std::vector<Case> cases = {
      {"secure entry wins over an ordinary field",
       {true, ax_error::success, true, std::string("AXTextField")},
       secure("secure-event-input")},
      {"secure entry wins over an unreadable focus",
       {true, ax_error::apiDisabled, false, {}},
       secure("secure-event-input")},
      {"password field",
       {false, ax_error::success, true, std::string("AXSecureTextField")},
       secure("ax-secure-text-field")},
      {"ordinary field",
       {false, ax_error::success, true, std::string("AXTextField")},
       SecureFieldVerdict::open()},
      {"unreadable subrole",
       {false, ax_error::success, true, std::nullopt},
       SecureFieldVerdict::open()},
      {"success without element",
       {false, ax_error::success, false, {}},
       SecureFieldVerdict::open()},
      {"nothing focused", {false, ax_error::noValue, false, {}}, SecureFieldVerdict::open()},
      {"attribute unsupported",
       {false, ax_error::attributeUnsupported, false, {}},
       SecureFieldVerdict::open()},
      {"not trusted", {false, ax_error::apiDisabled, false, {}}, secure("focus-unreadable")},
      {"not implemented", {false, ax_error::notImplemented, false, {}}, secure("focus-unreadable")},
      {"cannot complete", {false, ax_error::cannotComplete, false, {}}, secure("focus-unreadable")},
      {"invalid element",
       {false, ax_error::invalidUIElement, false, {}},
       secure("focus-error--25202")},
      {"unknown failure", {false, 7, false, {}}, secure("focus-error-7")},
  };
  for (const Case& c : cases) {
    const SecureFieldVerdict verdict = decideSecureField(c.facts);
    EXPECT_EQ(verdict, c.expected) << c.name;
    EXPECT_EQ(verdict.isSecure(), c.expected.secure) << c.name;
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
