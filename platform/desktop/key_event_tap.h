// The system-wide keyboard stream as the global shortcut sees it: key events with macOS-style
// virtual key codes and modifier flags, and the verdict that keeps an event from applications.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/dispatch/clock.h"

namespace quendrile::platform {

// Modifier flags of a key event, with the values of the Quartz event flags the shortcut rules
// are written in.
namespace key_flag {
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t secondaryFn = 0x800000;
// Device bit: the Option flag comes from the right Option (right Alt) key.
inline constexpr std::uint64_t rightOptionDevice = 0x40;
// The four main modifiers.
inline constexpr std::uint64_t mainModifiers = shift | control | option | command;
}  // namespace key_flag

enum class KeyEventType {
  keyDown,
  keyUp,
  flagsChanged,  // a modifier key went down or up; `flags` holds the new state
  tapDisabled,   // the tap stopped seeing events for a while and was enabled again
};

struct KeyEvent {
  KeyEventType type = KeyEventType::keyDown;
  std::uint16_t keyCode = 0;       // virtual key code (see the backend's table)
  std::uint64_t flags = 0;         // key_flag bits held when the event happened
  bool autoRepeat = false;         // a repeated key-down of a key that is held
  bool synthetic = false;          // posted by this application's own key synthesiser
  dispatch::Duration timestamp{};  // when the backend read it, on the tap's clock
};

// What the tap's handler decides for one event. Events the backend cannot hold back (a key
// it observes without having taken it) reach applications whatever the verdict.
enum class KeyVerdict { pass, swallow };

// What a tap is asked to take from applications: one combination (a key with modifiers, or
// modifiers alone) and, while a dictation is live, a cancel key.
struct KeyTapRequest {
  std::optional<std::uint16_t> comboKeyCode;  // absent for a modifier-only combination
  std::uint64_t comboModifiers = 0;           // key_flag bits
  bool rightAltOnly = false;
  std::optional<std::uint16_t> cancelKeyCode;
};

class KeyEventTap {
 public:
  using Handler = std::function<KeyVerdict(const KeyEvent&)>;
  // Told on the tap thread after each time the cancel key was taken (or, once installed,
  // tried): true when another application keeps it where it matters (pressed alone, or with
  // the combination's modifiers), so such a press reaches that application instead.
  using CancelKeyWatcher = std::function<void(bool heldElsewhere)>;

  virtual ~KeyEventTap() = default;

  // Installs the tap: from now on `handler` runs on the tap thread for every key event. False
  // (with `failure` saying why) when the system refuses, for example because another client
  // already holds the combination. Replaces an earlier installation.
  virtual bool install(const KeyTapRequest& request, Handler handler, std::string& failure) = 0;
  // Removes the tap; no handler call is running or follows once it returns. Safe when not
  // installed.
  virtual void remove() = 0;
  // Takes the cancel key from applications (true) or leaves it to them (false). Any thread;
  // applied on the tap thread before it reads further events.
  virtual void takeCancelKey(bool take) = 0;
  // Sets who hears what became of the cancel key; before install. Default: nobody.
  virtual void watchCancelKey(CancelKeyWatcher /*watcher*/) {}
  // Runs `work` on the tap thread and returns when it finished; at once on that thread.
  virtual void performAndWait(const std::function<void()>& work) = 0;
  // Makes the focused application see another key go down and up while the modifiers of a
  // modifier-only combination are held, so that their release is no lone tap: toolkits open
  // the menu bar when Alt goes up with no other key in between. The key does nothing on its
  // own in applications, no desktop acts on it, and it never reaches the handler. Called from
  // the handler, on the tap thread.
  // Default: nothing.
  virtual void breakLoneModifier() {}
};

}  // namespace quendrile::platform
