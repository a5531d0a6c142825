// A theme change seen as a cross-fade: the window as it looked lies over it and fades out over
// 200 ms while the new theme is already in place beneath; at once when motion is reduced.
#pragma once

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

namespace quendrile::design {

class QdThemeFade : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDurationMs = 200;

  // Grabs `window` as it looks now, runs `apply` (the theme change) and lays the grab over the
  // window, fading out. Runs `apply` alone when the window is not shown or motion is reduced
  // (QdMotion). A fade still running on the window is part of the new grab and gives way to
  // the new fade, so a change in the middle of one goes on from what is on screen.
  static void crossFade(QWidget* window, const std::function<void()>& apply);
  // The fade running over `window`, or none.
  static QdThemeFade* running(const QWidget* window);

  // How much of the old look still shows: 1 at the start, 0 at the end.
  double opacity() const { return opacity_; }
  // The fade's clock, for tests that stop it half-way.
  QVariantAnimation& animation() { return animation_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QdThemeFade(QWidget* window, QPixmap before);

  QPixmap before_;
  double opacity_ = 1;
  QVariantAnimation animation_;
};

}  // namespace quendrile::design
