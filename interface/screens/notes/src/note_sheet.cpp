/*
 * Shows one stored note in a sheet, saves edits to its text and lines, and wraps the sheet in a
 * modal dialog. runLoad() reads the note, its local transcript and then its attendees into fields,
 * and rebuild() draws the sheet from them; state changes queue a new load. generation_ marks the
 * newest load, so an older one stops after its next wait. runCommit() saves the text when the
 * focus leaves, before classifying and on closing, while single lines go through saveLine(). The
 * sheet serves the account signed in when it was made: once that changes, expireAccess() empties
 * it for good.
 */
#include "interface/screens/notes/note_sheet.h"

#include <qcoro/qcorosignal.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <string_view>
#include <vector>

#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_colors.h"
#include "interface/design/qd_icons.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_section_group.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/screens/knowledge/dialog_closed.h"
#include "interface/screens/knowledge/knowledge_classification_dialog.h"
#include "interface/screens/knowledge/knowledge_inputs.h"
#include "interface/screens/notes/editable_lines.h"
#include "interface/screens/notes/follow_up_panel.h"
#include "interface/screens/notes/note_icons.h"
#include "interface/screens/notes/summary_share_sheet.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/state/account/account_flows.h"
#include "interface/state/app_state.h"
#include "interface/state/detached_task.h"
#include "interface/state/notes/note_actions.h"
#include "interface/state/recording/recording_controller.h"
#include "interface/state/settings_copy.h"
#include "interface/state/settings_texts.h"
#include "interface/state/sync/synchronisation.h"
#include "interface/state/templates/cloud_templates.h"

namespace quendrile::screens::notes {

namespace {

using channel::Value;
using design::QdColors;
using design::QdScale;
using design::QdText;

// The keys are those of the note's "fields" map. The output blocks and the template buttons both
// appear in this order.
const char* const kOutputKeys[] = {"summary", "todo", "decisions", "outline"};

// The pointer leads into the map and is valid only while that entry stays in place.
const Value* member(const Value::Map& map, std::string_view key) {
  const auto found = map.find(key);
  return found != map.end() ? &found->second : nullptr;
}

std::optional<std::string> textMember(const Value::Map& map, std::string_view key) {
  const Value* value = member(map, key);
  if (value == nullptr || !value->isText()) return std::nullopt;
  return value->asText();
}

bool blank(std::string_view text) { return ui::state::trimmedText(text).empty(); }

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The text form of a stored value as a user reads it: texts as they are, numbers and flags
// written out, lists and maps as their items' text forms.
std::string textForm(const Value& value) {
  if (value.isText()) return value.asText();
  if (value.isNull()) return {};
  if (value.isBool()) return value.asBool() ? "true" : "false";
  if (value.isInt()) return std::to_string(value.asInt());
  if (value.isDouble()) return QString::number(value.asDouble()).toStdString();
  if (value.isList()) {
    std::string out;
    // The comma depends on whether anything was written before, not on the position: a null and
    // "a" give "a", while "a" and a null give "a, ".
    for (const Value& item : value.asList()) {
      if (!out.empty()) out += ", ";
      out += textForm(item);
    }
    return out;
  }
  // The kinds tested above are used up, so the value is read as a map here. A map inside a list is
  // flattened into the same line, without brackets.
  std::string out;
  for (const auto& [key, item] : value.asMap()) {
    if (!out.empty()) out += ", ";
    out += key + ": " + textForm(item);
  }
  return out;
}

QLabel* selectable(const QString& text, QWidget* parent = nullptr) {
  auto* label = new QLabel(text, parent);
  // Plain text, so that a note containing markup is shown as it was written.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label->setFont(QdScale::body().font());
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  return label;
}

QdText* caption(const std::string& text, QWidget* parent = nullptr) {
  return new QdText(qs(text), QdScale::caption(), &QdColors::textSecondary, parent);
}

// The side column's left edge: one physical pixel in the line colour.
class SideHairline : public QWidget {
 public:
  explicit SideHairline(QWidget* parent) : QWidget(parent) { setFixedWidth(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The widget takes one logical pixel of the layout, but the painted strip gets its width from
    // the hairline and can be thinner on a scaled screen.
    const design::QdBorderSide side = design::QdHairline::qdHairline(this);
    painter.fillRect(QRectF(0, 0, side.width, height()), QdColors::c(side.color));
  }
};

// The side column's background: the canvas colour.
class CanvasBox : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QdColors::c(design::QdThemeAccess::qd(this).canvas));
  }
};

// Waits for a task whose answer nobody reads (its effect shows through the state).
QCoro::Task<> ignoring(QCoro::Task<bool> task) { co_await std::move(task); }

QCoro::Task<std::optional<Value::Map>> readNoteOf(QPointer<ui::state::AppState> state,
                                                  std::string id) {
  // Thrown rather than answered with an empty note. In both cases runLoad() ends with loadFailed_
  // set, but after an exception the sheet keeps the note it had.
  if (!state || state->noteActions() == nullptr) throw std::runtime_error("no notes");
  co_return co_await state->noteActions()->readNote(std::move(id));
}

// Asks with a window-modal box and gives true only if Discard was clicked. Closing the box in
// another way counts as keeping the text, and Keep is the default button.
QCoro::Task<bool> askDiscard(QPointer<QWidget> parent) {
  QPointer<QMessageBox> box = new QMessageBox(parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setIcon(QMessageBox::Warning);
  box->setText(QStringLiteral("Discard the text that could not be saved?"));
  QPushButton* keep = box->addButton(QStringLiteral("Keep editing"), QMessageBox::RejectRole);
  QPushButton* discard = box->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
  box->setDefaultButton(keep);
  // The box deletes itself on closing, so the answer lives in a shared value that the click
  // handler and this coroutine both hold.
  auto chosen = std::make_shared<bool>(false);
  QObject::connect(discard, &QPushButton::clicked, box, [chosen] { *chosen = true; });
  box->open();
  co_await knowledge::DialogClosed(box);
  co_return *chosen;
}

}  // namespace

// --- Free functions ---

std::string noteOriginalText(const Value::Map& note) {
  // The note's own text comes first if it is not blank, then the text of a transcript map, then
  // the texts of a transcript list. Blank segments are skipped: "Hello", "  " and "Bye" give two
  // lines. Both the editor's first text and the test for an unsaved change use this result.
  if (auto text = textMember(note, "text"); text && !blank(*text)) return *text;
  const Value* transcript = member(note, "transcript");
  if (transcript == nullptr) return {};
  if (transcript->isMap()) return textMember(transcript->asMap(), "text").value_or("");
  if (!transcript->isList()) return {};
  std::string joined;
  bool first = true;
  for (const Value& segment : transcript->asList()) {
    if (!segment.isMap()) continue;
    auto text = textMember(segment.asMap(), "text");
    if (!text || blank(*text)) continue;
    if (!first) joined += '\n';
    joined += *text;
    first = false;
  }
  return joined;
}

// A note whose origin is absent or not a text counts as a plain note. The answer decides the
// sheet's layout and what its copy button takes.
bool isRecordingNote(const Value::Map& note) {
  const auto origin = textMember(note, "origin");
  return origin && (*origin == "meeting" || *origin == "call" || *origin == "ambient");
}

bool canRunTemplate(const TemplateInputs& inputs) {
  if (inputs.running) return false;
  if (!inputs.hasLocalTranscript) return inputs.hasSource;
  if (inputs.key != "summary") return inputs.hasSummary;
  return inputs.localRecording && inputs.summaryAvailable;
}

namespace {
NoteSheetOpeners& installedOpeners() {
  // Made at the first call, so openers can be installed before or after other static objects are
  // set up.
  static NoteSheetOpeners openers;
  return openers;
}
}  // namespace

// Replaces the openers installed before. Services already handed out are not changed.
void setNoteSheetOpeners(NoteSheetOpeners openers) { installedOpeners() = std::move(openers); }

NoteSheetServices noteSheetServices(ui::state::AppState& state) {
  NoteSheetServices services;
  // The services are stored in a sheet and may be called after the state is gone, so the functions
  // test this pointer.
  QPointer<ui::state::AppState> shared(&state);
  services.getNote = [shared](std::string id) { return readNoteOf(shared, std::move(id)); };
  if (ui::state::RecordingController* recordings = state.recordings()) {
    // The store is held by a plain pointer and has to outlive the sheets that use it. Without
    // recordings the operation stays empty and runLoad() skips the local transcript.
    ui::state::RecordingStore* store = &recordings->store();
    services.recordingOperation = [store](native::StoreRequest request) {
      return store->localRecordingOperation(std::move(request));
    };
  }
  services.copyText = [](const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
  };
  // The function only passes on a task and is not a coroutine itself, so its capture is not read
  // after a wait.
  services.classify = [shared](QWidget* parent, std::string noteId,
                               ui::state::KnowledgeRepository repository,
                               std::function<void()> onSaved) -> QCoro::Task<> {
    const native::SettingsCopy copy = shared ? ui::state::settingsCopyOf(shared->readinessPart())
                                             : ui::state::settingsCopyOf(nullptr);
    return knowledge::showKnowledgeClassification(parent, copy, std::move(noteId),
                                                  std::move(onSaved), std::move(repository));
  };
  services.confirmDiscard = [](QWidget* parent) { return askDiscard(parent); };
  // Without publications shareSummary stays empty, and the header then leaves out the share
  // button.
  if (state.publications() != nullptr) {
    services.shareSummary = [shared](QWidget* over, std::string noteId, std::string summary,
                                     std::string title) {
      if (!shared) return;
      ui::state::runDetached(showSummaryShareSheet(over, *shared, std::move(noteId),
                                                   std::move(summary), std::move(title)),
                             "summary share sheet");
    };
  }
  // Runs last, with the services above already set. openRecordings, openSpeakers and
  // summaryConsent are not set in this function, and the sheet tests each before it offers or
  // calls it.
  if (installedOpeners()) installedOpeners()(state, services);
  return services;
}

// --- The sheet ---

NoteSheet::NoteSheet(ui::state::AppState& state, std::string noteId,
                     ui::state::KnowledgeScope scope, bool readOnly, NoteSheetServices services,
                     QWidget* parent)
    : QWidget(parent),
      state_(state),
      noteId_(std::move(noteId)),
      scope_(std::move(scope)),
      readOnly_(readOnly),
      services_(std::move(services)),
      speakers_(ui::state::SpeakerSnapshot::fromTranscript(nullptr)) {
  setObjectName(QStringLiteral("note-sheet"));
  // Fixed for the sheet's life. When nobody is signed in it is empty, and a later sign-in ends the
  // access just as a change of account does.
  owner_ = signedInUser();

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* headerBox = new QWidget(this);
  header_ = new QHBoxLayout(headerBox);
  header_->setContentsMargins(20, 14, 14, 10);
  header_->setSpacing(6);
  column->addWidget(headerBox);
  saveFailedLine_ = new QdText(QString(), QdScale::bodySm(), &QdColors::negativeText, this);
  saveFailedLine_->setObjectName(QStringLiteral("note-save-failed"));
  saveFailedLine_->setContentsMargins(20, 0, 20, 8);
  saveFailedLine_->hide();
  column->addWidget(saveFailedLine_);

  editor_ = new QPlainTextEdit(this);
  editor_->setObjectName(QStringLiteral("note-source-editor"));
  editor_->setFrameShape(QFrame::NoFrame);
  editor_->setFont(QdScale::body().font());
  // The editor never scrolls by itself: its height follows its content and the area around the
  // body scrolls.
  editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  editor_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  editor_->viewport()->setAutoFillBackground(false);
  editor_->setAutoFillBackground(false);
  editor_->installEventFilter(this);
  editor_->hide();
  // The editor is at least three lines high and grows with its content.
  auto fitEditor = [this] {
    // The document's height is a number of lines. An empty text with a line spacing of 20, a
    // document margin of 4 and no contents margins gives 3 * 20 + 2 * 4 + 2 = 70 pixels.
    const int lines = std::max(3, static_cast<int>(editor_->document()->size().height()));
    const QMargins margins = editor_->contentsMargins();
    editor_->setFixedHeight(lines * editor_->fontMetrics().lineSpacing() +
                            2 * static_cast<int>(editor_->document()->documentMargin()) +
                            margins.top() + margins.bottom() + 2);
  };
  // The layout's size is followed instead of the text, because a new width wraps the lines
  // differently without changing the text.
  connect(editor_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
          this, fitEditor);
  fitEditor();
  connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
    // Set while the sheet itself fills or clears the editor, so that a loaded text does not count
    // as an edit.
    if (settingText_) return;
    dirty_ = true;
    // For a plain note the copy button takes the typed text, so its enabled state can change with
    // each key.
    rebuildHeader();
  });

  // The notes, the template runs, the account and its synchronisation, and the plan's texts.
  listening_.follow(state_.noteActions(), this, &NoteSheet::onStateChanged);
  listening_.follow(&state_.templateRuns(), this, &NoteSheet::onStateChanged);
  listening_.follow(state_.account(), this, &NoteSheet::onStateChanged);
  listening_.follow(state_.synchronisation(), this, &NoteSheet::onStateChanged);
  listening_.follow(&state_.readinessPart(), this, &NoteSheet::onStateChanged);
  connect(&state_.knowledge(), &ui::state::KnowledgeController::changed, this,
          &NoteSheet::onOwnership);
  if (ui::state::RecordingController* recordings = state_.recordings()) {
    connect(recordings, &ui::state::RecordingController::changed, this, [this] {
      // The speaker row and the recording-dependent buttons follow the controller; a rebuild
      // only when what they show changed (the controller also announces level ticks).
      if (!note_ || loading_ || loadFailed_) return;
      const std::string shown = recordingSignature();
      if (shown == recordingSignature_) return;
      rebuild();
    });
  }
  // Builds the content once before the load, so the sheet has something to show while the note is
  // read.
  rebuild();
  ui::state::runDetached(runLoad(this), "note load");
}

NoteSheet::~NoteSheet() {
  // Set first, so that a focus lost while the widgets are taken down does not start another
  // commit.
  closed_ = true;
  // An edit not yet saved is saved without waiting; the save runs to its end.
  if (readOnly_ || !note_ || !accessCurrent()) return;
  const std::string typed = editor_->toPlainText().toStdString();
  if (typed == noteOriginalText(*note_)) return;
  quendrile::notes::NoteActions* actions = state_.noteActions();
  if (actions == nullptr) return;
  // The check runs after the sheet is gone, so it holds the state and the owner and not the sheet.
  // With the state gone too, the save goes on only if it belonged to no account.
  QPointer<ui::state::AppState> state(&state_);
  const std::optional<std::string> owner = owner_;
  ui::state::runDetached(
      ignoring(actions->editNoteText(noteId_, typed,
                                     [state, owner] {
                                       if (!state) return !owner;
                                       return account::signedInUserId(state->account()) == owner;
                                     })),
      "note save on close");
}

void NoteSheet::setOnFollowUpChanged(std::function<void(bool)> callback) {
  onFollowUpChanged_ = std::move(callback);
}

void NoteSheet::setOnClose(std::function<void()> callback) { onClose_ = std::move(callback); }

QString NoteSheet::text() const { return editor_->toPlainText(); }

// Null when no list was made for the key yet or when its widget is gone.
EditableLines* NoteSheet::lines(const std::string& key) const {
  const auto found = lines_.find(key);
  return found != lines_.end() ? found->second.data() : nullptr;
}

// --- Access ---

std::optional<std::string> NoteSheet::signedInUser() const {
  return account::signedInUserId(state_.account());
}

// expired_ is not cleared again, so signing back in to the same account does not revive an open
// sheet.
bool NoteSheet::accessCurrent() const { return !expired_ && signedInUser() == owner_; }

// The test after each wait of a load: it fails once the sheet closed, the account changed or a
// newer load began.
bool NoteSheet::current(std::uint64_t generation) const {
  return !closed_ && accessCurrent() && generation_ == generation;
}

void NoteSheet::onOwnership() {
  if (closed_ || expired_) return;
  if (signedInUser() != owner_) expireAccess();
}

void NoteSheet::onStateChanged() {
  if (closed_) return;
  onOwnership();
  if (!accessCurrent() || reloadQueued_) return;
  // One reload per event-loop turn, however many notifications came.
  reloadQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    reloadQueued_ = false;
    // loading_ is not set here, unlike in reload(), so the note stays on the screen while it is
    // read again.
    if (!closed_ && accessCurrent()) ui::state::runDetached(runLoad(this), "note load");
  });
}

void NoteSheet::expireAccess() {
  expired_ = true;
  // A load still waiting finds a newer generation and leaves the emptied sheet alone.
  ++generation_;
  if (closed_) return;
  note_.reset();
  localTranscript_.reset();
  speakers_ = ui::state::SpeakerSnapshot::fromTranscript(nullptr);
  settingText_ = true;
  editor_->clear();
  settingText_ = false;
  dirty_ = false;
  loading_ = false;
  // Without access the sheet shows the failure status, whose retry button is disabled by expired_.
  loadFailed_ = true;
  rebuild();
}

ui::state::KnowledgeScope NoteSheet::scopeOf(const Value::Map& note) const {
  // Looks for meta, extra, recording_account in turn and tests the kind at each step. A note
  // recorded under an account is read in that account's scope; if a step is absent or of another
  // kind, the scope given to the sheet applies.
  const Value* meta = member(note, "meta");
  const Value* extra = meta != nullptr && meta->isMap() ? member(meta->asMap(), "extra") : nullptr;
  const Value* account =
      extra != nullptr && extra->isMap() ? member(extra->asMap(), "recording_account") : nullptr;
  if (account != nullptr && account->isText() && !account->asText().empty()) {
    return ui::state::KnowledgeScope::of(account->asText());
  }
  return scope_;
}

ui::state::KnowledgeRepository NoteSheet::repositoryFor(ui::state::KnowledgeScope scope) const {
  QPointer<ui::state::AppState> state(&state_);
  const std::optional<std::string> user = signedInUser();
  const std::optional<std::string> scopeAccount = scope.account;
  // Allows a request only while the user of this moment is still signed in and, if the scope names
  // an account, is that account. For a scope of "a" with "b" signed in the check fails from the
  // start.
  auto check = [state, user, scopeAccount] {
    if (!state) return false;
    const std::optional<std::string> now = account::signedInUserId(state->account());
    if (now != user) return false;
    return !scopeAccount || now == scopeAccount;
  };
  return ui::state::KnowledgeRepository(state_.context().api, std::move(scope),
                                        state_.context().clock, check, &state_.knowledge());
}

// --- Loading ---

void NoteSheet::reload() {
  if (closed_ || expired_) return;
  // Shows the progress at once. runLoad() clears the flag again, after a failure as well.
  loading_ = true;
  loadFailed_ = false;
  rebuild();
  ui::state::runDetached(runLoad(this), "note load");
}

QCoro::Task<> NoteSheet::runLoad(QPointer<NoteSheet> self) {
  if (!self || self->closed_ || !self->accessCurrent()) co_return;
  // With load 4 still waiting when load 5 starts, generation_ is 5, so load 4 ends at its next
  // test and writes nothing.
  const std::uint64_t generation = ++self->generation_;
  const std::string noteId = self->noteId_;
  // Copied into the coroutine, because the sheet and its services can be deleted while a call is
  // running.
  auto getNote = self->services_.getNote;
  auto transcriptOf = self->services_.recordingOperation;
  try {
    std::string id = noteId;
    std::optional<Value::Map> note = co_await getNote(std::move(id));
    if (!self || !self->current(generation)) co_return;
    std::optional<std::string> transcript;
    ui::state::SpeakerSnapshot speakers = ui::state::SpeakerSnapshot::fromTranscript(nullptr);
    if (note) {
      const ui::state::KnowledgeScope scope = self->scopeOf(*note);
      // The note belongs to another account than the one signed in. A scope without an account
      // passes.
      if (scope.account && scope.account != self->signedInUser()) {
        self->expireAccess();
        co_return;
      }
      // The note's classification must be readable in its scope; the answer itself is not used.
      const ui::state::KnowledgeRepository check(self->state_.context().api, scope,
                                                 self->state_.context().clock, {},
                                                 &self->state_.knowledge());
      std::string classified = noteId;
      // An exception here goes to the last handler, so the load ends in the failure status and not
      // in the note.
      co_await check.get(std::move(classified));
      if (!self || !self->current(generation)) co_return;
      // For a plain note the transcript stays empty, which also clears one kept from an earlier
      // load.
      if (isRecordingNote(*note) && transcriptOf) {
        native::StoreRequest request{{"op", "recording_local_transcript_get"},
                                     {"scope", scope.toJson()},
                                     {"note_id", noteId}};
        std::optional<Value::Map> answer;
        try {
          answer = co_await transcriptOf(std::move(request));
        } catch (const ui::state::Abandoned&) {
          // Abandoned is passed on by the coroutines here, while other exceptions are turned into
          // a failed read or save.
          throw;
        } catch (...) {
          answer.reset();
        }
        if (!self || !self->current(generation)) co_return;
        if (!answer) {
          // A failed read keeps what the sheet shows.
          transcript = self->localTranscript_;
          speakers = self->speakers_;
        } else if (const Value* found = member(*answer, "transcript"); found && found->isMap()) {
          // Speaker data that cannot be read does not cost the transcript: the row gets the status
          // "failed" and the text below is still taken.
          try {
            speakers = ui::state::SpeakerSnapshot::fromTranscript(found);
          } catch (const ui::state::SpeakerFailure&) {
            speakers = ui::state::SpeakerSnapshot::fromTranscript(nullptr).withStatus("failed",
                                                                                      "protocol");
          }
          const Value::Map& map = found->asMap();
          if (auto text = textMember(map, "text")) {
            transcript = *text;
          } else {
            std::string joined;
            // A flag and not a test for an empty result, since empty segments are kept here:
            // "Hello", "" and "Bye" give three lines, the middle one empty.
            bool first = true;
            if (const Value* segments = member(map, "segments"); segments && segments->isList()) {
              for (const Value& segment : segments->asList()) {
                if (!segment.isMap()) continue;
                auto text = textMember(segment.asMap(), "text");
                if (!text) continue;
                if (!first) joined += '\n';
                joined += *text;
                first = false;
              }
            }
            // Without usable segments this is an empty text but still a value, so the sheet treats
            // the recording as locally transcribed.
            transcript = joined;
          }
        }
      }
    }
    // The three are set together after the last wait, so a rebuild in between cannot mix an old
    // transcript with a new note.
    self->note_ = note;
    self->localTranscript_ = transcript;
    self->speakers_ = speakers;
    // A reload does not overwrite a text that is being edited or waits to be saved; only note_
    // below the editor is renewed.
    if (note && !self->editorFocused_ && !self->dirty_) {
      self->settingText_ = true;
      self->editor_->setPlainText(qs(noteOriginalText(*note)));
      self->settingText_ = false;
    }
    self->loading_ = false;
    self->loadFailed_ = !note.has_value();
    self->rebuild();
    // The names need further requests, so the note is shown first. The attendees belong to this
    // load's generation and do not begin a new one.
    if (note) ui::state::runDetached(runAttendees(self, generation), "note attendees");
  } catch (const ui::state::Abandoned&) {
    throw;
  } catch (...) {
    // A failure of an overtaken load is dropped, as it would hide what the newer one shows.
    if (self && !self->closed_ && self->generation_ == generation) {
      self->loading_ = false;
      self->loadFailed_ = true;
      self->rebuild();
    }
  }
}

QCoro::Task<> NoteSheet::runAttendees(QPointer<NoteSheet> self, std::uint64_t generation) {
  if (!self || !self->note_) co_return;
  // Reads the people of the note's classification, then the list of entities, and matches them by
  // id. The repository is held here so that it lives through both waits.
  const ui::state::KnowledgeRepository repository =
      self->repositoryFor(self->scopeOf(*self->note_));
  try {
    std::string id = self->noteId_;
    const ui::state::KnowledgeClassification classification =
        co_await repository.get(std::move(id));
    if (!self) co_return;
    std::vector<std::string> entityIds;
    if (const Value* people = member(classification.values, "people"); people && people->isList()) {
      for (const Value& person : people->asList()) {
        if (!person.isMap()) continue;
        auto entity = textMember(person.asMap(), "entity_id");
        if (entity) entityIds.push_back(*entity);
      }
    }
    if (entityIds.empty()) {
      // A note whose people were all removed loses its old names; the rebuild is spared if there
      // were none.
      if (!self->closed_ && self->generation_ == generation && !self->attendees_.empty()) {
        self->attendees_.clear();
        self->rebuild();
      }
      co_return;
    }
    // Archived entities are asked for too, so a person archived since then still has a name.
    Value::Map arguments{{"include_archived", true}};
    const Value::Map answer = co_await repository.execute("entity_list", std::move(arguments));
    if (!self) co_return;
    std::map<std::string, std::string> names;
    if (const Value* entities = member(answer, "entities"); entities && entities->isList()) {
      for (const Value& entity : entities->asList()) {
        if (!entity.isMap()) continue;
        auto id = textMember(entity.asMap(), "id");
        auto name = textMember(entity.asMap(), "name");
        if (id && name) names[*id] = *name;
      }
    }
    std::vector<std::string> attendees;
    // Keeps the order of the classification and skips ids without a name: the ids b, a, x with the
    // names a = Ana and b = Ben give Ben, Ana.
    for (const std::string& id : entityIds) {
      if (auto found = names.find(id); found != names.end()) attendees.push_back(found->second);
    }
    if (self->closed_ || self->generation_ != generation) co_return;
    // This runs after each load that found a note, so the sheet is built a second time only if the
    // names changed.
    if (attendees != self->attendees_) {
      self->attendees_ = std::move(attendees);
      self->rebuild();
    }
  } catch (const ui::state::Abandoned&) {
    throw;
  } catch (...) {
    // The names shown stay as they were.
  }
}

// --- Saving and closing ---

QCoro::Task<bool> NoteSheet::commit() { return runCommit(this); }

QCoro::Task<bool> NoteSheet::runCommit(QPointer<NoteSheet> self) {
  // True means that nothing is left to save or that the save went through, which also holds for a
  // read-only sheet and one without a note. False means the text is not stored, and runClose()
  // then keeps the sheet open.
  if (!self) co_return true;
  if (self->readOnly_) co_return true;
  if (!self->accessCurrent()) co_return false;
  if (self->saving_) {
    // Every commit during a save answers that save's result.
    const auto saved = co_await qCoro(self.data(), &NoteSheet::saveFinished);
    co_return saved;
  }
  if (!self->note_) co_return true;
  const std::string typed = self->editor_->toPlainText().toStdString();
  // Compared with the text as it was derived for the editor. An untouched transcript is therefore
  // not written back as the note's own text.
  if (typed == noteOriginalText(*self->note_)) {
    self->dirty_ = false;
    co_return true;
  }
  quendrile::notes::NoteActions* actions = self->state_.noteActions();
  if (actions == nullptr) co_return false;
  // The save stops only when the account changes, not when the sheet closes.
  QPointer<ui::state::AppState> state(&self->state_);
  const std::optional<std::string> owner = self->owner_;
  auto stillCurrent = [state, owner, self] {
    // If the sheet is gone, the account alone decides; if it is still there, an ended access stops
    // the save even when the same user has signed in again.
    if (self && self->expired_) return false;
    if (!state) return !owner;
    return account::signedInUserId(state->account()) == owner;
  };
  self->saving_ = true;
  bool saved = false;
  try {
    saved = co_await actions->editNoteText(self->noteId_, typed, stillCurrent);
  } catch (const ui::state::Abandoned&) {
    throw;
  } catch (...) {
    saved = false;
  }
  if (!self) co_return saved;
  self->saving_ = false;
  if (!self->closed_ && self->accessCurrent()) {
    self->saveFailed_ = !saved;
    // The saved text goes into note_ at once, so the next commit compares with it without a
    // reload. dirty_ stays set if more was typed during the save, which tells runClose() to save
    // again.
    if (saved) {
      (*self->note_)["text"] = typed;
      if (self->editor_->toPlainText().toStdString() == typed) self->dirty_ = false;
      self->offerDiscard_ = false;
    }
    self->rebuild();
  }
  // Sent also when the sheet has closed or lost its access, because commits waiting for this
  // signal would otherwise not go on. saving_ is already false by then.
  Q_EMIT self->saveFinished(saved);
  co_return saved;
}

QCoro::Task<> NoteSheet::close() { return runClose(this); }

QCoro::Task<> NoteSheet::runClose(QPointer<NoteSheet> self) {
  if (!self || self->closed_) co_return;
  // Without access nothing can be saved, so the sheet just ends.
  if (!self->accessCurrent()) {
    self->finish();
    co_return;
  }
  // A second close while the first waits for the save or for the question does nothing.
  if (self->closing_) co_return;
  self->closing_ = true;
  // Read before the commit, which can change both flags. The first refused close sets
  // offerDiscard_ and stays; the second finds both set, tries the save once more and asks about
  // discarding only if that fails too.
  const bool secondAfterFailure = self->saveFailed_ && self->offerDiscard_;
  bool saved = co_await runCommit(self);
  if (!self || self->closed_) co_return;
  while (saved && self->dirty_ && !self->closed_) {
    // The text changed while the save ran: save the newer text too before closing.
    saved = co_await runCommit(self);
    if (!self || self->closed_) co_return;
  }
  if (saved) {
    self->closing_ = false;
    self->finish();
    co_return;
  }
  if (!secondAfterFailure || !self->services_.confirmDiscard) {
    // The first refused close keeps the sheet with the failure line; the next one may discard.
    self->offerDiscard_ = true;
    self->closing_ = false;
    co_return;
  }
  const bool discard = co_await self->services_.confirmDiscard(self.data());
  if (!self || self->closed_) co_return;
  self->closing_ = false;
  if (discard) {
    self->note_.reset();  // nothing is saved on the way out
    self->finish();
  }
}

// With a callback the owner marks the sheet closed through markClosed(), as the dialog does before
// it ends. Without one the sheet marks itself.
void NoteSheet::finish() {
  if (closed_) return;
  if (onClose_) {
    onClose_();
  } else {
    closed_ = true;
  }
}

void NoteSheet::markClosed() { closed_ = true; }

QCoro::Task<bool> NoteSheet::saveLine(std::string key, std::int64_t index, std::string text) {
  if (readOnly_ || !accessCurrent()) co_return false;
  quendrile::notes::NoteActions* actions = state_.noteActions();
  if (actions == nullptr) co_return false;
  QPointer<NoteSheet> self(this);
  // Stricter than the check in runCommit(): saving a line also stops when the sheet closes.
  auto stillCurrent = [self] { return self && !self->closed_ && self->accessCurrent(); };
  bool saved = false;
  try {
    saved = co_await actions->editNoteLine(noteId_, std::move(key), index, std::move(text),
                                           stillCurrent);
  } catch (const ui::state::Abandoned&) {
    throw;
  } catch (...) {
    saved = false;
  }
  if (!self || self->closed_) co_return saved;
  // The false answer also makes the list open its editor again on the typed text.
  if (!saved) {
    self->saveFailed_ = true;
    self->rebuild();
  } else if (self->saveFailed_) {
    // A line saved later takes back the failure message. If none was shown, nothing is rebuilt
    // here.
    self->saveFailed_ = false;
    self->rebuild();
  }
  co_return saved;
}

// --- Texts and derived values ---

std::string NoteSheet::t(const std::string& key) const {
  return ui::state::settingsCopyOf(state_.readinessPart()).text(key);
}

std::string NoteSheet::recordingText(const std::string& key) const {
  // Empty without a plan or without the key. The share button and the speaker status are left out
  // when their text is empty.
  if (!state_.readinessPart().plan()) return {};
  const auto found = state_.readinessPart().plan()->recording.find(key);
  return found != state_.readinessPart().plan()->recording.end() ? found->second : std::string();
}

std::string NoteSheet::shellText(const std::string& key) const {
  return state_.readinessPart().plan() ? state_.readinessPart().plan()->say(key) : std::string();
}

// The reference leads into note_ and ends when the note is replaced. The static map gives callers
// something to refer to when there is no note or its fields are not a map.
const Value::Map& NoteSheet::fields() const {
  static const Value::Map empty;
  if (!note_) return empty;
  const Value* fields = member(*note_, "fields");
  return fields != nullptr && fields->isMap() ? fields->asMap() : empty;
}

bool NoteSheet::isRecording() const { return note_ && isRecordingNote(*note_); }

// The pointer belongs to the controller's list and is for use at once; the button handlers keep
// the recording's id instead.
const ui::state::LocalRecording* NoteSheet::localRecording() const {
  ui::state::RecordingController* recordings = state_.recordings();
  if (recordings == nullptr) return nullptr;
  for (const auto& item : recordings->items()) {
    if (item && item->id == noteId_) return item.get();
  }
  return nullptr;
}

bool NoteSheet::summaryAvailable() const {
  return state_.recordings() != nullptr && state_.recordings()->summaryAvailable();
}

std::string NoteSheet::primaryCopy() const {
  // For a plain note the editor's text, unsaved changes included; for a recording only its
  // summary, with list items on lines of their own. An empty result disables the copy button.
  if (!accessCurrent()) return {};
  if (!isRecording()) return editor_->toPlainText().toStdString();
  const Value* summary = member(fields(), "summary");
  if (summary == nullptr) return {};
  if (summary->isText()) return summary->asText();
  if (!summary->isList()) return {};
  std::string joined;
  bool first = true;
  for (const Value& item : summary->asList()) {
    if (!first) joined += '\n';
    joined += textForm(item);
    first = false;
  }
  return joined;
}

std::string NoteSheet::recordingSignature() const {
  const ui::state::LocalRecording* recording = localRecording();
  // Puts what the sheet shows of the recording into one text. A recording in phase 3 with its note
  // saved, summaries available and two identified speakers gives "r3s+", the status and "i2";
  // without a recording it is "none" and the summary sign. A new thing shown from the controller
  // has to be added here, or its change does not rebuild the sheet.
  std::string out = recording ? "r" + std::to_string(static_cast<int>(recording->phase)) +
                                    (recording->noteSaved ? "s" : "-")
                              : "none";
  out += summaryAvailable() ? "+" : "-";
  if (recording && state_.recordings()) {
    const ui::state::SpeakerSnapshot snapshot = state_.recordings()->speakersFor(*recording);
    out +=
        snapshot.status + (snapshot.identified ? "i" : "-") + std::to_string(snapshot.speakerCount);
  }
  return out;
}

bool NoteSheet::wantsFollowUp() const {
  if (loading_ || loadFailed_ || !note_) return false;
  if (!state_.readinessPart().plan() || !isRecording() || !accessCurrent()) return false;
  if (shellText("followup_title").empty()) return false;
  // One decision or one task is enough for a follow-up.
  return !quendrile::notes::noteLines(*note_, "decisions").empty() ||
         !quendrile::notes::noteLines(*note_, "todo").empty();
}

// --- Building ---

void NoteSheet::rebuild() {
  if (closed_) return;
  // Stored for the controller's listener, which rebuilds only when a fresh signature differs from
  // this one.
  recordingSignature_ = recordingSignature();
  const bool followUp = wantsFollowUp();
  // The first build always reports, later ones only a change. The report waits for the next turn,
  // because the dialog answers it with a new size, and that could start a rebuild inside this one.
  if (!followUpShown_ || *followUpShown_ != followUp) {
    followUpShown_ = followUp;
    QPointer<NoteSheet> self(this);
    QTimer::singleShot(0, this, [self, followUp] {
      if (self && self->onFollowUpChanged_) self->onFollowUpChanged_(followUp);
    });
  }
  rebuildHeader();
  const bool showNote = !loading_ && !loadFailed_ && note_;
  saveFailedLine_->setText(qs(t("content_save_failed")));
  saveFailedLine_->setVisible(showNote && saveFailed_);

  // The editor and the line lists live on across rebuilds (focus, typed text, the line being
  // edited); they are taken out of the old content before it goes, and the focus comes back.
  QWidget* focused = QApplication::focusWidget();
  const bool editorFocus = focused != nullptr && focused == editor_;
  std::optional<std::string> linesFocus;
  for (auto& [key, lines] : lines_) {
    if (focused != nullptr && lines && lines->isAncestorOf(focused)) linesFocus = key;
  }
  // Hiding the editor takes its focus, and the event filter would commit the text for that.
  rebuilding_ = true;
  int scrolled = scroll_ != nullptr ? scroll_->verticalScrollBar()->value() : 0;
  editor_->hide();
  editor_->setParent(this);
  // The lists must leave the old content, which would otherwise delete them as its children. One
  // that is not placed again stays hidden under the sheet.
  for (auto& [key, lines] : lines_) {
    if (lines) {
      lines->hide();
      lines->setParent(this);
    }
  }
  if (content_ != nullptr) {
    content_->hide();
    // Deleted later, since a button inside this content may have called for the rebuild.
    content_->deleteLater();
    content_ = nullptr;
    scroll_ = nullptr;
  }
  // The width that chose the layout; resizeEvent() compares the new width with it.
  builtWidth_ = width();
  content_ = showNote ? buildBody(width()) : buildStatus();
  content_->setParent(this);
  static_cast<QVBoxLayout*>(layout())->addWidget(content_, 1);
  content_->show();
  // The new content may not contain the editor, for instance when the original text of a recording
  // is folded away.
  if (editorFocus && editor_->isVisible()) editor_->setFocus(Qt::OtherFocusReason);
  if (linesFocus) {
    EditableLines* lines = this->lines(*linesFocus);
    if (lines != nullptr && lines->editor() != nullptr && lines->isVisible()) {
      lines->editor()->setFocus(Qt::OtherFocusReason);
    }
  }
  rebuilding_ = false;
  if (scroll_ != nullptr && scrolled > 0) {
    QPointer<QScrollArea> area(scroll_);
    // A new scroll area has no range until it is laid out, so the old position is set on the next
    // turn.
    QTimer::singleShot(0, this, [area, scrolled] {
      if (area) area->verticalScrollBar()->setValue(scrolled);
    });
  }
}

void NoteSheet::rebuildHeader() {
  // Called at each typed change and by each rebuild. The whole row is made anew, and its old
  // widgets go on a later turn because one of them may have caused the call.
  while (QLayoutItem* item = header_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  const bool showNote = !loading_ && !loadFailed_ && note_;
  std::string title;
  if (note_) {
    if (auto stored = textMember(*note_, "title"); stored && !stored->empty()) title = *stored;
  }
  // Also the title while nothing is loaded.
  if (title.empty()) title = t("tpl_original");
  auto* titleText = new QdText(qs(title), QdScale::heading(), &QdColors::text);
  titleText->setObjectName(QStringLiteral("note-title"));
  titleText->setOverflow(QdText::Overflow::elide);
  // With its own width ignored, a long title is cut to what the buttons leave and does not widen
  // the sheet.
  titleText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  header_->addWidget(titleText, 1);
  const bool current = accessCurrent();

  const ui::state::LocalRecording* recording = localRecording();
  if (!readOnly_ && current && state_.readinessPart().plan() &&
      !state_.readinessPart().plan()->recording.empty() && recording && services_.openRecordings) {
    auto* button =
        new SettingsIconButton(NoteIcons::headphones(), qs(recordingText("title")), [this] {
          // The account can change between the build and the click, so the handlers test the
          // access again.
          if (accessCurrent()) services_.openRecordings(this);
        });
    button->setObjectName(QStringLiteral("note-recordings"));
    header_->addWidget(button);
  }
  const std::string copyText = showNote ? primaryCopy() : std::string();
  const std::string ownerAccount = signedInUser().value_or("");
  // Sharing needs a summary and a locally processed recording that is saved together with its
  // note. A recording with an owner must belong to the signed-in account; one without an owner
  // passes.
  if (!readOnly_ && showNote && current && isRecording() && !blank(copyText) && recording &&
      !recordingText("share_action").empty() && services_.shareSummary &&
      recording->phase == ui::state::RecordingPhase::saved && recording->noteSaved &&
      recording->processingSource == "local" &&
      (!recording->ownerAccount || *recording->ownerAccount == ownerAccount)) {
    auto* button =
        new SettingsIconButton(NoteIcons::share(), qs(recordingText("share_action")), [this] {
          if (!accessCurrent() || !note_) return;
          services_.shareSummary(this, noteId_, primaryCopy(),
                                 textMember(*note_, "title").value_or(""));
        });
    button->setObjectName(QStringLiteral("note-share-summary"));
    header_->addWidget(button);
  }
  if (showNote) {
    QString tip = qs(t("history_copy"));
    if (isRecording()) tip += QStringLiteral(" · ") + qs(t("tpl_summary"));
    auto* button = new SettingsIconButton(design::QdIcons::copy(), tip, [this] {
      // Read at the click, so text typed since the header was built is included.
      const std::string text = primaryCopy();
      if (accessCurrent() && !text.empty() && services_.copyText) services_.copyText(qs(text));
    });
    button->setObjectName(QStringLiteral("note-copy"));
    button->setEnabled(!copyText.empty());
    header_->addWidget(button);
  }
  auto* close = new SettingsIconButton(design::QdIcons::close(), tr("Close"), [this] {
    ui::state::runDetached(runClose(this), "note close");
  });
  close->setObjectName(QStringLiteral("note-close"));
  header_->addWidget(close);
}

QWidget* NoteSheet::buildStatus() {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(24, 24, 24, 24);
  column->addStretch(1);
  // Stands in for the body while there is no note to show: a progress bar during the load,
  // otherwise the failure text with a retry.
  if (loading_) {
    auto* progress = new design::QdProgress(std::nullopt, QString(), box);
    progress->setObjectName(QStringLiteral("note-loading"));
    progress->setMaximumWidth(240);
    column->addWidget(progress, 0, Qt::AlignHCenter);
  } else {
    auto* icon = new design::QdIconView(NoteIcons::document(), &QdColors::textMuted, QSize(32, 32),
                                        QRectF(0, 0, 32, 32), box);
    icon->setFixedSize(32, 32);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* failed =
        new QdText(qs(t("note_load_failed")), QdScale::body(), &QdColors::textSecondary, box);
    failed->setObjectName(QStringLiteral("note-load-failed"));
    failed->setAlignment(Qt::AlignHCenter);
    column->addWidget(failed);
    auto* retry = new knowledge::KnowledgeIconTextButton(
        NoteIcons::refresh(), qs(t("content_retry")),
        knowledge::KnowledgeIconTextButton::Look::outlined, [this] { reload(); }, box);
    retry->setObjectName(QStringLiteral("note-retry"));
    // After the access ended reload() returns at once, so the button offers nothing then.
    retry->setEnabled(!expired_);
    column->addWidget(retry, 0, Qt::AlignHCenter);
  }
  column->addStretch(2);
  return box;
}

QWidget* NoteSheet::buildBody(int width) {
  const bool followUp = wantsFollowUp();
  // The follow-up stands in a column of its own if the width allows it, and otherwise at the end
  // of the body.
  const bool beside = followUp && width >= sideBySideWidth;

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 4, 20, 20);
  column->setSpacing(8);

  if (!readOnly_) {
    auto* classify = new knowledge::KnowledgeIconTextButton(
        NoteIcons::label(), qs(t("knowledge_classification")),
        knowledge::KnowledgeIconTextButton::Look::bare,
        [this] { ui::state::runDetached(runClassify(this), "note classification"); }, body);
    classify->setObjectName(QStringLiteral("note-classification"));
    column->addWidget(classify, 0, Qt::AlignRight);
  }
  const Value::Map& outputs = fields();
  if (const Value* summary = member(outputs, "summary")) {
    design::QdSectionGroup::Options options;
    options.title = qs(t("tpl_summary"));
    column->addWidget(new design::QdSectionGroup(options, {fieldBody(summary)}, body));
  }
  const bool recording = isRecording();
  // The order depends on the kind of note: a recording shows its outputs, the speakers, the
  // templates and then the folded original, while a plain note shows its text, the templates and
  // then the outputs. The summary comes before all of these.
  if (recording) addOutputs(column);
  // A read-only sheet shows the speakers only once they are identified, as nothing can be started
  // from it.
  if (recording && localTranscript_ && !(readOnly_ && !speakers_.identified)) {
    addSpeakerRow(column);
  }
  if (!recording) {
    // Without a title the header already shows this same caption, so it is not repeated above the
    // text.
    if (auto title = textMember(*note_, "title"); title && !title->empty()) {
      column->addWidget(caption(t("tpl_original"), body));
    }
    column->addWidget(sourceEditor());
  }
  if (!readOnly_) addTemplates(column);
  if (!recording) addOutputs(column);
  if (recording) addSourceSection(column);
  if (followUp && !beside) {
    column->addSpacing(16);
    column->addWidget(buildFollowUp());
  }
  column->addStretch(1);

  // scroll_ is the main body in both layouts, so rebuild() restores the position of the body and
  // not of the side column.
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("note-body"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidget(body);
  if (!beside) return scroll_;

  auto* row = new QWidget;
  auto* split = new QHBoxLayout(row);
  split->setContentsMargins(0, 0, 0, 0);
  split->setSpacing(0);
  split->addWidget(scroll_, 1);
  auto* side = new QScrollArea;
  side->setObjectName(QStringLiteral("note-follow-up-column"));
  side->setFrameShape(QFrame::NoFrame);
  side->setWidgetResizable(true);
  side->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  side->setFixedWidth(sideColumnWidth);
  auto* sideBody = new CanvasBox;
  auto* sideColumn = new QVBoxLayout(sideBody);
  sideColumn->setContentsMargins(16, 8, 16, 16);
  sideColumn->addWidget(buildFollowUp());
  sideColumn->addStretch(1);
  side->setWidget(sideBody);
  // The side column stands on the canvas with a hairline along its left edge.
  split->addWidget(new SideHairline(row));
  split->addWidget(side);
  return row;
}

QWidget* NoteSheet::buildFollowUp() {
  FollowUpPanel::Inputs inputs;
  QPointer<NoteSheet> self(this);
  // The panel holds functions that reach the sheet only through this pointer and answer with an
  // empty text once it is gone.
  inputs.shell = [self](const std::string& key) {
    return self ? self->shellText(key) : std::string();
  };
  inputs.copyLabel = t("history_copy");
  // The trimmed title goes into the mail's subject; a title of spaces counts as none and the
  // summary's caption takes its place.
  inputs.title = ui::state::trimmedText(textMember(*note_, "title").value_or(""));
  if (inputs.title.empty()) inputs.title = t("tpl_summary");
  inputs.attendees = attendees_;
  inputs.decisions = quendrile::notes::noteLines(*note_, "decisions");
  inputs.todos = quendrile::notes::noteLines(*note_, "todo");
  inputs.onCopy = [self](const std::string& text) {
    if (self && self->accessCurrent() && self->services_.copyText) {
      self->services_.copyText(qs(text));
    }
  };
  inputs.onOpenMail = [self](const std::string& uri) {
    if (!self || !self->accessCurrent() || self->state_.noteActions() == nullptr) return;
    // Whether the mail application opened is not shown.
    ui::state::runDetached(ignoring(self->state_.noteActions()->openMail(uri)), "open mail");
  };
  return new FollowUpPanel(std::move(inputs));
}

QWidget* NoteSheet::fieldBody(const Value* value) {
  // The items "A" and "B" become one label with a marked line for each, so they can be selected
  // together. A null pointer, an empty list and a blank text all end in the caption for no
  // content.
  if (value != nullptr && value->isList() && !value->asList().empty()) {
    QStringList lines;
    for (const Value& item : value->asList()) lines << QStringLiteral("· ") + qs(textForm(item));
    return selectable(lines.join(QLatin1Char('\n')));
  }
  const std::string form = value != nullptr ? textForm(*value) : std::string();
  if (!blank(form)) return selectable(qs(form));
  return new QdText(qs(t("tpl_none")), QdScale::caption(), &QdColors::textSecondary);
}

EditableLines* NoteSheet::linesFor(const std::string& key, std::vector<std::string> lines) {
  EditableLines::Options options;
  options.outputKey = key;
  QPointer<NoteSheet> self(this);
  // Without onSave the list shows its lines as plain labels that do not open an editor.
  if (!readOnly_ && !expired_ && signedInUser() == owner_) {
    options.onSave = [self, key](std::int64_t index, std::string text) -> QCoro::Task<bool> {
      // The function is not a coroutine itself, so it has to return a task: here one that answers
      // false at once. That inner function captures nothing and may go away while its task exists.
      if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
      return self->saveLine(key, index, std::move(text));
    };
  }
  // Only the tasks get isDone, and with it check boxes; other lists show a bullet. The mark is
  // looked up by note and line text, not by position, so two tasks that both read "Call" share one
  // mark.
  if (key == "todo") {
    const std::string id = noteId_;
    options.isDone = [self, id](const std::string& line) {
      return self && self->state_.noteActions() != nullptr &&
             self->state_.noteActions()->isTodoDone(id, line);
    };
    if (!readOnly_) {
      options.onToggle = [self, id](const std::string& line, bool done) {
        if (self && self->accessCurrent() && self->state_.noteActions() != nullptr) {
          self->state_.noteActions()->setTodoDone(id, line, done);
        }
      };
    }
  }
  options.doneLabel = qs(shellText("todo_done"));
  QPointer<EditableLines>& kept = lines_[key];
  // An existing list is updated and not replaced, so that a line being edited keeps its editor
  // state and typed text. The pointer is null at first use or when the widget is gone.
  if (kept) {
    kept->setOptions(std::move(options));
    kept->setLines(std::move(lines));
  } else {
    kept = new EditableLines(std::move(options), std::move(lines), this);
    kept->setObjectName(qs("lines-" + key));
  }
  // rebuild() hid the list before it was placed again.
  kept->show();
  return kept;
}

void NoteSheet::addOutputs(QVBoxLayout* column) {
  const Value::Map& outputs = fields();
  for (const char* key : kOutputKeys) {
    const std::string name = key;
    // The summary has its place at the top of the body.
    if (name == "summary") continue;
    const Value* stored = member(outputs, name);
    if (stored == nullptr) continue;
    column->addSpacing(8);
    const std::string label = name == "todo"        ? t("tpl_todo")
                              : name == "decisions" ? t("tpl_decisions")
                                                    : t("tpl_outline");
    column->addWidget(caption(label));
    if (name == "todo" || name == "decisions") {
      std::vector<std::string> lines = quendrile::notes::noteLines(*note_, name);
      // Editing needs each shown row to stand for the stored item of the same index, since
      // saveLine() passes on that index. If three stored items give only two lines, row 1 could be
      // item 2, so the output is shown as plain text instead.
      if (!lines.empty() && stored->isList() && lines.size() == stored->asList().size()) {
        column->addWidget(linesFor(name, std::move(lines)));
        continue;
      }
    }
    column->addWidget(fieldBody(stored));
  }
}

void NoteSheet::addTemplates(QVBoxLayout* column) {
  const ui::state::LocalRecording* recording = localRecording();
  // Only what this build can make: the relay's templates need its address and a sign-in, the
  // summary of a locally transcribed recording the recording summaries.
  const templates::CloudTemplates* cloud = state_.templates();
  const bool cloudOffered = cloud != nullptr && cloud->offered();
  const bool summaries = recording != nullptr && state_.recordings() != nullptr &&
                         state_.recordings()->summariesBuiltIn();
  std::vector<const char*> offered;
  for (const char* key : kOutputKeys) {
    const bool summary = std::string_view(key) == "summary";
    // For a locally transcribed recording the summary depends on the built-in summaries and the
    // other three on the cloud. Without a local transcript all four depend on the cloud.
    if ((summary && localTranscript_) ? summaries : cloudOffered) offered.push_back(key);
  }
  if (offered.empty()) return;
  column->addSpacing(12);
  column->addWidget(caption(t("tpl_section")));
  auto* row = new QWidget;
  auto* buttons = new QHBoxLayout(row);
  buttons->setContentsMargins(0, 2, 0, 0);
  buttons->setSpacing(8);
  // Text that is typed but not yet saved also counts as a source.
  const std::string typed = editor_->toPlainText().toStdString();
  const Value* summary = member(fields(), "summary");
  const bool hasSummary = summary != nullptr && ((summary->isText() && !blank(summary->asText())) ||
                                                 (summary->isList() && !summary->asList().empty()));
  for (const char* key : offered) {
    const std::string name = key;
    TemplateInputs inputs;
    inputs.key = name;
    inputs.running = state_.templateRuns().isRunning(noteId_, name);
    inputs.hasSource = !blank(typed) || !blank(noteOriginalText(*note_));
    inputs.hasLocalTranscript = localTranscript_.has_value();
    inputs.hasSummary = hasSummary;
    inputs.localRecording = recording != nullptr;
    inputs.summaryAvailable = summaryAvailable();
    const std::string label = inputs.running        ? t("tpl_running")
                              : name == "summary"   ? t("tpl_summary")
                              : name == "todo"      ? t("tpl_todo")
                              : name == "decisions" ? t("tpl_decisions")
                                                    : t("tpl_outline");
    std::function<void()> press;
    // A template that cannot run keeps its button, with an empty action.
    if (canRunTemplate(inputs)) {
      // The id is copied because the recording may have left the controller's list by the time of
      // the click.
      const std::optional<std::string> recordingId =
          recording ? std::optional(recording->id) : std::nullopt;
      const bool transcript = inputs.hasLocalTranscript;
      press = [this, name, recordingId, transcript] {
        if (!accessCurrent()) return;
        // The summary of a local transcript goes through the consent service and ends here; the
        // other cases are handed to the cloud templates.
        if (name == "summary" && transcript) {
          if (recordingId && services_.summaryConsent) {
            services_.summaryConsent(this, *recordingId, false);
          }
          return;
        }
        // Fetched again at the click rather than kept from the build.
        if (templates::CloudTemplates* cloud = state_.templates()) {
          ui::state::runDetached(ignoring(cloud->runTemplate(noteId_, name)), "template run");
        }
      };
    }
    auto* button =
        new design::QdButton(qs(label), std::move(press), design::QdButtonKind::secondary, row);
    button->setObjectName(qs("note-template-" + name));
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  column->addWidget(row);
  // Summaries are built in but cannot be made now, so a line gives the reason: one text for a
  // signed-in user, another without an account, and the general failure text if that is empty.
  if (localTranscript_ && summaries && !summaryAvailable()) {
    std::string why = recordingText(signedInUser() ? "summary_unavailable" : "summary_account");
    if (why.empty()) why = t("tpl_failed");
    auto* line = new QdText(qs(why), QdScale::bodySm(), &QdColors::textSecondary);
    line->setObjectName(QStringLiteral("note-summary-unavailable"));
    column->addWidget(line);
  }
  const auto& failures = state_.templateRuns().failures();
  if (auto failure = failures.find(noteId_); failure != failures.end()) {
    column->addSpacing(4);
    // Both quota failures share one text, and other reasons get the general one. Failures are
    // stored by note, so the line does not tell which template failed.
    const bool quota = failure->second == "daily_quota" || failure->second == "device_quota";
    auto* line = caption(t(quota ? "tpl_quota" : "tpl_failed"));
    line->setObjectName(QStringLiteral("note-template-failure"));
    column->addWidget(line);
  }
}

void NoteSheet::addSpeakerRow(QVBoxLayout* column) {
  const ui::state::LocalRecording* recording = localRecording();
  ui::state::SpeakerSnapshot snapshot = speakers_;
  if (recording && state_.recordings()) {
    snapshot = state_.recordings()->speakersFor(*recording);
    // The controller's snapshot is normally the fresher one, but it does not replace speakers
    // already identified in the stored transcript.
    if (speakers_.identified && !snapshot.identified) snapshot = speakers_;
  }
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("note-speakers"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 8, 0, 0);
  auto* texts = new QWidget(row);
  auto* stack = new QVBoxLayout(texts);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(2);
  stack->addWidget(new QdText(qs(recordingText("speakers_title")), QdScale::bodyStrong(),
                              &QdColors::text, texts));
  // The status line: the count once identified, else the text of the status.
  std::string status = snapshot.identified ? recordingText("speakers_count")
                                           : recordingText("speakers_" + snapshot.status);
  // Replaces the first "{count}", which is 7 characters long: "{count} speakers" with three
  // speakers gives "3 speakers".
  if (const auto at = status.find("{count}"); at != std::string::npos) {
    status.replace(at, 7, std::to_string(snapshot.speakerCount));
  }
  if (!status.empty()) {
    auto* statusLine = caption(status, texts);
    statusLine->setObjectName(QStringLiteral("note-speaker-status"));
    stack->addWidget(statusLine);
  }
  line->addWidget(texts, 1);
  // Without the speaker helper in this build the status line says so and nothing is offered.
  const bool identifiable = snapshot.identified || snapshot.status != "unavailable";
  if (accessCurrent() && services_.openSpeakers && identifiable) {
    // With identified speakers or a run in progress the button opens the view; otherwise it offers
    // to identify them.
    const std::string key = snapshot.identified || snapshot.status == "processing"
                                ? "speakers_view"
                                : "speakers_identify";
    const std::optional<std::string> recordingId =
        recording ? std::optional(recording->id) : std::nullopt;
    auto* open = new design::QdButton(
        qs(recordingText(key)),
        [this, recordingId, snapshot] {
          std::function<void()> refresh;
          // The refresh is handed on only when the sheet can be edited, the recording is known and
          // consent can be asked. An empty function tells the opener that there is none.
          if (!readOnly_ && recordingId && services_.summaryConsent) {
            QPointer<NoteSheet> self(this);
            const std::string id = *recordingId;
            refresh = [self, id] {
              if (self) self->services_.summaryConsent(self, id, true);
            };
          }
          services_.openSpeakers(this, recordingId, snapshot, readOnly_, std::move(refresh));
        },
        design::QdButtonKind::quiet, row);
    line->addWidget(open);
  }
  column->addWidget(row);
}

void NoteSheet::addSourceSection(QVBoxLayout* column) {
  column->addSpacing(12);
  auto* toggle = new knowledge::KnowledgeIconTextButton(
      sourceOpen_ ? design::QdIcons::chevronUp() : design::QdIcons::chevronDown(),
      qs(t("tpl_original")), knowledge::KnowledgeIconTextButton::Look::bare,
      [this] { setSourceOpen(!sourceOpen_); });
  toggle->setObjectName(QStringLiteral("note-recording-source"));
  column->addWidget(toggle, 0, Qt::AlignLeft);
  // A folded section consists of the toggle alone; the editor stays hidden but keeps its text.
  if (!sourceOpen_) return;
  // A local transcript takes the place of the editor in this section, so it is also what gets
  // copied.
  const std::string source =
      localTranscript_ ? *localTranscript_ : editor_->toPlainText().toStdString();
  auto* copy = new knowledge::KnowledgeIconTextButton(
      design::QdIcons::copy(), qs(t("history_copy") + " · " + t("tpl_original")),
      knowledge::KnowledgeIconTextButton::Look::bare, [this] {
        const std::string text =
            localTranscript_ ? *localTranscript_ : editor_->toPlainText().toStdString();
        if (accessCurrent() && !text.empty() && services_.copyText) services_.copyText(qs(text));
      });
  copy->setObjectName(QStringLiteral("note-copy-original"));
  copy->setEnabled(!source.empty());
  column->addWidget(copy, 0, Qt::AlignRight);
  if (localTranscript_) {
    auto* transcript = selectable(qs(*localTranscript_));
    transcript->setObjectName(QStringLiteral("note-local-transcript"));
    column->addWidget(transcript);
  } else {
    column->addWidget(sourceEditor());
  }
}

void NoteSheet::setSourceOpen(bool open) {
  if (open == sourceOpen_) return;
  sourceOpen_ = open;
  // Clearing the focus already starts a commit through the event filter, and the one below then
  // waits for its result. It also covers text left unsaved when the focus was elsewhere, for
  // example after a refused save.
  if (!open) {
    if (editor_->hasFocus()) editor_->clearFocus();
    ui::state::runDetached(ignoring(runCommit(this)), "note save");
  }
  rebuild();
}

QWidget* NoteSheet::sourceEditor() {
  // A read-only sheet shows a copy of the text in a label and leaves the editor hidden. Otherwise
  // the one editor itself moves into the new body, which is why rebuild() takes it out first.
  if (readOnly_) {
    auto* text = selectable(editor_->toPlainText());
    text->setObjectName(QStringLiteral("note-source-text"));
    return text;
  }
  editor_->show();
  return editor_;
}

QCoro::Task<> NoteSheet::runClassify(QPointer<NoteSheet> self) {
  if (!self) co_return;
  // The text is saved before the note is classified. If the save is refused, the dialog does not
  // open.
  const bool saved = co_await runCommit(self);
  if (!saved || !self || self->closed_ || !self->accessCurrent() || !self->note_ ||
      !self->services_.classify) {
    co_return;
  }
  QPointer<ui::state::AppState> state(&self->state_);
  // Holds the state and not the sheet, as the dialog may report its result after the sheet is
  // gone.
  auto refresh = [state] {
    if (state && state->noteActions()) {
      ui::state::runDetached(state->noteActions()->refreshNotes(), "notes refresh");
    }
  };
  co_await self->services_.classify(self.data(), self->noteId_,
                                    self->repositoryFor(self->scopeOf(*self->note_)), refresh);
}

// --- Events ---

bool NoteSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_ && !rebuilding_) {
    if (event->type() == QEvent::FocusIn) {
      // While this is set, a reload leaves the editor's text alone. Focus changes caused by a
      // rebuild are not seen here.
      editorFocused_ = true;
    } else if (event->type() == QEvent::FocusOut) {
      editorFocused_ = false;
      if (!closed_) {
        ui::state::runDetached(ignoring(runCommit(this)), "note save");
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void NoteSheet::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The follow-up panel moves beside the body from 840 pixels on.
  if (builtWidth_ >= 0 && !loading_ && !loadFailed_ && note_ && wantsFollowUp() &&
      (builtWidth_ >= sideBySideWidth) != (width() >= sideBySideWidth)) {
    // Rebuilt only when the width crosses the limit: going from 800 to 900 pixels changes the
    // layout, going from 900 to 1000 does not.
    rebuild();
  }
}

// --- The dialog ---

NoteDialog::NoteDialog(ui::state::AppState& state, std::string noteId,
                       ui::state::KnowledgeScope scope, bool readOnly, NoteSheetServices services,
                       QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("note-dialog"));
  setModal(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  sheet_ = new NoteSheet(state, std::move(noteId), std::move(scope), readOnly, std::move(services),
                         this);
  column->addWidget(sheet_);
  QPointer<NoteDialog> self(this);
  sheet_->setOnFollowUpChanged([self](bool shown) {
    // The wider size is taken only for a visible dialog, and only when the answer differs from its
    // present form.
    if (!self || !self->isVisible() || self->wide_ == shown) return;
    self->wide_ = shown;
    self->fit();
  });
  sheet_->setOnClose([self] {
    if (!self) return;
    // Marked closed before the dialog ends, so the sheet's handlers stay quiet during it.
    // finishing_ lets closeEvent() and reject() through without asking the sheet again.
    self->sheet_->markClosed();
    self->finishing_ = true;
    self->done(QDialog::Accepted);
  });
  fit();
}

void NoteDialog::fit() {
  const int width = wide_ ? 1040 : 680;
  setMaximumSize(width, 680);
  QSize available(width, 680);
  if (parentWidget() != nullptr) {
    // The room of the application's window, also when the sheet opens from another dialog
    // (the recording detail), which would otherwise squeeze it to its own size.
    const QWidget* host = parentWidget()->window();
    while (host->parentWidget() != nullptr) host = host->parentWidget()->window();
    // In a window of 800 by 600 the room is 752 by 552, and the dialog takes that size instead of
    // 1040 by 680. In one of 300 by 300 the room of 252 is raised to 360 by 320.
    const QSize room = host->size() - QSize(48, 48);
    available = available.boundedTo(room.expandedTo(QSize(360, 320)));
  }
  resize(available);
}

void NoteDialog::reject() {
  // Escape arrives here. The base class is not called, so the dialog stays until the sheet has
  // saved and calls its close callback.
  if (!finishing_) ui::state::runDetached(sheet_->close(), "note close");
}

void NoteDialog::closeEvent(QCloseEvent* event) {
  if (finishing_) {
    event->accept();
    return;
  }
  // The window's close button is refused at first for the same reason; the sheet ends the dialog
  // itself once its text is saved or discarded.
  event->ignore();
  ui::state::runDetached(sheet_->close(), "note close");
}

QCoro::Task<> showNoteSheet(QWidget* parent, ui::state::AppState& state, std::string noteId,
                            bool readOnly, ui::state::KnowledgeScope scope,
                            std::optional<NoteSheetServices> services) {
  // Services passed by the caller are used in place of the usual ones. The state and the parent
  // are needed only until the dialog is open, before the wait.
  QPointer<NoteDialog> dialog =
      new NoteDialog(state, std::move(noteId), std::move(scope), readOnly,
                     services ? std::move(*services) : noteSheetServices(state), parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  // The dialog deletes itself on closing, so it is held by a guarded pointer, and the task ends
  // when it has closed.
  co_await knowledge::DialogClosed(dialog);
}

}  // namespace quendrile::screens::notes
