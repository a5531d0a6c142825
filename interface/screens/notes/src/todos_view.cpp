#include "interface/screens/notes/todos_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "interface/design/qd_colors.h"
#include "interface/design/qd_desktop_page.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_section_group.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/screens/notes/note_sheet.h"
#include "interface/screens/notes/todo_check.h"
#include "interface/state/app_state.h"
#include "interface/state/detached_task.h"
#include "interface/state/notes/note_actions.h"

namespace quendrile::screens::notes {

namespace {

using design::QdColors;
using design::QdScale;
using design::QdText;

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The line and the text under it; a click opens the note.
class TodoText : public QWidget {
 public:
  TodoText(const quendrile::notes::TodoEntry& entry, bool done, std::function<void()> onClick,
           QWidget* parent)
      : QWidget(parent), onClick_(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(2);
    line_ = new QLabel(qs(entry.text), this);
    line_->setTextFormat(Qt::PlainText);
    line_->setWordWrap(true);
    QFont font = QdScale::body().font();
    font.setStrikeOut(done);
    line_->setFont(font);
    // A done line in the secondary colour (the application's style sheet sets label colours).
    line_->setStyleSheet(todoLineColor(parent, done));
    column->addWidget(line_);
    std::string under = entry.title;
    const std::string date = quendrile::notes::todoDate(entry.createdAt);
    // The separator appears only between two parts: a title and a date give "title · date", a date
    // alone stands without the dot, and with neither no second line is added.
    if (!date.empty()) under += (under.empty() ? "" : " · ") + date;
    if (!under.empty()) {
      column->addWidget(new QdText(qs(under), QdScale::caption(), &QdColors::textSecondary, this));
    }
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The release must land inside the widget, so pressing the text and dragging away before
    // letting go does not open the note.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onClick_) {
      onClick_();
    }
  }

 private:
  std::function<void()> onClick_;
  QLabel* line_;
};

}  // namespace

TodosView::TodosView(ui::state::AppState& state, OpenNote openNote, QWidget* parent)
    : QWidget(parent), openNote_(std::move(openNote)) {
  setObjectName(QStringLiteral("todos"));
  count_ = new QdText(QString(), QdScale::bodySm(), &QdColors::textSecondary);
  count_->setObjectName(QStringLiteral("todos-open-count"));
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget;
  column_ = new QVBoxLayout(body);
  column_->setContentsMargins(24, 8, 24, 24);
  // The body already has its layout here; a layout added after setWidget would leave the body
  // invisible unless it were shown by hand.
  scroll->setWidget(body);
  page_ = new design::QdDesktopPage(QString(), {count_}, scroll, this);
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->addWidget(page_);
  if (!openNote_) {
    openNote_ = [this](QWidget* from, const std::string& noteId) {
      if (state_) ui::state::runDetached(showNoteSheet(from, *state_, noteId), "note sheet");
    };
  }
  // Comes last because setState calls rebuild at once, which uses page_, column_ and count_.
  setState(state);
}

void TodosView::setState(ui::state::AppState& state) {
  // Drops the connections to the previous state first; otherwise a second call would leave the
  // view reacting to both.
  listening_.clear();
  state_ = &state;
  // The notes, the to-do marks and the texts of the plan.
  listening_.follow(state.noteActions(), this, &TodosView::changed);
  listening_.follow(&state, &ui::state::AppState::marksChanged, this, &TodosView::changed);
  listening_.follow(&state.readinessPart(), this, &TodosView::changed);
  rebuild();
  ui::state::runDetached(runReload(this), "to-dos load");
}

std::string TodosView::shell(const std::string& key) const {
  return state_ && state_->readinessPart().plan() ? state_->readinessPart().plan()->say(key)
                                                  : std::string();
}

// Static and given a QPointer because the view can be destroyed while the load is awaited; self is
// therefore tested again after the co_await, before any member is touched.
QCoro::Task<> TodosView::runReload(QPointer<TodosView> self) {
  if (!self || !self->state_) co_return;
  quendrile::notes::NoteActions* actions = self->state_->noteActions();
  const std::uint64_t generation = ++self->loadGeneration_;
  // Taken before the await so that a change during the load is noticed. If the load starts at
  // revision 7 and the notes reach 8 meanwhile, changed sees 8 against 7 and starts another load,
  // whose higher generation makes this one's answer be dropped.
  self->seenNotes_ = actions ? std::optional(actions->notesRevision()) : std::nullopt;
  if (actions == nullptr) co_return;
  std::vector<quendrile::notes::TodoEntry> entries = co_await actions->loadTodos();
  if (!self || generation != self->loadGeneration_) co_return;  // a newer load is running
  self->todos_ = std::move(entries);
  self->rebuild();
}

void TodosView::changed() {
  if (!state_) return;
  quendrile::notes::NoteActions* actions = state_->noteActions();
  const std::optional<std::uint64_t> revision =
      actions ? std::optional(actions->notesRevision()) : std::nullopt;
  // Without note actions both sides are empty and compare equal, so this only redraws.
  if (revision != seenNotes_) {
    ui::state::runDetached(runReload(this), "to-dos load");
  } else {
    rebuild();  // done marks may have changed
  }
}

void TodosView::rebuild() {
  page_->titleText()->setText(qs(shell("lib_todos")));
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      // Deletion waits for the event loop because a rebuild may be reached from a click inside one
      // of these very rows. Hiding first keeps the old row from showing beside its replacement
      // until then.
      widget->deleteLater();
    }
    // takeAt hands over the layout item, and deleting that item does not delete its widget, hence
    // the two separate steps.
    delete item;
  }
  count_->setVisible(todos_ && !todos_->empty());
  // No value means nothing has been loaded yet, which must not be shown as the "empty" text below.
  if (!todos_) return;
  quendrile::notes::NoteActions* actions = state_ ? state_->noteActions() : nullptr;
  std::int64_t open = 0;
  for (const auto& entry : *todos_) {
    if (!actions || !actions->isTodoDone(entry.noteId, entry.text)) ++open;
  }
  std::string counted = shell("todos_open");
  if (const auto at = counted.find("{count}"); at != std::string::npos) {
    // 7 is the length of "{count}". With three entries, one of them done, a text "{count} open"
    // becomes "2 open"; a text without the placeholder stays as it is.
    counted.replace(at, 7, std::to_string(open));
  }
  count_->setText(qs(counted));
  if (todos_->empty()) {
    column_->addStretch(1);
    auto* empty = new QdText(qs(shell("todos_empty")), QdScale::body(), &QdColors::textSecondary);
    empty->setObjectName(QStringLiteral("todos-empty"));
    empty->setAlignment(Qt::AlignHCenter);
    column_->addWidget(empty);
    // Stretches of 1 above and 2 below leave a third of the free height over the text.
    column_->addStretch(2);
    return;
  }
  std::vector<QWidget*> rows;
  for (const auto& entry : *todos_) rows.push_back(rowFor(entry));
  design::QdSectionGroup::Options options;
  options.dividers = true;
  column_->addWidget(new design::QdSectionGroup(options, rows));
  column_->addStretch(1);
}

QWidget* TodosView::rowFor(const quendrile::notes::TodoEntry& entry) {
  quendrile::notes::NoteActions* actions = state_ ? state_->noteActions() : nullptr;
  const bool done = actions && actions->isTodoDone(entry.noteId, entry.text);
  // The index keeps two rows of one note apart by name: "m1-0" and "m1-1". The done mark does not
  // use it; it is looked up by note id and text.
  const std::string suffix = entry.noteId + "-" + std::to_string(entry.index);
  auto* row = new QWidget;
  row->setObjectName(qs("todo-row-" + suffix));
  auto* cells = new QHBoxLayout(row);
  cells->setContentsMargins(0, 2, 0, 2);
  cells->setSpacing(8);
  QPointer<ui::state::AppState> state = state_;
  const std::string noteId = entry.noteId;
  const std::string text = entry.text;
  auto* check = new TodoCheck(
      done, qs(shell("todo_done")),
      [state, noteId, text](bool value) {
        if (state && state->noteActions()) {
          state->noteActions()->setTodoDone(noteId, text, value);
        }
      },
      row);
  check->setObjectName(qs("todo-check-" + suffix));
  cells->addWidget(check, 0, Qt::AlignTop);
  QPointer<TodosView> self(this);
  cells->addWidget(new TodoText(
                       entry, done,
                       [self, noteId] {
                         if (self && self->openNote_) self->openNote_(self, noteId);
                       },
                       row),
                   1);
  return row;
}

}  // namespace quendrile::screens::notes
