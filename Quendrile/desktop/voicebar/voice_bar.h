// The voice bar: a small floating capsule near the bottom of the screen under the pointer that
// shows what the dictation is doing. It never takes focus and lets clicks through.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quendrile/desktop/feedback/menu_strings.h"
#include "Quendrile/desktop/feedback/native_feedback.h"
#include "Quendrile/desktop/hud/hud_views.h"
#include "Quendrile/desktop/voicebar/feedback_content_view.h"
#include "platform/dispatch/timer.h"

namespace quendrile::desktop {

class VoiceBar {
 public:
  // Registers for screen changes; builds no window. Main thread only, as every call here.
  VoiceBar();
  ~VoiceBar();
  VoiceBar(const VoiceBar&) = delete;
  VoiceBar& operator=(const VoiceBar&) = delete;

  // The current input level (linear amplitude), read while listening.
  std::function<float()> level = [] { return 0.0f; };
  // The language last detected by the recogniser, if any.
  std::function<std::optional<std::string>()> language = [] { return std::nullopt; };

  // Presents the feedback that a change of the bridge's state words selects; a repeat of the
  // last words does nothing.
  void show(const std::string& state, const std::optional<std::string>& outcome);
  void present(const NativeFeedback& feedback);
  // Shows confirmCancel for 2 seconds, then what was shown before.
  void showCancelConfirm(int elapsedSeconds);
  // Shows `feedback` for its hold time (at least 2 seconds), then what was shown before; with
  // nothing on screen it is presented as usual.
  void showAside(const NativeFeedback& feedback);
  // Says that another application keeps the cancel key (named `keyName`) for 4 seconds, then
  // shows what was shown before.
  void showCancelKeyTaken(const std::string& keyName);
  // Hides the bar; with `resetState` the last state words are forgotten too.
  void dismiss(bool resetState);
  void refresh(bool animated);
  // New words pushed by the interface; re-renders at once.
  void setCopy(MenuStrings copy);
  // The display settings changed: the capsule's material, content and polling follow.
  void displayOptionsChanged();
  // The screens changed: a visible bar moves to its screen again.
  void screensChanged();

  // The capsule text of a feedback.
  static std::string displayLabel(const NativeFeedback& feedback, const MenuStrings& copy);

  QWidget* panel() const { return panel_; }
  FeedbackContentView* content() const { return content_; }
  hud::HudSurface* surface() const { return surface_; }
  const NativeFeedback& feedback() const { return feedback_; }
  std::uint64_t generation() const { return generation_; }
  bool leaving() const { return leaving_; }
  bool polling() const { return timer_ != nullptr; }
  double widthLimit() const { return widthLimit_; }
  const MenuStrings& copy() const { return copy_; }

 private:
  bool build();
  // present, with a dismissal after the feedback's hold time only when `dismissAfterHold`.
  void presentHolding(const NativeFeedback& feedback, bool dismissAfterHold);
  // Shows `feedback` for `seconds`, then `kept` again unless something else came meanwhile.
  void presentAside(const NativeFeedback& feedback, double seconds, NativeFeedback kept);
  void reposition();
  void appear();
  void nudge();
  void updatePolling();
  void fadeTo(double opacity, std::function<void()> done);
  void moveFrames(QRect surfaceFrom, QRect surfaceTo, QPoint contentFrom);
  void updateMask();
  // Presents `feedback`, and `kept` again after `seconds` unless something else came first.
  void presentFor(const NativeFeedback& feedback, double seconds, NativeFeedback kept);

  QPointer<QWidget> panel_;
  FeedbackContentView* content_ = nullptr;
  hud::HudSurface* surface_ = nullptr;
  std::unique_ptr<dispatch::RepeatingTimer> timer_;
  std::unique_ptr<QObject> screenObserver_;
  std::string previousState_ = "idle";
  std::optional<std::string> previousOutcome_;
  std::uint64_t generation_ = 0;
  NativeFeedback feedback_;
  MenuStrings copy_;
  int confirmElapsed_ = 0;
  bool leaving_ = false;
  double widthLimit_ = hud::kMaxCapsuleWidth;
  bool opaque_ = false;

  // Fade of the panel and the 0.38 s move of the capsule to a new width.
  std::unique_ptr<dispatch::RepeatingTimer> fadeTimer_;
  std::unique_ptr<dispatch::RepeatingTimer> frameTimer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quendrile::desktop
