// The secure-field test: whether the keyboard focus is in a place (a password field, secure
// keyboard entry) where dictation must not listen. It fails closed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quendrile::platform {

struct SecureFieldVerdict {
  bool secure = false;
  std::string reason;  // empty when open

  static SecureFieldVerdict open() { return {false, {}}; }
  static SecureFieldVerdict secureFor(std::string reason) { return {true, std::move(reason)}; }
  bool isSecure() const { return secure; }

  friend bool operator==(const SecureFieldVerdict&, const SecureFieldVerdict&) = default;
};

// Reason codes of a secure verdict.
inline constexpr const char* kSecureEventInput = "secure-event-input";
inline constexpr const char* kFocusUnreadable = "focus-unreadable";
inline constexpr const char* kSecureTextField = "ax-secure-text-field";
// Other focus failures: "focus-error-" followed by the signed decimal error code.

class SecureFieldTest {
 public:
  virtual ~SecureFieldTest() = default;
  // Asked when a dictation is about to begin, before capture starts. Any thread.
  virtual SecureFieldVerdict current() = 0;
};

// Accessibility error codes of the focus query that the verdict tells apart.
namespace ax_error {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t invalidUIElement = -25202;
inline constexpr std::int32_t cannotComplete = -25204;
inline constexpr std::int32_t attributeUnsupported = -25205;
inline constexpr std::int32_t notImplemented = -25208;
inline constexpr std::int32_t apiDisabled = -25211;
inline constexpr std::int32_t noValue = -25212;
}  // namespace ax_error

// What a backend learned about the focus, from which the verdict follows.
struct FocusFacts {
  bool secureEventInput = false;
  std::int32_t focusError = ax_error::success;  // the focused-element query's error code
  bool hasElement = false;                      // the query succeeded with an element
  std::optional<std::string> subrole;           // the element's subrole, when readable
};

// The verdict, in order: secure keyboard entry; an unreadable focus (fails closed); nothing
// focused (open); a secure text field; otherwise open.
SecureFieldVerdict decideSecureField(const FocusFacts& facts);

// The name of an Accessibility error code ("success", "apiDisabled (not trusted)", ... and
// "unknown(<code>)" for codes outside the table).
std::string accessibilityErrorName(std::int32_t code);

}  // namespace quendrile::platform
