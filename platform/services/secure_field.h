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

// Reason codes of a secure verdict (words the interface and the diagnostics know).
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

// What a backend learned about the keyboard focus, from which the verdict follows. When none of
// the failures is set and no password field is focused, the focus is open (nothing focused
// counts as open).
struct FocusFacts {
  bool secureKeyboardEntry = false;        // a program has taken the keyboard for secret entry
  bool focusUnreadable = false;            // the focus cannot be read here (no permission, not
                                           // implemented by the application, no answer)
  std::optional<std::int32_t> focusError;  // another failure of the focus query, by its code
  bool passwordRole = false;               // the focused element is a password field
};

// The verdict, in order: secure keyboard entry; an unreadable focus and other failures (fail
// closed); a password field; otherwise open.
SecureFieldVerdict decideSecureField(const FocusFacts& facts);

// The error codes of the focus query that the diagnostics report (those of the desktop shell's
// accessibility interface), and the focus facts a code stands for.
namespace focus_error {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t invalidUIElement = -25202;
inline constexpr std::int32_t cannotComplete = -25204;
inline constexpr std::int32_t attributeUnsupported = -25205;
inline constexpr std::int32_t notImplemented = -25208;
inline constexpr std::int32_t apiDisabled = -25211;
inline constexpr std::int32_t noValue = -25212;
}  // namespace focus_error

// success, no value and an unsupported attribute read as "nothing in the way"; no permission,
// not implemented and cannot complete as an unreadable focus; any other code as a focus error.
FocusFacts focusFactsForError(std::int32_t code);

// The name of a focus query error code ("success", "apiDisabled (not trusted)", ... and
// "unknown(<code>)" for codes outside the table).
std::string focusErrorName(std::int32_t code);

}  // namespace quendrile::platform
