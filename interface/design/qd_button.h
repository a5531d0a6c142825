// The kit's button in four kinds, with an optional leading icon, its busy spinner and keyboard
// focus ring. It is enabled exactly when it has a callback and is not busy.
#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>
#include <functional>

#include "interface/design/qd_focus_ring.h"
#include "interface/design/qd_icons.h"
#include "interface/design/qd_kinds.h"

namespace quendrile::design {

class QdButton : public QAbstractButton {
  Q_OBJECT
 public:
  QdButton(const QString& label, std::function<void()> onPressed,
           QdButtonKind kind = QdButtonKind::primary, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  QString label() const { return text(); }
  void setOnPressed(std::function<void()> onPressed);
  bool hasCallback() const { return static_cast<bool>(onPressed_); }
  void setKind(QdButtonKind kind);
  QdButtonKind kind() const { return kind_; }
  // Stretches the button to the full width its parent offers.
  void setExpand(bool expand);
  bool expand() const { return expand_; }
  void setBusy(bool busy);
  bool busy() const { return busy_; }
  // A line icon drawn before the label in the label's colour; the spinner takes its place
  // while busy. An empty icon removes it.
  void setLeadingIcon(QdIcon icon);
  bool hasLeadingIcon() const { return static_cast<bool>(icon_); }

  const QdFocusRing& focusRing() const { return ring_; }
  // Where the button itself lies, inside the focus ring's margin.
  QRect buttonRect() const;
  // Fill and label colours for the current state, before the press and hover overlay.
  QColor fillColor() const;
  QColor labelColor() const;
  QColor spinnerColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  void refreshEnabled();
  int paddingX() const;
  // The room before the label: the spinner while busy, else the icon, each with its gap.
  int leadWidth() const;
  QSize contentSize(double maxLabelWidth) const;

  std::function<void()> onPressed_;
  QdButtonKind kind_;
  bool expand_ = false;
  bool busy_ = false;
  QdIcon icon_;
  QdFocusRing ring_;
  QVariantAnimation spin_;
};

}  // namespace quendrile::design
