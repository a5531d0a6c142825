/*
 * Builds the desktop recordings screen from three kinds of widgets: a page body with its blocks
 * and rows, a capture section for the unfinished recording, and a detail dialog. Data comes from
 * the view and its controller, and their change signals lead to a rebuild that replaces the child
 * widgets. The page, the capture section and the rows first compare a snapshot of the values they
 * show with the last one drawn, because the same controller signal also carries the running clock
 * and the sound levels. User actions go back through the view's launch call, and the resulting
 * state change redraws the widgets.
 */
#include "interface/screens/recordings/recording_page.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "interface/design/qd_badge.h"
#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_desktop_page.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_section_group.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/design/qd_wrap_layout.h"
#include "interface/screens/recordings/recording_widgets.h"
#include "interface/state/app_state.h"
#include "interface/state/notes/note_actions.h"
#include "interface/state/settings_copy.h"

namespace quendrile::screens::recordings {

using design::QdButton;
using design::QdButtonKind;
using design::QdColors;
using design::QdScale;
using design::QdText;
using design::QdThemeAccess;

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Copies the run's values into a plain struct, so the functions that choose status words need no
// access to the controller. No stream for the recording gives an empty result, which those
// functions treat as "never ran or no longer known".
std::optional<RunFacts> runFacts(const ui::state::RecordingController& controller,
                                 const ui::state::LocalRecording& recording) {
  const auto run = controller.streamFor(recording);
  if (!run) return std::nullopt;
  return RunFacts{run->status(), run->problem(), run->progress(), run->running()};
}

// The recordings the list shows: the visible ones, leaving out an unfinished current one.
std::vector<Recording> listed(const ui::state::RecordingController& controller) {
  std::vector<Recording> shown;
  for (const Recording& item : controller.visibleItems()) {
    // The page shows the unfinished current recording in its capture section, so a row for it
    // would show it twice. Once its phase is saved it is listed like the others.
    if (item == controller.current() && item->phase != ui::state::RecordingPhase::saved) continue;
    shown.push_back(item);
  }
  return shown;
}

// The content follows the width of the viewport and there is no horizontal bar, so whatever is
// placed inside has to wrap or elide. The scroll area takes ownership of the content, which may
// therefore arrive without a parent.
QScrollArea* scrolling(QWidget* content, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  // QScrollArea::setWidget switches automatic background filling on for its widget, so this has to
  // come after that call. Done earlier, it would be undone and the content would cover the page
  // background.
  content->setAutoFillBackground(false);
  return scroll;
}

// Empties a layout together with its widgets. They are hidden at once because deleteLater only
// acts when control is back in the event loop, and until then the old blocks would stay visible
// next to the new ones. The delay matters because the call may come from a handler of one of these
// very widgets.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
}

}  // namespace

// Finds the note that has the same id as the recording and uses its title. Without notes, without
// a matching note or with a blank title the result is the creation date and time, so there is a
// title in each case.
QString recordingTitle(const RecordingView& view, const ui::state::LocalRecording& recording) {
  const ui::state::AppState& state = view.state();
  const std::optional<std::string> user = view.userId();
  if (state.noteActions() != nullptr) {
    for (const native::NoteSummary& note : state.noteActions()->notes()) {
      if (note.id != recording.id) continue;
      // A note without a sync owner belongs to whoever is using the app. A note with an owner
      // counts only for that user, so with no user id its title is not shown and the date is used.
      const bool owned = !note.syncOwner || note.syncOwner == user;
      if (!owned) continue;
      const QString title = qs(note.title.value_or(std::string())).trimmed();
      if (!title.isEmpty()) return title;
    }
  }
  return qs(dateStamp(recording.createdAt));
}

// The choice of the status and its wording are separate steps: rowStatusKey picks a key from the
// recording, its run and the summary state, and the view turns that key into text.
QString recordingStatus(const RecordingView& view, const ui::state::LocalRecording& recording) {
  const bool summaryRunning = view.state().templateRuns().isRunning(recording.id, "summary");
  return view.word(rowStatusKey(recording, runFacts(view.controller(), recording), summaryRunning));
}

// --- The page ---

DesktopRecordingBody::DesktopRecordingBody(RecordingView& view, QWidget* parent)
    : QWidget(parent), view_(view), controller_(view.controller()) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);

  auto* info = new IconButton(
      RecordingIcons::info(), &QdColors::textSecondary, view_.word("boundary"),
      [this] { showInfo(); }, this);
  info->setObjectName(QStringLiteral("recording-info"));
  // This handler is only the initial one. The rebuild at the end of the constructor sets it again
  // according to the state of the controller.
  start_ = new QdButton(
      view_.word("start"), [this] { view_.launch(view_.start(), "recording start"); },
      QdButtonKind::primary, this);
  start_->setObjectName(QStringLiteral("recording-start"));

  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("recording-page-content"));
  auto* contentColumn = new QVBoxLayout(content);
  contentColumn->setContentsMargins(20, 16, 20, 20);
  contentColumn->setSpacing(0);
  // The blocks and the rows card share one scrolling column. Blocks are thrown away and made anew
  // on each rebuild, while the card keeps its rows, which is why they live in separate widgets.
  blocks_ = new QWidget(content);
  blocksColumn_ = new QVBoxLayout(blocks_);
  blocksColumn_->setContentsMargins(0, 0, 0, 0);
  blocksColumn_->setSpacing(12);
  contentColumn->addWidget(blocks_);
  card_ = new RowsCard(content);
  card_->setObjectName(QStringLiteral("recording-rows"));
  contentColumn->addWidget(card_);
  contentColumn->addStretch(1);
  scroll_ = scrolling(content, this);
  page_ = new design::QdDesktopPage(view_.word("title"), {info, start_}, scroll_, this);
  column->addWidget(page_);

  // A state change rebuilds without a comparison, since it can alter things the stamp does not
  // hold, such as the words. The controller signal goes through the stamp, as it also reports
  // clock and level changes that concern only the capture section.
  connect(&view_, &RecordingView::stateChanged, this, [this] { rebuild(); });
  connect(&controller_, &ui::state::RecordingController::changed, this,
          [this] { controllerChanged(); });
  rebuild();
}

DesktopRecordingBody::~DesktopRecordingBody() = default;

// Collects the controller values that decide which blocks and rows the page has. Elapsed time and
// sound levels are left out on purpose: with them in the stamp the whole page would be rebuilt
// while recording. Items are compared by number, as each row follows the fields of its own
// recording.
DesktopRecordingBody::Stamp DesktopRecordingBody::stamp() const {
  Stamp made;
  made.ready = controller_.ready();
  made.supported = controller_.supported();
  made.busy = controller_.busy();
  made.problem = controller_.problem();
  made.notice = controller_.notice();
  made.playingId = controller_.playingId();
  made.items = controller_.items().size();
  made.account = view_.userId();
  // Without a current recording the id and phase keep their initial values, so the arrival or loss
  // of a current recording shows up as a difference.
  if (const Recording& current = controller_.current()) {
    made.currentId = current->id;
    made.currentPhase = static_cast<int>(current->phase);
  }
  return made;
}

void DesktopRecordingBody::controllerChanged() {
  if (controllerStamp_ == stamp()) return;
  rebuild();
}

// Reads the rows from the layout, not from rows_, because that map is ordered by address while the
// layout has the order seen on screen. Items that are not recording rows are passed over.
std::vector<DesktopRecordingRow*> DesktopRecordingBody::rows() const {
  std::vector<DesktopRecordingRow*> shown;
  for (int i = 0; i < card_->column()->count(); ++i) {
    if (auto* row = dynamic_cast<DesktopRecordingRow*>(card_->column()->itemAt(i)->widget()))
      shown.push_back(row);
  }
  return shown;
}

void DesktopRecordingBody::showInfo() {
  QWidget* host = window();
  auto* dialog = new QDialog(host);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setObjectName(QStringLiteral("recording-info-dialog"));
  dialog->setWindowTitle(view_.word("title"));
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(20, 20, 20, 16);
  column->setSpacing(12);
  column->addWidget(new QdText(view_.word("title"), QdScale::heading(), &QdColors::text, dialog));
  auto* body =
      new QdText(view_.word("boundary"), QdScale::body(), &QdColors::textSecondary, dialog);
  body->setMinimumWidth(360);
  column->addWidget(body);
  // The button box exists only to obtain the Close text that Qt supplies for the current platform
  // and language. The text is copied out before the box is deleted, and a button in the app's own
  // style carries it.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
  const QString closeLabel = buttons->button(QDialogButtonBox::Close)->text();
  delete buttons;
  auto* close = new QdButton(
      closeLabel, [dialog] { dialog->reject(); }, QdButtonKind::secondary, dialog);
  column->addWidget(close, 0, Qt::AlignRight);
  // Opening is window modal but returns at once, so the signal below goes out while the dialog is
  // showing. The dialog deletes itself when closed, so nothing here keeps a pointer to it.
  dialog->open();
  Q_EMIT view_.dialogOpened(dialog);
}

// Order matters here: blocks are cleared and refilled first, then the rows are matched with the
// list, and only then is it known whether the empty notice is needed.
void DesktopRecordingBody::rebuild() {
  ++builds_;
  // Also refreshed when a state change led here, so that the next controller signal is compared
  // with what is now on screen.
  controllerStamp_ = stamp();
  const bool unfinished = controller_.unfinished();
  // While a recording is unfinished the capture section offers pause, resume and save, and
  // starting another one is not on offer.
  start_->setVisible(!unfinished);
  const bool startable = controller_.ready() && controller_.supported() && !controller_.busy();
  // An empty function leaves the button with nothing to launch. The button stays in place, so the
  // header does not jump while the controller is getting ready or is busy.
  start_->setOnPressed(
      startable ? std::function<void()>([this] { view_.launch(view_.start(), "recording start"); })
                : std::function<void()>());

  clearLayout(blocksColumn_);
  // The section was a block in the layout just cleared and is now waiting for deletion, so the
  // pointer must be dropped before it dangles. It is set again below if there is an unfinished
  // recording.
  capture_ = nullptr;
  auto add = [this](QWidget* block) { blocksColumn_->addWidget(block); };
  if (!controller_.ready() || controller_.busy()) {
    auto* progress = new design::QdProgress(std::nullopt, QString(), blocks_);
    progress->setObjectName(QStringLiteral("recording-progress"));
    progress->labelText()->hide();
    add(progress);
  }
  // Support is judged only once the controller is ready. Before that the progress block is shown,
  // and a warning would come too early.
  if (controller_.ready() && !controller_.supported()) {
    auto* message = new RecordingMessage(view_.word("unsupported_os"),
                                         RecordingMessage::Tone::warning, blocks_);
    message->setObjectName(QStringLiteral("recording-unsupported"));
    add(message);
  }
  // The notice is a key and not a text. Only "recovered" is drawn as a warning; other notices are
  // plain information.
  if (const auto& notice = controller_.notice()) {
    auto* message = new RecordingMessage(
        view_.word(*notice),
        *notice == "recovered" ? RecordingMessage::Tone::warning : RecordingMessage::Tone::info,
        blocks_);
    message->setObjectName(QStringLiteral("recording-notice"));
    add(message);
  }
  if (const auto& problem = controller_.problem()) {
    auto* message =
        new RecordingMessage(view_.word(*problem), RecordingMessage::Tone::error, blocks_);
    message->setObjectName(QStringLiteral("recording-problem"));
    add(message);
    // This problem is one the user can act on, so its message is followed by a button that asks
    // for the microphone.
    if (*problem == "mic_permission") {
      auto* allow = new QdButton(
          view_.word("allow_mic"),
          [this] { view_.launch(view_.allowMicrophone(), "microphone request"); },
          QdButtonKind::quiet, blocks_);
      allow->setObjectName(QStringLiteral("recording-allow-mic"));
      // Added directly and not through add(), because the left alignment keeps the button at its
      // natural width instead of stretching it over the column.
      blocksColumn_->addWidget(allow, 0, Qt::AlignLeft);
    }
  }
  if (unfinished) {
    capture_ = new CaptureSection(view_, controller_.current(), blocks_);
    add(capture_);
  }

  // The rows: kept by recording object, so a row keeps its state while the list reorders.
  const std::vector<Recording> shown = listed(controller_);
  // Removing the layout items does not delete the rows: they remain children of the card and can
  // be added again in the new order. The key is the address of the recording, so two recordings
  // with equal fields still have separate rows.
  std::map<const ui::state::LocalRecording*, DesktopRecordingRow*> kept;
  while (QLayoutItem* item = card_->column()->takeAt(0)) delete item;
  // Rows still needed move from rows_ to kept, so that rows_ ends up holding the outdated ones.
  // With rows for A, B and C and a new list D, B, A, a row is made for D, those of B and A are
  // reused in that order, and C is left over for the loop below.
  for (const Recording& recording : shown) {
    DesktopRecordingRow* row = nullptr;
    if (auto found = rows_.find(recording.get()); found != rows_.end()) {
      row = found->second;
      rows_.erase(found);
    } else {
      row = new DesktopRecordingRow(view_, recording, card_);
    }
    kept[recording.get()] = row;
    card_->column()->addWidget(row);
  }
  for (auto& [key, row] : rows_) {
    row->hide();
    row->deleteLater();
  }
  rows_ = std::move(kept);
  card_->setVisible(!rows_.empty());
  card_->update();

  // The notice needs both conditions: with an unfinished recording the list may be empty, but the
  // capture section already fills the page. It can only be decided after the rows are matched,
  // which is why it comes last among the blocks.
  if (rows_.empty() && !unfinished) {
    auto* empty = new QWidget(blocks_);
    empty->setObjectName(QStringLiteral("recording-empty"));
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(0, 64, 0, 64);
    column->setSpacing(10);
    auto* icon = new design::QdIconView(RecordingIcons::waveform(), &QdColors::textMuted,
                                        QSize(28, 28), QRectF(0, 0, 28, 28), empty);
    icon->setFixedSize(28, 28);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* text = new QdText(view_.word("empty"), QdScale::body(), &QdColors::textMuted, empty);
    text->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    column->addWidget(text);
    add(empty);
  }
  // An empty container would still take part in the column, so it is hidden when none of the
  // conditions above produced a block.
  blocks_->setVisible(blocksColumn_->count() > 0);
}

// --- The capture section ---

CaptureSection::CaptureSection(RecordingView& view, Recording recording, QWidget* parent)
    : QWidget(parent),
      view_(view),
      controller_(view.controller()),
      recording_(std::move(recording)) {
  setObjectName(QStringLiteral("recording-capture"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  // The section follows the controller itself, so the clock and levels move without the page being
  // rebuilt. If another recording becomes current, the page's stamp changes and the page makes a
  // new section.
  connect(&controller_, &ui::state::RecordingController::changed, this, [this] { follow(); });
  rebuild();
}

// Holds what decides which widgets the section has, as opposed to values that can be changed in
// place. The clock and levels are therefore absent.
CaptureSection::Shape CaptureSection::shape() const {
  Shape made;
  made.capturing = controller_.capturing();
  made.busy = controller_.busy();
  if (const auto run = controller_.streamFor(*recording_)) {
    // Joins the visible facts of the run into one comparable string. Progress counts in whole
    // percent, so 0.421 and 0.428 both give 42 and cause no rebuild, while 0.435 gives 43 and
    // does. A finished run without a problem reads "processing_complete||100".
    made.processing = run->status() + "|" + run->problem().value_or("") + "|" +
                      std::to_string(static_cast<int>(run->progress() * 100)) +
                      (run->running() ? "|running" : "");
  }
  return made;
}

// Runs on each controller signal and has two paths. A changed shape leads to a full rebuild, which
// reads the clock and levels anew anyway; otherwise only the text and the two bars are updated.
void CaptureSection::follow() {
  ++updates_;
  if (shape_ != shape()) {
    rebuild();
    return;
  }
  clock_->setText(view_.time(controller_.elapsed()));
  // The bars exist only while sound is being captured. When paused both pointers are null and only
  // the clock is set.
  if (mic_) mic_->setLevel(controller_.micLevel());
  if (system_) system_->setLevel(controller_.systemLevel());
}

void CaptureSection::rebuild() {
  ++builds_;
  shape_ = shape();
  // The old content may hold the very button whose press led here, so it is deleted later and not
  // on the spot. Being hidden, it takes no room in the layout until then.
  if (content_) {
    content_->hide();
    content_->deleteLater();
  }
  // Both pointers lead into the old content and are set again only when capturing, so they must be
  // cleared here or follow() would use deleted bars. The badge and the clock need no reset, as
  // they are always made anew below.
  mic_ = nullptr;
  system_ = nullptr;
  content_ = new QWidget(this);
  auto* contentColumn = new QVBoxLayout(content_);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  std::vector<QWidget*> rows;
  // Taken from the stored shape and not asked again, so the widgets match exactly what follow()
  // later compares against.
  const bool capturing = shape_->capturing;
  const bool busy = shape_->busy;

  auto* header = new QWidget(content_);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 4, 0, 4);
  badge_ = capturing ? new design::QdStatusBadge(view_.word("recording"), RecordingIcons::record(),
                                                 design::QdStatusTone::live, header)
                     : new design::QdStatusBadge(view_.word("paused"), RecordingIcons::pause(),
                                                 design::QdStatusTone::warning, header);
  badge_->setObjectName(QStringLiteral("recording-state"));
  headerRow->addWidget(badge_);
  headerRow->addStretch(1);
  clock_ =
      new QdText(view_.time(controller_.elapsed()), QdScale::display(), &QdColors::text, header);
  clock_->setObjectName(QStringLiteral("recording-clock"));
  headerRow->addWidget(clock_);
  rows.push_back(header);

  if (capturing) {
    auto* hint =
        new QdText(view_.word("active_hint"), QdScale::bodySm(), &QdColors::textMuted, content_);
    rows.push_back(hint);
    // Makes one labelled level row, appends it to the rows and returns only the bar, which is the
    // part follow() has to reach later. The key supplies both the visible label and the name given
    // to the bar.
    auto meter = [&](const char* key, double level, const char* name) {
      auto* row = new QWidget(content_);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 2, 0, 2);
      line->setSpacing(12);
      auto* label = new QdText(view_.word(key), QdScale::caption(), &QdColors::textSecondary, row);
      // A fixed label width lets the two bars start at the same place whatever the length of the
      // words.
      label->setFixedWidth(120);
      line->addWidget(label);
      auto* bar = new LevelBar(view_.word(key), level, row);
      bar->setObjectName(QLatin1String(name));
      line->addWidget(bar, 1, Qt::AlignVCenter);
      rows.push_back(row);
      return bar;
    };
    mic_ = meter("mic", controller_.micLevel(), "recording-mic-level");
    system_ = meter("system", controller_.systemLevel(), "recording-system-level");
  }
  // This has to be a real widget and not null, because the loop below calls setParent on each
  // entry. It is present when paused as well as when capturing.
  rows.push_back(view_.processing(recording_, content_));

  auto* buttons = new QWidget(content_);
  auto* buttonRow = new QHBoxLayout(buttons);
  buttonRow->setContentsMargins(0, 4, 0, 0);
  buttonRow->setSpacing(8);
  // The handlers capture these pointers and not the section itself, because a page rebuild
  // replaces the section while an action it launched may still be under way.
  ui::state::RecordingController* controller = &controller_;
  RecordingView* view = &view_;
  // Gives an empty handler while the controller is busy, so a second action is not launched on top
  // of the first. The value of busy is fixed when the buttons are made; as it is part of the
  // shape, a change brings new buttons.
  auto enabled = [busy](std::function<void()> action) {
    return busy ? std::function<void()>() : std::move(action);
  };
  auto* pauseOrResume = capturing
                            ? new QdButton(view_.word("pause"), enabled([view, controller] {
                                             view->launch(controller->pause(), "recording pause");
                                           }),
                                           QdButtonKind::secondary, buttons)
                            : new QdButton(view_.word("resume"), enabled([view, controller] {
                                             view->launch(controller->resume(), "recording resume");
                                           }),
                                           QdButtonKind::secondary, buttons);
  pauseOrResume->setObjectName(capturing ? QStringLiteral("recording-pause")
                                         : QStringLiteral("recording-resume"));
  buttonRow->addWidget(pauseOrResume);
  auto* save = new QdButton(view_.word("save"),
                            enabled([view] { view->launch(view->save(), "recording save"); }),
                            QdButtonKind::primary, buttons);
  save->setObjectName(QStringLiteral("recording-save"));
  buttonRow->addWidget(save);
  buttonRow->addStretch(1);
  // Deleting is offered only while paused. The handler keeps its own copy of the recording handle,
  // so it does not depend on this section still being there.
  if (!capturing) {
    Recording recording = recording_;
    auto* remove = new IconButton(
        RecordingIcons::trash(), &QdColors::textMuted, view_.word("delete"),
        [view, recording] { view->launch(view->remove(recording), "recording delete"); }, buttons);
    remove->setObjectName(QStringLiteral("recording-delete"));
    // This button always has its handler and is switched off through the widget itself, unlike the
    // buttons above.
    remove->setEnabled(!busy);
    buttonRow->addWidget(remove);
  }
  rows.push_back(buttons);

  // One grouped card without dividers: the rows sit in one column with even gaps.
  auto* inner = new QWidget(content_);
  auto* innerColumn = new QVBoxLayout(inner);
  innerColumn->setContentsMargins(0, 4, 0, 4);
  innerColumn->setSpacing(10);
  for (QWidget* row : rows) {
    // The rows were made as children of other widgets, since the inner column is created only now.
    // Moving them in one loop sets both their owner and their order on screen.
    row->setParent(inner);
    innerColumn->addWidget(row);
  }
  contentColumn->addWidget(new design::QdSectionGroup({}, {inner}, content_));
  column_->addWidget(content_);
}

// --- One row ---

DesktopRecordingRow::DesktopRecordingRow(RecordingView& view, Recording recording, QWidget* parent)
    : QWidget(parent), view_(view), recording_(std::move(recording)) {
  setObjectName(QStringLiteral("recording-row-") + qs(recording_->id));
  // Focus comes from the Tab key and not from a click. The paint code tints a focused row like a
  // hovered one, so focus by click would leave the row tinted after the pointer has gone.
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(52);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 8);
  // Both signals are needed, since the title depends on the notes in the app state and the status
  // on the controller. Most of the filtering happens in changed(), which rebuilds only if the
  // stamp differs.
  connect(&view_, &RecordingView::stateChanged, this, [this] { changed(); });
  connect(&view_.controller(), &ui::state::RecordingController::changed, this,
          [this] { changed(); });
  rebuild();
}

// Stores the finished title and status texts and not their sources. A renamed note, a run that
// moves on or a change of wording thus all show up as a difference, without the row knowing the
// cause.
DesktopRecordingRow::Stamp DesktopRecordingRow::stamp() const {
  Stamp made;
  made.title = recordingTitle(view_, *recording_);
  made.status = recordingStatus(view_, *recording_);
  made.phase = static_cast<int>(recording_->phase);
  made.seconds = recording_->seconds;
  made.skipped = recording_->skipped;
  made.noteSaved = recording_->noteSaved;
  made.attention = needsAttention(*recording_, runFacts(view_.controller(), *recording_));
  return made;
}

void DesktopRecordingRow::changed() {
  if (stamp_ == stamp()) return;
  rebuild();
}

void DesktopRecordingRow::rebuild() {
  ++builds_;
  stamp_ = stamp();
  // Kept in a member of its own because painting needs it, and the square drawn there must agree
  // with the icon colour chosen below.
  attention_ = stamp_->attention;
  if (content_) {
    content_->hide();
    content_->deleteLater();
  }
  content_ = new QWidget(this);
  // The labels and icons let mouse events through to the row. Otherwise they would receive the
  // clicks themselves and the row could not treat its whole area as one target.
  content_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* row = new QHBoxLayout(content_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);

  // This widget must stay the first item of the content layout, because paintEvent finds it by
  // that position in order to draw the coloured square behind it.
  auto* lead = new QWidget(content_);
  lead->setFixedSize(30, 30);
  lead->setProperty("attention", attention_);
  auto* leadLayout = new QHBoxLayout(lead);
  // Margins of 7 on both sides of the 30 pixel square leave 30 - 14 = 16 pixels, exactly the size
  // of the icon.
  leadLayout->setContentsMargins(7, 7, 7, 7);
  leadLayout->addWidget(
      new design::QdIconView(attention_ ? RecordingIcons::restore() : RecordingIcons::waveform(),
                             attention_ ? &QdColors::warningText : &QdColors::accentText,
                             QSize(16, 16), QRectF(0, 0, 16, 16), lead));
  row->addWidget(lead, 0, Qt::AlignVCenter);

  auto* texts = new QWidget(content_);
  auto* column = new QVBoxLayout(texts);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  title_ = new QdText(stamp_->title, QdScale::bodyStrong(), &QdColors::text, texts);
  title_->setOverflow(QdText::Overflow::elide);
  title_->setObjectName(QStringLiteral("recording-title-") + qs(recording_->id));
  column->addWidget(title_);
  auto* facts = new QWidget(texts);
  auto* wrap = new design::QdWrapLayout(8, 2, Qt::AlignLeft, facts);
  // A recording without a note title uses this same text as its title, so the date is added to the
  // facts line only when it differs. Otherwise it would appear twice in the row.
  const QString stampText = qs(dateStamp(recording_->createdAt));
  if (stampText != stamp_->title)
    wrap->addWidget(new QdText(stampText, QdScale::caption(), &QdColors::textMuted, facts));
  wrap->addWidget(
      new QdText(view_.time(recording_->seconds), QdScale::caption(), &QdColors::textMuted, facts));
  status_ = new QdText(stamp_->status, QdScale::caption(),
                       attention_ ? &QdColors::warningText : &QdColors::textMuted, facts);
  status_->setObjectName(QStringLiteral("recording-status-") + qs(recording_->id));
  wrap->addWidget(status_);
  column->addWidget(facts);
  row->addWidget(texts, 1);
  auto* chevron = new design::QdIconView(RecordingIcons::chevronRight(), &QdColors::textMuted,
                                         QSize(16, 16), QRectF(0, 0, 16, 16), content_);
  chevron->setFixedSize(16, 16);
  row->addWidget(chevron, 0, Qt::AlignVCenter);
  // The cast relies on the constructor having installed a QVBoxLayout as the row's layout.
  static_cast<QVBoxLayout*>(layout())->addWidget(content_);
  // A screen reader gets title and status as one phrase for the whole row, in the form "title,
  // status". It is renewed on each rebuild so that it follows the visible text.
  setAccessibleName(stamp_->title + QStringLiteral(", ") + stamp_->status);
  update();
}

// The single way to open the detail, shared by the mouse and the keyboard.
void DesktopRecordingRow::activate() {
  view_.launch(view_.openDetail(recording_), "recording detail");
}

// A widget paints before its children, so the tint and the square drawn here end up beneath the
// texts and the icon. The tint comes first, or it would cover the square.
void DesktopRecordingRow::paintEvent(QPaintEvent*) {
  const QdColors& colors = QdThemeAccess::qd(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (hovered_ || hasFocus()) painter.fillRect(rect(), QdColors::c(colors.hover));
  // The leading square behind the icon.
  if (content_ && content_->layout() && content_->layout()->count() > 0) {
    if (QWidget* lead = content_->layout()->itemAt(0)->widget()) {
      // The lead's position is relative to the content, so it is converted to the row's own
      // coordinates. In a left-to-right layout the lead is at x = 0 in the content and the row's
      // margin is 12, so the square starts at x = 12.
      const QRect box(lead->mapTo(this, QPoint(0, 0)), lead->size());
      painter.setPen(Qt::NoPen);
      painter.setBrush(QdColors::c(attention_ ? colors.warningSoft : colors.accentSoft));
      painter.drawRoundedRect(QRectF(box), 8, 8);
    }
  }
}

// Acts on release and only inside the row, so a press can still be cancelled by dragging the
// pointer away before letting go.
void DesktopRecordingRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) activate();
}

void DesktopRecordingRow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Space) {
    activate();
    return;
  }
  // Other keys go to the base class, which leaves them unhandled so that parent widgets can still
  // react to them.
  QWidget::keyPressEvent(event);
}

void DesktopRecordingRow::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void DesktopRecordingRow::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

// --- The detail ---

RecordingDetail::RecordingDetail(RecordingView& view, Recording recording, QWidget* window)
    : QDialog(window), view_(view), recording_(std::move(recording)), account_(view.userId()) {
  setObjectName(QStringLiteral("recording-detail"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(recordingTitle(view_, *recording_));
  // The dialog takes its measures from the window it belongs to, with 800 by 600 assumed if there
  // is none. The size is read once, when the detail is opened.
  const QSize host = window ? window->size() : QSize(800, 600);
  // A narrow window gets a frameless panel along its bottom edge, a wide one an ordinary dialog.
  // In a window 800 high the panel is 720 high and starts 80 below the top, which fills the full
  // width and leaves a strip of the page visible.
  bottomPanel_ = host.width() < dialogFrom;
  if (bottomPanel_) {
    setWindowFlag(Qt::FramelessWindowHint);
    const int height = static_cast<int>(host.height() * 0.9);
    setFixedSize(host.width(), height);
    // The dialog is a window of its own and is placed in screen coordinates, so the point inside
    // the host window has to be converted.
    if (window) move(window->mapToGlobal(QPoint(0, host.height() - height)));
  } else {
    setFixedWidth(dialogWidth);
    setMaximumHeight(static_cast<int>(host.height() * 0.85));
  }
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  // The connections are kept so the handler below can cut them. The list is shared because that
  // handler outlives the constructor.
  const auto following = std::make_shared<std::vector<QMetaObject::Connection>>();
  following->push_back(connect(&view_, &RecordingView::stateChanged, this, [this] { changed(); }));
  following->push_back(connect(&view_.controller(), &ui::state::RecordingController::changed, this,
                               [this] { changed(); }));
  following->push_back(connect(&view_, &RecordingView::revealChanged, this, [this] { changed(); }));
  // The detail reads the view; when the view goes first, the detail goes with it.
  connect(&view_, &QObject::destroyed, this, [this, following] {
    // The controller may still send signals after the view is gone, and changed() would then read
    // a destroyed view. The connections are therefore cut before anything else.
    for (const auto& connection : *following) disconnect(connection);
    // With this flag set, changed() and rebuild() both stop before they read the view.
    closing_ = true;
    hide();
    deleteLater();
  });
  rebuild();
}

// Closes the detail when the user is no longer the one it was opened for, or when the recording is
// no longer visible to them. The flag is not cleared afterwards, so the dialog closes even if the
// former user returns before the timer fires.
void RecordingDetail::changed() {
  if (!closing_ && (view_.userId() != account_ || !view_.visible(recording_))) {
    closing_ = true;
    // After the current notification, and only if the detail is still open.
    QPointer<RecordingDetail> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self && self->isVisible()) self->reject();
    });
  }
  // When closing, this leaves an empty content widget, so the recording disappears from the dialog
  // at once and not only when the delayed close arrives.
  rebuild();
}

void RecordingDetail::paintEvent(QPaintEvent*) {
  const QdColors& colors = QdThemeAccess::qd(this);
  QPainter painter(this);
  painter.fillRect(rect(), QdColors::c(colors.surface));
}

void RecordingDetail::rebuild() {
  if (content_) {
    content_->hide();
    content_->deleteLater();
  }
  content_ = new QWidget(this);
  column_->addWidget(content_);
  // The new content widget is already in place at this point, so leaving early gives a blank
  // dialog and the next rebuild still finds a valid widget to replace.
  if (closing_ || view_.userId() != account_ || !view_.visible(recording_)) return;

  auto* outer = new QVBoxLayout(content_);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* header = new QWidget(content_);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(20, 16, 12, 12);
  const QString title = recordingTitle(view_, *recording_);
  setWindowTitle(title);
  auto* titleText = new QdText(title, QdScale::heading(), &QdColors::text, header);
  titleText->setObjectName(QStringLiteral("recording-detail-title"));
  headerRow->addWidget(titleText, 1);
  // Again made only for its Close text. It has no parent here, so nothing else would delete it.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  const QString closeLabel = buttons->button(QDialogButtonBox::Close)->text();
  delete buttons;
  auto* close = new IconButton(
      design::QdIcons::close(), &QdColors::textSecondary, closeLabel, [this] { reject(); }, header);
  close->setObjectName(QStringLiteral("recording-detail-close"));
  headerRow->addWidget(close, 0, Qt::AlignTop);
  outer->addWidget(header);

  // Created without a parent, because scrolling() hands it to the scroll area, which then owns it.
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 0, 20, 20);
  column->setSpacing(12);
  const ui::state::LocalRecording& recording = *recording_;
  ui::state::RecordingController& controller = view_.controller();
  column->addWidget(new QdText(
      qs(dateStamp(recording.createdAt)) + QStringLiteral(" · ") + view_.time(recording.seconds),
      QdScale::caption(), &QdColors::textMuted, body));
  const bool saved = recording.phase == ui::state::RecordingPhase::saved;
  const auto run = controller.streamFor(recording);
  const bool running = run && run->running();
  // The view may return no button, in which case the column simply has no such entry.
  if (QWidget* note = view_.noteButton(recording_, body)) column->addWidget(note, 0, Qt::AlignLeft);
  if (recording.skipped > 0) {
    column->addWidget(
        new QdText(view_.word("skipped"), QdScale::bodySm(), &QdColors::warningText, body));
  }
  column->addWidget(view_.processing(recording_, body));
  column->addWidget(new Divider(body));

  auto* actions = new QWidget(body);
  auto* wrap = new design::QdWrapLayout(8, 8, Qt::AlignLeft, actions);
  RecordingView* view = &view_;
  ui::state::RecordingController* control = &controller;
  // The handlers keep this copy of the recording handle, because an action can go on after the
  // detail has been rebuilt or closed.
  Recording item = recording_;
  const bool busy = controller.busy();
  // Playback and deletion are also blocked while another recording is being captured. Saving a
  // finished recording needs only that the controller is not busy.
  const bool locked = busy || controller.capturing();
  auto when = [](bool on, std::function<void()> action) {
    return on ? std::move(action) : std::function<void()>();
  };
  if (saved) {
    // Settled when the button is made, so its label and its action always agree: a button that
    // says stop also stops.
    const bool playing = controller.playingId() == recording.id;
    auto* play =
        new QdButton(view_.word(playing ? "stop_playback" : "play"),
                     when(!locked,
                          [view, control, item, playing] {
                            view->launch(playing ? control->stopPlayback() : control->play(item),
                                         "recording playback");
                          }),
                     QdButtonKind::secondary, actions);
    play->setObjectName(QStringLiteral("recording-play"));
    wrap->addWidget(play);
    auto* reveal = new QdButton(
        view_.word("reveal"),
        [view, item] { view->launch(view->reveal(item), "recording reveal"); }, QdButtonKind::quiet,
        actions);
    reveal->setObjectName(QStringLiteral("recording-reveal"));
    wrap->addWidget(reveal);
    // A saved recording can still lack its note. Saving is then offered again, and the button goes
    // away once the note is there.
    if (!recording.noteSaved) {
      auto* save = new QdButton(
          view_.word("save"),
          when(!busy, [view, item] { view->launch(view->save(item), "recording save"); }),
          QdButtonKind::quiet, actions);
      save->setObjectName(QStringLiteral("recording-save"));
      wrap->addWidget(save);
    }
  } else {
    // Resuming or saving this one also requires that the controller has no other unfinished
    // recording in hand.
    const bool free = !busy && !controller.unfinished();
    QPointer<RecordingDetail> self(this);
    auto* resume = new QdButton(view_.word("resume"),
                                when(free,
                                     [self, view, control, item] {
                                       // The detail closes before the recording resumes, leaving
                                       // the capture section on the page in view. The launch on
                                       // the next line uses only captured copies, so it does not
                                       // matter that the dialog is already on its way out.
                                       if (self) self->reject();
                                       view->launch(control->resume(item), "recording resume");
                                     }),
                                QdButtonKind::secondary, actions);
    resume->setObjectName(QStringLiteral("recording-resume"));
    wrap->addWidget(resume);
    auto* save =
        new QdButton(view_.word("save"),
                     when(free, [view, item] { view->launch(view->save(item), "recording save"); }),
                     QdButtonKind::primary, actions);
    save->setObjectName(QStringLiteral("recording-save"));
    wrap->addWidget(save);
  }
  auto* remove = new QdButton(
      view_.word("delete"),
      when(!locked, [view, item] { view->launch(view->remove(item), "recording delete"); }),
      QdButtonKind::destructive, actions);
  remove->setObjectName(QStringLiteral("recording-delete"));
  wrap->addWidget(remove);
  column->addWidget(actions);
  // A failed reveal is reported by the view together with the path. The signal for it also leads
  // to changed(), so the message appears in the open dialog without further steps.
  if (const auto path = view_.revealFailure(recording_)) {
    column->addWidget(revealFailureMessage(
        qs(ui::state::settingsCopyOf(view_.state().readinessPart()).text("reveal_failed")), *path,
        body));
  }
  column->addStretch(1);
  (void)running;

  auto* scroll = scrolling(body, content_);
  // With the bar permanently shown, the width left for the text does not change when the content
  // outgrows the dialog, so lines do not wrap anew.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  outer->addWidget(scroll, 1);
}

}  // namespace quendrile::screens::recordings
