// The small drawing kit of sheet panels: fonts and light/dark colours, a rounded fill with an
// optional edge, and a self-drawn button (filled blue primary, quiet secondary).
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QWidget>
#include <optional>

namespace quendrile::desktop {

namespace Sheet {
QFont title();
QFont body();
QFont primaryLabel();
// The colours for a light or a dark appearance.
QColor fill(bool dark);
QColor strongFill(bool dark);
QColor hairline(bool dark);
QColor primary();
// The panel's own background below the content.
QColor background(bool dark);
// Whether `widget` is drawn in a dark appearance (its window colour is dark).
bool isDark(const QWidget& widget);
}  // namespace Sheet

// A rounded rectangle with an optional border; the colour follows the appearance when given as
// a function of `dark`.
class SheetFill : public QWidget {
 public:
  using Colour = QColor (*)(bool dark);
  SheetFill(Colour fill, double radius, std::optional<Colour> edge, QWidget* parent = nullptr);
  double edgeWidth = 0.5;
  // A colour that overrides `edge` (the label colour under increased contrast).
  std::optional<QColor> edgeOverride;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Colour fill_;
  double radius_;
  std::optional<Colour> edge_;
};

class SheetButton : public QAbstractButton {
 public:
  SheetButton(const QString& title, bool primary, QWidget* parent = nullptr);
  bool primary() const { return primary_; }
  QSize sizeHint() const override;
  // The title as drawn in the current width (elided when it does not fit).
  QString shownTitle() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool primary_;
};

}  // namespace quendrile::desktop
