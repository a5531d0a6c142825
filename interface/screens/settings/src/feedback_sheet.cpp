/*
 * Lets the user write a bug report or an idea, sends it, and then swaps the form for a
 * confirmation. The state is kind_, sending_, failed_ and sent_; refresh() derives from them and
 * from the typed text what is visible, enabled and pressable. A press goes through press() to
 * sendMessage(), which awaits the send operation and sets the flags. showFeedbackSheet() connects
 * the sheet to the app state, opens it and completes when it has closed or been destroyed.
 */
#include "interface/screens/settings/feedback_sheet.h"

#include <qcoro/qcorofuture.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPromise>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <memory>

#include "interface/design/qd_button.h"
#include "interface/design/qd_multiline_field.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_segment.h"
#include "interface/design/qd_shapes.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/screens/settings/general_rows.h"
#include "interface/screens/settings/settings_accessibility.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/screens/settings/settings_icons.h"
#include "interface/state/app_state.h"
#include "interface/state/detached_task.h"
#include "interface/state/feedback/feedback_client.h"
#include "interface/state/settings_copy.h"

namespace quendrile::screens {

using design::QdButton;
using design::QdButtonKind;
using design::QdColors;
using design::QdScale;
using design::QdText;
using feedback::FeedbackKind;

namespace {

constexpr double kCornerRadius = 12;

// Where the first `limit` grapheme clusters of `text` end (its length when it has fewer).
qsizetype graphemeCut(const QString& text, int limit) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int clusters = 0;
  while (finder.toNextBoundary() >= 0) {
    // With a limit of 3, a text of "e", a combining accent, "b", "c" and "d" has 5 units but 4
    // clusters, and the cut falls at 4, after "c". The accent is never parted from its letter.
    if (++clusters == limit) return finder.position();
  }
  return text.size();
}

}  // namespace

FeedbackSheet::FeedbackSheet(FeedbackTexts texts, Send send, QWidget* parent)
    : QDialog(parent), texts_(std::move(texts)), sendOperation_(std::move(send)) {
  setObjectName(QStringLiteral("feedback-sheet"));
  // Rounded corners: the sheet paints its own surface on a clear window.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setModal(true);
  setWindowTitle(texts_.title);
  setAccessibleName(texts_.title);
  setFixedWidth(maxWidth);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 20);
  column->setSpacing(14);

  // The heading centred over the whole width, the close button at its right edge.
  auto* heading = new QGridLayout;
  auto* title = new QdText(texts_.title, QdScale::heading(), &QdColors::text, this);
  title->setObjectName(QStringLiteral("feedback-title"));
  heading->addWidget(title, 0, 0, Qt::AlignCenter);
  // Looks the word up in Qt's own translation context; with no translation loaded, the English
  // word comes back.
  const QString closeWord = QCoreApplication::translate("QPlatformTheme", "Close");
  close_ = new SettingsIconButton(
      SettingsIcons::cross(), closeWord, [this] { done(Rejected); }, this);
  close_->setObjectName(QStringLiteral("feedback-close"));
  heading->addWidget(close_, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
  column->addLayout(heading);

  editing_ = new QWidget(this);
  auto* editing = new QVBoxLayout(editing_);
  editing->setContentsMargins(0, 0, 0, 0);
  editing->setSpacing(12);
  // The option values must match the names that names::find and names::of use, since refresh()
  // selects the option by the name of kind_.
  design::QdSegmentSpec kinds{
      {{QStringLiteral("bug"), texts_.bug}, {QStringLiteral("idea"), texts_.idea}},
      QStringLiteral("bug"),
      [this](const QString& value) {
        if (sending_) return;
        kind_ = names::find<FeedbackKind>(value.toStdString()).value_or(FeedbackKind::bug);
        refresh();
      }};
  kinds_ = new design::QdSegment(kinds, editing_);
  kinds_->setObjectName(QStringLiteral("feedback-kind"));
  for (const char* value : {"bug", "idea"}) {
    // Exactly one kind applies at a time, so the options are presented to assistive tools as radio
    // buttons.
    setSettingsAccessibleRole(kinds_->option(QString::fromLatin1(value)), QAccessible::RadioButton);
  }
  editing->addWidget(kinds_, 0, Qt::AlignHCenter);
  field_ = new design::QdMultilineField(maxWidth - 40, editing_);
  QPlainTextEdit* editor = field_->editor();
  editor->setObjectName(QStringLiteral("feedback-message"));
  editor->setPlaceholderText(texts_.message);
  editor->setAccessibleName(texts_.message);
  // Tab leaves the field for the next control and is not typed into the message.
  editor->setTabChangesFocus(true);
  // The text must not be changed before the constructor is through: refresh() touches widgets that
  // are created further down.
  connect(editor, &QPlainTextEdit::textChanged, this, [this] {
    capMessage();
    refresh();
  });
  editing->addWidget(field_);
  failure_ = new QdText(texts_.failed, QdScale::caption(), &QdColors::negativeText, editing_);
  failure_->setObjectName(QStringLiteral("feedback-failed"));
  editing->addWidget(failure_);
  send_ = new QdButton(texts_.send, {}, QdButtonKind::primary, editing_);
  send_->setObjectName(QStringLiteral("feedback-send"));
  editing->addWidget(send_, 0, Qt::AlignRight);
  column->addWidget(editing_);

  confirmation_ = new QWidget(this);
  auto* confirmation = new QVBoxLayout(confirmation_);
  confirmation->setContentsMargins(0, 8, 0, 0);
  confirmation->setSpacing(18);
  sentText_ = new QdText(texts_.sent, QdScale::body(), &QdColors::positiveText, confirmation_);
  sentText_->setObjectName(QStringLiteral("feedback-sent"));
  confirmation->addWidget(sentText_, 0, Qt::AlignHCenter);
  done_ = new QdButton(
      texts_.done, [this] { done(Accepted); }, QdButtonKind::primary, confirmation_);
  done_->setObjectName(QStringLiteral("feedback-done"));
  done_->setExpand(true);
  confirmation->addWidget(done_);
  column->addWidget(confirmation_);

  refresh();
  // Waits for the next turn of the event loop, when the caller has had the chance to open the
  // sheet. With the editor as context, the call is dropped if the editor goes first.
  QTimer::singleShot(0, editor, [editor] { editor->setFocus(Qt::OtherFocusReason); });
}

QPlainTextEdit* FeedbackSheet::messageField() const { return field_->editor(); }

// Tells whether the sheet may close without losing anything: not during a send, but once sent or
// while the draft is blank. A draft of spaces and line breaks counts as blank.
bool FeedbackSheet::dismissible() const {
  if (sending_) return false;
  return sent_ || messageField()->toPlainText().trimmed().isEmpty();
}

// QDialog sends both Escape and a window close request here, so a stray key does not throw away a
// typed draft.
void FeedbackSheet::reject() {
  if (dismissible()) QDialog::reject();
}

void FeedbackSheet::press() {
  const std::string message = messageField()->toPlainText().toStdString();
  // Repeats the conditions of refresh(), because the text and the flags are what count at the
  // moment of the press.
  if (sending_ || sent_ || !feedback::feedbackIsSendable(message)) return;
  ui::state::runDetached(sendMessage(kind_, message), "sending feedback");
}

QCoro::Task<> FeedbackSheet::sendMessage(FeedbackKind kind, std::string message) {
  QPointer<FeedbackSheet> self(this);
  // Set before the first suspension, so the form is already locked when press() returns.
  sending_ = true;
  failed_ = false;
  refresh();
  bool accepted = false;
  try {
    // With no operation set, the send counts as failed.
    accepted = sendOperation_ ? co_await sendOperation_(kind, std::move(message)) : false;
  } catch (...) {
    // A failing send (or a state gone meanwhile) is a failed send: the sheet never stays locked.
    accepted = false;
  }
  // The sheet may have been destroyed during the await; only locals may be used up to this point.
  if (!self) co_return;
  sending_ = false;
  sent_ = accepted;
  // A failure leaves the text in the editor, and the refresh makes the send button usable again
  // for another try.
  failed_ = !accepted;
  refresh();
  if (failed_) announceText(failure_, texts_.failed);
  if (sent_) {
    announceText(sentText_, texts_.sent);
    // The editor has just been hidden with the form, so focus needs a new place.
    done_->setFocus(Qt::OtherFocusReason);
  }
}

// Cuts a message that is too long to its first kFeedbackFieldLimit grapheme clusters, so a long
// paste keeps its beginning. The cursor stays where it was, or moves to the new end if it stood
// beyond the cut.
void FeedbackSheet::capMessage() {
  QPlainTextEdit* editor = messageField();
  const QString text = editor->toPlainText();
  // Cheap first: a text of at most the limit in UTF-16 units has at most as many clusters.
  if (text.size() <= kFeedbackFieldLimit) return;
  const qsizetype cut = graphemeCut(text, kFeedbackFieldLimit);
  if (cut >= text.size()) return;
  const int position = editor->textCursor().position();
  // setPlainText() would emit textChanged and enter this method again. The handler that called it
  // runs refresh() afterwards, so no update is missed.
  const QSignalBlocker quiet(editor);
  editor->setPlainText(text.left(cut));
  QTextCursor cursor = editor->textCursor();
  // Replacing the text resets the cursor, hence the position saved above: with a cut at 100, a
  // cursor at 40 stays at 40 and one at 130 goes to 100.
  cursor.setPosition(std::min<int>(position, static_cast<int>(cut)));
  editor->setTextCursor(cursor);
}

void FeedbackSheet::refresh() {
  editing_->setVisible(!sent_);
  confirmation_->setVisible(sent_);
  close_->setEnabled(!sending_);
  kinds_->setSelected(QString::fromLatin1(names::of(kind_).data()));
  kinds_->setEnabled(!sending_);
  messageField()->setReadOnly(sending_);
  field_->setEnabled(!sending_);
  failure_->setVisible(failed_);
  const bool sendable = feedback::feedbackIsSendable(messageField()->toPlainText().toStdString());
  send_->setBusy(sending_);
  send_->setOnPressed(sendable && !sending_ ? std::function<void()>([this] { press(); })
                                            : std::function<void()>());
  // Showing or hiding the failure line or the whole form changes the height the layout wants; the
  // width is fixed.
  adjustSize();
}

void FeedbackSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const design::QdColors& qd = design::QdThemeAccess::qd(this);
  // The half-pixel inset puts the 1-wide outline on whole pixels: a stroke centred on 0.5 covers 0
  // to 1. Outside the rounded corners nothing is painted, so they stay clear.
  design::qdPaintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius,
                     QdColors::c(qd.surface), QdColors::c(qd.outline), 1);
}

FeedbackTexts feedbackTextsOf(const ui::state::AppState& state) {
  const native::SettingsCopy& copy = settingsCopyOf(state.readinessPart());
  const auto t = [&copy](const char* key) { return QString::fromStdString(copy.text(key)); };
  // The values are positional and must follow the field order of FeedbackTexts.
  return {t("feedback_title"),   t("feedback_type_bug"), t("feedback_type_idea"),
          t("feedback_message"), t("feedback_send"),     t("feedback_failed"),
          t("feedback_sent"),    t("feedback_done")};
}

QCoro::Task<> showFeedbackSheet(QWidget* parent, ui::state::AppState& state) {
  QPointer<ui::state::AppState> held(&state);
  FeedbackSheet::Send send = [held](FeedbackKind kind, std::string message) -> QCoro::Task<bool> {
    if (!held) co_return false;
    // After this await only the local result is read: held belongs to the closure, which goes away
    // with the sheet.
    const bool accepted = co_await held->readinessPart().sendFeedback(kind, std::move(message));
    co_return accepted;
  };
  auto* sheet = new FeedbackSheet(feedbackTextsOf(state), std::move(send),
                                  parent ? parent->window() : nullptr);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  if (parent) {
    const QWidget* window = parent->window();
    // Leaves 16 on either side but asks for no less than 280: a window 360 wide gives 328, one 300
    // wide gives 280, before maxWidth caps it.
    sheet->setFixedWidth(std::min(FeedbackSheet::maxWidth, std::max(280, window->width() - 32)));
    sheet->adjustSize();
    const QPoint centre = window->mapToGlobal(window->rect().center());
    sheet->move(centre - QPoint(sheet->width() / 2, sheet->height() / 2));
  }
  // Settles once the sheet has closed, or has gone without closing (its window went first).
  auto closed = std::make_shared<QPromise<void>>();
  closed->start();
  const auto settle = [closed] {
    // A normal close triggers this twice, first by finished and then by destroyed once the sheet
    // is deleted, so the second call must do nothing.
    if (!closed->future().isFinished()) closed->finish();
  };
  QObject::connect(sheet, &QDialog::finished, sheet, settle);
  QObject::connect(sheet, &QObject::destroyed, settle);
  sheet->open();
  co_await closed->future();
}

}  // namespace quendrile::screens
