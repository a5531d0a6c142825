// Small parts of the words views: a field styled for the kit, a clickable chip with an optional
// leading icon, and the remove button of a row.
#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <functional>

#include "interface/design/qd_icons.h"
#include "interface/design/qd_text_style.h"

namespace quendrile::screens {
class SettingsIconButton;
}

namespace quendrile::screens::words {

// A one-line field in the body style with the kit's inner padding (`compact` for search).
QLineEdit* textField(const QString& hint, bool compact = false);
// A multi-line field showing two to four lines; Enter starts a new line.
QPlainTextEdit* linesField(const QString& hint);

// A rounded filled label; with an icon it is a button (the dictionary's suggestions), without
// one a plain label (a snippet's trigger).
class Chip : public QAbstractButton {
 public:
  Chip(const QString& text, const design::QdTextStyle& style, double radius, int minimumHeight,
       std::optional<design::QdIcon> icon, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  design::QdTextStyle style_;
  double radius_;
  int minimumHeight_;
  std::optional<design::QdIcon> icon_;
};

// The circled-minus remove button of a row; the tooltip shows `label` and the user's text as
// typed.
SettingsIconButton* removeButton(const QString& label, const QString& text,
                                 std::function<void()> onPressed);

}  // namespace quendrile::screens::words
