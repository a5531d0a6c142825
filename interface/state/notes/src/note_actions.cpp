/*
 * Reads and changes notes through the store, keeps the list that the screens show, and holds the
 * done marks of to-do lines in the app state. A successful change runs in a fixed order: the store
 * write, then a fresh list, then, for saves that are not local only and for resolved conflicts,
 * the vault sync. Store calls are awaited under the owner guard, so each catch-all that touches
 * members first rethrows Abandoned, which means the object is already gone. The edit and
 * quick-note methods come in pairs: an outer one turns failures into the error text and false, an
 * inner one does the work.
 */
#include "interface/state/notes/note_actions.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>

#include "interface/state/detached_task.h"
#include "interface/state/settings_texts.h"

// Values handed to an awaited call are built in named locals first, and members are copied
// before co_return (GCC 12 coroutines).
namespace quendrile::notes {

namespace {

using channel::Value;

constexpr const char* kTodoDone = "todo_done";

// Rethrows the stored failure to recover its type. Abandoned is not a std::exception and would end
// up as "unknown failure", so callers rethrow it before they come here.
std::string failureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown failure";
  }
}

// The pointer leads into `map` and holds only while that map lives and the entry is neither
// replaced nor erased. A key stored with a null value gives a non-null pointer, so callers still
// test the type.
const Value* member(const Value::Map& map, std::string_view key) {
  const auto found = map.find(key);
  return found != map.end() ? &found->second : nullptr;
}

}  // namespace

// FNV-1a with 32 bits: xor first, then multiply, with the product wrapping modulo 2^32. The cast
// keeps bytes from 0x80 up from being sign-extended into the upper bits. Quick-note ids are built
// from this value, so another constant or order would give the same text another id.
std::uint32_t fnv1a32(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (const char byte : bytes) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 16777619u;
  }
  return hash;
}

// The same text within the same second gives the same id, another text or second normally a
// different one. For "a" at 1700000000 the result is "quicknote-1700000000-e40c292c".
std::string quicknoteId(std::string_view trimmedText, std::int64_t unixSeconds) {
  // Eight hexadecimal digits at most, plus the terminating NUL; "%x" does not pad, so the text can
  // be shorter.
  char hex[9];
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(fnv1a32(trimmedText)));
  return "quicknote-" + std::to_string(unixSeconds) + "-" + hex;
}

// The key holds the line's text and not its position, so a mark survives lines moving within the
// list, while a changed text needs its mark moved, as editLine does.
std::string todoKey(std::string_view noteId, std::string_view line) {
  return std::string(noteId) + "\n" + ui::state::trimmedText(line);
}

// Lines come back as stored, not trimmed. Blank and non-text items are left out, so a position in
// the result need not be the stored index that editNoteLine expects.
std::vector<std::string> noteLines(const Value::Map& note, std::string_view field) {
  std::vector<std::string> lines;
  const Value* fields = member(note, "fields");
  if (fields == nullptr || !fields->isMap()) return lines;
  const Value* list = member(fields->asMap(), field);
  if (list == nullptr || !list->isList()) return lines;
  for (const Value& item : list->asList()) {
    if (item.isText() && !ui::state::trimmedText(item.asText()).empty())
      lines.push_back(item.asText());
  }
  return lines;
}

bool isLocalRecordingNote(const Value::Map& note, std::optional<bool> processedLocally) {
  const Value* origin = member(note, "origin");
  if (origin == nullptr || !origin->isText() || origin->asText() != "meeting") return false;
  // Only a true answer settles the question here. False and no answer both fall through to the
  // note's own audio list, where an entry with the recording's key still makes the note local.
  if (processedLocally.value_or(false)) return true;
  const Value* id = member(note, "id");
  const Value* audio = member(note, "audio");
  if (id == nullptr || !id->isText() || audio == nullptr || !audio->isList()) return false;
  const std::string key = "recordings/" + id->asText() + "/recording.m4a";
  return std::any_of(audio->asList().begin(), audio->asList().end(), [&key](const Value& entry) {
    if (!entry.isMap()) return false;
    const Value* entryKey = member(entry.asMap(), "key");
    return entryKey != nullptr && entryKey->isText() && entryKey->asText() == key;
  });
}

NoteActions::NoteActions(native::SyncStore& store, native::DictationChannel& channel,
                         const dispatch::Clock& clock)
    : store_(store), channel_(channel), clock_(clock) {}

NoteActions::~NoteActions() {
  // Clears the state's pointer only while it still names this object, so a later one that has
  // attached itself stays in place.
  if (state_ && state_->noteActions() == this) state_->attached().noteActions = nullptr;
}

void NoteActions::fillCompanions(ui::state::AppStateCompanions& companions) {
  // The callbacks can be called after this object is gone; the QPointer then reads as null, and
  // they give an empty list or do nothing.
  QPointer<NoteActions> self(this);
  companions.notes = [self] { return self ? self->notes_ : std::vector<native::NoteSummary>{}; };
  // Quick-note events only have the screens that show quick-note state rebuild.
  companions.quicknote = [self](native::QuicknoteEvent) {
    if (self) self->announce();
  };
}

void NoteActions::attach(ui::state::AppState& state) {
  state_ = &state;
  state.attached().noteActions = this;
  // Relays each change to the app state's own signal, so whatever listens to the state hears of
  // note changes as well.
  connect(this, &NoteActions::changed, &state, &ui::state::AppState::changed);
}

void NoteActions::announce() {
  // Before attach there is no state and nothing is emitted; the same holds once the state is
  // disposed.
  if (state_ && !state_->disposed()) Q_EMIT changed();
}

void NoteActions::startVaultSync() {
  if (hooks_.syncVault) hooks_.syncVault();
}

void NoteActions::failed(const std::string& text) {
  notesError_ = text;
  announce();
}

std::int64_t NoteActions::nowSeconds() const {
  return std::chrono::floor<std::chrono::seconds>(clock_.wallNow().time_since_epoch()).count();
}

std::int64_t NoteActions::nowMilliseconds() const {
  return std::chrono::floor<std::chrono::milliseconds>(clock_.wallNow().time_since_epoch()).count();
}

std::string NoteActions::newNoteAccount() const {
  return hooks_.newNoteAccount ? hooks_.newNoteAccount() : std::string();
}

// --- The list ---

QCoro::Task<> NoteActions::refreshNotes() {
  // A QCoro task starts running when it is called, so the board refreshes while the list is being
  // read. It is awaited only after the list, whether or not that read succeeded.
  std::optional<QCoro::Task<>> board;
  if (state_ && state_->existingKnowledge()) board.emplace(state_->existingKnowledge()->refresh());
  const std::int64_t fadeDays = state_ && state_->settingsPart().settings()
                                    ? state_->settingsPart().settings()->stickyFadeDays
                                    : 0;
  try {
    // The list is assigned only after a successful read: on failure the previous notes and
    // revision stay, and only the error text changes. The revision thus counts replaced lists, not
    // attempts.
    notes_ = co_await alive(store_.listNotes(fadeDays, nowMilliseconds()));
    ++notesRevision_;
    notesError_.reset();
  } catch (const ui::state::Abandoned&) {
    throw;
  } catch (...) {
    notesError_ = failureText(std::current_exception());
  }
  if (board) {
    try {
      co_await alive(std::move(*board));
    } catch (const ui::state::Abandoned&) {
      throw;
    } catch (...) {
      // The board shows its own failures.
    }
  }
  if (state_) co_await alive(state_->vocabularyPart().refreshDictionaryCandidates());
  announce();
}

QCoro::Task<std::optional<Value::Map>> NoteActions::readNote(std::string id) {
  co_return co_await alive(store_.getNote(std::move(id)));
}

QCoro::Task<bool> NoteActions::deleteNote(std::string id) {
  // The store gets its own copy because `id` is needed again for the publication records. Those
  // are removed only once the store has confirmed the deletion.
  std::string noteId = id;
  const bool deleted = co_await alive(store_.deleteNote(std::move(noteId)));
  if (!deleted) co_return false;
  if (hooks_.removePublicationRecords) co_await alive(hooks_.removePublicationRecords(id));
  co_await refreshNotes();
  co_return true;
}

QCoro::Task<bool> NoteActions::resolveConflict(std::string id, bool keepMine) {
  const bool resolved = co_await alive(store_.resolveNoteConflict(std::move(id), keepMine));
  if (!resolved) co_return false;
  co_await refreshNotes();
  startVaultSync();
  co_return true;
}

// --- Quick notes ---

QCoro::Task<bool> NoteActions::saveTypedNote(std::string text) {
  std::string trimmed = ui::state::trimmedText(text);
  // Blank text is refused quietly: false, with no error text set.
  if (trimmed.empty()) co_return false;
  try {
    // Awaited inside the try block on purpose: returning the task itself would let its failure
    // pass these handlers.
    co_return co_await saveQuickNote(std::move(trimmed));
  } catch (const ui::state::Abandoned&) {
    throw;
  } catch (...) {
    failed(failureText(std::current_exception()));
    co_return false;
  }
}

QCoro::Task<bool> NoteActions::saveQuickNote(std::string trimmed) {
  // One clock reading serves the id and both times, so the seconds in the id equal created_at.
  const std::int64_t now = nowSeconds();
  Value::Map note{{"id", quicknoteId(trimmed, now)},
                  {"schema", 1},
                  {"origin", "quicknote"},
                  {"created_at", now},
                  {"updated_at", now},
                  {"text", trimmed}};
  // A new note is saved with an account value, whereas edits pass none.
  std::optional<std::string> account = newNoteAccount();
  co_await alive(store_.saveNote(std::move(note), std::move(account)));
  notesError_.reset();
  // A list that cannot be read leaves its text in notesError_ but does not throw, so the saved
  // note still counts as saved.
  co_await refreshNotes();
  startVaultSync();
  announce();
  co_return true;
}

// --- Edits ---

QCoro::Task<bool> NoteActions::editNoteText(std::string id, std::string text,
                                            StillCurrent current) {
  try {
    co_return co_await editText(std::move(id), std::move(text), std::move(current));
  } catch (const ui::state::Abandoned&) {
    throw;
  } catch (...) {
    failed(failureText(std::current_exception()));
    co_return false;
  }
}

QCoro::Task<bool> NoteActions::editText(std::string id, std::string text, StillCurrent current) {
  // `current` is optional and is asked again after each await, since the caller may have moved on
  // meanwhile.
  if (current && !current()) co_return false;
  std::optional<Value::Map> note = co_await alive(store_.getNote(std::move(id)));
  if ((current && !current()) || !note) co_return false;
  const Value* stored = member(*note, "text");
  // A missing or non-text "text" counts as empty, so changing it to the empty text reports success
  // without a write.
  const std::string before = stored != nullptr && stored->isText() ? stored->asText() : "";
  if (before == text) co_return true;
  Value::Map changed = *note;
  changed["text"] = text;
  changed["updated_at"] = nowMilliseconds();
  // A plain save: a local-only note stays local only.
  std::optional<std::string> noAccount;
  co_await alive(store_.saveNote(std::move(changed), std::move(noAccount)));
  // The text is stored by now: false here says that the caller is no longer current, not that
  // nothing was written.
  if (current && !current()) co_return false;
  co_await refreshNotes();
  startVaultSync();
  co_return true;
}

QCoro::Task<bool> NoteActions::editNoteLine(std::string id, std::string field, std::int64_t index,
                                            std::string text, StillCurrent current) {
  // Only these two lists can be edited; any other name is refused before the store is read.
  if (field != "todo" && field != "decisions") co_return false;
  try {
    co_return co_await editLine(std::move(id), std::move(field), index, std::move(text),
                                std::move(current));
  } catch (const ui::state::Abandoned&) {
    throw;
  } catch (...) {
    failed(failureText(std::current_exception()));
    co_return false;
  }
}

QCoro::Task<bool> NoteActions::editLine(std::string id, std::string field, std::int64_t index,
                                        std::string text, StillCurrent current) {
  // `id` itself must survive this call: the recording hook and the mark keys below use it.
  std::string noteId = id;
  std::optional<Value::Map> note = co_await alive(store_.getNote(std::move(noteId)));
  if (current && !current()) co_return false;
  if (!note) co_return false;
  // A "deleted_at" that is present but null means that the note is not deleted.
  if (const Value* deleted = member(*note, "deleted_at");
      deleted != nullptr && !deleted->isNull()) {
    co_return false;
  }
  const Value* storedFields = member(*note, "fields");
  Value::Map fields =
      storedFields != nullptr && storedFields->isMap() ? storedFields->asMap() : Value::Map{};
  const Value* listValue = member(fields, field);
  // The range is checked on the signed value, before the casts below could turn a negative index
  // into a huge one.
  if (listValue == nullptr || !listValue->isList() || index < 0 ||
      index >= static_cast<std::int64_t>(listValue->asList().size())) {
    co_return false;
  }
  // `listValue` points into `fields`, so the list is copied out before the entry is replaced
  // further down. The old item is copied too, as its text is needed for the mark after the save.
  Value::List lines = listValue->asList();
  const Value old = lines[static_cast<std::size_t>(index)];
  const std::string line = ui::state::trimmedText(text);
  // Compares the stored text with the trimmed one: a stored "  Book room " submitted unchanged
  // still differs from "Book room" and is written in trimmed form.
  if (old.isText() && old.asText() == line) co_return true;
  if (!line.empty()) {
    lines[static_cast<std::size_t>(index)] = line;
  } else {
    // Later items move down by one: without item 1, [A, B, C] becomes [A, C] and C answers to
    // index 1. Positions loaded earlier are then out of date.
    lines.erase(lines.begin() + index);
  }
  fields[field] = Value(std::move(lines));

  const std::optional<bool> processed =
      hooks_.recordingProcessedLocally ? hooks_.recordingProcessedLocally(id) : std::nullopt;
  // Decides both the save call and the sync below: a local recording note goes through
  // saveLocalNote and starts no vault sync.
  const bool local = isLocalRecordingNote(*note, processed);
  Value::Map changed = *note;
  changed["fields"] = Value(std::move(fields));
  changed["updated_at"] = nowMilliseconds();
  if (local) {
    co_await alive(store_.saveLocalNote(std::move(changed)));
  } else {
    std::optional<std::string> noAccount;
    co_await alive(store_.saveNote(std::move(changed), std::move(noAccount)));
  }

  // Moves the done mark along with the text: with "n1\nSend deck" marked, an edit to "Send deck
  // v2" replaces that key by "n1\nSend deck v2", and a removed line loses its mark. This comes
  // before the `current` check, so the marks follow the stored text even when the caller has moved
  // on.
  if (field == "todo" && old.isText()) {
    std::set<std::string> done = todoDone();
    if (done.erase(todoKey(id, old.asText())) > 0) {
      if (!line.empty()) done.insert(todoKey(id, line));
      writeTodoDone(done);
    }
  }
  if (current && !current()) co_return false;
  co_await refreshNotes();
  if (!local) startVaultSync();
  co_return true;
}

// --- To-do marks ---

std::set<std::string> NoteActions::todoDone() const {
  // Built anew from the state's marks on each call, so no second copy can drift from them. Items
  // that are not text are ignored and disappear with the next write.
  std::set<std::string> keys;
  if (!state_) return keys;
  const Value* list = member(state_->marks(), kTodoDone);
  if (list == nullptr || !list->isList()) return keys;
  for (const Value& item : list->asList()) {
    if (item.isText()) keys.insert(item.asText());
  }
  return keys;
}

bool NoteActions::isTodoDone(const std::string& noteId, const std::string& line) const {
  return todoDone().contains(todoKey(noteId, line));
}

void NoteActions::setTodoDone(const std::string& noteId, const std::string& line, bool done) {
  std::set<std::string> keys = todoDone();
  const std::string key = todoKey(noteId, line);
  // Setting a mark that is already set, or clearing an absent one, changes nothing and so neither
  // writes nor announces.
  const bool changed = done ? keys.insert(key).second : keys.erase(key) > 0;
  if (changed) writeTodoDone(keys);
}

void NoteActions::writeTodoDone(const std::set<std::string>& keys) {
  if (!state_) return;
  // A set iterates in ascending byte order: the list is written sorted.
  Value::List sorted(keys.begin(), keys.end());
  state_->writeMark(kTodoDone, Value(std::move(sorted)));
  announce();
}

QCoro::Task<std::vector<TodoEntry>> NoteActions::loadTodos() {
  // A copy, because a refresh may replace notes_ while the notes are being read one by one.
  std::vector<native::NoteSummary> listed = notes_;
  co_return co_await alive(collectTodos(store_, std::move(listed)));
}

// --- Mail ---

QCoro::Task<bool> NoteActions::openMail(std::string uri) {
  co_return co_await alive(channel_.openMail(std::move(uri)));
}

}  // namespace quendrile::notes
