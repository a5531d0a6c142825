/*
 * Shows the notes as a scrolling list of cards under a toolbar of scope, view, filter and search
 * controls, with a composer for typing a new note. The rows, filter, scope and paging live in the
 * shared KnowledgeController: user input asks it for a change, and its changed signal brings the
 * result back through onKnowledgeChanged into the model, the toolbar and the body. Account, sync,
 * notes and plan changes arrive separately through onStateChanged. Slow work runs as detached
 * coroutines and timers that can outlive the view, so they hold a QPointer and test it after
 * waiting. Search typing is delayed, and a generation counter voids callbacks that have been
 * overtaken.
 */
#include "interface/screens/board/board_view.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_desktop_page.h"
#include "interface/design/qd_icons.h"
#include "interface/design/qd_multiline_field.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme.h"
#include "interface/design/qd_theme_access.h"
#include "interface/native/sync_store.h"
#include "interface/screens/knowledge/knowledge_editors.h"
#include "interface/screens/knowledge/knowledge_filter_sheet.h"
#include "interface/screens/knowledge/knowledge_manager.h"
#include "interface/screens/settings/choice_row.h"
#include "interface/screens/settings/info_dialog.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/state/account/account_flows.h"
#include "interface/state/app_state.h"
#include "interface/state/detached_task.h"
#include "interface/state/knowledge/knowledge_controller.h"
#include "interface/state/notes/note_actions.h"
#include "interface/state/settings_copy.h"
#include "interface/state/sync/synchronisation.h"
#include "platform/dispatch/main_queue.h"

namespace quendrile::screens::board {

using design::QdButton;
using design::QdButtonKind;
using design::QdColors;
using design::QdScale;
using design::QdText;

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// A funnel: filter the list.
design::QdIcon funnelIcon() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, box.width() / 10.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    const double w = box.width();
    const double h = box.height();
    // Points are fractions of the box, running clockwise from the top left corner. The spout's
    // right edge ends at 0.86 of the height and its left edge at 0.76, which gives the slanted
    // cut.
    const QPointF points[] = {{box.left() + 0.08 * w, box.top() + 0.18 * h},
                              {box.left() + 0.92 * w, box.top() + 0.18 * h},
                              {box.left() + 0.58 * w, box.top() + 0.55 * h},
                              {box.left() + 0.58 * w, box.top() + 0.86 * h},
                              {box.left() + 0.42 * w, box.top() + 0.76 * h},
                              {box.left() + 0.42 * w, box.top() + 0.55 * h}};
    painter.drawPolygon(points, 6);
    painter.restore();
  };
}

// Three dots in a row: more actions.
design::QdIcon moreIcon() {
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // In a box 20 wide the dots have a radius of 1.8 and their centres lie at 4, 10 and 16 from
    // its left edge.
    const double r = box.width() * 0.09;
    for (double at : {0.2, 0.5, 0.8})
      painter.drawEllipse(QPointF(box.left() + at * box.width(), box.center().y()), r, r);
    painter.restore();
  };
}

// The kit's search icon as the field's leading icon.
QIcon searchIcon(const QdColors& colors) {
  // The pixmap is allocated in device pixels but painted in logical ones: at a ratio of 1.5 it
  // holds 24 by 24 pixels while the painter still sees 16 by 16.
  const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  QPixmap pixmap(QSize(16, 16) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  // A new pixmap has undefined contents, so it must be cleared before the icon is painted over it.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  // Drawing into 12 by 12 leaves a margin of 2 on each side. The colour is fixed into the pixmap
  // here, so the icon does not follow later theme changes by itself.
  design::QdIcons::search()(painter, QRectF(2, 2, 12, 12), QdColors::c(colors.textMuted));
  return QIcon(pixmap);
}

// A menu of the toolbar: as wide as its chosen entry (up to 240), its list as wide as its
// longest entry.
QComboBox* menuBox(const char* name, QWidget* parent) {
  auto* box = new settings_rows::ChoiceSelector(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  box->setMaximumWidth(240);
  return box;
}

// Fills a menu with (label, value) entries when they differ from the last ones, and selects
// `selected` (nothing when no entry has that value).
void fillMenu(QComboBox* box, std::vector<std::pair<QString, QString>>& last,
              std::vector<std::pair<QString, QString>> entries, const QString& selected) {
  // Clearing and refilling would otherwise emit index changes as if the selection had moved.
  const QSignalBlocker quiet(box);
  // `last` must belong to this one box, as it stands for what the box holds now. Equal entries
  // skip the rebuild, so frequent refreshes leave the items alone.
  if (entries != last) {
    box->clear();
    for (const auto& [label, value] : entries) box->addItem(label, value);
    last = std::move(entries);
  }
  // findData gives -1 for an unknown value, and setting index -1 leaves the box with nothing
  // chosen.
  box->setCurrentIndex(box->findData(selected));
}

}  // namespace

// --- BoardList ---

BoardList::BoardList(QWidget* parent) : QListView(parent) {
  setObjectName(QStringLiteral("board-cards"));
  setFrameShape(QFrame::NoFrame);
  // The keyboard works on the current index, which still moves with the arrow keys although
  // nothing can be selected.
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Cards are laid out again when the list's width changes, since their heights may depend on it.
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(false);
  // Without tracking, the mouse would report moves only while a button is held, and hovering over
  // a card would go unnoticed.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
}

// Keys are turned into requests carrying the current row, and the view decides what they do. A
// handled key returns before the base class sees it; without a current card everything goes to
// QListView.
void BoardList::keyPressEvent(QKeyEvent* event) {
  const QModelIndex current = currentIndex();
  if (current.isValid()) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      Q_EMIT openRequested(current.row());
      return;
    }
    if (event->matches(QKeySequence::Copy)) {
      Q_EMIT copyRequested(current.row());
      return;
    }
    if (event->key() == Qt::Key_Delete) {
      Q_EMIT deleteRequested(current.row());
      return;
    }
  }
  QListView::keyPressEvent(event);
}

void BoardList::leaveEvent(QEvent* event) {
  // No further mouse move arrives once the pointer is outside, so the delegate has to be told to
  // drop its hover state.
  Q_EMIT left();
  QListView::leaveEvent(event);
}

// --- BoardView ---

BoardView::BoardView(ui::state::AppState& state, BoardServices services, QWidget* parent)
    : QWidget(parent), state_(state), services_(std::move(services)) {
  setObjectName(QStringLiteral("board"));
  // A reader passed in by the caller wins. Otherwise the store behind the API is used if it is a
  // SyncStore; if it is not, readNote stays empty and copying a card does nothing. The lambda
  // keeps a plain pointer, so the store must outlive its use.
  if (!services_.readNote) {
    if (auto* notes = dynamic_cast<native::SyncStore*>(&state_.context().api)) {
      services_.readNote = [notes](std::string id) { return notes->getNote(std::move(id)); };
    }
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  openComposer_ = new QdButton(say("board_new"), [this] { openComposer(); });
  openComposer_->setObjectName(QStringLiteral("board-open-composer"));
  // Both composer buttons exist from the start and swap visibility, so that one of the two shows
  // at a time.
  closeComposer_ = new SettingsIconButton(
      design::QdIcons::close(), InfoDialog::platformCloseLabel(), [this] { closeComposer(); });
  closeComposer_->setObjectName(QStringLiteral("board-close-composer"));
  closeComposer_->hide();

  auto* body = new QWidget;
  body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Toolbar.
  toolbar_ = new QWidget(body);
  toolbar_->setObjectName(QStringLiteral("board-toolbar"));
  auto* bar = new QVBoxLayout(toolbar_);
  bar->setContentsMargins(BoardDelegate::kMargin, 4, BoardDelegate::kMargin, 8);
  bar->setSpacing(8);
  menuRow_ = new QHBoxLayout;
  menuRow_->setContentsMargins(0, 0, 0, 0);
  menuRow_->setSpacing(8);
  scopeMenu_ = menuBox("board-scope", toolbar_);
  viewsMenu_ = menuBox("board-views", toolbar_);
  menuRow_->addWidget(new design::QdSelectFrame(scopeMenu_, toolbar_));
  menuRow_->addWidget(new design::QdSelectFrame(viewsMenu_, toolbar_));
  filters_ = new SettingsIconButton(funnelIcon(), say("knowledge_filters"), [this] {
    ui::state::runDetached(screens::knowledge::showKnowledgeFilters(this, knowledge(), copy()),
                           "board filters");
  });
  filters_->setObjectName(QStringLiteral("knowledge-filters"));
  menu_ = new SettingsIconButton(moreIcon(), QStringLiteral("Show menu"), [this] {
    QMenu menu(this);
    menu.addAction(say("knowledge_save_view"), this, [this] {
      ui::state::runDetached(screens::knowledge::showKnowledgeSaveView(this, knowledge(), copy()),
                             "board save view");
    });
    menu.addAction(say("knowledge_manage"), this, [this] {
      ui::state::runDetached(screens::knowledge::showKnowledgeManager(this, knowledge(), copy()),
                             "board manager");
    });
    // exec blocks until the menu closes, which is why the menu can live on the stack. It opens at
    // the button's lower left corner.
    menu.exec(menu_->mapToGlobal(QPoint(0, menu_->height())));
  });
  menu_->setObjectName(QStringLiteral("board-more"));
  menuRow_->addWidget(filters_);
  menuRow_->addWidget(menu_);
  menuRow_->addStretch(1);
  search_ = new QLineEdit(toolbar_);
  search_->setObjectName(QStringLiteral("board-search"));
  search_->setPlaceholderText(say("dict_search"));
  search_->setClearButtonEnabled(true);
  search_->addAction(searchIcon(design::QdThemeAccess::qd(this)), QLineEdit::LeadingPosition);
  menuRow_->addWidget(search_);
  bar->addLayout(menuRow_);
  // Stays empty while the toolbar is wide; placeSearch moves the search field here when it is
  // narrow.
  searchRow_ = new QHBoxLayout;
  searchRow_->setContentsMargins(0, 0, 0, 0);
  bar->addLayout(searchRow_);
  count_ = new QdText({}, QdScale::caption(), &QdColors::textMuted, toolbar_);
  count_->setObjectName(QStringLiteral("board-count"));
  bar->addWidget(count_);
  column->addWidget(toolbar_);
  // The toolbar can get its final width after the view's own resize event, so its resizes are
  // watched as well.
  toolbar_->installEventFilter(this);

  // activated fires on a user's choice and not when fillMenu sets the index, so refreshing the
  // menus cannot trigger a new scope or view.
  connect(scopeMenu_, &QComboBox::activated, this,
          [this](int index) { chooseScope(scopeMenu_->itemData(index).toString()); });
  connect(viewsMenu_, &QComboBox::activated, this,
          [this](int index) { chooseView(viewsMenu_->itemData(index).toString()); });
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // setText emits textChanged at once. Writes made by the code itself set this flag so that they
    // neither cut again nor schedule a search.
    if (writingSearch_) return;
    // The limit counts bytes, not characters, so text beyond ASCII reaches it with fewer
    // characters. A cut result is written back before the search is scheduled.
    const QString cut = cutToBytes(text, kSearchBytes);
    if (cut != text) {
      writingSearch_ = true;
      search_->setText(cut);
      writingSearch_ = false;
    }
    scheduleSearch();
  });
  connect(search_, &QLineEdit::returnPressed, this, [this] { submitSearch(); });

  // Loading, failure and the notes list's error.
  auto* status = new QVBoxLayout;
  status->setContentsMargins(BoardDelegate::kMargin, 0, BoardDelegate::kMargin, 0);
  status->setSpacing(8);
  progress_ = new design::QdProgress(std::nullopt, {}, body);
  progress_->setObjectName(QStringLiteral("board-loading"));
  progress_->hide();
  status->addWidget(progress_);
  failureRow_ = new QWidget(body);
  failureRow_->setObjectName(QStringLiteral("board-failed"));
  auto* failureLine = new QHBoxLayout(failureRow_);
  failureLine->setContentsMargins(0, 0, 0, 0);
  failureLine->setSpacing(12);
  failure_ =
      new QdText(say("note_load_failed"), QdScale::body(), &QdColors::negativeText, failureRow_);
  failure_->setAccessibleDescription(QStringLiteral("live"));
  retry_ = new QdButton(
      say("content_retry"),
      [this] { ui::state::runDetached(knowledge().refresh(), "board retry"); },
      QdButtonKind::secondary, failureRow_);
  retry_->setObjectName(QStringLiteral("board-retry"));
  failureLine->addWidget(failure_, 1);
  failureLine->addWidget(retry_);
  failureRow_->hide();
  status->addWidget(failureRow_);
  notesError_ = new QdText({}, QdScale::caption(), &QdColors::negativeText, body);
  notesError_->setObjectName(QStringLiteral("board-notes-error"));
  notesError_->setAccessibleDescription(QStringLiteral("live"));
  notesError_->hide();
  status->addWidget(notesError_);

  // Composer.
  composerRow_ = new QWidget(body);
  composerRow_->setObjectName(QStringLiteral("board-composer-row"));
  auto* composerLine = new QHBoxLayout(composerRow_);
  composerLine->setContentsMargins(0, 0, 0, 8);
  composerLine->setSpacing(8);
  composer_ = new design::QdMultilineField(360, composerRow_);
  composer_->editor()->setObjectName(QStringLiteral("board-composer"));
  composer_->editor()->setPlaceholderText(say("board_new_hint"));
  // Tab moves on to the save button instead of putting a tab character into the note.
  composer_->editor()->setTabChangesFocus(true);
  // The filter sees key presses before the editor does, which is what lets Return save instead of
  // breaking the line.
  composer_->editor()->installEventFilter(this);
  connect(composer_->editor(), &QPlainTextEdit::textChanged, this, [this] { fitComposer(); });
  composerSave_ = new QdButton(
      say("board_new"), [this] { ui::state::runDetached(commitComposer(), "board new note"); },
      QdButtonKind::primary, composerRow_);
  composerSave_->setObjectName(QStringLiteral("board-save-composer"));
  composerSave_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  composerLine->addWidget(composer_, 1, Qt::AlignTop);
  composerLine->addWidget(composerSave_, 0, Qt::AlignTop);
  composerRow_->hide();
  status->addWidget(composerRow_);
  column->addLayout(status);

  // Cards.
  list_ = new BoardList(body);
  list_->setModel(&model_);
  delegate_ = new BoardDelegate(model_, *list_);
  list_->setItemDelegate(delegate_);
  connect(delegate_, &BoardDelegate::activated, this,
          [this](int row, CardPart part) { activate(row, part); });
  connect(list_, &BoardList::openRequested, this, [this](int row) { openNote(row); });
  connect(list_, &BoardList::copyRequested, this,
          [this](int row) { ui::state::runDetached(copyNote(row), "board copy"); });
  connect(list_, &BoardList::deleteRequested, this,
          [this](int row) { ui::state::runDetached(deleteNote(row), "board delete"); });
  connect(list_, &BoardList::left, this, [this] { delegate_->clearHover(); });
  column->addWidget(list_, 1);

  // The list, this host and the filler share the same place in the column with equal stretch.
  // refreshBody shows exactly one of them.
  emptyHost_ = new QWidget(body);
  auto* emptyColumn = new QVBoxLayout(emptyHost_);
  emptyColumn->setContentsMargins(BoardDelegate::kMargin, 32, BoardDelegate::kMargin, 0);
  empty_ = new design::QdEmptyState({}, {}, std::nullopt, {}, emptyHost_);
  empty_->setObjectName(QStringLiteral("board-empty"));
  auto* emptyLine = new QHBoxLayout;
  emptyLine->addStretch(1);
  emptyLine->addWidget(empty_, 0);
  emptyLine->addStretch(1);
  emptyColumn->addLayout(emptyLine);
  emptyColumn->addStretch(1);
  emptyHost_->hide();
  column->addWidget(emptyHost_, 1);
  // Takes the room of the cards while neither cards nor an empty state show.
  filler_ = new QWidget(body);
  filler_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  column->addWidget(filler_, 1);

  moreRow_ = new QWidget(body);
  auto* moreLine = new QHBoxLayout(moreRow_);
  moreLine->setContentsMargins(BoardDelegate::kMargin, 8, BoardDelegate::kMargin, 12);
  // Built without an action; refreshBody gives it one whenever the controller is not loading.
  more_ = new QdButton(say("knowledge_more"), {}, QdButtonKind::secondary, moreRow_);
  more_->setObjectName(QStringLiteral("board-more-rows"));
  moreLine->addStretch(1);
  moreLine->addWidget(more_);
  moreLine->addStretch(1);
  moreRow_->hide();
  column->addWidget(moreRow_);

  page_ = new design::QdDesktopPage(say("knowledge_title"), {openComposer_, closeComposer_}, body,
                                    this);
  layout->addWidget(page_);

  // Start.
  userId_ = signedInUser();
  syncSearchFromKnowledge();
  model_.setContext(context(), copy());
  // Called for its side effect: it records the present state, so the first notification is
  // compared with what the board already shows. The result is not needed.
  stateMoved();
  // Plan texts are not compared field by field, so a flag marks them as changed. It is connected
  // before the listeners below because Qt calls slots in connection order, and onStateChanged must
  // find the flag set.
  connect(&state_.readinessPart(), &ui::state::StatePart::changed, this,
          [this] { planMoved_ = true; });
  // The account, the notes and their synchronisation, and the plan's texts.
  listening_.follow(&state_.readinessPart(), this, &BoardView::onStateChanged);
  listening_.follow(state_.account(), this, &BoardView::onStateChanged);
  listening_.follow(state_.synchronisation(), this, &BoardView::onStateChanged);
  listening_.follow(state_.noteActions(), this, &BoardView::onStateChanged);
  connect(&knowledge(), &ui::state::KnowledgeController::changed, this,
          &BoardView::onKnowledgeChanged);
  // The controller may already hold rows from earlier use, in which case no signal would come to
  // show them.
  onKnowledgeChanged();
  refreshToolbar();
  placeSearch();
}

void BoardView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Each time the board comes into view (the first time too) it reads the notes again: they may
  // have changed while it was out of sight, through the recordings, the dictation history or
  // another window. After the frame, and only if it is still shown.
  if (event->spontaneous()) return;
  // The view may be destroyed or hidden again before the timer fires, so both are tested inside
  // the callback.
  QPointer<BoardView> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self || !self->isVisible()) return;
    // With note actions present the notes list is what gets refreshed; without them the controller
    // is asked directly.
    if (notes::NoteActions* notes = self->state_.noteActions()) {
      ui::state::runDetached(notes->refreshNotes(), "board notes refresh");
    } else {
      ui::state::runDetached(self->knowledge().refresh(), "board refresh");
    }
  });
}

// Pending work is cut off before the members go: first the delayed search, then the signals of the
// state and the controller, both of which may outlive this view.
BoardView::~BoardView() {
  cancelPendingSearch();
  listening_.clear();
  disconnect(&state_.readinessPart(), nullptr, this, nullptr);
  // Asks for the controller through the accessor that may return null, so that closing the view
  // does not depend on one being there.
  if (ui::state::KnowledgeController* controller = state_.existingKnowledge())
    disconnect(controller, nullptr, this, nullptr);
}

ui::state::KnowledgeController& BoardView::knowledge() const { return state_.knowledge(); }

// Read afresh on each call, so texts follow the current plan. Labels set once in the constructor
// do not pass through here again.
native::SettingsCopy BoardView::copy() const {
  return ui::state::settingsCopyOf(state_.readinessPart());
}

QString BoardView::say(const char* key) const { return qt(copy().text(key)); }

// An empty string stands for nobody signed in, and callers test for it with empty().
std::string BoardView::signedInUser() const {
  return account::signedInUserId(state_.account()).value_or(std::string());
}

// Gathers what the cards need beyond their own rows. Without a sync object canSync is false,
// without note actions no id is dimmed, and without a plan title recordingTitle keeps its default.
BoardContext BoardView::context() const {
  BoardContext made;
  made.userId = signedInUser();
  const sync::Synchronisation* sync = state_.synchronisation();
  made.canSync = sync != nullptr && sync->canSync();
  if (const notes::NoteActions* notes = state_.noteActions()) {
    for (const native::NoteSummary& note : notes->notes()) {
      if (note.dimmed) made.dimmedIds.insert(note.id);
    }
  }
  if (state_.readinessPart().plan()) {
    const auto& recording = state_.readinessPart().plan()->recording;
    if (const auto title = recording.find("title"); title != recording.end())
      made.recordingTitle = title->second;
  }
  return made;
}

// --- Reacting to the state and the controller ---

bool BoardView::stateMoved() {
  const account::AccountFlows* account = state_.account();
  const account::AuthSession* session =
      account != nullptr && account->authSession() ? &*account->authSession() : nullptr;
  // The references below need something lasting to bind to when there is no session, and a static
  // empty string provides it without a copy.
  static const std::string none;
  const std::string& user = session != nullptr ? session->userId : none;
  const std::string& email = session != nullptr ? session->email : none;
  const sync::Synchronisation* sync = state_.synchronisation();
  const bool canSync = sync != nullptr && sync->canSync();
  const notes::NoteActions* notes = state_.noteActions();
  // The notes are compared by the address of their storage and by their count, which costs the
  // same however long the list is. The address serves only for comparison and is not followed.
  const void* list = notes != nullptr ? notes->notes().data() : nullptr;
  const std::size_t count = notes != nullptr ? notes->notes().size() : 0;
  static const std::optional<std::string> noError;
  const std::optional<std::string>& error = notes != nullptr ? notes->notesError() : noError;
  const bool moved = planMoved_ || user != seen_.userId || email != seen_.email ||
                     canSync != seen_.canSync || list != seen_.notes || count != seen_.noteCount ||
                     error != seen_.notesError;
  // Recording the new values makes this a one-time answer: a second call without a further change
  // returns false. Call it once per notification and act on the result.
  if (moved) {
    seen_.userId = user;
    seen_.email = email;
    seen_.canSync = canSync;
    seen_.notes = list;
    seen_.noteCount = count;
    seen_.notesError = error;
    planMoved_ = false;
  }
  return moved;
}

void BoardView::onStateChanged() {
  // Most notifications (a dictation's states among them) change nothing the board shows: a
  // few comparisons tell them apart before anything is built.
  if (!stateMoved()) {
    // The scope belongs to the controller and is not part of the comparison above, so it is
    // checked even when nothing else moved. An account scope that is not the signed-in user's
    // falls back to the device.
    const ui::state::KnowledgeScope& scope = knowledge().scope();
    if (scope.account && (userId_.empty() || *scope.account != userId_))
      ui::state::runDetached(knowledge().setScope(ui::state::KnowledgeScope::device()),
                             "board scope");
    return;
  }
  const std::string user = signedInUser();
  // A change of account drops what the former user left behind: the delayed search, the typed
  // search text and the unsaved draft. hideComposer is used because closeComposer refuses while a
  // save is running.
  if (user != userId_) {
    cancelPendingSearch();
    userId_ = user;
    syncSearchFromKnowledge();
    composer_->editor()->clear();
    hideComposer();
  }
  const ui::state::KnowledgeScope& scope = knowledge().scope();
  if (scope.account && (user.empty() || *scope.account != user)) {
    ui::state::runDetached(knowledge().setScope(ui::state::KnowledgeScope::device()),
                           "board scope");
  }
  model_.setContext(context(), copy());
  refreshToolbar();
  const auto& error =
      state_.noteActions() ? state_.noteActions()->notesError() : std::optional<std::string>();
  // When loading the cards has failed, the failure row already reports it, so the notes error
  // gives way.
  const bool showError = error.has_value() && !knowledge().failed();
  const QString errorText = error ? qt(*error) : QString();
  if (notesError_->text() != errorText) notesError_->setText(errorText);
  // isVisibleTo ignores whether the board itself is on screen. isVisible would be false for a
  // hidden board and make this comparison wrong.
  if (notesError_->isVisibleTo(this) != showError) notesError_->setVisible(showError);
}

void BoardView::onKnowledgeChanged() {
  // A running timer means the user has typed something not yet applied. Copying the controller's
  // query into the field now would wipe it.
  if (!searchTimer_) syncSearchFromKnowledge();
  ui::state::KnowledgeController& controller = knowledge();
  model_.setRows(controller.items(), controller.entities());
  refreshToolbar();
  refreshBody();
}

void BoardView::refreshToolbar() {
  ui::state::KnowledgeController& controller = knowledge();
  const std::string user = signedInUser();
  // The device entry carries an empty value, matching a scope without an account; an account entry
  // carries its user id.
  std::vector<std::pair<QString, QString>> scopes{{say("knowledge_device"), QString()}};
  if (!user.empty()) {
    const account::AccountFlows* account = state_.account();
    // Reading the email here relies on a non-empty user id meaning that a session exists.
    scopes.emplace_back(qt(account->authSession()->email), qt(user));
  }
  fillMenu(scopeMenu_, scopeEntries_, std::move(scopes),
           qt(controller.scope().account.value_or(std::string())));

  const bool filtered = !controller.filter().isEmpty();
  std::vector<std::pair<QString, QString>> views{{say("knowledge_all"), QString()}};
  if (filtered) views.emplace_back(say("knowledge_filters"), QStringLiteral("custom"));
  QString selected = filtered ? QStringLiteral("custom") : QString();
  // The controller's view id decides last. With a filter set and view "a" active, `selected`
  // starts as "custom" and ends as "a"; with no matching view it stays "custom".
  for (const ui::state::KnowledgeView& view : controller.views()) {
    views.emplace_back(qt(view.name), qt(view.id));
    if (controller.viewId() == view.id) selected = qt(view.id);
  }
  fillMenu(viewsMenu_, viewEntries_, std::move(views), selected);

  // The count comes from the controller's total, which can exceed the cards shown while further
  // pages remain.
  const QString count = qt(
      ui::state::countedCopy(copy(), "knowledge_count_one", "knowledge_count", controller.total()));
  if (count_->text() != count) count_->setText(count);
}

void BoardView::refreshBody() {
  ui::state::KnowledgeController& controller = knowledge();
  const bool loading = controller.loading();
  const bool failed = controller.failed();
  progress_->setVisible(loading);
  failureRow_->setVisible(failed);
  retry_->setOnPressed([this] { ui::state::runDetached(knowledge().refresh(), "board retry"); });
  const auto& error =
      state_.noteActions() ? state_.noteActions()->notesError() : std::optional<std::string>();
  notesError_->setText(error ? qt(*error) : QString());
  notesError_->setVisible(error.has_value() && !failed);

  const bool rows = !controller.items().empty();
  list_->setVisible(rows);
  // The empty state waits for a settled answer, so it does not flash during a load or hide a
  // failure.
  const bool showEmpty = !rows && !loading && !failed;
  if (showEmpty) {
    std::string query;
    // Reading the query can throw. It then counts as blank, and the filter's own isEmpty still
    // decides the text.
    try {
      query = controller.filter().query();
    } catch (const std::exception&) {
      query.clear();
    }
    const bool blankQuery = QString::fromStdString(query).trimmed().isEmpty();
    // Having no notes at all and finding none under the present filter call for different texts;
    // the second shows a title alone.
    const bool isFiltered = !blankQuery || !controller.filter().isEmpty();
    const QString title = isFiltered ? say("history_no_match_body") : say("board_empty_title");
    const QString body = isFiltered ? QString() : say("board_empty_body");
    // The block is replaced only when its texts change, so repeated refreshes keep the same
    // widget.
    if (empty_->titleText()->text() != title || empty_->bodyText()->text() != body) {
      // A new block, so that its height follows the wrapped texts.
      auto* made = new design::QdEmptyState(title, body, std::nullopt, {}, emptyHost_);
      made->setObjectName(QStringLiteral("board-empty"));
      made->bodyText()->setVisible(!body.isEmpty());
      // replaceWidget searches nested layouts too, finds the block in the inner row and hands back
      // the old layout item, which the caller has to delete.
      delete emptyHost_->layout()->replaceWidget(empty_, made);
      empty_->deleteLater();
      // deleteLater keeps the old block alive until the event loop runs. Clearing its name ensures
      // that a lookup by name finds the new one.
      empty_->setObjectName(QString());
      empty_ = made;
    }
  }
  emptyHost_->setVisible(showEmpty);
  filler_->setVisible(!rows && !showEmpty);

  const bool paged = controller.nextCursor().has_value();
  moreRow_->setVisible(paged);
  // An empty action during a load keeps repeated presses from asking for the next page again.
  if (loading) {
    more_->setOnPressed({});
  } else {
    more_->setOnPressed([this] {
      ui::state::runDetached(knowledge().refresh({.catalogs = false, .more = true}), "board more");
    });
  }
}

// --- Search ---

void BoardView::syncSearchFromKnowledge() {
  // Brings the field in line with the controller's query. If that query cannot be read, the field
  // keeps its text.
  std::string query;
  try {
    query = knowledge().filter().query();
  } catch (const std::exception&) {
    return;
  }
  const QString text = qt(query);
  // Setting equal text would still move the cursor and drop the undo history.
  if (search_->text() == text) return;
  writingSearch_ = true;
  search_->setText(text);
  writingSearch_ = false;
}

// Each edit replaces the search waiting before it. Typing "a" then "b" starts two timers with
// generations n and n+1; only the second still matches when it fires, so one search for "ab" runs.
void BoardView::scheduleSearch() {
  cancelPendingSearch();
  // Taken after cancelPendingSearch has raised the counter; read any earlier, it would void the
  // new timer as well.
  const std::uint64_t generation = searchGeneration_;
  const std::string user = signedInUser();
  const ui::state::KnowledgeScope scope = knowledge().scope();
  QPointer<BoardView> self(this);
  dispatch::Queue& queue = services_.timers ? *services_.timers : dispatch::mainQueue();
  searchTimer_ = queue.after(kSearchDelay, [self, generation, user, scope] {
    if (!self || generation != self->searchGeneration_) return;
    // Released before searching, as onKnowledgeChanged takes a set timer to mean that typed text
    // is still waiting.
    self->searchTimer_.reset();
    // Text typed for another account or scope must not filter this one, so the field returns to
    // the controller's query instead.
    if (self->signedInUser() == user && self->knowledge().scope() == scope) {
      self->applySearch(self->search_->text());
    } else {
      self->syncSearchFromKnowledge();
    }
  });
}

void BoardView::cancelPendingSearch() {
  if (searchTimer_) searchTimer_->cancel();
  searchTimer_.reset();
  // Covers a callback that was already queued when it was cancelled: it finds another generation
  // and stops.
  ++searchGeneration_;
}

// Return skips the delay. Cancelling first prevents the same text from being searched a second
// time.
void BoardView::submitSearch() {
  cancelPendingSearch();
  applySearch(search_->text());
}

void BoardView::applySearch(const QString& text) {
  ui::state::KnowledgeController& controller = knowledge();
  const std::string typed = text.toStdString();
  std::string query;
  try {
    query = controller.filter().query();
  } catch (const std::exception&) {
    query.clear();
  }
  // Typing a letter and deleting it within the delay ends here without a reload.
  if (query == typed) return;
  // Passing no view id detaches the list from a saved view, whose stored filter no longer matches
  // once the query differs.
  ui::state::runDetached(controller.setFilter(controller.filter().withQuery(typed), std::nullopt),
                         "board search");
}

// --- Menus ---

void BoardView::chooseScope(const QString& value) {
  const ui::state::KnowledgeScope scope = value.isEmpty()
                                              ? ui::state::KnowledgeScope::device()
                                              : ui::state::KnowledgeScope::of(value.toStdString());
  ui::state::runDetached(knowledge().setScope(scope), "board scope");
}

void BoardView::chooseView(const QString& value) {
  ui::state::KnowledgeController& controller = knowledge();
  // This entry only stands for the filter already in force, so choosing it has nothing to apply.
  if (value == QStringLiteral("custom")) return;
  if (value.isEmpty()) {
    ui::state::runDetached(controller.setFilter(ui::state::KnowledgeFilter(), std::nullopt),
                           "board view");
    return;
  }
  // The id is looked up among the current views. If the view has gone since the menu was filled,
  // nothing changes.
  for (const ui::state::KnowledgeView& view : controller.views()) {
    if (qt(view.id) == value) {
      ui::state::runDetached(controller.setFilter(view.filter, view.id), "board view");
      return;
    }
  }
}

// --- Cards ---

void BoardView::activate(int row, CardPart part) {
  // Pressing the title, the card or its "more" part all open the note; the remaining parts act on
  // the card in place.
  switch (part) {
    case CardPart::title:
    case CardPart::card:
    case CardPart::more:
      openNote(row);
      break;
    case CardPart::copy:
      ui::state::runDetached(copyNote(row), "board copy");
      break;
    case CardPart::remove:
      ui::state::runDetached(deleteNote(row), "board delete");
      break;
    case CardPart::keepMine:
      ui::state::runDetached(resolveConflict(row, true), "board keep mine");
      break;
    case CardPart::takeTheirs:
      ui::state::runDetached(resolveConflict(row, false), "board take theirs");
      break;
    case CardPart::none:
      break;
  }
}

// Rows come from signals and may be out of date, so the range is checked first. The scope goes
// along with the id so that the receiver knows which list the note came from.
void BoardView::openNote(int row) {
  if (row < 0 || row >= model_.rowCount() || !services_.openNote) return;
  services_.openNote(model_.card(row).id, knowledge().scope());
}

QCoro::Task<> BoardView::copyNote(int row) {
  if (row < 0 || row >= model_.rowCount() || !services_.readNote) co_return;
  // The id is copied before waiting, since the rows may be replaced meanwhile and `row` could then
  // mean another note.
  const std::string id = model_.card(row).id;
  QPointer<BoardView> self(this);
  std::optional<channel::Value::Map> note;
  try {
    note = co_await services_.readNote(id);
  } catch (const std::exception&) {
    co_return;  // nothing is copied when the note cannot be read
  }
  // Without a note the clipboard keeps its former contents.
  if (!self || !note) co_return;
  QApplication::clipboard()->setText(qt(copiedText(*note)), QClipboard::Clipboard);
}

QCoro::Task<> BoardView::deleteNote(int row) {
  // Without note actions there is nothing to delete with, and the request ends silently.
  notes::NoteActions* notes = state_.noteActions();
  if (row < 0 || row >= model_.rowCount() || notes == nullptr) co_return;
  try {
    co_await notes->deleteNote(model_.card(row).id);
  } catch (const std::exception&) {
    // The card stays as it was; the board reports nothing.
  }
}

QCoro::Task<> BoardView::resolveConflict(int row, bool keepMine) {
  notes::NoteActions* notes = state_.noteActions();
  if (row < 0 || row >= model_.rowCount() || notes == nullptr) co_return;
  try {
    // keepMine is true for the card's "keep mine" part and false for "take theirs".
    co_await notes->resolveConflict(model_.card(row).id, keepMine);
  } catch (const std::exception&) {
    // The card stays as it was; the board reports nothing.
  }
}

// --- Composer ---

QPlainTextEdit* BoardView::composerField() const { return composer_->editor(); }

void BoardView::openComposer() {
  composerOpen_ = true;
  openComposer_->hide();
  closeComposer_->show();
  // The composer can be opened again while an earlier save is running, for instance after an
  // account change hid it. Closing then stays disabled until the save ends.
  closeComposer_->setEnabled(!saving_);
  composerRow_->show();
  fitComposer();
  QPointer<BoardView> self(this);
  // Focus is given once the event loop has shown the row, and only if the composer was not closed
  // in between.
  QTimer::singleShot(0, this, [self] {
    if (self && self->isVisible() && self->composerOpen_) self->composer_->editor()->setFocus();
  });
}

void BoardView::closeComposer() {
  if (saving_) return;
  hideComposer();
}

// The text stays in the editor, so a draft is there again when the composer is reopened. Callers
// that want it gone clear it themselves.
void BoardView::hideComposer() {
  composerOpen_ = false;
  closeComposer_->hide();
  openComposer_->show();
  composerRow_->hide();
}

void BoardView::fitComposer() {
  QPlainTextEdit* editor = composer_->editor();
  const int line = QFontMetrics(editor->font()).lineSpacing();
  // A plain text document measures its height in lines, not pixels, so wrapped lines count too.
  // Six lines are held to 4; with a line spacing of 18 that makes 72 plus the padding and 2.
  // Beyond that the editor scrolls.
  const int lines = std::clamp(static_cast<int>(editor->document()->size().height()), 1, 4);
  const int height = lines * line + 2 * design::QdFieldMetrics::paddingY + 2;
  composer_->setMinimumHeight(height);
  composer_->setMaximumHeight(height);
}

QCoro::Task<> BoardView::commitComposer() {
  notes::NoteActions* notes = state_.noteActions();
  // Return and the save button both lead here, and this check keeps a second press from saving the
  // note twice.
  if (saving_ || notes == nullptr) co_return;
  // Text, user and scope are taken before the first wait, because all three may have changed by
  // the time the save returns.
  const QString text = composer_->editor()->toPlainText();
  const std::string user = signedInUser();
  const ui::state::KnowledgeScope scope = notes->newKnowledgeNoteScope();
  saving_ = true;
  composerSave_->setBusy(true);
  composerSave_->updateGeometry();
  closeComposer_->setEnabled(false);
  QPointer<BoardView> self(this);
  // Undoes the busy state set above, and does nothing if the view has been destroyed meanwhile.
  const auto done = [self] {
    if (!self) return;
    self->saving_ = false;
    self->composerSave_->setBusy(false);
    self->composerSave_->updateGeometry();
    self->closeComposer_->setEnabled(true);
  };
  bool saved = false;
  try {
    saved = co_await notes->saveTypedNote(text.toStdString());
  } catch (const std::exception&) {
    saved = false;
  }
  if (!self) co_return;
  // If another account signed in during the save, its scope, filter and draft are left alone.
  if (saved && signedInUser() == user) {
    // The board moves to the scope where the new note belongs and then clears the filter, which
    // might otherwise hide it. Each wait can outlast the view, hence the test after each.
    co_await knowledge().setScope(scope);
    if (!self) co_return;
    co_await knowledge().setFilter(ui::state::KnowledgeFilter(), std::nullopt);
    if (!self) co_return;
    // Words typed while the save was running stay in the editor; it is emptied only if it still
    // holds exactly what was saved.
    if (composer_->editor()->toPlainText() == text) composer_->editor()->clear();
  }
  done();
}

bool BoardView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == toolbar_ && event->type() == QEvent::Resize) placeSearch();
  if (watched == composer_->editor() && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Plain Return or Enter saves, while with Shift the key reaches the editor and breaks the
    // line. Returning true keeps the saving key from adding a line of its own.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        !(key->modifiers() & Qt::ShiftModifier)) {
      ui::state::runDetached(commitComposer(), "board new note");
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// --- Layout ---

void BoardView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The toolbar spans the page's body: its width follows this one's alone.
  placeSearch();
}

void BoardView::placeSearch() {
  const bool wide = toolbar_->width() >= kWideToolbar;
  // Comparing the width class alone is not enough: on the first call it may equal the initial
  // value although the field is not yet in the right row. Returning early also spares a new layout
  // on every resize step.
  if (wide == searchWide_ &&
      (wide ? menuRow_->indexOf(search_) >= 0 : searchRow_->indexOf(search_) >= 0))
    return;
  searchWide_ = wide;
  // Removing from both rows is harmless, as a layout ignores a widget it does not hold.
  menuRow_->removeWidget(search_);
  searchRow_->removeWidget(search_);
  if (wide) {
    // setFixedWidth sets both the minimum and the maximum, so the narrow branch has to lift both
    // before the field can fill its row.
    search_->setFixedWidth(210);
    menuRow_->addWidget(search_);
  } else {
    search_->setMinimumWidth(0);
    search_->setMaximumWidth(QWIDGETSIZE_MAX);
    searchRow_->addWidget(search_);
  }
}

}  // namespace quendrile::screens::board
