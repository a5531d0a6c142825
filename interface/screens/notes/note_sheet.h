// The note sheet: one stored note in a modal dialog. A title bar with the note's title and its
// actions (recordings, share, copy, close), the note's summary and structured outputs with
// their template buttons, the source text with its editor or the on-device transcript, and for
// recording notes a follow-up mail draft beside the body (wide) or below it (narrow).
//
// The sheet is bound to the account signed in when it opened: once that changes, or the note
// names another recording account, access has expired for good (the failure view with a
// disabled Retry; nothing is saved). Every change notification of the application state reloads
// the note, coalesced into one load per event-loop turn; only the newest load applies. Edits of
// the source text are saved when the editor loses the focus and when the sheet closes.
#pragma once

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "interface/native/store_request.h"
#include "interface/state/knowledge/knowledge_repository.h"
#include "interface/state/knowledge/knowledge_scope.h"
#include "interface/state/listening.h"
#include "interface/state/recording/speaker_snapshot.h"
#include "platform/channel/value.h"

class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace quendrile::ui::state {
class AppState;
struct LocalRecording;
}  // namespace quendrile::ui::state
namespace quendrile::design {
class QdText;
}

namespace quendrile::screens::notes {

class EditableLines;

// What the sheet reads through and what it opens; `noteSheetServices` fills them from the
// application state, tests and the lead's wiring replace single members.
struct NoteSheetServices {
  // The stored note (note_get); nothing when there is none.
  std::function<QCoro::Task<std::optional<channel::Value::Map>>(std::string id)> getNote;
  // One "recording_local_" store request; empty: no on-device transcript is read.
  std::function<QCoro::Task<channel::Value::Map>(native::StoreRequest request)> recordingOperation;
  // Puts a text on the clipboard.
  std::function<void(const QString& text)> copyText;
  // The classification dialog of the note; completes once it closed.
  std::function<QCoro::Task<>(QWidget* parent, std::string noteId,
                              ui::state::KnowledgeRepository repository,
                              std::function<void()> onSaved)>
      classify;
  // Asks whether unsaved text may be dropped (Keep editing, Discard); true for Discard.
  std::function<QCoro::Task<bool>(QWidget* parent)> confirmDiscard;
  // The recordings screen as a page over the sheet's dialog; empty: no recordings button.
  std::function<void(QWidget* over)> openRecordings;
  // The summary share sheet; empty: no share button.
  std::function<void(QWidget* over, std::string noteId, std::string summary, std::string title)>
      shareSummary;
  // The summary consent of a local recording (with speaker labels: a re-run of the summary);
  // empty: the summary of a note with a local transcript cannot be asked for here.
  std::function<void(QWidget* over, std::string recordingId, bool useSpeakerLabels)> summaryConsent;
  // The speaker sheet of the note's recording (none for a note without one).
  std::function<void(QWidget* over, std::optional<std::string> recordingId,
                     ui::state::SpeakerSnapshot snapshot, bool readOnly,
                     std::function<void()> refreshSummary)>
      openSpeakers;
};

// The services over the state: notes through its note actions, transcripts through the
// recording controller's store, the system clipboard, the classification dialog.
NoteSheetServices noteSheetServices(ui::state::AppState& state);

// Fills the openers of other screens (recordings, summary consent, speakers) into every set
// `noteSheetServices` makes from now on; the application installs it at start, an empty one
// removes it. Sheets opened without openers hide those buttons.
using NoteSheetOpeners =
    std::function<void(ui::state::AppState& state, NoteSheetServices& services)>;
void setNoteSheetOpeners(NoteSheetOpeners openers);

// The text the editor starts from: "text" when it has non-blank content; else a transcript
// map's "text"; else the non-blank texts of a transcript list's maps joined by line feeds.
std::string noteOriginalText(const channel::Value::Map& note);
// "origin" is "meeting", "call" or "ambient".
bool isRecordingNote(const channel::Value::Map& note);

// Whether a template button may run.
struct TemplateInputs {
  std::string key;  // "summary", "todo", "decisions" or "outline"
  bool running = false;
  bool hasSource = false;
  bool hasLocalTranscript = false;
  bool hasSummary = false;
  bool localRecording = false;
  bool summaryAvailable = false;
};
bool canRunTemplate(const TemplateInputs& inputs);

class NoteSheet : public QWidget {
  Q_OBJECT

 public:
  static constexpr int sideBySideWidth = 840;
  static constexpr int sideColumnWidth = 360;

  NoteSheet(ui::state::AppState& state, std::string noteId, ui::state::KnowledgeScope scope,
            bool readOnly, NoteSheetServices services, QWidget* parent = nullptr);
  ~NoteSheet() override;

  // Called with whether a follow-up panel shows, after each change of that.
  void setOnFollowUpChanged(std::function<void(bool)> callback);
  // Asked to close the dialog (after a successful save, or at once without access).
  void setOnClose(std::function<void()> callback);

  // The title bar's close: commits first; a refused save keeps the sheet once, a second close
  // while the failure shows asks whether to discard.
  QCoro::Task<> close();
  // Saves the editor's text when it differs from the note's; true when nothing is left.
  QCoro::Task<bool> commit();
  // Starts a load (the Retry button, the state's notifications).
  void reload();

  // What tests and the gallery read.
  bool loading() const { return loading_; }
  bool loadFailed() const { return loadFailed_; }
  bool expired() const { return expired_; }
  bool dirty() const { return dirty_; }
  bool saveFailed() const { return saveFailed_; }
  bool readOnly() const { return readOnly_; }
  const std::string& noteId() const { return noteId_; }
  bool followUpShown() const { return followUpShown_.value_or(false); }
  const std::optional<channel::Value::Map>& note() const { return note_; }
  const std::optional<std::string>& localTranscript() const { return localTranscript_; }
  const ui::state::SpeakerSnapshot& speakers() const { return speakers_; }
  const std::vector<std::string>& attendees() const { return attendees_; }
  std::uint64_t generation() const { return generation_; }
  QString text() const;
  QPlainTextEdit* editor() const { return editor_; }
  EditableLines* lines(const std::string& key) const;
  // The copy button's text: the editor's for a typed note, the summary for a recording note.
  std::string primaryCopy() const;
  bool accessCurrent() const;
  // The dialog closed the sheet: nothing runs or shows any more.
  void markClosed();
  // Opens or closes the source section of a recording note.
  void setSourceOpen(bool open);

 Q_SIGNALS:
  // A text save answered (true when saved).
  void saveFinished(bool saved);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  static QCoro::Task<> runLoad(QPointer<NoteSheet> self);
  static QCoro::Task<> runAttendees(QPointer<NoteSheet> self, std::uint64_t generation);
  static QCoro::Task<bool> runCommit(QPointer<NoteSheet> self);
  static QCoro::Task<> runClose(QPointer<NoteSheet> self);
  static QCoro::Task<> runClassify(QPointer<NoteSheet> self);
  QCoro::Task<bool> saveLine(std::string key, std::int64_t index, std::string text);

  std::optional<std::string> signedInUser() const;
  ui::state::KnowledgeScope scopeOf(const channel::Value::Map& note) const;
  ui::state::KnowledgeRepository repositoryFor(ui::state::KnowledgeScope scope) const;
  void finish();
  void onOwnership();
  void onStateChanged();
  void expireAccess();
  bool current(std::uint64_t generation) const;
  std::string t(const std::string& key) const;
  std::string recordingText(const std::string& key) const;
  std::string shellText(const std::string& key) const;
  const channel::Value::Map& fields() const;
  bool isRecording() const;
  const ui::state::LocalRecording* localRecording() const;
  std::string recordingSignature() const;
  bool summaryAvailable() const;
  bool wantsFollowUp() const;

  void rebuild();
  void rebuildHeader();
  QWidget* buildStatus();
  QWidget* buildBody(int width);
  QWidget* buildFollowUp();
  void addOutputs(QVBoxLayout* column);
  void addTemplates(QVBoxLayout* column);
  void addSpeakerRow(QVBoxLayout* column);
  void addSourceSection(QVBoxLayout* column);
  QWidget* sourceEditor();
  QWidget* fieldBody(const channel::Value* value);
  EditableLines* linesFor(const std::string& key, std::vector<std::string> lines);

  ui::state::AppState& state_;
  ui::state::Listening listening_;
  std::string noteId_;
  ui::state::KnowledgeScope scope_;
  bool readOnly_;
  NoteSheetServices services_;
  std::function<void(bool)> onFollowUpChanged_;
  std::function<void()> onClose_;

  std::optional<channel::Value::Map> note_;
  std::optional<std::string> localTranscript_;
  ui::state::SpeakerSnapshot speakers_;
  bool loading_ = true;
  bool loadFailed_ = false;
  bool dirty_ = false;
  bool saving_ = false;
  bool saveFailed_ = false;
  bool offerDiscard_ = false;
  std::uint64_t generation_ = 0;
  std::vector<std::string> attendees_;
  std::optional<bool> followUpShown_;
  std::optional<std::string> owner_;
  bool expired_ = false;
  bool editorFocused_ = false;
  bool closed_ = false;
  bool closing_ = false;
  bool reloadQueued_ = false;
  bool sourceOpen_ = false;
  bool settingText_ = false;
  bool rebuilding_ = false;

  QHBoxLayout* header_;
  design::QdText* saveFailedLine_;
  QWidget* content_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QPlainTextEdit* editor_;
  std::map<std::string, QPointer<EditableLines>> lines_;
  int builtWidth_ = -1;
  std::string recordingSignature_;
};

// The dialog around a sheet: 680 by 680 at most, 1040 wide while a follow-up panel shows.
// Escape and the window's close run the sheet's close.
class NoteDialog : public QDialog {
  Q_OBJECT

 public:
  NoteDialog(ui::state::AppState& state, std::string noteId, ui::state::KnowledgeScope scope,
             bool readOnly, NoteSheetServices services, QWidget* parent = nullptr);
  NoteSheet* sheet() const { return sheet_; }
  bool wide() const { return wide_; }

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void fit();
  NoteSheet* sheet_;
  bool wide_ = false;
  bool finishing_ = false;  // the sheet asked to close: the close event is let through
};

// Opens the sheet of a note in a modal dialog that a click outside does not close; completes
// when the dialog has closed.
QCoro::Task<> showNoteSheet(QWidget* parent, ui::state::AppState& state, std::string noteId,
                            bool readOnly = false,
                            ui::state::KnowledgeScope scope = ui::state::KnowledgeScope::device(),
                            std::optional<NoteSheetServices> services = std::nullopt);

}  // namespace quendrile::screens::notes
