// The views of the floating-surface kit, drawn with QPainter: the capsule surface with its
// shadow, the level wave, the working dots, a one-line label, a keycap, a countdown ring, an icon.
#pragma once

#include <QGraphicsEffect>
#include <QWidget>
#include <array>
#include <map>
#include <optional>
#include <string>

#include "Quendrile/desktop/hud/hud.h"
#include "Quendrile/desktop/hud/hud_motion.h"

namespace quendrile::desktop::hud {

// A scale about the centre combined with a downward move, animated by key ("enter", "leave",
// "nudge", "pop"); drawn by the effect on the view it is installed on.
class TransformEffect : public QGraphicsEffect {
  Q_OBJECT

 public:
  struct Transform {
    double scale = 1;
    double down = 0;
  };
  explicit TransformEffect(QWidget* view);

  void add(const std::string& key, Transform from, Transform to, double seconds, TimingCurve curve,
           bool holdsEnd);
  void remove(const std::string& key);
  bool has(const std::string& key) const { return animations_.count(key) != 0; }
  // The combined transform now.
  Transform current() const;

 protected:
  void draw(QPainter* painter) override;

 private:
  struct Running {
    Animation progress;
    Transform from, to;
  };
  // Drops finished animations; with none left the view paints directly again.
  void prune();

  std::map<std::string, Running> animations_;
  Ticker ticker_;
};

class HudShadowView : public QWidget {
  Q_OBJECT

 public:
  explicit HudShadowView(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The capsule plate: fill and border, children on top.
class HudPlate : public QWidget {
  Q_OBJECT

 public:
  explicit HudPlate(QWidget* parent);
  double fillAlpha = 1;
  double borderWidth = 0.5;
  QColor borderColour;
  // Drawn in one piece with no transparency and no shadow when no compositor can show either.
  bool opaque = false;

 protected:
  void paintEvent(QPaintEvent*) override;
};

// The translucent material under the plate (stands in for a blurred backdrop).
class HudMaterial : public QWidget {
  Q_OBJECT

 public:
  explicit HudMaterial(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;
};

class HudSurface : public QWidget {
  Q_OBJECT

 public:
  HudSurface(QWidget* parent, QSizeF capsuleSize);

  // Absent flags are read from the current display settings.
  void updateMaterial(std::optional<bool> reduceTransparency = std::nullopt,
                      std::optional<bool> increaseContrast = std::nullopt);

  // Moves and sizes the surface and lays out its parts at once (also while hidden).
  void setFrame(const QRect& frame);

  HudPlate* plate() const { return plate_; }
  HudShadowView* dropShadow() const { return dropShadow_; }
  HudMaterial* blur() const { return blur_; }
  TransformEffect* transform() const { return transform_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void layoutParts();

  HudShadowView* dropShadow_;
  HudPlate* plate_;
  HudMaterial* blur_ = nullptr;
  TransformEffect* transform_;
};

class HudWave : public QWidget {
  Q_OBJECT

 public:
  explicit HudWave(QWidget* parent = nullptr);

  void push(double level);
  void apply(bool animated);
  void setHistory(const std::array<double, 5>& history) { history_ = history; }
  const std::array<double, 5>& history() const { return history_; }
  // Bar heights now (mid-animation values while animating).
  std::array<double, 5> barHeights() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::array<double, 5> history_{};
  std::array<double, 5> from_{4, 4, 4, 4, 4};
  std::array<double, 5> to_{4, 4, 4, 4, 4};
  Animation motion_;
  Ticker ticker_;
};

class HudDots : public QWidget {
  Q_OBJECT

 public:
  explicit HudDots(QWidget* parent = nullptr);
  bool animating() const { return ticker_.running(); }

 protected:
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<double> start_;
  Ticker ticker_;
};

class HudLabel : public QWidget {
  Q_OBJECT

 public:
  HudLabel(QString text, QFont font, QColor colour, QWidget* parent = nullptr);
  const QString& string() const { return string_; }
  // The text's own size, both sides rounded up.
  QSize textSize() const;
  // The text as drawn in the current width (ends with an ellipsis when cut).
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QFont font_;
  QColor colour_;
  QString string_;
};

class HudKeycap : public QWidget {
  Q_OBJECT

 public:
  HudKeycap(QString key, QWidget* parent = nullptr);
  const QString& key() const { return key_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString key_;
};

class HudDrainRing : public QWidget {
  Q_OBJECT

 public:
  explicit HudDrainRing(QWidget* parent = nullptr);
  void drain(double seconds);
  // The drawn fraction of the circle now (1 full, 0 empty).
  double strokeEnd() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<Animation> drain_;
  Ticker ticker_;
};

// A 16 by 16 icon of a named symbol in a tint; "pop" grows it in.
class HudIcon : public QWidget {
  Q_OBJECT

 public:
  HudIcon(std::string symbol, QColor tint, QWidget* parent = nullptr);
  const std::string& symbol() const { return symbol_; }
  const QColor& tint() const { return tint_; }
  void pop();
  double scaleNow() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::string symbol_;
  QColor tint_;
  std::optional<Animation> pop_;
  Ticker ticker_;
};

}  // namespace quendrile::desktop::hud
