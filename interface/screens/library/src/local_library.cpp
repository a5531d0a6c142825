/*
 * Offers and shows a read-only view of local notes and recordings. The entry decides whether its
 * button appears, first from the recordings in memory and then by asking the store scope by scope;
 * the page loads notes in pages and rebuilds its whole body from its fields after each change.
 * Both number their asynchronous work with generation_: whatever supersedes a request raises the
 * number, and a reply carrying an older one is dropped. Code resuming after a wait therefore
 * checks that its widget still lives, then the generation or permission, before touching members.
 * On the page, current() guards what its controls do.
 */
#include "interface/screens/library/local_library.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

#include "interface/design/qd_button.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_section_group.h"
#include "interface/design/qd_segment.h"
#include "interface/design/qd_text.h"
#include "interface/screens/notes/note_sheet.h"
#include "interface/screens/recordings/recording_text.h"
#include "interface/screens/recordings/recording_widgets.h"
#include "interface/state/account/account_flows.h"
#include "interface/state/detached_task.h"
#include "interface/state/knowledge/knowledge_controller.h"
#include "interface/state/knowledge/knowledge_repository.h"
#include "interface/state/recording/recording_controller.h"
#include "interface/state/settings_copy.h"

namespace quendrile::screens::library {

using channel::Value;
using design::QdColors;
using ui::state::KnowledgeRepository;
using ui::state::KnowledgeScope;
using ui::state::LoadState;
using Recording = std::shared_ptr<ui::state::LocalRecording>;

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The plan's recording text of `key`, empty when the plan or the key is missing.
QString recordingText(const ui::state::AppState& state, const char* key) {
  if (!state.readinessPart().plan()) return {};
  return qs(recordings::sheetWord(state.readinessPart().plan()->recording, key));
}

QString settingsText(const ui::state::AppState& state, const char* key) {
  return qs(ui::state::settingsCopyOf(state.readinessPart()).text(key));
}

// A folder outline on the kit's 16-unit icon grid.
design::QdIcon folderIcon() {
  // Drawn in 16ths of the box, so a box of 20 scales everything by 1.25, the pen's width included.
  // The save and restore pair keeps this scale and pen from reaching whatever the caller paints
  // next.
  return [](QPainter& painter, const QRectF& box, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 16.0, box.height() / 16.0);
    QPen pen(color, 1.3);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath path(QPointF(2, 4));
    path.lineTo(6, 4);
    path.lineTo(7.5, 5.5);
    path.lineTo(14, 5.5);
    path.lineTo(14, 12.5);
    path.lineTo(2, 12.5);
    path.closeSubpath();
    painter.drawPath(path);
    painter.restore();
  };
}

// A note row: title, optional preview, chevron; a click opens the note.
class NoteRow : public QWidget {
 public:
  // The parameter has been moved from once the body runs, so the chevron has to be given the
  // member onPressed_.
  NoteRow(const QString& title, const QString& preview, std::function<void()> onPressed,
          QWidget* parent = nullptr)
      : QWidget(parent), onPressed_(std::move(onPressed)) {
    setObjectName(QStringLiteral("library-note"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleText = new design::QdText(title, design::QdScale::bodyStrong(), &QdColors::text);
    titleText->setObjectName(QStringLiteral("library-note-title"));
    titleText->setOverflow(design::QdText::Overflow::elide);
    texts->addWidget(titleText);
    if (!preview.isEmpty()) {
      auto* previewText =
          new design::QdText(preview, design::QdScale::bodySm(), &QdColors::textSecondary);
      previewText->setObjectName(QStringLiteral("library-note-preview"));
      // Room for two lines of preview; adding 0.5 before the cast rounds to the nearest pixel. A
      // line box of 18.4 would give 36.8, which becomes 37.
      previewText->setMaximumHeight(
          static_cast<int>(design::QdScale::bodySm().lineBox() * 2 + 0.5));
      texts->addWidget(previewText);
    }
    row->addLayout(texts, 1);
    // No tooltip: Qt would read a title that looks like markup as rich text.
    auto* chevron = new recordings::IconButton(recordings::RecordingIcons::chevronRight(),
                                               &QdColors::textMuted, QString(), onPressed_);
    chevron->setAccessibleName(title);
    // The row itself takes the focus, so Tab stops once per note and not again at its chevron.
    chevron->setFocusPolicy(Qt::NoFocus);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
  }
  void click() {
    if (onPressed_) onPressed_();
  }

 protected:
  // Acts on release and only inside the row, so a press can be called off by dragging away first.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (rect().contains(event->position().toPoint())) click();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Space) {
      click();
      return;
    }
    QWidget::keyPressEvent(event);
  }

 private:
  std::function<void()> onPressed_;
};

}  // namespace

std::optional<std::string> signedInUser(const ui::state::AppState& state) {
  return account::signedInUserId(state.account());
}

bool ownedBy(const ui::state::LocalRecording& recording,
             const std::optional<std::string>& account) {
  // Two empty optionals compare equal, so without an account only recordings without an owner
  // match. An ownerless recording does not match a signed-in account.
  return recording.ownerAccount == account;
}

QString fullDate(std::int64_t unixSeconds, const std::string& localeTag) {
  const QLocale locale(qs(localeTag));
  // The instant is turned into local time before the date is cut from it; near midnight the UTC
  // date could be a different day.
  return locale.toString(QDateTime::fromSecsSinceEpoch(unixSeconds).toLocalTime().date(),
                         QLocale::LongFormat);
}

// --- The entry ---

LocalLibraryEntry::LocalLibraryEntry(ui::state::AppState& state, std::function<void()> open,
                                     QWidget* parent)
    : QWidget(parent), state_(state), open_(std::move(open)) {
  setObjectName(QStringLiteral("local-library-entry"));
  auto* layout = new QVBoxLayout(this);
  // Apart from what is above it, and from what may follow it below the readiness steps.
  layout->setContentsMargins(0, 16, 0, 16);
  ui::state::KnowledgeController& knowledge = state_.knowledge();
  // Recorded before the signal is connected, so only later revisions cause a new check.
  knowledgeRevision_ = knowledge.revision();
  ownedRecording_ = ownedRecordingAvailable();
  // The load and the account the entry is offered for.
  listening_.follow(&state_.readinessPart(), this, [this] { check(false); });
  listening_.follow(state_.account(), this, [this] { check(false); });
  connect(&knowledge, &ui::state::KnowledgeController::changed, this,
          [this] { knowledgeChanged(); });
  if (ui::state::RecordingController* recordings = state_.recordings()) {
    connect(recordings, &ui::state::RecordingController::changed, this,
            [this] { recordingsChanged(); });
  }
  check(true);
  // Needed even after the check: setAvailable(false) on an entry that is already unavailable
  // returns early, and without this call the empty widget would keep its place and margins.
  rebuild();
}

LocalLibraryEntry::~LocalLibraryEntry() {
  alive_ = false;
  ++generation_;
}

bool LocalLibraryEntry::ownedRecordingAvailable() const {
  const ui::state::RecordingController* recordings = state_.recordings();
  if (!recordings) return false;
  const std::optional<std::string> user = signedInUser(state_);
  // Wider than ownedBy: recordings without an owner count for a signed-in user too, because the
  // page lets that user switch between the device and the account.
  return std::any_of(
      recordings->items().begin(), recordings->items().end(),
      [&](const Recording& each) { return !each->ownerAccount || each->ownerAccount == user; });
}

// Works out anew whether the button may be offered. Without force it acts only when the load state
// or the user differs from last time; force is for changes in the content itself, where both may
// be the same.
void LocalLibraryEntry::check(bool force) {
  const LoadState loadState = state_.loadState();
  const std::optional<std::string> user = signedInUser(state_);
  const bool changed = lastLoadState_ != loadState || lastAccount_ != user;
  if (!changed && !force) return;
  lastLoadState_ = loadState;
  lastAccount_ = user;
  // From here on a probe still under way is outdated and may no longer change the button.
  const std::int64_t generation = ++generation_;
  ownedRecording_ = ownedRecordingAvailable();
  if (loadState != LoadState::ready) return setAvailable(false);
  // One readable recording is enough, so the store is not asked.
  if (ownedRecording_) return setAvailable(true);
  // A yes given for another user or load state must not stay visible while the probe runs. After a
  // forced check with nothing changed the button stays until the answer comes, which avoids a
  // flicker.
  if (changed) setAvailable(false);
  ui::state::runDetached(probe(generation, lastAccount_), "library probe");
}

// Asks the device scope and then the account's, stopping at the first that holds something. Only
// when no scope says yes is the button withdrawn.
QCoro::Task<> LocalLibraryEntry::probe(std::int64_t generation,
                                       std::optional<std::string> account) {
  QPointer<LocalLibraryEntry> self(this);
  // Held apart from the widget so that the check handed to the repository does not go through
  // `this`; that check tests self before it reads anything of the entry.
  ui::state::AppState* state = &state_;
  std::vector<KnowledgeScope> scopes{KnowledgeScope::device()};
  if (account) scopes.push_back(KnowledgeScope::of(*account));
  for (const KnowledgeScope& scope : scopes) {
    if (!self || self->generation_ != generation) co_return;
    KnowledgeRepository repository(
        state->context().api, scope, state->knowledge().clock(), [self, state, generation] {
          return self && self->alive_ && self->generation_ == generation &&
                 state->loadState() == LoadState::ready;
        });
    bool exists = false;
    try {
      const Value::Map answer = co_await repository.execute("exists");
      const auto found = answer.find("exists");
      // An answer without the key, or with something other than a boolean, counts as no.
      exists = found != answer.end() && found->second.isBool() && found->second.asBool();
    } catch (const std::exception&) {
      // A refused or expired probe moves on to the next scope.
    }
    // The entry may have been destroyed or checked again during the wait, so this has to come
    // before the result is used.
    if (!self || !self->alive_ || self->generation_ != generation) co_return;
    if (exists) {
      self->setAvailable(true);
      co_return;
    }
  }
  if (self && self->alive_ && self->generation_ == generation) self->setAvailable(false);
}

void LocalLibraryEntry::setAvailable(bool available) {
  if (available_ == available) return;
  available_ = available;
  if (alive_) rebuild();
}

// The controller also signals when ownership is unaffected; only a flip of the answer matters.
// When the last readable recording goes, the forced check falls through to the notes and the
// button stays until they answer.
void LocalLibraryEntry::recordingsChanged() {
  const bool owned = ownedRecordingAvailable();
  if (owned == ownedRecording_) return;
  ownedRecording_ = owned;
  check(true);
}

void LocalLibraryEntry::knowledgeChanged() {
  // Several signals in one turn of the event loop lead to a single check.
  if (knowledgeQueued_) return;
  knowledgeQueued_ = true;
  // Runs after the current event, when the controller's state can be read as a whole. With `this`
  // as context the call is dropped if the entry is destroyed first.
  QTimer::singleShot(0, this, [this] {
    knowledgeQueued_ = false;
    if (!alive_) return;
    ui::state::KnowledgeController& knowledge = state_.knowledge();
    // The revision is not recorded here, so the signal that follows the load still finds it new.
    if (knowledge.loading()) return;
    if (knowledge.revision() == knowledgeRevision_) return;
    knowledgeRevision_ = knowledge.revision();
    check(true);
  });
}

void LocalLibraryEntry::press() {
  // Tested again at the press, because the state can have moved on since the button was built. The
  // account must be the one the offer was checked for.
  if (!available_ || state_.loadState() != LoadState::ready) return;
  if (signedInUser(state_) != lastAccount_) return;
  if (open_) open_();
}

void LocalLibraryEntry::rebuild() {
  delete button_;
  button_ = nullptr;
  if (available_) {
    button_ = new design::QdButton(
        recordingText(state_, "library_open"), [this] { press(); }, design::QdButtonKind::secondary,
        this);
    button_->setObjectName(QStringLiteral("open-local-library"));
    button_->setLeadingIcon(folderIcon());
    static_cast<QVBoxLayout*>(layout())->addWidget(button_, 0, Qt::AlignLeft | Qt::AlignTop);
  }
  // Hides the whole entry, so its 16 pixels of margin above and below vanish with the button.
  setVisible(available_);
  updateGeometry();
}

// --- The page ---

LocalLibraryScreen::LocalLibraryScreen(ui::state::AppState& state, std::function<void()> onBack,
                                       QWidget* parent)
    : QWidget(parent), state_(state), account_(signedInUser(state)) {
  setObjectName(QStringLiteral("local-library"));
  const QString title = recordingText(state_, "library_title");
  setWindowTitle(title);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The header: back (when the page can be left) and the title.
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("library-bar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(16, 12, 24, 4);
  row->setSpacing(8);
  if (onBack) {
    // Named by Qt's own word for the back key, as the settings page's back button is; the
    // desktop's back shortcut (Alt+Left) does the same.
    auto* back = new recordings::IconButton(
        recordings::RecordingIcons::chevronLeft(), &QdColors::text,
        QKeySequence(Qt::Key_Back).toString(QKeySequence::NativeText), onBack, bar);
    back->setObjectName(QStringLiteral("library-back"));
    auto* shortcut = new QShortcut(QKeySequence::Back, this);
    // Limits the shortcut to times when the focus is in this page, so it does not act for other
    // widgets in the window.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, onBack);
    row->addWidget(back);
  } else {
    row->addSpacing(8);
  }
  auto* heading = new design::QdText(title, design::QdScale::title(), &QdColors::text, bar);
  heading->setObjectName(QStringLiteral("library-title"));
  row->addWidget(heading, 1);
  layout->addWidget(bar);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  // Exchanging the body moves the scroll bar as well. Those moves are ignored, so scrolledTo_
  // holds only positions reached outside a rebuild.
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (!rebuilding_) scrolledTo_ = value;
  });
  layout->addWidget(scroll_);
  ui::state::KnowledgeController& knowledge = state_.knowledge();
  knowledgeRevision_ = knowledge.revision();
  // The account the page shows and the plan's texts.
  listening_.follow(&state_.readinessPart(), this, [this] { changed(); });
  listening_.follow(state_.account(), this, [this] { changed(); });
  connect(&knowledge, &ui::state::KnowledgeController::changed, this,
          [this] { knowledgeChanged(); });
  if (ui::state::RecordingController* recordings = state_.recordings()) {
    connect(recordings, &ui::state::RecordingController::changed, this,
            [this] { recordingsChanged(); });
  }
  // load() returns at once on a page that is not current, so this call is what gives such a page
  // its body.
  rebuild();
  load();
}

LocalLibraryScreen::~LocalLibraryScreen() {
  // Gone before the stop: the controller announces it at once, and a page being destroyed
  // must not build itself again.
  ++generation_;
  alive_ = false;
  stopPlayback();
}

bool LocalLibraryScreen::current() const {
  // True only while the page may show content: not marked stale, application ready, and the same
  // user as when it was opened, where signed out on both occasions counts as the same.
  return alive_ && !stale_ && state_.loadState() == LoadState::ready &&
         signedInUser(state_) == account_;
}

std::vector<Recording> LocalLibraryScreen::recordingsShown() const {
  std::vector<Recording> shown;
  const ui::state::RecordingController* recordings = state_.recordings();
  if (!current() || !recordings) return shown;
  for (const Recording& each : recordings->items()) {
    // Follows the chosen scope, not the account: in the device scope a signed-in user sees only
    // recordings without an owner.
    if (ownedBy(*each, scope_.account)) shown.push_back(each);
  }
  return shown;
}

// Starts a first page, or the next one when `more` is set. The fields are reset and shown before
// the request goes out, so the progress bar appears and an old failure disappears at once.
void LocalLibraryScreen::load(bool more) {
  if (!current()) return;
  // A reply to any earlier request is now dropped, so two quick loads cannot mix their notes.
  const std::int64_t generation = ++generation_;
  loading_ = true;
  failed_ = false;
  if (!more) {
    // With `more`, the notes stay visible while the next page is on its way.
    items_.clear();
    cursor_.reset();
    scrolledTo_ = 0;  // a first page is read from its top
  }
  rebuild();
  ui::state::runDetached(request(generation, scope_, more), "library page");
}

// Fetches one page and applies it. The scope is a copy, so the request keeps the one it was
// started for even if the reader switches meanwhile.
QCoro::Task<> LocalLibraryScreen::request(std::int64_t generation, KnowledgeScope scope,
                                          bool more) {
  QPointer<LocalLibraryScreen> self(this);
  KnowledgeRepository repository(
      state_.context().api, scope, state_.knowledge().clock(),
      [self, generation] { return self && self->current() && self->generation_ == generation; });
  Value::Map arguments{{"filter", Value::Map{}}, {"limit", kLibraryPageSize}};
  // The cursor goes back exactly as the previous answer gave it; without one the query starts at
  // the first page.
  if (more && cursor_) arguments.insert_or_assign("cursor", *cursor_);
  bool ok = false;
  Value::Map answer;
  try {
    answer = co_await repository.execute("query", std::move(arguments));
    ok = true;
  } catch (const std::exception&) {
    ok = false;
  }
  // Has to be the first thing after the wait: the page may be gone, stale, or already loading
  // something else.
  if (!self || !self->current() || self->generation_ != generation) co_return;
  // Notes and cursor are left alone, so a retry after a failed next page continues from the same
  // place.
  if (!ok) {
    failed_ = true;
    loading_ = false;
    rebuild();
    co_return;
  }
  std::vector<ui::state::KnowledgeItem> page;
  if (const auto items = answer.find("items"); items != answer.end() && items->second.isList()) {
    for (const Value& each : items->second.asList()) {
      // Entries that are not maps are skipped; the rest of the page still appears.
      if (each.isMap()) page.push_back(ui::state::KnowledgeItem::fromJson(each.asMap()));
    }
  }
  if (more) {
    items_.insert(items_.end(), page.begin(), page.end());
  } else {
    items_ = std::move(page);
  }
  const auto next = answer.find("next_cursor");
  if (next != answer.end() && next->second.isMap()) {
    cursor_ = next->second.asMap();
  } else {
    // No cursor means the last page has been reached, and the button for more is then not built.
    cursor_.reset();
  }
  loading_ = false;
  rebuild();
}

void LocalLibraryScreen::changed() {
  // One way only: once stale_ is set, current() stays false. If u1 signs out and back in, this
  // page keeps the fixed text and a new one has to be opened.
  if (!alive_ || stale_ || current()) return;
  ++generation_;
  stopPlayback();
  stale_ = true;
  // The notes belong to the earlier account, so they are dropped and not merely hidden.
  items_.clear();
  cursor_.reset();
  loading_ = false;
  rebuild();
}

void LocalLibraryScreen::knowledgeChanged() {
  // Comes first so that a change of account noticed through this signal ends the page instead of
  // reloading it.
  changed();
  if (!current() || knowledgeQueued_) return;
  knowledgeQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    knowledgeQueued_ = false;
    if (!current()) return;
    ui::state::KnowledgeController& knowledge = state_.knowledge();
    if (knowledge.loading()) return;
    if (knowledge.revision() == knowledgeRevision_) return;
    knowledgeRevision_ = knowledge.revision();
    // Starts over with the first page at the top: a cursor from before the change may not fit the
    // new content, so further pages already read are given up.
    load();
  });
}

void LocalLibraryScreen::recordingsChanged() {
  if (alive_ && recordingsDigest() != shownRecordings_) rebuild();
}

// Puts all that the recordings section takes from the controller into one string. Anything newly
// shown there from the controller must be added here too, or the page will not rebuild when it
// changes.
std::string LocalLibraryScreen::recordingsDigest() const {
  const ui::state::RecordingController* recordings = state_.recordings();
  if (!recordings) return {};
  std::string digest;
  for (const Recording& each : recordingsShown()) {
    // A recording r1 in phase number 2, created at 100, adds "r1/2/100;". The phase decides its
    // status and buttons, the time its date.
    digest += each->id + '/' + std::to_string(static_cast<int>(each->phase)) + '/' +
              std::to_string(each->createdAt) + ';';
  }
  digest += recordings->playingId().value_or("") + ';';
  digest += recordings->busy() ? "busy;" : ";";
  digest +=
      recordings->current() && recordings->current()->phase == ui::state::RecordingPhase::recording
          ? "capturing;"
          : ";";
  digest += recordings->problem().value_or("");
  return digest;
}

void LocalLibraryScreen::selectScope(const KnowledgeScope& scope) {
  if (!current()) return;
  // What is playing belongs to the list being left, where its stop button would no longer be in
  // view.
  stopPlayback();
  scope_ = scope;
  rebuild();
  load();
}

// The one gate for playing and revealing, asked again after waits. The null checks stand first
// because the ownership test reads the recording.
bool LocalLibraryScreen::allowed(const Recording& recording) const {
  const ui::state::RecordingController* recordings = state_.recordings();
  if (!recording || !recordings || !current() || !ownedBy(*recording, scope_.account)) {
    return false;
  }
  // Compares pointers, not ids. A button keeps its recording alive through its capture, so a
  // removed one can still arrive here and is refused.
  return std::find(recordings->items().begin(), recordings->items().end(), recording) !=
         recordings->items().end();
}

void LocalLibraryScreen::playOrStop(const Recording& recording) {
  if (!allowed(recording)) return;
  if (state_.recordings()->playingId() == recording->id) {
    stopPlayback();
    return;
  }
  // Set before playback has begun, so that leaving the page or the scope during the start still
  // leads to a stop.
  playing_ = true;
  ui::state::runDetached(play(recording), "library playback");
}

QCoro::Task<> LocalLibraryScreen::play(Recording recording) {
  // The wait below can outlast both the page and the controller, so each is held by a pointer that
  // turns null when its object is destroyed.
  QPointer<LocalLibraryScreen> self(this);
  QPointer<ui::state::RecordingController> recordings(state_.recordings());
  try {
    co_await recordings->play(recording);
  } catch (const std::exception&) {
    // The controller reports a failed playback through its problem code.
  }
  // The scope or account may have changed while playback was starting, and a stop sent then can
  // have come too early to catch it. In that case playback is stopped again here.
  if (!self || self->allowed(recording)) co_return;
  self->playing_ = false;
  if (recordings) {
    try {
      co_await recordings->stopPlayback();
    } catch (const std::exception&) {
      // Nothing to stop is as good as stopped.
    }
  }
}

void LocalLibraryScreen::stopPlayback() {
  // Touches only playback this page asked for, so closing the page does not silence something
  // started elsewhere.
  if (!playing_) return;
  // Cleared before the stop is sent, so a second call sends nothing.
  playing_ = false;
  ui::state::RecordingController* recordings = state_.recordings();
  if (!recordings) return;
  // The controller is passed as an argument because a coroutine copies its parameters into its own
  // frame. Captures would live in the temporary lambda, which is gone once this statement ends
  // while the stop may still be waiting. Nothing here refers to the page, so the destructor can
  // use it.
  ui::state::runDetached(
      [](QPointer<ui::state::RecordingController> controller) -> QCoro::Task<> {
        try {
          if (controller) co_await controller->stopPlayback();
        } catch (const std::exception&) {
          // A failed stop changes nothing the page shows.
        }
      }(recordings),
      "library playback stop");
}

void LocalLibraryScreen::reveal(const Recording& recording) {
  if (!allowed(recording)) return;
  ui::state::runDetached(revealRecording(recording), "library reveal");
}

QCoro::Task<> LocalLibraryScreen::revealRecording(Recording recording) {
  QPointer<LocalLibraryScreen> self(this);
  QPointer<ui::state::RecordingController> recordings(state_.recordings());
  // The message from an earlier attempt goes before the new one starts, so whatever is shown
  // afterwards belongs to this attempt.
  if (revealFailed_) {
    revealFailed_.reset();
    rebuild();
  }
  // Read before the wait, while the check in reveal() still guarantees a controller.
  const QString path = QString::fromStdString(recordings->filePath(*recording));
  try {
    co_await recordings->reveal(recording);
  } catch (const std::exception&) {
    // A failure that arrives after a switch of scope or account is not shown, since its recording
    // is no longer in the list.
    if (self && self->allowed(recording)) {
      self->revealFailed_ = path;
      self->rebuild();
    }
  }
}

void LocalLibraryScreen::openNote(const std::string& noteId) {
  if (!current()) return;
  ui::state::runDetached(notes::showNoteSheet(this, state_, noteId, true, scope_), "library note");
}

// Replaces the whole body with one built from the present fields; methods here change fields and
// call this instead of editing widgets.
void LocalLibraryScreen::rebuild() {
  if (!alive_) return;
  // Stored with each build, so the next notification is compared with what is really on screen.
  shownRecordings_ = recordingsDigest();
  // The new body keeps the reader where they were (a next page arrives below them).
  rebuilding_ = true;
  // Taken out first because setWidget() would delete the old body at once, and the click being
  // handled may come from a control inside it. deleteLater() waits until that handler has
  // returned.
  QWidget* old = scroll_->takeWidget();
  if (old) old->deleteLater();
  QWidget* body = buildBody();
  scroll_->setWidget(body);
  // Lays the body out now, before the position is set, because a scroll bar cuts a value down to
  // its range. If 900 is cut to 300 in a short loading body, scrolledTo_ still holds 900 and a
  // later, longer body returns there.
  body->layout()->activate();
  scroll_->verticalScrollBar()->setValue(scrolledTo_);
  rebuilding_ = false;
}

QWidget* LocalLibraryScreen::buildBody() {
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("library-body"));
  auto* layout = new QVBoxLayout(body);
  // The header above gives the top its room.
  layout->setContentsMargins(24, 12, 24, 24);
  layout->setSpacing(0);
  // Asks current() and not just stale_, so no content is built in the moment between a change of
  // account and the notification of it.
  if (!current()) {
    auto* text = new design::QdText(recordingText(state_, "share_account_changed"),
                                    design::QdScale::body(), &QdColors::textSecondary);
    text->setObjectName(QStringLiteral("library-stale"));
    text->setAlignment(Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(text);
    layout->addStretch(1);
    return body;
  }
  auto* readOnly =
      new design::QdText(recordingText(state_, "library_read_only"),
                         design::QdScale::body().withSize(13), &QdColors::textSecondary);
  readOnly->setObjectName(QStringLiteral("library-read-only"));
  layout->addWidget(readOnly);
  layout->addSpacing(16);
  // Only an account present when the page was opened gives a choice of scope; a signed-out page
  // has just one.
  if (account_) {
    const QString device = QStringLiteral("device");
    const QString account = QStringLiteral("account");
    const account::AccountFlows* flows = state_.account();
    // The e-mail names the account; a session without one shows its user id.
    const bool hasEmail = flows && flows->authSession() && !flows->authSession()->email.empty();
    const QString email = hasEmail ? qs(flows->authSession()->email) : qs(*account_);
    design::QdSegmentSpec spec;
    spec.options = {{device, settingsText(state_, "knowledge_device")}, {account, email}};
    spec.selected = scope_.isDevice() ? device : account;
    // The value is compared with a captured copy of the option's key, since the local strings are
    // gone by the time the reader chooses.
    spec.onChanged = [this, account](const QString& value) {
      selectScope(value == account ? KnowledgeScope::of(*account_) : KnowledgeScope::device());
    };
    auto* segment = new design::QdSegment(spec);
    segment->setObjectName(QStringLiteral("library-scope"));
    auto* row = new QHBoxLayout;
    row->addWidget(segment);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addSpacing(16);
  }
  layout->addWidget(buildKnowledge());
  const std::vector<Recording> shown = recordingsShown();
  if (!shown.empty()) {
    layout->addSpacing(20);
    layout->addWidget(buildRecordings(shown));
  }
  layout->addStretch(1);
  return body;
}

// Progress, failure and notes are separate rows, not alternatives: while a next page loads or
// after it failed, the notes already there stay below. The first two never appear together, as
// load() clears failed_ and a failure clears loading_.
QWidget* LocalLibraryScreen::buildKnowledge() {
  std::vector<QWidget*> rows;
  if (loading_) {
    auto* bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("library-progress"));
    // An empty range makes Qt show a moving busy bar, as the number of notes is not known
    // beforehand.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(4);
    rows.push_back(bar);
  }
  if (failed_) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("library-failed"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new design::QdText(settingsText(state_, "note_load_failed"),
                                       design::QdScale::body(), &QdColors::negativeText),
                    1);
    auto* retry = new design::QdButton(
        settingsText(state_, "content_retry"), [this] { load(!items_.empty()); },
        design::QdButtonKind::quiet);
    retry->setObjectName(QStringLiteral("library-retry"));
    line->addWidget(retry);
    rows.push_back(row);
  }
  if (!loading_ && !failed_ && items_.empty()) {
    auto* empty = new design::QdText(settingsText(state_, "board_empty_title"),
                                     design::QdScale::body(), &QdColors::textSecondary);
    empty->setObjectName(QStringLiteral("library-empty"));
    rows.push_back(empty);
  }
  for (const ui::state::KnowledgeItem& item : items_) {
    const native::NoteSummary& note = item.summary;
    // A missing title and an empty one get the same substitute, so no row is left without a name.
    const QString title =
        !note.title || note.title->empty() ? settingsText(state_, "tpl_original") : qs(*note.title);
    // Copied for the click handler, because a reload clears items_ while the old row can still
    // exist.
    const std::string id = note.id;
    rows.push_back(new NoteRow(title, qs(note.preview), [this, id] { openNote(id); }));
  }
  // Hidden during a load so that the same cursor is not sent twice.
  if (cursor_ && !loading_) {
    auto* more = new design::QdButton(
        settingsText(state_, "knowledge_more"), [this] { load(true); },
        design::QdButtonKind::quiet);
    more->setObjectName(QStringLiteral("library-more"));
    rows.push_back(more);
  }
  auto* group = new design::QdSectionGroup(
      {.title = settingsText(state_, "knowledge_title"), .dividers = false}, rows);
  group->setObjectName(QStringLiteral("library-knowledge"));
  return group;
}

// Called only with a non-empty list, which recordingsShown() returns only when a controller
// exists; the pointer is therefore used without a check.
QWidget* LocalLibraryScreen::buildRecordings(const std::vector<Recording>& shown) {
  const ui::state::RecordingController* recordings = state_.recordings();
  std::vector<QWidget*> rows;
  QString failure;
  // At most one failure line is shown, and a failed reveal goes before a playback problem. Other
  // problem codes of the controller give no line here.
  if (revealFailed_) {
    auto* line =
        recordings::revealFailureMessage(settingsText(state_, "reveal_failed"), *revealFailed_);
    line->setObjectName(QStringLiteral("library-recording-failure"));
    rows.push_back(line);
  } else if (recordings->problem() == std::optional<std::string>("playback")) {
    failure = recordingText(state_, "playback");
  }
  if (!failure.isEmpty()) {
    auto* line =
        new design::QdText(failure, design::QdScale::body().withSize(13), &QdColors::negativeText);
    line->setObjectName(QStringLiteral("library-recording-failure"));
    rows.push_back(line);
  }
  // A recording in progress turns off play in each row, so that playback does not run during a
  // capture; reveal stays usable.
  const bool capturing =
      recordings->current() && recordings->current()->phase == ui::state::RecordingPhase::recording;
  for (const Recording& recording : shown) {
    const bool saved = recording->phase == ui::state::RecordingPhase::saved;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("library-recording"));
    // The rows share one object name; this property tells them apart.
    row->setProperty("recordingId", qs(recording->id));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new design::QdText(fullDate(recording->createdAt, state_.context().localeTag),
                                        design::QdScale::bodyStrong(), &QdColors::text));
    auto* subtitle =
        new design::QdText(recordingText(state_, saved ? "saved" : "library_recovery_note"),
                           design::QdScale::bodySm(), &QdColors::textSecondary);
    subtitle->setObjectName(QStringLiteral("library-recording-status"));
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    // A recording in any other phase, such as a paused one, gets the recovery note as its status
    // and no buttons.
    if (saved) {
      const bool thisPlays = recordings->playingId() == recording->id;
      // One button serves both actions. Its icon and label are fixed when it is built, so they
      // follow playback only because the digest contains the playing id.
      auto* play = new recordings::IconButton(
          thisPlays ? recordings::RecordingIcons::stop() : recordings::RecordingIcons::play(),
          &QdColors::text, recordingText(state_, thisPlays ? "stop_playback" : "play"),
          [this, recording] { playOrStop(recording); });
      play->setObjectName(QStringLiteral("library-play"));
      play->setEnabled(!recordings->busy() && !capturing);
      line->addWidget(play);
      // This local variable hides the method of the same name, which is why the handler has to
      // write this->reveal.
      auto* reveal =
          new recordings::IconButton(folderIcon(), &QdColors::text, recordingText(state_, "reveal"),
                                     [this, recording] { this->reveal(recording); });
      reveal->setObjectName(QStringLiteral("library-reveal"));
      line->addWidget(reveal);
    }
    rows.push_back(row);
  }
  auto* group = new design::QdSectionGroup(
      {.title = recordingText(state_, "title"), .dividers = false}, rows);
  group->setObjectName(QStringLiteral("library-recordings"));
  return group;
}

}  // namespace quendrile::screens::library
