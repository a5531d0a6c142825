// Blocks of the kit: QdSelectFrame (the filled box around a drop-down), QdEmptyState (a
// centred title, body and optional action) and QdProgress (a label over a thin bar).
#pragma once

#include <QComboBox>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

namespace quendrile::design {

class QdButton;
class QdText;

class QdSelectFrame : public QWidget {
 public:
  static constexpr double radius = 8;
  static constexpr int minimumHeight = 28;

  explicit QdSelectFrame(QComboBox* child, QWidget* parent = nullptr);
  QComboBox* selector() const { return child_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QComboBox* child_;
};

class QdEmptyState : public QWidget {
 public:
  static constexpr int maxWidth = 360;

  QdEmptyState(const QString& title, const QString& body,
               const std::optional<QString>& actionLabel = std::nullopt,
               std::function<void()> onAction = {}, QWidget* parent = nullptr);
  QdText* titleText() const { return title_; }
  QdText* bodyText() const { return body_; }
  QdButton* actionButton() const { return action_; }

 private:
  QdText* title_;
  QdText* body_;
  QdButton* action_ = nullptr;
};

class QdProgress : public QWidget {
 public:
  static constexpr int barHeight = 4;

  // Without a value the bar shows the indeterminate animation.
  QdProgress(std::optional<double> value, const QString& label, QWidget* parent = nullptr);
  void setValue(std::optional<double> value);
  std::optional<double> value() const { return value_; }
  QdText* labelText() const { return label_; }
  // Runs the indeterminate sweep (on while shown without a value).
  bool animating() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  class Bar;
  std::optional<double> value_;
  QdText* label_;
  Bar* bar_;
  QVariantAnimation sweep_;
};

}  // namespace quendrile::design
