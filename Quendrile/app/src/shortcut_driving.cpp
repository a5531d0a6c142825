/*
 * Connects the global shortcuts for dictation and quick notes to the bridge that owns the session.
 * Key edges arrive through hotkey callbacks; in toggle mode they begin or end the session
 * directly, otherwise a gesture recogniser turns them into actions and may ask for a timer that
 * feeds back into it. Quick notes are sent on as events instead. The driver also tells the hotkeys
 * whether a session is live, and raises a warning when the cancel key is held elsewhere. Pending
 * timers are voided by raising a generation counter.
 */
#include "Quendrile/app/shortcut_driving.h"

#include <cassert>
#include <utility>

#include "Quendrile/app/dictation_bridge.h"
#include "core/names/names.h"
#include "core/unicode/lower_case.h"
#include "core/unicode/white_space.h"
#include "platform/dispatch/main_queue.h"

namespace quendrile::app {

using desktop::Hotkey;
using desktop::HotkeyCombo;
using desktop::HotkeyGesture;
using dictation::DictationSession;

namespace {

// Uptime of the main queue's clock, used for timer delays, timer events and the cancel guard so
// that their times can be compared.
double now() { return dispatch::mainQueue().clock().uptimeSeconds(); }

// The key code of the cancel key; nothing without one.
std::optional<std::uint16_t> cancelKeyCodeOf(std::optional<CancelKey> key) {
  if (!key) return std::nullopt;
  return desktop::cancelKeyCode(*key);
}

// The cancel key as its keycap reads.
std::string cancelKeyName(CancelKey key) {
  switch (key) {
    case CancelKey::escape:
      return "Escape";
    case CancelKey::f13:
      return "F13";
    case CancelKey::right_option:
      return "Right Alt";
  }
  // Reached only by a value outside the cases above.
  return "Escape";
}

}  // namespace

ShortcutDriver::ShortcutDriver(ServicesMaker services) : services_(std::move(services)) {}

ShortcutDriver::~ShortcutDriver() = default;

// Must run on the main thread. On failure hotkey_ is left as it was, and the reason goes both to
// the engine's startup problem and to a hotkeyUnavailable event.
void ShortcutDriver::registerDictation() {
  assert(dispatch::isMainThread());
  auto owner = bridge();
  if (!owner) return;
  const std::string& text = owner->settings().hotkeySpec;
  // An empty text means Fn alone, which no Linux keyboard delivers: neither registers here.
  const auto combo = desktop::platformCombo(text);
  if (!combo) {
    owner->engine().startupProblem =
        "The shortcut " + text + " is not one this platform can register.";
    owner->sendEvent("hotkeyUnavailable",
                     channel::Value::map({{"reason", "unsupported_combo"}, {"combo", text}}));
    return;
  }
  std::weak_ptr<DictationBridge> weak = owner;
  auto made = std::make_unique<Hotkey>(
      *combo, cancelKeyCodeOf(owner->settings().cancelKey),
      [this, weak](const Hotkey::TimedEdge& edge) {
        // The callback holds this as a plain pointer and checks the bridge first, so the driver
        // must not be destroyed while the bridge lives on.
        if (weak.lock()) handleDictationEdge(edge);
      },
      services_());
  made->onCancelKeyHeldElsewhere([this, weak](bool heldElsewhere) {
    if (weak.lock()) cancelKeyHeldElsewhere(heldElsewhere);
  });
  if (auto error = made->start()) {
    const std::string name(names::of(*error));
    owner->engine().startupProblem = name;
    owner->sendEvent("hotkeyUnavailable", channel::Value::map({{"reason", name}}));
    return;
  }
  hotkey_ = std::move(made);
  // Dictation may already be running when the shortcut is registered, so the new hotkey has to
  // learn the current state.
  hotkey_->publishSessionLive(owner->isDictating());
}

void ShortcutDriver::unregisterDictation() {
  if (hotkey_) hotkey_->stop();
  hotkey_.reset();
  gesture_.reset();
  // Voids a timer still waiting for the gesture that was just dropped.
  ++timerGeneration_;
}

void ShortcutDriver::registerQuicknote() {
  assert(dispatch::isMainThread());
  auto owner = bridge();
  if (!owner) return;
  const std::string text(unicode::trim_white_space(owner->settings().quicknoteSpec));
  const std::string folded = unicode::lower_case(text);
  // Empty text, "none" and "off" mean the shortcut is switched off, which is no error and sends no
  // event. Case and surrounding blanks do not matter: " Off " counts as "off".
  if (text.empty() || folded == "none" || folded == "off") return;
  const auto combo = desktop::platformCombo(text);
  if (!combo) {
    owner->sendEvent("quicknoteHotkeyUnavailable",
                     channel::Value::map({{"reason", "unsupported_combo"}, {"combo", text}}));
    return;
  }
  std::weak_ptr<DictationBridge> weak = owner;
  auto made = std::make_unique<Hotkey>(*combo, cancelKeyCodeOf(owner->settings().cancelKey),
                                       Hotkey::edgesOnly([this, weak](Hotkey::Edge edge) {
                                         if (weak.lock()) handleQuicknoteEdge(edge);
                                       }),
                                       services_());
  if (auto error = made->start()) {
    owner->sendEvent("quicknoteHotkeyUnavailable",
                     channel::Value::map({{"reason", std::string(names::of(*error))}}));
    return;
  }
  quicknoteHotkey_ = std::move(made);
  quicknoteHotkey_->publishSessionLive(quicknoteLive_);
}

void ShortcutDriver::unregisterQuicknote() {
  if (quicknoteHotkey_) quicknoteHotkey_->stop();
  quicknoteHotkey_.reset();
  quicknoteLive_ = false;
}

void ShortcutDriver::publishSessionLive(bool live) {
  // Compared with the previous state before it is overwritten, so repeated calls with true warn
  // once, when the session starts. The state is stored even without a hotkey, because the deferred
  // warning reads it.
  const bool began = live && !dictationLive_;
  dictationLive_ = live;
  if (!hotkey_) return;
  hotkey_->publishSessionLive(live);
  if (began && hotkey_->cancelKeyHeldElsewhere() == true) warnCancelKeyTaken();
}

void ShortcutDriver::cancelKeyHeldElsewhere(bool heldElsewhere) {
  auto owner = bridge();
  if (!owner || !owner->settings().cancelKey) return;
  // Sent both when the key is taken and when it is free again; the voice bar is warned only about
  // a taken key during a live session.
  owner->sendEvent(
      "cancelKeyTaken",
      channel::Value::map({{"key", std::string(names::of(*owner->settings().cancelKey))},
                           {"taken", heldElsewhere}}));
  if (heldElsewhere && dictationLive_) warnCancelKeyTaken();
}

void ShortcutDriver::warnCancelKeyTaken() {
  auto owner = bridge();
  if (!owner) return;
  std::weak_ptr<DictationBridge> weak = owner;
  // Runs later on the main queue, so everything is checked again: by then the session may have
  // ended or the cancel key may have been cleared.
  dispatch::mainQueue().async([this, weak] {
    auto alive = weak.lock();
    if (!alive || !dictationLive_ || !alive->settings().cancelKey) return;
    if (alive->desktopHooks().voiceBarCancelKeyTaken) {
      alive->desktopHooks().voiceBarCancelKeyTaken(cancelKeyName(*alive->settings().cancelKey));
    }
  });
}

// Forgets the current press and any cancel confirmation in progress but keeps toggledOn_, unlike
// resetGesture, which clears toggledOn_ and leaves the cancel guard alone.
void ShortcutDriver::resetPress() {
  gesture_.reset();
  cancelGuard_.reset();
  ++timerGeneration_;
}

void ShortcutDriver::resetGesture() {
  gesture_.reset();
  toggledOn_ = false;
  ++timerGeneration_;
}

void ShortcutDriver::cancelSession(DictationBridge& bridge, DictationSession& session) {
  // Marked before the cancel, so the bridge already knows the reason when the session reacts.
  if (bridge.isDictating()) bridge.markCancelling();
  session.cancel();
}

void ShortcutDriver::handleDictationEdge(const Hotkey::TimedEdge& timed) {
  auto owner = bridge();
  if (!owner || !owner->session) return;
  auto& bridge = *owner;
  if (bridge.meetingRecording()) return;
  // A blocked engine switch stops new dictations, but one already running must still accept the
  // key that ends it.
  if (bridge.engine().engineSwitchBlocked && !bridge.isDictating()) return;
  // The session stays alive through the step even if an action replaces it.
  auto session = bridge.session;
  using Edge = Hotkey::Edge;
  // Handled before the trigger mode is looked at, since the cancel key works the same way in both
  // modes.
  if (timed.edge == Edge::escape) return escapePressed(*session);

  if (bridge.triggerMode() == TriggerMode::toggle) {
    switch (timed.edge) {
      case Edge::down:
        if (toggledOn_) {
          // In toggle mode the first press begins and the second ends; releases fall through to
          // the default case and are ignored.
          toggledOn_ = false;
          session->end();
        } else {
          bridge.yieldRecordingWork();
          session->begin();
          // A press that started nothing (refused, or the last dictation still being
          // recognised) leaves the next press to start one.
          toggledOn_ = session->state().is(dictation::SessionState::Kind::listening);
        }
        return;
      case Edge::cancel:
        toggledOn_ = false;
        bridge.markCancelling();
        session->cancel();
        return;
      default:
        return;
    }
  }

  switch (timed.edge) {
    case Edge::down:
      // The edge's own timestamp is passed on, so a delay in delivering it does not change the
      // measured length of the press.
      return drive(*session, HotkeyGesture::Event::down(timed.timestamp));
    case Edge::up:
      return drive(*session, HotkeyGesture::Event::up(timed.timestamp));
    case Edge::cancel:
      gesture_.reset();
      // Without this a timer from the cancelled press could still fire and drive the gesture.
      ++timerGeneration_;
      if (bridge.isDictating()) {
        bridge.markCancelling();
        session->cancel();
      }
      return;
    default:
      return;
  }
}

void ShortcutDriver::handleQuicknoteEdge(Hotkey::Edge edge) {
  auto owner = bridge();
  if (!owner || owner->isDictating() || owner->meetingRecording()) return;
  auto& bridge = *owner;
  // Keeps the driver's flag and the hotkey's view of it in step; it is called before the event is
  // sent.
  auto setLive = [this](bool live) {
    quicknoteLive_ = live;
    if (quicknoteHotkey_) quicknoteHotkey_->publishSessionLive(live);
  };
  switch (edge) {
    case Hotkey::Edge::down:
      // A repeated press while a note is live is ignored, and so is a release with no note live,
      // so a begin is not sent twice in a row.
      if (quicknoteLive_) return;
      bridge.yieldRecordingWork();
      setLive(true);
      bridge.sendEvent("quicknoteBegin");
      return;
    case Hotkey::Edge::up:
      if (!quicknoteLive_) return;
      setLive(false);
      bridge.sendEvent("quicknoteEnd");
      return;
    case Hotkey::Edge::cancel:
    case Hotkey::Edge::escape:
      if (!quicknoteLive_) return;
      setLive(false);
      bridge.sendEvent("quicknoteCancel");
      return;
  }
}

// Feeds one event to the gesture and carries out the resulting actions in order. Both key edges
// and the timer come through here.
void ShortcutDriver::drive(DictationSession& session, const HotkeyGesture::Event& event) {
  auto owner = bridge();
  if (!owner) return;
  auto& bridge = *owner;
  for (const auto& action : gesture_.handle(event)) {
    using Kind = HotkeyGesture::Action::Kind;
    switch (action.kind) {
      case Kind::begin:
        // Checked again because a timer gets here without passing handleDictationEdge, and a
        // meeting may have started since the press. Ending and cancelling stay possible.
        if (bridge.meetingRecording()) break;
        bridge.yieldRecordingWork();
        session.begin();
        break;
      case Kind::end:
        session.end();
        break;
      case Kind::cancelSession:
        cancelSession(bridge, session);
        break;
      case Kind::scheduleTimer:
        scheduleTimer(bridge, action.after);
        break;
    }
  }
}

void ShortcutDriver::scheduleTimer(DictationBridge& bridge, double after) {
  // Each new timer replaces the one before. If this one is number 4 and a reset raises the counter
  // to 5, it finds the mismatch on firing and does nothing.
  const std::int64_t generation = ++timerGeneration_;
  // The gesture's own remaining time is preferred, as some of it may have passed since the edge;
  // the action's delay is the fallback.
  const double delay = gesture_.timerDelay(now()).value_or(after);
  std::weak_ptr<DictationBridge> weak = bridge.weak_from_this();
  dispatch::mainQueue().after(dispatch::seconds(delay), [this, weak, generation] {
    auto owner = weak.lock();
    if (!owner || timerGeneration_ != generation || !owner->session) return;
    auto session = owner->session;
    drive(*session, HotkeyGesture::Event::timerFired(now()));
  });
}

void ShortcutDriver::escapePressed(DictationSession& session) {
  auto owner = bridge();
  if (!owner) return;
  auto& bridge = *owner;
  const double at = now();
  // How long the user spoke: a recognition that takes long asks no confirmation of its own.
  const double elapsed =
      bridge.listeningBegan ? bridge.listeningEnded.value_or(at) - *bridge.listeningBegan : 0;
  const auto verdict = cancelGuard_.escapePressed(elapsed, at);
  if (verdict.kind == desktop::CancelGuard::Verdict::Kind::askConfirm) {
    if (bridge.desktopHooks().voiceBarConfirmCancel)
      bridge.desktopHooks().voiceBarConfirmCancel(verdict.elapsedSeconds);
    // The session carries on while the confirmation is shown.
    return;
  }
  // All press state is cleared before cancelling, so the next press in either mode starts afresh.
  gesture_.reset();
  ++timerGeneration_;
  toggledOn_ = false;
  cancelSession(bridge, session);
}

}  // namespace quendrile::app
