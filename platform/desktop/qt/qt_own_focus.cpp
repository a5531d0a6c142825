/*
 * Reads the focused object of this application through Qt's accessibility interface, and offers
 * the same reading to callers that must have it run on the main queue.
 */
#include "platform/desktop/qt/qt_own_focus.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QMetaEnum>

#include "platform/dispatch/main_queue.h"

namespace quendrile::platform {

AccessibilityFocusReading qtOwnFocusReading() {
  AccessibilityFocusReading reading;
  reading.app = QGuiApplication::applicationDisplayName().toStdString();
  QObject* focus = QGuiApplication::focusObject();
  if (!focus) return reading;  // nothing focused
  QAccessibleInterface* object = QAccessible::queryAccessibleInterface(focus);
  // A focused object that cannot be described is unreadable, not unfocused: secureFieldVerdict
  // treats the first as secure and the second as open.
  if (!object || !object->isValid()) {
    reading.outcome = AccessibilityFocusReading::Outcome::unreadable;
    return reading;
  }
  reading.outcome = AccessibilityFocusReading::Outcome::element;
  const char* role = QMetaEnum::fromType<QAccessible::Role>().valueToKey(object->role());
  // valueToKey gives null for a role value without an enumerator name.
  if (role) reading.role = role;
  reading.passwordRole = object->state().passwordEdit;
  return reading;
}

std::function<AccessibilityFocusReading()> qtOwnFocus() {
  return [] { return dispatch::mainQueue().syncResult([] { return qtOwnFocusReading(); }); };
}

}  // namespace quendrile::platform
