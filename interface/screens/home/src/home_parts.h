// The pieces the home screen is drawn from: the canvas, the loading spinner, the live-status line,
// the shortcut banner with its keycap, the selectable failure detail and the after-dictation line.
#pragma once

#include <QLabel>
#include <QSpacerItem>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

#include "interface/design/qd_icons.h"
#include "interface/screens/home/home_model.h"

namespace quendrile::design {
class QdButton;
class QdText;
}  // namespace quendrile::design

namespace quendrile::screens::home {

// Paints the theme's canvas behind what it holds.
class CanvasArea final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A turning arc, for the page shown while the readiness plan loads.
class HomeSpinner final : public QWidget {
 public:
  static constexpr int side = 24;
  explicit HomeSpinner(QWidget* parent);
  QSize sizeHint() const override { return {side, side}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVariantAnimation turn_;
};

// A coloured dot with a soft halo and the status text, announced when the text changes.
class StatusLine final : public QWidget {
 public:
  static constexpr int dot = 7;
  static constexpr int halo = 3;
  static constexpr int gap = 6;
  StatusLine(const HomeStatusLine& line, QWidget* parent);
  design::QdText* text() const { return text_; }
  design::QdColorRole color() const { return color_; }

 private:
  design::QdColorRole color_;
  design::QdText* text_;
};

// The rounded panel with the shortcut's keycap on the left and the sentence (and, when given,
// the live status) on the right. The keycap is painted, so assistive technology skips it.
class ShortcutBanner final : public QWidget {
 public:
  static constexpr double radius = 14;
  static constexpr double keycapRadius = 12;
  static constexpr int keycapMin = 48;
  ShortcutBanner(const QString& shortcut, const QString& sentence, QWidget* status,
                 QWidget* parent);
  const QString& shortcut() const { return shortcut_; }
  design::QdText* sentence() const { return sentence_; }
  QRect keycapRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString shortcut_;
  QSpacerItem* keycap_;
  design::QdText* sentence_;
};

// A selectable line of small muted text: the user can copy it into a report.
class FailureDetail final : public QLabel {
 public:
  FailureDetail(const QString& text, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The after-dictation line: an icon and a text of the line's kind with an optional secondary
// button, or the button alone when there is no text.
class AfterLine final : public QWidget {
 public:
  static constexpr int iconSide = 14;
  AfterLine(const HomeAfterLine& line, std::function<void()> onAction, QWidget* parent);
  design::QdText* text() const { return text_; }
  design::QdButton* button() const { return button_; }

 private:
  design::QdText* text_ = nullptr;
  design::QdButton* button_ = nullptr;
};

// A bent arrow pointing back, the icon of the info kind of the after-dictation line.
design::QdIcon undoArrowIcon();

}  // namespace quendrile::screens::home
