// The row of items inside the voice bar's capsule: the level wave, the working dots, or an
// icon with a text, keycaps and a countdown ring; one accessible static text for the capsule.
#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "Quendrile/desktop/feedback/native_feedback.h"
#include "Quendrile/desktop/hud/hud_views.h"

namespace quendrile::desktop {

class FeedbackContentView : public QWidget {
  Q_OBJECT

 public:
  explicit FeedbackContentView(QWidget* parent = nullptr);

  // Replaces the items for `feedback` and answers the capsule width. `label` is the full label
  // (the accessible name), `displayLabel` the capsule text when there is one.
  double apply(const NativeFeedback& feedback, const std::string& label,
               const std::optional<std::string>& language,
               const std::optional<std::string>& displayLabel, double widthLimit);

  hud::HudWave* wave() const { return wave_; }
  hud::HudIcon* icon() const { return icon_; }
  hud::HudDrainRing* ring() const { return ring_; }
  // The capsule's accessible value ("Ctrl+V", a language code, the elapsed time, or empty).
  const std::string& accessibilityValue() const { return value_; }
  void setAccessibilityValue(std::string value);

  // The one-line text of a capsule for a room: the text, else its leading clause, else cut.
  static hud::HudLabel* fitted(const std::string& text, double room, QWidget* parent);
  // Keycaps side by side, 3 points apart.
  static QWidget* keycaps(const std::vector<std::string>& keys, QWidget* parent);

 private:
  hud::HudWave* wave_;
  hud::HudIcon* icon_ = nullptr;
  hud::HudDrainRing* ring_ = nullptr;
  std::string value_;
};

// The icon colour of a tone; increased contrast draws every tone in the content colour.
QColor tintOf(NativeFeedback::Tone tone, bool increaseContrast);

}  // namespace quendrile::desktop
