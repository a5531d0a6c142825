// A small turning arc for a wait whose length is unknown.
#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace quendrile::screens::onboarding {

class Spinner : public QWidget {
 public:
  explicit Spinner(int size, QWidget* parent = nullptr);
  bool spinning() const { return turn_.state() == QAbstractAnimation::Running; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QVariantAnimation turn_;
};

}  // namespace quendrile::screens::onboarding
