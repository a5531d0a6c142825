#include "platform/services/secure_field.h"

namespace quendrile::platform {

SecureFieldVerdict decideSecureField(const FocusFacts& facts) {
  if (facts.secureKeyboardEntry) return SecureFieldVerdict::secureFor(kSecureEventInput);
  if (facts.focusUnreadable) return SecureFieldVerdict::secureFor(kFocusUnreadable);
  if (facts.focusError) {
    return SecureFieldVerdict::secureFor("focus-error-" + std::to_string(*facts.focusError));
  }
  if (facts.passwordRole) return SecureFieldVerdict::secureFor(kSecureTextField);
  return SecureFieldVerdict::open();
}

FocusFacts focusFactsForError(std::int32_t code) {
  FocusFacts facts;
  switch (code) {
    case focus_error::success:
    case focus_error::noValue:
    case focus_error::attributeUnsupported:
      break;
    case focus_error::apiDisabled:
    case focus_error::notImplemented:
    case focus_error::cannotComplete:
      facts.focusUnreadable = true;
      break;
    default:
      facts.focusError = code;
  }
  return facts;
}

std::string focusErrorName(std::int32_t code) {
  switch (code) {
    case 0:
      return "success";
    case -25200:
      return "failure";
    case -25201:
      return "illegalArgument";
    case -25202:
      return "invalidUIElement";
    case -25203:
      return "invalidUIElementObserver";
    case -25204:
      return "cannotComplete";
    case -25205:
      return "attributeUnsupported";
    case -25206:
      return "actionUnsupported";
    case -25207:
      return "notificationUnsupported";
    case -25208:
      return "notImplemented";
    case -25209:
      return "notificationAlreadyRegistered";
    case -25210:
      return "notificationNotRegistered";
    case -25211:
      return "apiDisabled (not trusted)";
    case -25212:
      return "noValue (nothing focused)";
    case -25213:
      return "parameterizedAttributeUnsupported";
    case -25214:
      return "notEnoughPrecision";
    default:
      return "unknown(" + std::to_string(code) + ")";
  }
}

}  // namespace quendrile::platform
