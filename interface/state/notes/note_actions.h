// The note actions of the application state: the notes list, deletion, conflict resolution,
// typed quick notes, edits of a note's text and of one line of its structured outputs, to-do
// marks and follow-up mails. A companion of the state: the state reaches the notes list and the
// quick-note events through the companions fillCompanions() sets, the screens reach it through
// AppState::noteActions().
#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "interface/native/dictation_channel.h"
#include "interface/native/store_records.h"
#include "interface/native/sync_store.h"
#include "interface/state/app_state.h"
#include "interface/state/knowledge/knowledge_scope.h"
#include "interface/state/notes/note_outputs.h"
#include "platform/channel/value.h"
#include "platform/dispatch/clock.h"

namespace quendrile::notes {

// What other parts give the note actions; each may stay empty.
struct NoteHooks {
  // Starts a note synchronisation pass without waiting.
  std::function<void()> syncVault;
  // The account new notes are saved for; empty for this device only.
  std::function<std::string()> newNoteAccount;
  // Whether the recording of that id is processed on this device, when a recording controller
  // holds one; nothing otherwise (the audio entry decides alone).
  std::function<std::optional<bool>(const std::string& noteId)> recordingProcessedLocally;
  // Removes a deleted note's local summary-publication records.
  std::function<QCoro::Task<>(const std::string& noteId)> removePublicationRecords;
};

// Answers false once the caller (a closed sheet, a changed account) no longer wants the result.
using StillCurrent = std::function<bool()>;

// The 32-bit FNV-1a hash of the bytes (stable across builds and runs).
std::uint32_t fnv1a32(std::string_view bytes);
// "quicknote-<seconds>-<hash in lower-case hexadecimal, no leading zeros>" of a trimmed text.
std::string quicknoteId(std::string_view trimmedText, std::int64_t unixSeconds);
// The note id, a line feed and the line with surrounding white space removed.
std::string todoKey(std::string_view noteId, std::string_view line);
// The non-blank text lines of one structured output ("fields"), untrimmed and in order.
std::vector<std::string> noteLines(const channel::Value::Map& note, std::string_view field);
// A meeting note whose recording is processed on this device (`processedLocally`, when the
// recording is known) or whose audio holds "recordings/<id>/recording.m4a".
bool isLocalRecordingNote(const channel::Value::Map& note, std::optional<bool> processedLocally);

class NoteActions : public QObject {
  Q_OBJECT

 public:
  // The store, channel and clock outlive this object.
  NoteActions(native::SyncStore& store, native::DictationChannel& channel,
              const dispatch::Clock& clock);
  ~NoteActions() override;

  NoteHooks& hooks() { return hooks_; }
  // The notes list for the dictionary suggestions and the quick-note events.
  void fillCompanions(ui::state::AppStateCompanions& companions);
  // Joins the state (its settings, marks, knowledge board and dictionary suggestions).
  void attach(ui::state::AppState& state);

  const std::vector<native::NoteSummary>& notes() const { return notes_; }
  // Grows each time a refresh replaces the notes list (a view showing what the list holds
  // reloads only then).
  std::uint64_t notesRevision() const { return notesRevision_; }
  // The account new notes are saved for (empty: this device) and the board scope they show in.
  std::string newNoteAccount() const;
  ui::state::KnowledgeScope newKnowledgeNoteScope() const {
    return ui::state::KnowledgeScope::of(newNoteAccount());
  }
  const std::optional<std::string>& notesError() const { return notesError_; }

  // The stored note with this id, or nothing; store failures reach the caller.
  QCoro::Task<std::optional<channel::Value::Map>> readNote(std::string id);
  // Never fails: a failure keeps the list and sets notesError.
  QCoro::Task<> refreshNotes();
  // Store failures reach the caller.
  QCoro::Task<bool> deleteNote(std::string id);
  QCoro::Task<bool> resolveConflict(std::string id, bool keepMine);
  // These never fail outwards: a failure sets notesError and answers false.
  QCoro::Task<bool> saveTypedNote(std::string text);
  QCoro::Task<bool> editNoteText(std::string id, std::string text, StillCurrent current);
  QCoro::Task<bool> editNoteLine(std::string id, std::string field, std::int64_t index,
                                 std::string text, StillCurrent current);

  // To-do marks ("todo_done" of the marks file).
  std::set<std::string> todoDone() const;
  bool isTodoDone(const std::string& noteId, const std::string& line) const;
  void setTodoDone(const std::string& noteId, const std::string& line, bool done);

  // The to-do lines of the listed notes (a copy of the list taken at the start), each note
  // read from the store in turn.
  QCoro::Task<std::vector<TodoEntry>> loadTodos();

  // The mail application with a mailto address; false when the native side did not open it.
  QCoro::Task<bool> openMail(std::string uri);

  // Emits changed() while attached to a state that is not disposed.
  void announce();

 Q_SIGNALS:
  // The notes list, its error or the to-do marks changed.
  void changed();

 private:
  template <class T>
  QCoro::Task<T> alive(QCoro::Task<T> task) {
    return ui::state::whileAlive(this, std::move(task));
  }
  void startVaultSync();
  void failed(const std::string& text);
  std::int64_t nowSeconds() const;
  std::int64_t nowMilliseconds() const;
  void writeTodoDone(const std::set<std::string>& keys);
  QCoro::Task<bool> saveQuickNote(std::string trimmed);
  QCoro::Task<bool> editText(std::string id, std::string text, StillCurrent current);
  QCoro::Task<bool> editLine(std::string id, std::string field, std::int64_t index,
                             std::string text, StillCurrent current);

  native::SyncStore& store_;
  native::DictationChannel& channel_;
  const dispatch::Clock& clock_;
  NoteHooks hooks_;
  QPointer<ui::state::AppState> state_;
  std::vector<native::NoteSummary> notes_;
  std::uint64_t notesRevision_ = 0;
  std::optional<std::string> notesError_;
};

}  // namespace quendrile::notes
