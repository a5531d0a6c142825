// Small labels: QdStatusBadge (an icon and a label in a status tone's colours) and QdTag (a
// muted label on the control fill, optionally compact).
#pragma once

#include <QWidget>

#include "interface/design/qd_kinds.h"

namespace quendrile::design {

class QdText;

class QdStatusBadge : public QWidget {
 public:
  static constexpr double radius = 10;
  static constexpr int iconSize = 12;

  QdStatusBadge(const QString& label, QdIcon icon, QdStatusTone tone, QWidget* parent = nullptr);
  QdStatusTone tone() const { return tone_; }
  QdText* labelText() const { return label_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QdStatusTone tone_;
  QdText* label_;
};

class QdTag : public QWidget {
 public:
  static constexpr double radius = 4;

  explicit QdTag(const QString& label, bool compact = false, QWidget* parent = nullptr);
  bool compact() const { return compact_; }
  QdText* labelText() const { return label_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool compact_;
  QdText* label_;
};

}  // namespace quendrile::design
