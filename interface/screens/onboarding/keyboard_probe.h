// The field the user focuses while switching to the app's keyboard: while it holds the keyboard
// focus, the readiness is checked again at a steady pace so that the step ends by itself.
#pragma once

#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>

class QLineEdit;

namespace quendrile::native {
class NoticeCopy;
}

namespace quendrile::screens::onboarding {

class KeyboardProbe : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kInterval{1500};

  // `recheck` runs on every tick; the field's text is never read.
  KeyboardProbe(const native::NoticeCopy& notices, std::function<void()> recheck,
                QWidget* parent = nullptr);
  ~KeyboardProbe() override;

  QLineEdit* field() const { return field_; }
  // The periodic re-check runs (exactly while the field has the focus).
  bool probing() const { return timer_.isActive(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* field_;
  QTimer timer_;
  std::function<void()> recheck_;
};

}  // namespace quendrile::screens::onboarding
