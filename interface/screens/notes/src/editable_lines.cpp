/*
 * Shows a list of stored text lines as rows, one of which can be turned into a text editor in
 * place. A change of the lines, the options or the edited line ends in rebuild(), which drops the
 * rows and makes them anew from lines_, editing_ and kept_. A click starts an edit; Enter, a lost
 * focus or a click on another line commits it through options_.onSave, and Escape drops it. A
 * typed text is not written into lines_ here: the owner brings it in with setLines(). Since the
 * widget may go away during a save, the commit holds it by QPointer.
 */
#include "interface/screens/notes/editable_lines.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "interface/design/qd_colors.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/screens/notes/todo_check.h"
#include "interface/state/detached_task.h"
#include "interface/state/settings_texts.h"

namespace quendrile::screens::notes {

namespace {

using design::QdColors;

// One stored line: plain text, struck through and dimmed when done; a click opens its editor.
class LineText : public QLabel {
 public:
  LineText(const QString& text, bool done, std::function<void()> onClick, QWidget* parent)
      : QLabel(text, parent), onClick_(std::move(onClick)) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QFont font = design::QdScale::body().font();
    font.setStrikeOut(done);
    setFont(font);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    if (onClick_) setCursor(Qt::IBeamCursor);
    // A done line in the secondary colour (the application's style sheet sets label colours).
    setStyleSheet(todoLineColor(parent, done));
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // The click rebuilds the rows, which schedules this very label for deletion. It stays valid
    // until the handler returns, but nothing may use the event or the label after onClick_.
    if (onClick_ && event->button() == Qt::LeftButton) {
      onClick_();
      return;
    }
    QLabel::mousePressEvent(event);
  }

 private:
  std::function<void()> onClick_;
};

}  // namespace

EditableLines::EditableLines(Options options, std::vector<std::string> lines, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), lines_(std::move(lines)) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(2);
  rebuild();
}

void EditableLines::setLines(std::vector<std::string> lines) {
  lines_ = std::move(lines);
  rebuild();
}

void EditableLines::setOptions(Options options) {
  options_ = std::move(options);
  rebuild();
}

void EditableLines::start(std::int64_t index) {
  // Without onSave the list is read-only. An index outside lines_ is ignored.
  if (!options_.onSave || index < 0 || index >= static_cast<std::int64_t>(lines_.size())) return;
  // QCoro tasks start at once, so the commit reads the old editor's text, clears editing_ and
  // rebuilds before the new index is set below; only the waiting for the save is left for later.
  if (editing_ && *editing_ != index) {
    // One line at a time: the line being edited is committed first.
    ui::state::runDetached(runCommit(this), "line save");
  }
  editing_ = index;
  kept_ = lines_[static_cast<std::size_t>(index)];
  rebuild();
  if (editor_) editor_->setFocus(Qt::MouseFocusReason);
}

QCoro::Task<> EditableLines::commit() { return runCommit(this); }

QCoro::Task<> EditableLines::runCommit(QPointer<EditableLines> self) {
  // A hidden list commits nothing and keeps its edit. The owner can therefore hide and move the
  // list while it rebuilds around it.
  if (!self || !self->editing_ || !self->isVisible()) co_return;
  // Without an editor the line went away while it was edited: the edit is dropped below.
  const std::string typed = self->editor_ ? self->editor_->toPlainText().toStdString()
                                          : self->kept_.value_or(std::string());
  const std::int64_t index = *self->editing_;
  // Cleared before the save is awaited, so a second commit, such as the queued one after the focus
  // went with Enter, finds no edit and ends.
  self->editing_.reset();
  self->kept_.reset();
  self->rebuild();
  if (index >= static_cast<std::int64_t>(self->lines_.size())) co_return;  // the lines shrank
  // Only the comparison is trimmed: " Buy milk " over a stored "Buy milk" saves nothing, while a
  // changed text goes to onSave as it was typed.
  if (ui::state::trimmedText(typed) == self->lines_[static_cast<std::size_t>(index)]) co_return;
  if (!self->options_.onSave) co_return;
  const bool saved = co_await self->options_.onSave(index, typed);
  // If another line was opened during the save, that newer edit stays and the refused text is not
  // reopened.
  if (!self || saved || self->editing_) co_return;
  // A refused save opens the editor again on the typed text while its line still exists.
  if (index < static_cast<std::int64_t>(self->lines_.size())) {
    self->editing_ = index;
    self->kept_ = typed;
    self->rebuild();
    if (self->editor_) self->editor_->setFocus(Qt::OtherFocusReason);
  }
}

void EditableLines::cancel() {
  if (!editing_) return;
  editing_.reset();
  kept_.reset();
  rebuild();
}

void EditableLines::rebuild() {
  // The editor is made anew: what was typed and the focus carry over.
  const bool hadFocus = editor_ != nullptr && editor_->hasFocus();
  // Read only while an edit is open. After a commit or cancel editing_ is already empty, so the
  // old editor's text does not come back into kept_.
  if (editor_ != nullptr && editing_) kept_ = editor_->toPlainText().toStdString();
  // Hiding the focused editor sends it a FocusOut, which the event filter would otherwise take for
  // the end of the edit.
  rebuilding_ = true;
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      // Deleted later because a rebuild can start in a handler of one of these rows, such as a
      // click or a key press. The layout item belongs to the caller after takeAt().
      widget->deleteLater();
    }
    delete item;
  }
  // Set again by rowFor() for the edited row. It stays null when the edited index is past the end
  // of shortened lines.
  editor_ = nullptr;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    column_->addWidget(rowFor(static_cast<std::int64_t>(i)));
  }
  if (hadFocus && editor_ != nullptr) editor_->setFocus(Qt::OtherFocusReason);
  rebuilding_ = false;
}

QWidget* EditableLines::rowFor(std::int64_t index) {
  const std::string& line = lines_[static_cast<std::size_t>(index)];
  const std::string suffix = options_.outputKey + "-" + std::to_string(index);
  auto* row = new QWidget(this);
  auto* cells = new QHBoxLayout(row);
  cells->setContentsMargins(0, 0, 0, 0);
  cells->setSpacing(6);
  const bool done = options_.isDone && options_.isDone(line);
  if (options_.isDone) {
    std::function<void(bool)> toggle;
    if (options_.onToggle) {
      // The callback and the line are copied, so the check box reports the text of the row it was
      // made for.
      auto onToggle = options_.onToggle;
      toggle = [onToggle, line](bool value) { onToggle(line, value); };
    }
    auto* check = new TodoCheck(done, options_.doneLabel, std::move(toggle), row);
    check->setObjectName(QString::fromStdString("line-check-" + suffix));
    cells->addWidget(check, 0, Qt::AlignTop);
  } else {
    auto* bullet = new design::QdText(QStringLiteral("·"), design::QdScale::body(),
                                      &QdColors::textSecondary, row);
    bullet->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    bullet->setFixedWidth(28);
    cells->addWidget(bullet, 0, Qt::AlignTop);
  }
  if (editing_ && *editing_ == index) {
    editor_ = new QPlainTextEdit(row);
    editor_->setObjectName(QString::fromStdString("line-edit-" + options_.outputKey));
    editor_->setFont(design::QdScale::body().font());
    editor_->setPlainText(QString::fromStdString(kept_.value_or(line)));
    editor_->setTabChangesFocus(true);
    editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int lineHeight = editor_->fontMetrics().lineSpacing();
    auto fit = [this, lineHeight] {
      if (!editor_) return;
      // A plain text edit measures its document's height in lines, not pixels. With a line spacing
      // of 18, two lines give 2 * 18 + 14 = 50 pixels, and seven are held at four, 86 pixels, and
      // scroll.
      const int lines = std::clamp(static_cast<int>(editor_->document()->size().height()), 1, 4);
      editor_->setFixedHeight(lines * lineHeight + 14);
    };
    connect(editor_, &QPlainTextEdit::textChanged, this, fit);
    // Needed once by hand, as the text was set before textChanged was connected.
    fit();
    editor_->moveCursor(QTextCursor::End);
    editor_->installEventFilter(this);
    cells->addWidget(editor_, 1);
  } else {
    std::function<void()> click;
    if (options_.onSave) click = [this, index] { start(index); };
    auto* text = new LineText(QString::fromStdString(line), done, std::move(click), row);
    text->setObjectName(QString::fromStdString("line-" + suffix));
    cells->addWidget(text, 1);
  }
  return row;
}

bool EditableLines::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_ && editor_ != nullptr) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // With Shift held the key goes on to the editor and breaks the line instead.
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
          !(key->modifiers() & Qt::ShiftModifier)) {
        ui::state::runDetached(runCommit(this), "line save");
        return true;
      }
      // Taken here, since an Escape passed on would reach the dialog around the list and ask it to
      // close.
      if (key->key() == Qt::Key_Escape) {
        cancel();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut && !rebuilding_) {
      // Committed on the next turn: the focus also goes when the window closes or the control
      // is taken down, and nothing is rebuilt inside that.
      QTimer::singleShot(0, this, [this] { ui::state::runDetached(runCommit(this), "line save"); });
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quendrile::screens::notes
