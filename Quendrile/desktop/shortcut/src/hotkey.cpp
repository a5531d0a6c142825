#include "Quendrile/desktop/shortcut/hotkey.h"

#include <mutex>
#include <string>

#include "platform/dispatch/main_queue.h"

namespace quendrile::desktop {

using platform::KeyEvent;
using platform::KeyEventType;
using platform::KeyVerdict;

namespace {

// How long after a press of the cancel key a second press still belongs to it: the second of a
// double press often comes after the first one has already cancelled the dictation.
constexpr dispatch::Duration kSecondPressWindow = dispatch::seconds(1);

}  // namespace

struct Hotkey::Shared {
  Shared(Combo combo, std::optional<std::uint16_t> cancel, TimedHandler h, Services s)
      : handler(std::move(h)), services(std::move(s)), matcher(combo, cancel) {}

  const TimedHandler handler;
  const Services services;
  HotkeyMatcher matcher;  // tap thread only (and stop, once the tap is removed)

  mutable std::mutex lock;
  bool installed = false;
  bool sessionLive = false;
  bool comboHeld = false;  // as the matcher last left it
  // When the cancel key was last pressed for a dictation, while its second press may follow.
  std::optional<dispatch::Duration> secondPressFrom;
  std::uint64_t generation = 0;
  int pendingStarts = 0;
  bool cancelTaken = false;
  std::optional<bool> cancelHeldElsewhere;
  std::function<void(bool)> cancelObserver;  // set before start

  bool idleLocked() const { return !sessionLive && pendingStarts <= 0; }

  // Takes the cancel key while not idle, while the combination is still held or while a second
  // press of the cancel key may follow, and gives it back after. Under `lock`.
  void refreshCancelKeyLocked() {
    if (!matcher.cancelKeyCode()) return;
    const bool take = installed && (!idleLocked() || comboHeld || secondPressFrom.has_value());
    if (take == cancelTaken) return;
    cancelTaken = take;
    services.tap->takeCancelKey(take);
  }

  void log(std::string_view message) const {
    if (services.log) {
      services.log(message);
    } else {
      platform::standardErrorLog()(message);
    }
  }

  void enqueue(dispatch::Task task) const {
    if (services.enqueue) {
      services.enqueue(std::move(task));
    } else {
      dispatch::mainQueue().async(std::move(task));
    }
  }
};

KeyVerdict Hotkey::handle(const std::shared_ptr<Hotkey::Shared>& shared, const KeyEvent& event) {
  if (event.type == KeyEventType::tapDisabled) {
    shared->matcher.clearHeld();
    {
      std::lock_guard lock(shared->lock);
      ++shared->generation;
      shared->pendingStarts = 0;
      shared->comboHeld = false;
      shared->secondPressFrom.reset();
      shared->refreshCancelKeyLocked();
    }
    emit(shared, HotkeyEdge::cancel, event.timestamp);
    return KeyVerdict::pass;
  }
  if (event.synthetic) return KeyVerdict::pass;
  const auto& cancelKey = shared->matcher.cancelKeyCode();
  const bool cancelPress =
      cancelKey && event.type == KeyEventType::keyDown && event.keyCode == *cancelKey;
  bool idle;
  bool secondPress = false;
  {
    std::lock_guard lock(shared->lock);
    idle = shared->idleLocked();
    // The second press of a double press that cancelled on the first is kept from everyone;
    // past its window the key goes back at the next key event (a press then is replayed to
    // the focused window).
    if (shared->secondPressFrom && event.type == KeyEventType::keyDown) {
      secondPress = idle && cancelPress && !event.autoRepeat &&
                    event.timestamp - *shared->secondPressFrom <= kSecondPressWindow;
      if (secondPress || event.timestamp - *shared->secondPressFrom > kSecondPressWindow) {
        shared->secondPressFrom.reset();
        shared->refreshCancelKeyLocked();
      }
    }
  }
  if (secondPress) return KeyVerdict::swallow;
  const bool wasHeld = shared->matcher.isHeld();
  HotkeyMatcher::Reaction reaction = shared->matcher.react(event, idle);
  // The cancel key pressed again while the combination is still held after its dictation
  // ended is kept from everyone too: with the combination's modifier held it is a desktop
  // binding (Alt+Escape lowers the window).
  if (idle && wasHeld && cancelPress) reaction.verdict = KeyVerdict::swallow;
  if (reaction.edge == HotkeyEdge::escape) {
    std::lock_guard lock(shared->lock);
    shared->secondPressFrom = event.timestamp;
  }
  if (reaction.edge) emit(shared, *reaction.edge, event.timestamp);
  if (shared->matcher.isHeld() != wasHeld) {
    std::lock_guard lock(shared->lock);
    shared->comboHeld = shared->matcher.isHeld();
    shared->refreshCancelKeyLocked();
  }
  // The modifiers of a modifier-only combination reach applications (Alt with another key
  // must stay Alt); a press that starts a dictation shows them another key at once, so the
  // release is no lone tap that would open a menu bar or take the focus from a field.
  if (reaction.edge == HotkeyEdge::down && shared->matcher.combo().isModifiersOnly()) {
    shared->services.tap->breakLoneModifier();
  }
  return reaction.verdict;
}

void Hotkey::emit(const std::shared_ptr<Shared>& shared, HotkeyEdge edge,
                  dispatch::Duration stamp) {
  std::uint64_t generation;
  {
    std::lock_guard lock(shared->lock);
    generation = shared->generation;
    if (edge == HotkeyEdge::down) {
      ++shared->pendingStarts;
      shared->refreshCancelKeyLocked();
    }
  }
  const double seconds = dispatch::toSeconds(stamp);
  std::weak_ptr<Hotkey::Shared> weak = shared;
  shared->enqueue([weak, generation, edge, seconds] {
    auto s = weak.lock();
    if (!s) return;
    {
      std::lock_guard lock(s->lock);
      if (s->generation != generation) return;
    }
    s->handler(Hotkey::TimedEdge{edge, seconds});
    if (edge != HotkeyEdge::down) return;
    std::lock_guard lock(s->lock);
    if (s->generation != generation) return;
    --s->pendingStarts;
    s->refreshCancelKeyLocked();
  });
}

void Hotkey::cancelKeyReported(const std::shared_ptr<Shared>& shared, bool heldElsewhere) {
  {
    std::lock_guard lock(shared->lock);
    if (shared->cancelHeldElsewhere == heldElsewhere) return;
    shared->cancelHeldElsewhere = heldElsewhere;
  }
  if (!shared->cancelObserver) return;
  std::weak_ptr<Hotkey::Shared> weak = shared;
  shared->enqueue([weak, heldElsewhere] {
    if (auto s = weak.lock()) s->cancelObserver(heldElsewhere);
  });
}

namespace {

// The cancel key, unless the combination presses it itself.
std::optional<std::uint16_t> usableCancelKey(const HotkeyCombo& combo,
                                             std::optional<std::uint16_t> cancelKeyCode,
                                             const platform::LogSink& log) {
  if (!cancelKeyCode || !combo.usesKey(*cancelKeyCode)) return cancelKeyCode;
  const std::string line = "[quendrile] the cancel key (key " + std::to_string(*cancelKeyCode) +
                           ") is pressed as part of the shortcut: this shortcut has no cancel key";
  if (log) {
    log(line);
  } else {
    platform::standardErrorLog()(line);
  }
  return std::nullopt;
}

std::string describe(const HotkeyCombo& combo) {
  namespace flag = platform::key_flag;
  std::string text;
  auto add = [&](std::string_view word) {
    if (!text.empty()) text += "+";
    text += word;
  };
  if (combo.modifiers & flag::command) add("Meta");
  if (combo.modifiers & flag::control) add("Control");
  if (combo.modifiers & flag::option) add(combo.rightAltOnly ? "RightAlt" : "Alt");
  if (combo.modifiers & flag::shift) add("Shift");
  if (combo.modifiers & flag::secondaryFn) add("Fn");
  if (combo.keyCode) add("key " + std::to_string(*combo.keyCode));
  return text;
}

}  // namespace

Hotkey::Hotkey(Combo combo, std::optional<std::uint16_t> cancelKeyCode, TimedHandler handler,
               Services services)
    : shared_(std::make_shared<Shared>(combo, usableCancelKey(combo, cancelKeyCode, services.log),
                                       std::move(handler), std::move(services))) {}

Hotkey::~Hotkey() { stop(); }

Hotkey::TimedHandler Hotkey::edgesOnly(std::function<void(Edge)> handler) {
  return [handler = std::move(handler)](const TimedEdge& edge) { handler(edge.edge); };
}

std::optional<Hotkey::StartError> Hotkey::start() {
  stop();
  auto& permissions = *shared_->services.permissions;
  switch (permissions.inputControl()) {
    case platform::AccessibilityState::notGranted:
      return StartError::notTrusted;
    case platform::AccessibilityState::grantedButNotWorking:
      return StartError::grantedButNotWorking;
    case platform::AccessibilityState::working:
      break;
  }
  switch (permissions.keyObservation()) {
    case platform::InputMonitoringState::denied:
      return StartError::inputMonitoringDenied;
    case platform::InputMonitoringState::notDetermined:
      return StartError::inputMonitoringNotGranted;
    default:
      break;
  }
  const Combo& combo = shared_->matcher.combo();
  platform::KeyTapRequest request{combo.keyCode, combo.modifiers, combo.rightAltOnly,
                                  shared_->matcher.cancelKeyCode()};
  std::weak_ptr<Shared> weak = shared_;
  shared_->services.tap->watchCancelKey([weak](bool heldElsewhere) {
    if (auto shared = weak.lock()) cancelKeyReported(shared, heldElsewhere);
  });
  std::string failure;
  const bool installed = shared_->services.tap->install(
      request,
      [weak](const KeyEvent& event) {
        auto shared = weak.lock();
        return shared ? handle(shared, event) : KeyVerdict::pass;
      },
      failure);
  if (!installed) {
    shared_->log("the shortcut " + describe(combo) + " could not be taken: " + failure);
    return StartError::tapCreationFailed;
  }
  std::lock_guard lock(shared_->lock);
  shared_->installed = true;
  return std::nullopt;
}

void Hotkey::stop() {
  {
    std::lock_guard lock(shared_->lock);
    ++shared_->generation;
    shared_->sessionLive = false;
    shared_->pendingStarts = 0;
    shared_->installed = false;
    shared_->cancelTaken = false;
    shared_->comboHeld = false;
    shared_->secondPressFrom.reset();
  }
  // Once removed, no handler call runs, so the held state can be cleared here.
  shared_->services.tap->remove();
  shared_->matcher.clearHeld();
  std::lock_guard lock(shared_->lock);
  ++shared_->generation;
  shared_->pendingStarts = 0;
}

void Hotkey::publishSessionLive(bool live) {
  std::lock_guard lock(shared_->lock);
  shared_->sessionLive = live;
  shared_->refreshCancelKeyLocked();
}

bool Hotkey::isStarted() const {
  std::lock_guard lock(shared_->lock);
  return shared_->installed;
}

const Hotkey::Combo& Hotkey::combo() const { return shared_->matcher.combo(); }

const std::optional<std::uint16_t>& Hotkey::cancelKeyCode() const {
  return shared_->matcher.cancelKeyCode();
}

std::optional<bool> Hotkey::cancelKeyHeldElsewhere() const {
  std::lock_guard lock(shared_->lock);
  return shared_->cancelHeldElsewhere;
}

void Hotkey::onCancelKeyHeldElsewhere(std::function<void(bool)> observer) {
  shared_->cancelObserver = std::move(observer);
}

std::optional<HotkeyCombo> platformCombo(std::string_view text) {
  auto combo = HotkeyCombo::parse(text);
  if (!combo || (combo->modifiers & platform::key_flag::secondaryFn)) return std::nullopt;
  return combo;
}

}  // namespace quendrile::desktop
