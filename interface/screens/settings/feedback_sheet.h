// The feedback sheet: a small modal dialog in which the user writes one message, marks it as a
// problem or an idea and sends it through a handed-in send operation; after an accepted send it
// shows only the confirmation. A written, unsent message is never lost by Escape: only the close
// button discards it.
#pragma once

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QString>
#include <functional>
#include <string>

#include "interface/state/feedback/feedback_kind.h"

class QPlainTextEdit;

namespace quendrile::ui::state {
class AppState;
}
namespace quendrile::design {
class QdButton;
class QdMultilineField;
class QdSegment;
class QdText;
}  // namespace quendrile::design

namespace quendrile::screens {

class SettingsIconButton;

struct FeedbackTexts {
  QString title;
  QString bug;
  QString idea;
  QString message;  // the field's hint
  QString send;
  QString failed;
  QString sent;
  QString done;
};

// The most user-perceived characters the message field takes.
inline constexpr int kFeedbackFieldLimit = 4000;

class FeedbackSheet : public QDialog {
 public:
  static constexpr int maxWidth = 440;
  // Answers true when the report was accepted; a failure counts as false.
  using Send = std::function<QCoro::Task<bool>(feedback::FeedbackKind, std::string message)>;

  FeedbackSheet(FeedbackTexts texts, Send send, QWidget* parent = nullptr);

  feedback::FeedbackKind kind() const { return kind_; }
  bool sending() const { return sending_; }
  bool failed() const { return failed_; }
  bool sent() const { return sent_; }
  // Escape (or the window's close) would close the sheet now.
  bool dismissible() const;

  SettingsIconButton* closeButton() const { return close_; }
  design::QdSegment* kindSwitch() const { return kinds_; }
  QPlainTextEdit* messageField() const;
  design::QdText* failureText() const { return failure_; }
  design::QdButton* sendButton() const { return send_; }
  design::QdText* sentText() const { return sentText_; }
  design::QdButton* doneButton() const { return done_; }

  // Escape: closes only when dismissible.
  void reject() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void press();
  QCoro::Task<> sendMessage(feedback::FeedbackKind kind, std::string message);
  // Keeps the field at most kFeedbackFieldLimit grapheme clusters long.
  void capMessage();
  void refresh();

  FeedbackTexts texts_;
  Send sendOperation_;
  feedback::FeedbackKind kind_ = feedback::FeedbackKind::bug;
  bool sending_ = false;
  bool failed_ = false;
  bool sent_ = false;

  SettingsIconButton* close_;
  design::QdSegment* kinds_;
  design::QdMultilineField* field_;
  design::QdText* failure_;
  design::QdButton* send_;
  QWidget* editing_;
  design::QdText* sentText_;
  design::QdButton* done_;
  QWidget* confirmation_;
};

// The sheet's texts from the state's settings copy.
FeedbackTexts feedbackTextsOf(const ui::state::AppState& state);

// Opens the sheet over `parent`'s window as a modal dialog sending through
// AppState::sendFeedback; completes when the sheet has closed.
QCoro::Task<> showFeedbackSheet(QWidget* parent, ui::state::AppState& state);

}  // namespace quendrile::screens
