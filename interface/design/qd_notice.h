// Inline messages: QdNotice (a tinted box with icon, title, body and an optional action;
// negative notices are announced as live regions) and QdErrorScreen (a full page holding a
// negative notice).
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "interface/design/qd_kinds.h"

namespace quendrile::design {

class QdButton;
class QdText;

class QdNotice : public QWidget {
  Q_OBJECT
 public:
  static constexpr double radius = 10;

  QdNotice(const QString& title, const QString& body, QdNoticeKind kind,
           const std::optional<QString>& actionLabel = std::nullopt,
           std::function<void()> onAction = {}, QWidget* parent = nullptr);

  QdNoticeKind kind() const { return kind_; }
  // Announced when shown or changed: exactly the negative kind.
  bool isLiveRegion() const { return kind_ == QdNoticeKind::negative; }
  QdText* titleText() const { return title_; }
  QdText* bodyText() const { return body_; }
  // The action button, present only with both a label and a callback.
  QdButton* actionButton() const { return action_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QdNoticeKind kind_;
  QdIcon icon_;
  QdText* title_;
  QdText* body_;
  QdButton* action_ = nullptr;
};

class QdErrorScreen : public QWidget {
 public:
  static constexpr int padding = 32;
  static constexpr int maxWidth = 420;

  QdErrorScreen(const QString& title, const QString& body, const QString& actionLabel,
                std::function<void()> onAction, QWidget* parent = nullptr);
  QdNotice* notice() const { return notice_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QdNotice* notice_;
};

}  // namespace quendrile::design
