// The round check mark of one to-do line: filled with a tick when done, a thin circle when open,
// in a 28 by 28 press target. Announced as a checkable button with its label and state.
#pragma once

#include <QAbstractButton>
#include <functional>

namespace quendrile::screens::notes {

class TodoCheck : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int side = 28;

  // `onChanged` gets the opposite of `done` when pressed; none disables the control.
  TodoCheck(bool done, const QString& label, std::function<void(bool)> onChanged,
            QWidget* parent = nullptr);

  bool done() const { return isChecked(); }
  void setDone(bool done);
  void setOnChanged(std::function<void(bool)> onChanged);

  QSize sizeHint() const override { return {side, side}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override {}

 private:
  std::function<void(bool)> onChanged_;
};

// The style sheet colour of a line's text: the secondary text colour once done. (The
// application's style sheet sets label colours, so a palette would not show.)
QString todoLineColor(const QWidget* context, bool done);

}  // namespace quendrile::screens::notes
