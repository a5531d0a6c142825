/*
 * Offers the store and the core as typed methods. Store methods build a request with an "op" word,
 * send it to the worker through exec or execRaw, and have decoded turn the answer map into a
 * result; ignored serves where only success matters. The shortcut check, the readiness plan and
 * the error lookup bypass the worker and call the bindings directly, with decodeCore reading the
 * answer, while loadSettings uses both roads in turn. An object comes from open, which sets up the
 * bindings and the worker before any method can run.
 */
#include "interface/src/native/store_facade.h"

#include <chrono>
#include <type_traits>

#include "interface/src/native/answer_reader.h"
#include "interface/src/native/core_exception.h"
#include "interface/src/native/value_json.h"

namespace quendrile::native {
namespace {

// The platform word the core knows this system by.
constexpr const char* kPlatform = "macos";

channel::Value text(const QString& value) { return value.toStdString(); }

channel::Value textOrNull(const std::optional<QString>& value) {
  // An absent value still yields a Value, so the member's key is sent either way; methods that
  // want the key left out set it conditionally instead.
  return value ? text(*value) : channel::Value();
}

std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  // C++ division rounds towards zero, so a negative value with a remainder needs one less: -1500
  // by 1000 gives -1 and then -2, while 1500 gives 1. The divisor must be positive, as only the
  // sign of the value is looked at.
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// The default clock. Any clock passed in its place must also answer microseconds since the epoch,
// because now() divides by that scale.
std::int64_t wallClockMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// An absent or null list gives an empty vector, but a single element that is not a text fails the
// whole read.
std::vector<QString> texts(const AnswerReader& read, std::string_view key) {
  std::vector<QString> values;
  for (const auto& item : read.listOrEmpty(key)) {
    if (!item.isText()) read.refuse(key, "a list of texts");
    values.push_back(toQString(item.asText()));
  }
  return values;
}

StoreRequest onlyOp(const char* op) { return StoreRequest().set("op", op); }

// Lenient by design of its tests: an absent member, a member of another type and false all give
// false, and nothing is thrown.
bool isTrue(const channel::Value::Map& answer, std::string_view key) {
  const auto member = answer.find(key);
  return member != answer.end() && member->second.isBool() && member->second.asBool();
}

// The store has to echo the very flag that was sent. If true was sent, then false, a missing
// member or a text in its place all throw StateError, so a consent change never passes as done
// without a matching answer.
void checkAcknowledged(const channel::Value::Map& answer, bool enabled) {
  const auto member = answer.find("enabled");
  if (member == answer.end() || !member->second.isBool() || member->second.asBool() != enabled) {
    throw StateError("consent acknowledgement");
  }
}

// Store methods build their request and read their answer in plain functions; these
// coroutines only join the two, so that the request leaves when the method is called.
template <class Decode>
auto decoded(QCoro::Task<channel::Value::Map> answer, Decode decode)
    -> QCoro::Task<std::invoke_result_t<Decode, const channel::Value::Map&>> {
  // The answer stays in the coroutine's frame while decode reads it, since an AnswerReader only
  // refers to the map. What decode returns must own its data, because the map ends with this
  // coroutine. An exception from the request or from decode reaches whoever awaits the task.
  const channel::Value::Map map = co_await std::move(answer);
  co_return decode(map);
}

// Only the answer's content is dropped; a failed request still throws when the task is awaited.
QCoro::Task<void> ignored(QCoro::Task<channel::Value::Map> answer) { co_await std::move(answer); }

// Wraps a value that is already known in a finished task, so a plain method can answer without
// sending a request.
template <class T>
QCoro::Task<T> ready(T value) {
  co_return value;
}

QCoro::Task<void> nothing() { co_return; }

// Turns an error into a task that throws when awaited, so the caller meets it in the same place as
// a failure of the store.
template <class T>
QCoro::Task<T> failed(std::exception_ptr error) {
  std::rethrow_exception(error);
  // Never reached, yet the co_return is what makes this function a coroutine; without it the
  // exception would leave at the call itself. It also requires T to be default constructible.
  co_return T{};
}

}  // namespace

NativeQuendrileApi::NativeQuendrileApi(QuendrileBindings bindings,
                                       std::unique_ptr<NativeStoreWorker> worker, Clock clock)
    : bindings_(std::move(bindings)), worker_(std::move(worker)), clock_(std::move(clock)) {
  // An empty clock would throw when now() calls it, so the wall clock takes its place.
  if (!clock_) clock_ = wallClockMicroseconds;
}

QCoro::Task<std::unique_ptr<NativeQuendrileApi>> NativeQuendrileApi::open(
    QString databasePath, std::optional<QString> libraryPath, Clock clock) {
  // Checked before the library or the worker is touched. An embedded null character would end the
  // path early wherever it is read as a C string.
  if (databasePath.isEmpty() || databasePath.contains(QChar(u'\0'))) {
    throw CoreException("invalid local database path");
  }
  // The optional lets the bindings be made inside the try block and still be moved out after it.
  std::optional<QuendrileBindings> bindings;
  try {
    bindings.emplace(QuendrileBindings::open(libraryPath));
  } catch (const std::exception&) {
    // The original error text is replaced because a CoreException message is shown to the user as
    // it stands.
    throw CoreException("the native database library could not be opened");
  }
  // The worker starts only once the bindings have opened, and it is given the same library path.
  // If spawning fails, the exception goes to the awaiting caller and the bindings are released
  // with this frame.
  std::unique_ptr<NativeStoreWorker> worker =
      co_await NativeStoreWorker::spawn(databasePath, libraryPath);
  co_return std::unique_ptr<NativeQuendrileApi>(
      new NativeQuendrileApi(std::move(*bindings), std::move(worker), std::move(clock)));
}

QFuture<void> NativeQuendrileApi::dispose() { return worker_->close(); }

std::int64_t NativeQuendrileApi::now() const {
  // Goes from microseconds to milliseconds to whole seconds, rounding down each time: 1999999
  // gives 1999 and then 1, and -1 stays -1 instead of becoming 0.
  return floorDivide(floorDivide(clock_(), 1000), 1000);
}

channel::Value::Map NativeQuendrileApi::decodeCore(const std::optional<QString>& answer,
                                                   const char* description) {
  // No answer means that the core failed. Its last error is read straight away, before another
  // call on the bindings; without one the description completes a general sentence, such as "the
  // core could not complete checking that shortcut".
  if (!answer) {
    const std::optional<QString> lastError = bindings_.lastError();
    throw CoreException(lastError ? lastError->toStdString()
                                  : std::string("the core could not complete ") + description);
  }
  channel::Value value;
  try {
    value = fromJsonText(answer->toStdString());
  } catch (const JsonValueError& error) {
    // Broken JSON becomes an AnswerTypeError and not a CoreException, so it is not taken for a
    // message meant for the user.
    throw AnswerTypeError(std::string("the core's answer is not JSON: ") + error.what());
  }
  if (!value.isMap()) throw AnswerTypeError("the core's answer is no JSON object");
  // Moves the map out of the local value, which spares a copy of the whole answer.
  return std::move(value.asMap());
}

// Runs on the calling thread and returns the result directly; the worker has no part in it.
HotkeyCheck NativeQuendrileApi::checkHotkey(const QString& hotkey) {
  const StoreRequest request{{"hotkey", text(hotkey)}, {"platform", kPlatform}};
  const auto answer = bindings_.hotkeyCheck(QString::fromStdString(toJsonText(request)));
  return HotkeyCheck::fromAnswer(decodeCore(answer, "checking that shortcut"));
}

channel::Value::Map NativeQuendrileApi::onboardingPlan(const Capabilities& capabilities,
                                                       const QString& locale) {
  // The capabilities themselves form the request object, and the locale is added beside their
  // members rather than around them.
  StoreRequest request = capabilities.toJson();
  request.set("locale", text(locale));
  const auto answer = bindings_.onboardingPlan(QString::fromStdString(toJsonText(request)));
  return decodeCore(answer, "the readiness check");
}

CoreError NativeQuendrileApi::errorInfo(const QString& code, const QString& locale) {
  const StoreRequest request{
      {"code", text(code)}, {"platform", kPlatform}, {"locale", text(locale)}};
  const auto answer = bindings_.errorInfo(QString::fromStdString(toJsonText(request)));
  return CoreError::fromAnswer(decodeCore(answer, "looking up that error"));
}

// Takes the request by value and moves it on, so callers can pass a temporary without it having to
// outlive the call.
QCoro::Task<channel::Value::Map> NativeQuendrileApi::exec(StoreRequest request) {
  return worker_->execute(std::move(request));
}

QCoro::Task<std::string> NativeQuendrileApi::execRaw(StoreRequest request) {
  return worker_->executeRaw(std::move(request));
}

QCoro::Task<AppSettings> NativeQuendrileApi::loadSettings() {
  // Works in two steps: the worker fetches the stored rows, then the core's settingsLoad turns
  // them into settings for this platform. The second step runs when the answer arrives and uses
  // bindings_ through this, so the object must live until the task has finished.
  return decoded(exec(onlyOp("settings_get_all")), [this](const channel::Value::Map& stored) {
    const AnswerReader read(stored, "settings_get_all answer");
    channel::Value::Map kv;
    for (const auto& [key, value] : read.object("kv")) {
      // One value that is not a text fails the whole load rather than being skipped.
      if (!value.isText()) read.refuse("kv", "an object of texts");
      kv.emplace(key, value);
    }
    const StoreRequest request{{"kv", std::move(kv)}, {"platform", kPlatform}};
    const auto answer = bindings_.settingsLoad(QString::fromStdString(toJsonText(request)));
    return AppSettings::fromAnswer(decodeCore(answer, "reading your settings"));
  });
}

QCoro::Task<void> NativeQuendrileApi::setSetting(QString key, QString value) {
  return ignored(exec({{"op", "settings_set"},
                       {"key", text(key)},
                       {"value", text(value)},
                       {"platform", kPlatform}}));
}

QCoro::Task<std::optional<QString>> NativeQuendrileApi::resolveFirstRunHotkey(
    std::optional<bool> fnReachesApps, bool globeSwitchesInputSource, std::int64_t inputSources) {
  StoreRequest request{{"op", "first_run_hotkey"},
                       {"platform", kPlatform},
                       {"input_sources", inputSources},
                       {"globe_switches_input_source", globeSwitchesInputSource}};
  // When it is not known whether the key reaches apps, the member is left out, which keeps
  // "unknown" apart from false.
  if (fnReachesApps) request.set("fn_reaches_apps", *fnReachesApps);
  return decoded(exec(std::move(request)),
                 [](const channel::Value::Map& answer) -> std::optional<QString> {
                   // Unless "applied" is true the hotkey member is not read at all; an applied
                   // answer with an absent or null hotkey also gives nullopt.
                   if (!isTrue(answer, "applied")) return std::nullopt;
                   return AnswerReader(answer, "first_run_hotkey answer").textOrNull("hotkey");
                 });
}

QCoro::Task<std::string> NativeQuendrileApi::exportBackup() {
  // The raw road hands the answer on as text, so the backup is not decoded into a map and written
  // out again here.
  return execRaw({{"op", "backup_export"}, {"now", now()}});
}

QCoro::Task<BackupImport> NativeQuendrileApi::importBackup(QString json) {
  return decoded(
      exec(
          {{"op", "backup_import"}, {"json", text(json)}, {"platform", kPlatform}, {"now", now()}}),
      BackupImport::fromMap);
}

QCoro::Task<std::vector<HistoryEntry>> NativeQuendrileApi::listHistory(std::int64_t limit) {
  return decoded(
      exec({{"op", "history_list"}, {"limit", limit}}), [](const channel::Value::Map& answer) {
        std::vector<HistoryEntry> entries;
        // The temporary reader is gone once the loop starts, but list refers into the answer
        // itself, which outlives the loop. "entries" is required here: a missing list throws
        // instead of reading as an empty history.
        for (const auto& item : AnswerReader(answer, "history_list answer").list("entries")) {
          entries.push_back(HistoryEntry::fromMap(item));
        }
        return entries;
      });
}

QCoro::Task<void> NativeQuendrileApi::addHistory(QString historyText, QString lang, QString mode,
                                                 std::optional<QString> account,
                                                 std::optional<QString> raw) {
  StoreRequest request{
      {"op", "history_add"}, {"account", textOrNull(account)}, {"text", text(historyText)}};
  // raw is sent only when given, whereas the account member is in the request either way.
  if (raw) request.set("raw", text(*raw));
  request.set("lang", text(lang));
  request.set("mode", text(mode));
  request.set("now", now());
  return ignored(exec(std::move(request)));
}

QCoro::Task<void> NativeQuendrileApi::clearHistory() {
  return ignored(exec(onlyOp("history_clear")));
}

QCoro::Task<void> NativeQuendrileApi::pruneHistory(std::int64_t cutoff) {
  return ignored(exec({{"op", "history_prune_older_than"}, {"cutoff", cutoff}}));
}

QCoro::Task<std::vector<DictionaryEntry>> NativeQuendrileApi::listTerms(QString lang) {
  return decoded(
      exec({{"op", "dict_list"}, {"lang", text(lang)}}), [](const channel::Value::Map& answer) {
        std::vector<DictionaryEntry> entries;
        // As with the history, a missing "entries" list is an error and an empty one gives an
        // empty vector.
        for (const auto& item : AnswerReader(answer, "dict_list answer").list("entries")) {
          entries.push_back(DictionaryEntry::fromMap(item));
        }
        return entries;
      });
}

QCoro::Task<void> NativeQuendrileApi::addTerm(QString lang, QString term,
                                              std::optional<QString> reading,
                                              std::optional<QString> replaces) {
  // reading and replaces keep their keys in the request even when they are absent, through
  // textOrNull.
  return ignored(exec({{"op", "dict_add"},
                       {"lang", text(lang)},
                       {"term", text(term)},
                       {"reading", textOrNull(reading)},
                       {"replaces", textOrNull(replaces)},
                       {"now", now()}}));
}

QCoro::Task<void> NativeQuendrileApi::removeTerm(std::int64_t id) {
  return ignored(exec({{"op", "dict_remove"}, {"id", id}, {"now", now()}}));
}

QCoro::Task<std::vector<QString>> NativeQuendrileApi::dictionaryCandidates(
    std::vector<QString> titles) {
  // Without titles there is nothing to ask, so a finished task with an empty list comes back and
  // the worker is not called.
  if (titles.empty()) return ready(std::vector<QString>{});
  channel::Value::List list;
  for (const auto& title : titles) list.push_back(text(title));
  return decoded(exec({{"op", "dict_candidates"}, {"titles", std::move(list)}}),
                 [](const channel::Value::Map& answer) {
                   return texts(AnswerReader(answer, "dict_candidates answer"), "candidates");
                 });
}

QCoro::Task<std::vector<LearnedCorrection>> NativeQuendrileApi::learnCorrection(QString lang,
                                                                                QString before,
                                                                                QString after) {
  return decoded(exec({{"op", "correction_learn"},
                       {"lang", text(lang)},
                       {"before", text(before)},
                       {"after", text(after)},
                       {"now", now()}}),
                 [](const channel::Value::Map& answer) {
                   std::vector<LearnedCorrection> pairs;
                   // A missing "pairs" list means that nothing was learned, so unlike the entry
                   // lists it gives an empty result.
                   for (const auto& item :
                        AnswerReader(answer, "correction_learn answer").listOrEmpty("pairs")) {
                     LearnedCorrection pair = LearnedCorrection::fromMap(item);
                     // A pair is kept only when both sides have text; one with an empty heard or
                     // term is dropped and the rest still come through.
                     if (!pair.heard.isEmpty() && !pair.term.isEmpty())
                       pairs.push_back(std::move(pair));
                   }
                   return pairs;
                 });
}

QCoro::Task<std::vector<SnippetEntry>> NativeQuendrileApi::listSnippets(QString lang) {
  return decoded(
      exec({{"op", "snippet_list"}, {"lang", text(lang)}}), [](const channel::Value::Map& answer) {
        std::vector<SnippetEntry> entries;
        for (const auto& item : AnswerReader(answer, "snippet_list answer").list("entries")) {
          entries.push_back(SnippetEntry::fromMap(item));
        }
        return entries;
      });
}

QCoro::Task<void> NativeQuendrileApi::addSnippet(QString lang, QString trigger, QString body) {
  return ignored(exec({{"op", "snippet_add"},
                       {"lang", text(lang)},
                       {"trigger", text(trigger)},
                       {"body", text(body)},
                       {"now", now()}}));
}

QCoro::Task<void> NativeQuendrileApi::removeSnippet(std::int64_t id) {
  return ignored(exec({{"op", "snippet_remove"}, {"id", id}, {"now", now()}}));
}

QCoro::Task<void> NativeQuendrileApi::recordSnippetFire(std::vector<std::int64_t> ids) {
  // An empty list of ids sends no request; the task is finished at once.
  if (ids.empty()) return nothing();
  channel::Value::List list(ids.begin(), ids.end());
  return ignored(exec({{"op", "snippet_record_fire"}, {"ids", std::move(list)}, {"now", now()}}));
}

QCoro::Task<bool> NativeQuendrileApi::claimLexicon(QString account) {
  return decoded(exec({{"op", "lexicon_claim"}, {"account", text(account)}}),
                 [](const channel::Value::Map& answer) {
                   const auto mine = answer.find("mine");
                   // Stricter than isTrue: a missing or non-boolean "mine" throws, so a caller can
                   // tell a claim that was turned down from an answer that does not fit.
                   if (mine == answer.end() || !mine->second.isBool()) {
                     throw StateError("claim acknowledgement");
                   }
                   return mine->second.asBool();
                 });
}

QCoro::Task<bool> NativeQuendrileApi::lexiconConsent(QString account) {
  // An answer without a boolean "enabled" counts as no consent.
  return decoded(exec({{"op", "lexicon_consent_get"}, {"account", text(account)}}),
                 [](const channel::Value::Map& answer) { return isTrue(answer, "enabled"); });
}

QCoro::Task<void> NativeQuendrileApi::setLexiconConsent(QString account, bool enabled) {
  // The flag is captured by value because the check runs when the answer arrives, after this
  // method has returned.
  return decoded(
      exec({{"op", "lexicon_consent_set"}, {"account", text(account)}, {"enabled", enabled}}),
      [enabled](const channel::Value::Map& answer) { checkAcknowledged(answer, enabled); });
}

QCoro::Task<bool> NativeQuendrileApi::vaultConsent(QString account) {
  // Reads like lexiconConsent: only an explicit true counts as consent.
  return decoded(exec({{"op", "vault_consent_get"}, {"account", text(account)}}),
                 [](const channel::Value::Map& answer) { return isTrue(answer, "enabled"); });
}

QCoro::Task<void> NativeQuendrileApi::setVaultConsent(QString account, bool enabled) {
  // Awaiting this task can throw StateError even though the request itself went through, when the
  // acknowledged flag differs from the one sent.
  return decoded(
      exec({{"op", "vault_consent_set"}, {"account", text(account)}, {"enabled", enabled}}),
      [enabled](const channel::Value::Map& answer) { checkAcknowledged(answer, enabled); });
}

QCoro::Task<std::vector<NoteSummary>> NativeQuendrileApi::listNotes(std::int64_t fadeDays,
                                                                    std::int64_t nowMilliseconds) {
  // The time comes from the caller in milliseconds, unlike the seconds of now() used in other
  // requests, so the two must not be swapped. At most 100 notes are asked for.
  return decoded(
      exec(
          {{"op", "note_list"}, {"limit", 100}, {"now", nowMilliseconds}, {"fade_days", fadeDays}}),
      [](const channel::Value::Map& answer) {
        const AnswerReader read(answer, "note_list answer");
        std::vector<NoteSummary> notes;
        for (const auto& item : read.listOrEmpty("notes")) {
          // Each item is tested here so that the error names the member "notes"; a missing list
          // gives no notes at all.
          if (!item.isMap()) read.refuse("notes", "a list of objects");
          notes.push_back(NoteSummary::fromMap(item.asMap()));
        }
        return notes;
      });
}

QCoro::Task<std::optional<channel::Value::Map>> NativeQuendrileApi::getNote(QString id) {
  return decoded(exec({{"op", "note_get"}, {"id", text(id)}}),
                 [](const channel::Value::Map& answer) -> std::optional<channel::Value::Map> {
                   const AnswerReader read(answer, "note_get answer");
                   const channel::Value* note = read.find("note");
                   // An absent and a null note both mean that there is none; any other value that
                   // is not an object throws.
                   if (note == nullptr || note->isNull()) return std::nullopt;
                   if (!note->isMap()) read.refuse("note", "an object");
                   // Returns a copy, since the answer map ends with the decoding coroutine.
                   return note->asMap();
                 });
}

QCoro::Task<QString> NativeQuendrileApi::saveNote(channel::Value::Map note,
                                                  std::optional<QString> account) {
  return decoded(
      exec({{"op", "note_save"}, {"note", std::move(note)}, {"account", textOrNull(account)}}),
      [](const channel::Value::Map& answer) {
        // A missing or null id gives an empty text, so the caller has to test for that; an id of
        // another type throws.
        return AnswerReader(answer, "note_save answer").text("id", QString());
      });
}

QCoro::Task<QString> NativeQuendrileApi::saveLocalNote(channel::Value::Map note) {
  // Uses the same operation as saveNote but sends local_only in place of the account member.
  return decoded(exec({{"op", "note_save"}, {"note", std::move(note)}, {"local_only", true}}),
                 [](const channel::Value::Map& answer) {
                   return AnswerReader(answer, "note_save answer").text("id", QString());
                 });
}

QCoro::Task<bool> NativeQuendrileApi::deleteNote(QString id) {
  return decoded(exec({{"op", "note_delete"}, {"id", text(id)}, {"now", now()}}),
                 [](const channel::Value::Map& answer) {
                   // A missing "deleted" reads as false, so true is answered only when the store
                   // says so.
                   return AnswerReader(answer, "note_delete answer").boolean("deleted", false);
                 });
}

QCoro::Task<bool> NativeQuendrileApi::resolveNoteConflict(QString id, bool keepMine) {
  return decoded(
      exec({{"op", "note_resolve_conflict"},
            {"id", text(id)},
            {"keep_mine", keepMine},
            {"now", now()}}),
      [](const channel::Value::Map& answer) {
        return AnswerReader(answer, "note_resolve_conflict answer").boolean("resolved", false);
      });
}

QCoro::Task<QString> NativeQuendrileApi::mergeRemoteNote(channel::Value::Map remote,
                                                         std::int64_t rev,
                                                         std::optional<QString> account) {
  return decoded(exec({{"op", "note_merge"},
                       {"remote", std::move(remote)},
                       {"rev", rev},
                       {"account", textOrNull(account)}}),
                 [](const channel::Value::Map& answer) {
                   // Without a decision in the answer the note counts as "up_to_date".
                   return AnswerReader(answer, "note_merge answer")
                       .text("decision", QStringLiteral("up_to_date"));
                 });
}

QCoro::Task<std::int64_t> NativeQuendrileApi::syncCursor(std::optional<QString> account) {
  return decoded(exec({{"op", "note_cursor"}, {"account", textOrNull(account)}}),
                 [](const channel::Value::Map& answer) {
                   // A missing or null cursor reads as 0, and one written with a fraction is cut,
                   // so 12.7 gives 12.
                   return AnswerReader(answer, "note_cursor answer").truncated("pulled_until", 0);
                 });
}

QCoro::Task<void> NativeQuendrileApi::setSyncCursor(std::int64_t pulledUntil,
                                                    std::optional<QString> account) {
  return ignored(exec({{"op", "note_set_cursor"},
                       {"account", textOrNull(account)},
                       {"pulled_until", pulledUntil},
                       {"now", now()}}));
}

QCoro::Task<bool> NativeQuendrileApi::markNoteSynced(QString id, std::int64_t updatedAt,
                                                     std::int64_t rev,
                                                     std::optional<QString> account) {
  return decoded(exec({{"op", "note_mark_synced"},
                       {"account", textOrNull(account)},
                       {"id", text(id)},
                       {"updated_at", updatedAt},
                       {"rev", rev}}),
                 [](const channel::Value::Map& answer) {
                   // False also covers an answer that leaves "marked" out.
                   return AnswerReader(answer, "note_mark_synced answer").boolean("marked", false);
                 });
}

QCoro::Task<std::vector<QString>> NativeQuendrileApi::pendingNoteIds(
    std::optional<QString> account) {
  // Asks for at most 50 ids in one call, so a full result may not be the whole backlog.
  return decoded(exec({{"op", "note_pending"}, {"limit", 50}, {"account", textOrNull(account)}}),
                 [](const channel::Value::Map& answer) {
                   return texts(AnswerReader(answer, "note_pending answer"), "ids");
                 });
}

// Passes a request through as it is: the caller chooses the op and reads the answer map without
// any decoding here.
QCoro::Task<channel::Value::Map> NativeQuendrileApi::knowledge(StoreRequest request) {
  return exec(std::move(request));
}

QCoro::Task<channel::Value::Map> NativeQuendrileApi::localRecordingOperation(StoreRequest request) {
  const std::string* op = request.op();
  // Only ops that begin with this prefix go through; "note_get" or a request without an op is
  // refused before the worker sees it.
  if (op == nullptr || !op->starts_with("recording_local_")) {
    // The refusal travels inside the task, so it appears when the caller awaits it and not at the
    // call.
    return failed<channel::Value::Map>(
        std::make_exception_ptr(ArgumentError("local_recording_operation")));
  }
  return exec(std::move(request));
}

}  // namespace quendrile::native
