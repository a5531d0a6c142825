/*
 * Builds and runs two modal dialogs over the history state: one showing a single dictation, one
 * asking before everything is deleted. The detail dialog keeps the id, final text and user it was
 * opened with, and looks the entry up in the state again at each use. Its constructor lays out the
 * widgets, follows the dictation, readiness and account sides, and ends in refresh(), which those
 * sides call again on change. Once refresh() finds the entry no longer matches, it hides the
 * content and closes the dialog on the next turn of the event loop. The confirm dialog only
 * reports accept or reject; it deletes nothing itself.
 */
#include "interface/screens/history/history_dialogs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "interface/design/qd_button.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_shapes.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/screens/history/history_text.h"
#include "interface/screens/settings/dialog_frame.h"
#include "interface/screens/settings/info_dialog.h"
#include "interface/state/account/account_flows.h"
#include "interface/state/live_dictation_state.h"
#include "interface/state/readiness_state.h"
#include "interface/state/settings_copy.h"
#include "platform/dispatch/clock.h"

namespace quendrile::screens::history {

using design::QdButton;
using design::QdButtonKind;
using design::QdColors;
using design::QdScale;
using design::QdText;
using design::QdThemeAccess;

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Null when the id is no longer in the list. The dialog keeps the id rather than this pointer,
// because the list can change between two events.
const native::HistoryEntry* entryOf(const ui::state::LiveDictationState& dictation,
                                    std::int64_t id) {
  for (const native::HistoryEntry& entry : dictation.history()) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

void toClipboard(const std::string& text) {
  // Clipboard mode is the one Ctrl+V pastes from, not the mouse selection that X11 keeps
  // separately.
  QGuiApplication::clipboard()->setText(qt(text), QClipboard::Clipboard);
}

// Dialogs without a window frame of their own are set off by an outline.
void paintOutlinedSurface(QWidget& dialog) {
  // The surface goes first, as the outline would otherwise be painted over.
  paintDialogSurface(dialog);
  QPainter painter(&dialog);
  // The half-pixel inset puts a one-pixel line on whole pixels: on a dialog 600 wide the box runs
  // from 0.5 to 599.5, so its strokes cover 0 to 1 and 599 to 600.
  design::qdPaintBox(painter, QRectF(dialog.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 0,
                     Qt::transparent, QdColors::c(QdThemeAccess::qd(&dialog).outline), 1);
}

}  // namespace

// The signed-in user is recorded here and compared in available(), so signing out or switching
// users ends the dialog even if the entry's id and text still match.
HistoryDetailDialog::HistoryDetailDialog(const HistoryParts& parts, std::int64_t id,
                                         const std::string& text, QWidget* parent)
    : QDialog(parent),
      dictation_(parts.dictation),
      readiness_(parts.readiness),
      account_(parts.account),
      clock_(parts.clock),
      id_(id),
      text_(text),
      openedFor_(account::signedInUserId(parts.account)) {
  setModal(true);
  setObjectName(QStringLiteral("history-detail"));
  // Closing, reject() included, deletes the dialog, so it must be created with new, and a pointer
  // kept to it must cope with its going away.
  setAttribute(Qt::WA_DeleteOnClose);
  const native::SettingsCopy& copy = ui::state::settingsCopyOf(readiness_);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(20, 20, 20, 16);
  column_->setSpacing(0);
  title_ = new QdText({}, QdScale::heading(), &QdColors::text, this);
  column_->addWidget(title_);
  mode_ = new QdText({}, QdScale::caption(), &QdColors::textMuted, this);
  mode_->setObjectName(QStringLiteral("history-entry-mode"));
  column_->addWidget(mode_);
  column_->addSpacing(12);

  const native::HistoryEntry* entry = entryOf(dictation_, id_);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setFixedWidth(contentWidth);
  scroll->setMaximumHeight(320);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  const QColor textColor = QdColors::c(QdThemeAccess::qd(parent).text);
  const QColor muted = QdColors::c(QdThemeAccess::qd(parent).textMuted);
  // The diff is shown only if there is a raw text with something cut from it. Otherwise, or if the
  // entry is already gone, the plain label shows the text handed in. Exactly one of diff_ and
  // plain_ is set, which the height calculation below relies on.
  if (entry != nullptr && hasRemovedWords(*entry)) {
    diff_ = new QTextEdit;
    diff_->setObjectName(QStringLiteral("history-diff"));
    diff_->setReadOnly(true);
    diff_->setAcceptRichText(false);
    diff_->setFrameShape(QFrame::NoFrame);
    diff_->setFont(QdScale::body().font());
    diff_->viewport()->setAutoFillBackground(false);
    diff_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QTextCursor cursor(diff_->document());
    writeDiff(cursor, entry->diff, textColor, muted);
    diff_->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    // Margin and width are set before the height is read, since both change how the text wraps and
    // how tall it gets.
    diff_->document()->setDocumentMargin(0);
    diff_->document()->setTextWidth(contentWidth - 4);
    // A document 81.2 high gives 82 + 4 = 86. A long one stops at 300 and scrolls inside the text
    // field.
    diff_->setFixedHeight(
        std::min(300, static_cast<int>(std::ceil(diff_->document()->size().height())) + 4));
    scroll->setWidget(diff_);
    diff_->setAutoFillBackground(false);
  } else {
    plain_ = new QLabel(qt(text_));
    plain_->setObjectName(QStringLiteral("history-text"));
    // Without this the label would guess the format, and dictated text that looks like markup
    // could be rendered as such.
    plain_->setTextFormat(Qt::PlainText);
    plain_->setWordWrap(true);
    plain_->setFont(QdScale::body().font());
    plain_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    plain_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(plain_);
    plain_->setAutoFillBackground(false);
  }
  const int wanted = diff_ != nullptr ? diff_->height() : plain_->heightForWidth(contentWidth);
  // Fits the area to short texts and caps it for long ones: a diff of 86 gives 90, while a plain
  // text of 500 gives 320 and scrolls.
  scroll->setFixedHeight(std::min(320, wanted + 4));
  body_ = scroll;
  column_->addWidget(scroll);
  column_->addSpacing(18);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  close_ = new QdButton(
      InfoDialog::platformCloseLabel(), [this] { reject(); }, QdButtonKind::quiet, this);
  close_->setObjectName(QStringLiteral("history-close"));
  buttons->addWidget(close_);
  // Same condition as for the diff, so copyOriginal_ stays null for an entry without cut words and
  // refresh() has to check it.
  if (entry != nullptr && hasRemovedWords(*entry)) {
    copyOriginal_ = new QdButton(
        qt(copy.text("history_copy_original")), [this] { copyRaw(); }, QdButtonKind::secondary,
        this);
    copyOriginal_->setObjectName(QStringLiteral("history-copy-original"));
    buttons->addWidget(copyOriginal_);
  }
  copy_ = new QdButton(
      qt(copy.text("history_copy")), [this] { copyFinal(); }, QdButtonKind::primary, this);
  copy_->setObjectName(QStringLiteral("history-copy"));
  buttons->addWidget(copy_);
  column_->addLayout(buttons);
  // The 40 is the left and right margin of 20 each, so the dialog is 600 wide around a content of
  // 560.
  setFixedWidth(contentWidth + 40);

  // The entry, the account it was opened for, and the texts of the plan.
  listening_.follow(&dictation_, this, &HistoryDetailDialog::refresh);
  listening_.follow(&readiness_, this, &HistoryDetailDialog::refresh);
  listening_.follow(account_.data(), this, &HistoryDetailDialog::refresh);
  // Fills the heading and mode, which were created empty. It has to come last because refresh()
  // uses title_, mode_ and body_ without a null check.
  refresh();
}

HistoryDetailDialog::~HistoryDetailDialog() { listening_.clear(); }

// Once dismissed_ is set this stays false, even if the same entry or user comes back before the
// dialog has closed.
bool HistoryDetailDialog::available() const {
  return !dismissed_ && entryStillShown(dictation_.history(), id_, text_, openedFor_,
                                        account::signedInUserId(account_.data()));
}

void HistoryDetailDialog::refresh() {
  const native::SettingsCopy& copy = ui::state::settingsCopyOf(readiness_);
  const native::HistoryEntry* entry = entryOf(dictation_, id_);
  if (!available() || entry == nullptr) {
    title_->setText(qt(copy.text("pane_history")));
    mode_->hide();
    body_->hide();
    if (copy_ != nullptr) copy_->hide();
    if (copyOriginal_ != nullptr) copyOriginal_->hide();
    if (!dismissed_) {
      // Set before the timer starts, so further changes arriving before it fires don't queue a
      // second close.
      dismissed_ = true;
      // Closed after the current event, never in the middle of a change being announced.
      QTimer::singleShot(0, this, [this] {
        // The user may have closed the dialog in the meantime. If it was deleted, the timer
        // doesn't run this at all, because the dialog is its context object.
        if (isVisible()) reject();
      });
    }
    return;
  }
  const QString when = relativeTime(entry->createdAt, clock_.wallNow(), copy);
  title_->setText(when);
  // The window's title names what it shows; the time stands in the heading.
  setWindowTitle(qt(copy.text("section_dictation")));
  mode_->setText(modeLabel(entry->mode, copy));
  mode_->setVisible(!entry->mode.empty());
}

void HistoryDetailDialog::copyFinal() {
  // text_ is still the entry's final text here, as available() has just compared the two.
  if (available()) toClipboard(text_);
}

void HistoryDetailDialog::copyRaw() {
  if (!available()) return;
  // The raw text isn't kept by the dialog, so it is read from the history at the moment of the
  // click.
  const native::HistoryEntry* entry = entryOf(dictation_, id_);
  if (entry != nullptr && entry->raw) toClipboard(*entry->raw);
}

void HistoryDetailDialog::paintEvent(QPaintEvent*) { paintOutlinedSurface(*this); }

HistoryConfirmDialog::HistoryConfirmDialog(const ui::state::ReadinessState& readiness,
                                           std::int64_t count, QWidget* parent)
    : QDialog(parent) {
  setModal(true);
  setObjectName(QStringLiteral("history-confirm"));
  const native::SettingsCopy& copy = ui::state::settingsCopyOf(readiness);
  QString body = qt(copy.text("history_confirm_body"));
  const qsizetype at = body.indexOf(QStringLiteral("{count}"));
  // The 7 is the length of "{count}". With a count of 12, "Delete {count}?" becomes "Delete 12?".
  // Only the first placeholder is filled, and a text without one is left as it is.
  if (at >= 0) body.replace(at, 7, QString::number(count));
  const DialogFrame frame =
      buildDialogFrame(*this, dialogWidth, qt(copy.text("history_confirm_title")), body);
  body_ = frame.body;
  body_->setStyle(QdScale::caption());
  // Keep ends in reject(), the same result Escape gives, so the caller has only accept() to treat
  // as consent.
  keep_ = new QdButton(
      qt(copy.text("history_keep")), [this] { reject(); }, QdButtonKind::quiet, this);
  delete_ = new QdButton(
      qt(copy.text("history_delete")), [this] { accept(); }, QdButtonKind::destructive, this);
  keep_->setObjectName(QStringLiteral("history-keep"));
  delete_->setObjectName(QStringLiteral("history-delete"));
  // Both buttons can be reached with Tab as well as by click, so the question can be answered from
  // the keyboard.
  keep_->setFocusPolicy(Qt::StrongFocus);
  delete_->setFocusPolicy(Qt::StrongFocus);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  buttons->addWidget(keep_);
  buttons->addWidget(delete_);
  frame.column->addLayout(buttons);
}

void HistoryConfirmDialog::paintEvent(QPaintEvent*) { paintOutlinedSurface(*this); }

}  // namespace quendrile::screens::history
