// The two global shortcuts of the bridge, registered over its settings: the dictation shortcut
// starts, ends and cancels dictations by the trigger mode and the press gesture, with the
// Escape guard; the quick-note shortcut tells the interface that a quick note begins or ends.
// The press state (the gesture, the toggle, the gesture timer, the quick note's) is the
// driver's own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quendrile/app/bridge_ports.h"
#include "Quendrile/desktop/shortcut/hotkey.h"
#include "Quendrile/desktop/shortcut/hotkey_gesture.h"

namespace quendrile::dictation {
class DictationSession;
}

namespace quendrile::app {

class DictationBridge;

// Main thread only. Handlers and timers hold the bridge weakly and do nothing once it is gone.
class ShortcutDriver final : public ShortcutPort {
 public:
  // Makes the tap and permission services of one new shortcut.
  using ServicesMaker = std::function<desktop::Hotkey::Services()>;

  explicit ShortcutDriver(ServicesMaker services);
  ~ShortcutDriver() override;
  // The bridge whose fields and session the shortcuts drive; set once, after it is made.
  void attach(std::weak_ptr<DictationBridge> bridge) { bridge_ = std::move(bridge); }

  // ShortcutPort: register = start, unregister = stop.
  void registerDictation() override;
  void registerQuicknote() override;
  void unregisterDictation() override;
  void unregisterQuicknote() override;
  bool dictationRegistered() const override { return hotkey_ != nullptr; }
  bool quicknoteRegistered() const override { return quicknoteHotkey_ != nullptr; }
  void publishSessionLive(bool live) override;
  void resetPress() override;
  void resetGesture() override;

  // The dictation shortcut's edges and the cancel key; public for the gesture timer.
  void handleDictationEdge(const desktop::Hotkey::TimedEdge& edge);
  void handleQuicknoteEdge(desktop::Hotkey::Edge edge);
  void drive(dictation::DictationSession& session, const desktop::HotkeyGesture::Event& event);
  void escapePressed(dictation::DictationSession& session);

  const desktop::HotkeyGesture& gesture() const { return gesture_; }
  const desktop::CancelGuard& cancelGuard() const { return cancelGuard_; }
  // A toggle-mode dictation was started by the shortcut and not yet ended by it.
  bool toggledOn() const { return toggledOn_; }
  // A quick note is held down.
  bool quicknoteLive() const override { return quicknoteLive_; }
  // Moves on whenever a pending gesture timer must not fire any more.
  std::int64_t timerGeneration() const { return timerGeneration_; }

 private:
  std::shared_ptr<DictationBridge> bridge() const { return bridge_.lock(); }
  // Cancels the session, marking a live dictation's return to idle as the user's cancel.
  static void cancelSession(DictationBridge& bridge, dictation::DictationSession& session);
  void scheduleTimer(DictationBridge& bridge, double after);
  // The dictation shortcut's word on its cancel key: the interface hears every change, and a
  // live dictation is told on the voice bar.
  void cancelKeyHeldElsewhere(bool heldElsewhere);
  // Names the kept cancel key on the voice bar, once the current state change has been shown.
  void warnCancelKeyTaken();

  ServicesMaker services_;
  std::weak_ptr<DictationBridge> bridge_;
  std::unique_ptr<desktop::Hotkey> hotkey_;
  std::unique_ptr<desktop::Hotkey> quicknoteHotkey_;
  desktop::HotkeyGesture gesture_;
  desktop::CancelGuard cancelGuard_;
  bool toggledOn_ = false;
  bool quicknoteLive_ = false;
  bool dictationLive_ = false;  // as last published
  std::int64_t timerGeneration_ = 0;
};

}  // namespace quendrile::app
