/*
 * Gives the application typed calls onto the native core and its local store. Two paths lead
 * there: store methods build a request, hand it to the worker and return a task that decodes the
 * answer, while callCore goes straight through the bindings and blocks its caller until the answer
 * is there. Loading settings uses both, first the worker for the stored pairs and then the core to
 * interpret them. Answers are checked for shape on the way back, and how strict that check is
 * differs by operation. An instance comes from open, which sets up bindings and worker before it
 * hands anything out.
 */
#include "interface/native/store_facade.h"

#include <QString>
#include <chrono>
#include <initializer_list>
#include <type_traits>

#include "interface/native/core_exception.h"
#include "interface/native/decode_errors.h"
#include "interface/native/json_values.h"
#include "interface/native/request_json.h"
#include "interface/native/store_words.h"
#include "interface/native/value_reading.h"

namespace quendrile::native {
namespace {

using channel::Value;

// An absent text is sent as an explicit null member, which is not the same as leaving the member
// out of the request.
Value textOrNull(const std::optional<std::string>& value) {
  return value ? Value(*value) : Value();
}

// Rounds toward minus infinity, where C++ division rounds toward zero. For -1 and 1000 the
// quotient is 0 with remainder -1, so the result is -1; -2000 has no remainder and stays -2; 1500
// gives 1. The divisor must be positive.
std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

std::int64_t wallClockMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A list member of texts; empty when absent, a TypeError for any other item.
std::vector<std::string> texts(const Value& answer, const char* what, std::string_view key) {
  std::vector<std::string> values;
  if (const Value::List* items = MemberReader(answer, what).list(key)) {
    for (const Value& item : *items) {
      if (!item.isText()) {
        throw TypeError(std::string(what) + "." + std::string(key) + " should hold texts only");
      }
      values.push_back(item.asText());
    }
  }
  return values;
}

// A required list member whose items are records.
template <class Record>
std::vector<Record> records(const Value& answer, const char* what, std::string_view key) {
  std::vector<Record> values;
  // One item that its record type refuses fails the whole list, since the exception leaves the
  // loop.
  for (const Value& item : MemberReader(answer, what).requiredList(key)) {
    values.push_back(Record::fromMap(item));
  }
  return values;
}

// A request for the operation `Words` names ("op" first), with the given members.
template <class Words>
StoreRequest ask(std::initializer_list<StoreRequest::Member> members = {}) {
  StoreRequest request{{"op", Words::op}};
  for (const StoreRequest::Member& member : members) request.set(member.key, member.value);
  return request;
}

// A missing member and one that is not a boolean both read as false, so this fits questions where
// no clear yes means no. It does not report a malformed answer.
bool isTrue(const Value& answer, std::string_view key) {
  const Value* member = answer.find(key);
  return member != nullptr && member->isBool() && member->asBool();
}

// The store has to echo the state that was asked for. A missing, mistyped or different echo is an
// error, so that a consent change is not taken as done when the store did not confirm it.
void checkAcknowledged(const Value& answer, bool enabled) {
  const Value* member = answer.find("enabled");
  if (member == nullptr || !member->isBool() || member->asBool() != enabled) {
    throw StateError("consent acknowledgement");
  }
}

// Store methods build their request and read their answer in plain functions; these
// coroutines only join the two, so that the request leaves when the method is called.
template <class Decode>
auto decoded(QCoro::Task<Value::Map> answer, Decode decode)
    -> QCoro::Task<std::invoke_result_t<Decode, const Value&>> {
  // The answer lives in this coroutine's frame and ends with it, so a decoder must return owned
  // data and no pointer or reference into the map. The decoder is itself a by-value parameter,
  // which keeps its captures alive across the wait.
  const Value map(co_await std::move(answer));
  co_return decode(map);
}

// Drops the content of the answer but still awaits it, so a failed request reaches the caller as
// an exception.
QCoro::Task<void> ignored(QCoro::Task<Value::Map> answer) { co_await std::move(answer); }

// For calls whose result is known without asking the store.
template <class T>
QCoro::Task<T> ready(T value) {
  co_return value;
}

QCoro::Task<void> nothing() { co_return; }

// The co_return is not reached, yet its presence makes this function a coroutine. That way the
// exception is stored in the task and met on awaiting it, like a failure of the store, instead of
// being thrown at the call.
template <class T>
QCoro::Task<T> failed(std::exception_ptr error) {
  std::rethrow_exception(error);
  co_return T{};
}

}  // namespace

NativeQuendrileApi::NativeQuendrileApi(QuendrileBindings bindings,
                                       std::unique_ptr<NativeStoreWorker> worker, Clock clock)
    : bindings_(std::move(bindings)), worker_(std::move(worker)), clock_(std::move(clock)) {
  // An empty clock means the system's wall clock. A clock passed in must count microseconds too,
  // because now() divides on that basis.
  if (!clock_) clock_ = wallClockMicroseconds;
}

QCoro::Task<std::unique_ptr<NativeQuendrileApi>> NativeQuendrileApi::open(
    std::string databasePath, std::optional<std::string> libraryPath, Clock clock) {
  // A path with an embedded zero character is refused because C-style file interfaces would end it
  // there and open another file. As this is a coroutine, the error arrives through the returned
  // task.
  if (databasePath.empty() || databasePath.find('\0') != std::string::npos) {
    throw CoreException("invalid local database path");
  }
  std::optional<QString> library;
  if (libraryPath) library = QString::fromStdString(*libraryPath);
  std::optional<QuendrileBindings> bindings;
  try {
    // Whatever the loader reports is replaced by one fixed message, so the cause is not passed on
    // to the caller.
    bindings.emplace(QuendrileBindings::open(library));
  } catch (const std::exception&) {
    throw CoreException("the native database library could not be opened");
  }
  // The worker gets the same library choice as the bindings above. If spawning fails, the
  // exception leaves here and the bindings are released with the frame.
  std::unique_ptr<NativeStoreWorker> worker =
      co_await NativeStoreWorker::spawn(QString::fromStdString(databasePath), library);
  co_return std::unique_ptr<NativeQuendrileApi>(
      new NativeQuendrileApi(std::move(*bindings), std::move(worker), std::move(clock)));
}

QFuture<void> NativeQuendrileApi::dispose() { return worker_->close(); }

// Store timestamps are in whole seconds. The clock's microseconds go to milliseconds and then to
// seconds, rounded down each time: 1999999 becomes 1999 and then 1, and -1 stays -1, so times
// before 1970 do not round up to 0.
std::int64_t NativeQuendrileApi::now() const {
  return floorDivide(floorDivide(clock_(), 1000), 1000);
}

// Runs one core function synchronously: the request becomes JSON text, the member pointer picks
// the function, and the answer text is parsed back. The description completes the fallback
// message, as in "the core could not complete checking that shortcut", so it has to read well
// after those words.
Value::Map NativeQuendrileApi::callCore(
    std::optional<QString> (QuendrileBindings::*function)(const QString&),
    const StoreRequest& request, const char* description) {
  const std::optional<QString> answer =
      (bindings_.*function)(QString::fromStdString(toJsonText(request)));
  if (!answer) {
    // Asked right after the failed call, before another call through the same bindings.
    const std::optional<QString> lastError = bindings_.lastError();
    throw CoreException(lastError ? lastError->toStdString()
                                  : std::string("the core could not complete ") + description);
  }
  Value value = valueFromJsonText(answer->toStdString());
  // Valid JSON of another kind, such as a list, is refused here, so callers can rely on getting a
  // map.
  if (!value.isMap()) throw TypeError("the core's answer should be a map");
  return std::move(value.asMap());
}

HotkeyCheck NativeQuendrileApi::checkHotkey(const std::string& hotkey) {
  return HotkeyCheck::fromAnswer(callCore(&QuendrileBindings::hotkeyCheck,
                                          {{"hotkey", hotkey}, {"platform", kPlatform}},
                                          "checking that shortcut"));
}

// The capabilities form the body of the request and the locale is added as one more member. This
// blocks until the core has answered.
OnboardingPlan NativeQuendrileApi::onboardingPlan(const Capabilities& capabilities,
                                                  const std::string& locale) {
  StoreRequest request = capabilities.toJson();
  request.set("locale", locale);
  return OnboardingPlan::fromJson(
      Value(callCore(&QuendrileBindings::onboardingPlan, request, "the readiness check")));
}

CoreError NativeQuendrileApi::errorInfo(const std::string& code, const std::string& locale) {
  return CoreError::fromAnswer(callCore(
      &QuendrileBindings::errorInfo, {{"code", code}, {"platform", kPlatform}, {"locale", locale}},
      "looking up that error"));
}

QCoro::Task<Value::Map> NativeQuendrileApi::exec(StoreRequest request) {
  return worker_->execute(std::move(request));
}

// Hands the worker's answer on as text, without the map decoding that exec's callers rely on.
QCoro::Task<std::string> NativeQuendrileApi::execRaw(StoreRequest request) {
  return worker_->executeRaw(std::move(request));
}

QCoro::Task<AppSettings> NativeQuendrileApi::loadSettings() {
  using W = store_words::settings_get_all;
  // The decoder captures this for its call into the core, so the facade must stay alive until the
  // task has finished.
  return decoded(exec(ask<W>()), [this](const Value& stored) {
    const Value* kv = MemberReader(stored, "settings_get_all answer").map("kv");
    if (kv == nullptr) throw TypeError("settings_get_all answer.kv should be a map, found nothing");
    // Checked here so that the error names the offending key, before the pairs go on to the core.
    for (const auto& [key, value] : kv->asMap()) {
      if (!value.isText())
        throw TypeError("settings_get_all answer.kv." + key + " should be a text");
    }
    // Second stage: the core turns the stored texts into settings for this platform. The call is
    // synchronous and runs when the store's answer has arrived.
    return AppSettings::fromAnswer(callCore(&QuendrileBindings::settingsLoad,
                                            {{"kv", *kv}, {"platform", kPlatform}},
                                            "reading your settings"));
  });
}

QCoro::Task<void> NativeQuendrileApi::setSetting(std::string key, std::string value) {
  using W = store_words::settings_set;
  return ignored(exec(ask<W>({{W::key, key}, {W::value, value}, {W::platform, kPlatform}})));
}

QCoro::Task<std::optional<std::string>> NativeQuendrileApi::resolveFirstRunHotkey(
    std::optional<bool> fnReachesApps, bool globeSwitchesInputSource, std::int64_t inputSources) {
  using W = store_words::first_run_hotkey;
  StoreRequest request = ask<W>({{W::platform, kPlatform},
                                 {W::input_sources, inputSources},
                                 {W::globe_switches_input_source, globeSwitchesInputSource}});
  // An unknown state is left out of the request altogether, so the store can tell it from a plain
  // false.
  if (fnReachesApps) request.set(W::fn_reaches_apps, *fnReachesApps);
  return decoded(exec(std::move(request)), [](const Value& answer) -> std::optional<std::string> {
    // Without a clear applied the result is empty, even if the answer also names a hotkey.
    if (!isTrue(answer, "applied")) return std::nullopt;
    return MemberReader(answer, "first_run_hotkey answer").optionalText("hotkey");
  });
}

QCoro::Task<std::string> NativeQuendrileApi::exportBackup() {
  using W = store_words::backup_export;
  // The backup goes to the caller as text and is not decoded on the way, which is why this uses
  // execRaw.
  return execRaw(ask<W>({{W::now, now()}}));
}

QCoro::Task<BackupImport> NativeQuendrileApi::importBackup(std::string json) {
  using W = store_words::backup_import;
  return decoded(exec(ask<W>({{W::json, json}, {W::platform, kPlatform}, {W::now, now()}})),
                 [](const Value& answer) { return BackupImport::fromMap(answer.asMap()); });
}

QCoro::Task<std::vector<HistoryEntry>> NativeQuendrileApi::listHistory(std::int64_t limit) {
  using W = store_words::history_list;
  // Here the entries member is required: an answer without it is an error, not an empty history.
  return decoded(exec(ask<W>({{W::limit, limit}})), [](const Value& answer) {
    return records<HistoryEntry>(answer, "history_list answer", "entries");
  });
}

QCoro::Task<void> NativeQuendrileApi::addHistory(std::string text, std::string lang,
                                                 std::string mode,
                                                 std::optional<std::string> account,
                                                 std::optional<std::string> raw) {
  using W = store_words::history_add;
  // The two optional texts are treated differently: account is sent as null when absent, while raw
  // is added only when there is one. The later members are set one by one to keep the order text,
  // raw, lang, mode.
  StoreRequest request = ask<W>({{W::account, textOrNull(account)}, {W::text, text}});
  if (raw) request.set(W::raw, *raw);
  request.set(W::lang, lang);
  request.set(W::mode, mode);
  request.set(W::now, now());
  return ignored(exec(std::move(request)));
}

QCoro::Task<void> NativeQuendrileApi::clearHistory() {
  using W = store_words::history_clear;
  return ignored(exec(ask<W>()));
}

QCoro::Task<void> NativeQuendrileApi::pruneHistory(std::int64_t cutoff) {
  using W = store_words::history_prune_older_than;
  return ignored(exec(ask<W>({{W::cutoff, cutoff}})));
}

QCoro::Task<std::int64_t> NativeQuendrileApi::historyCount() {
  using W = store_words::history_count;
  return decoded(exec(ask<W>()), [](const Value& answer) {
    return MemberReader(answer, "history_count answer").requiredInt("count");
  });
}

QCoro::Task<std::vector<DictionaryEntry>> NativeQuendrileApi::listTerms(std::string lang) {
  using W = store_words::dict_list;
  return decoded(exec(ask<W>({{W::lang, lang}})), [](const Value& answer) {
    return records<DictionaryEntry>(answer, "dict_list answer", "entries");
  });
}

QCoro::Task<void> NativeQuendrileApi::addTerm(std::string lang, std::string term,
                                              std::optional<std::string> reading,
                                              std::optional<std::string> replaces) {
  using W = store_words::dict_add;
  // Both optional texts are sent as null when absent, so the request has the same members each
  // time.
  return ignored(exec(ask<W>({{W::lang, lang},
                              {W::term, term},
                              {W::reading, textOrNull(reading)},
                              {W::replaces, textOrNull(replaces)},
                              {W::now, now()}})));
}

QCoro::Task<void> NativeQuendrileApi::removeTerm(std::int64_t id) {
  using W = store_words::dict_remove;
  return ignored(exec(ask<W>({{W::id, id}, {W::now, now()}})));
}

QCoro::Task<std::vector<std::string>> NativeQuendrileApi::dictionaryCandidates(
    std::vector<std::string> titles) {
  using W = store_words::dict_candidates;
  // Without titles there is nothing to look up, so a finished task is returned and the worker is
  // not involved.
  if (titles.empty()) return ready(std::vector<std::string>{});
  Value::List list(titles.begin(), titles.end());
  return decoded(exec(ask<W>({{W::titles, std::move(list)}})), [](const Value& answer) {
    return texts(answer, "dict_candidates answer", "candidates");
  });
}

QCoro::Task<std::vector<LearnedCorrection>> NativeQuendrileApi::learnCorrection(std::string lang,
                                                                                std::string before,
                                                                                std::string after) {
  using W = store_words::correction_learn;
  return decoded(
      exec(ask<W>({{W::lang, lang}, {W::before, before}, {W::after, after}, {W::now, now()}})),
      [](const Value& answer) {
        std::vector<LearnedCorrection> pairs;
        const Value::List* items = MemberReader(answer, "correction_learn answer").list("pairs");
        // No pairs member means that nothing was learned, which is an ordinary outcome here.
        if (items == nullptr) return pairs;
        for (const Value& item : *items) {
          LearnedCorrection pair = LearnedCorrection::fromMap(item);
          // Half-filled pairs are dropped silently, so callers may rely on both heard and term
          // being non-empty. The result can therefore be shorter than the list in the answer.
          if (!pair.heard.empty() && !pair.term.empty()) pairs.push_back(std::move(pair));
        }
        return pairs;
      });
}

QCoro::Task<std::vector<SnippetEntry>> NativeQuendrileApi::listSnippets(std::string lang) {
  using W = store_words::snippet_list;
  return decoded(exec(ask<W>({{W::lang, lang}})), [](const Value& answer) {
    return records<SnippetEntry>(answer, "snippet_list answer", "entries");
  });
}

QCoro::Task<void> NativeQuendrileApi::addSnippet(std::string lang, std::string trigger,
                                                 std::string body) {
  using W = store_words::snippet_add;
  return ignored(
      exec(ask<W>({{W::lang, lang}, {W::trigger, trigger}, {W::body, body}, {W::now, now()}})));
}

QCoro::Task<void> NativeQuendrileApi::removeSnippet(std::int64_t id) {
  using W = store_words::snippet_remove;
  return ignored(exec(ask<W>({{W::id, id}, {W::now, now()}})));
}

QCoro::Task<void> NativeQuendrileApi::recordSnippetFire(std::vector<std::int64_t> ids) {
  using W = store_words::snippet_record_fire;
  // An empty list has nothing to record, so no request is sent and the task is already complete.
  if (ids.empty()) return nothing();
  Value::List list(ids.begin(), ids.end());
  return ignored(exec(ask<W>({{W::ids, std::move(list)}, {W::now, now()}})));
}

// Stricter than the consent queries: an answer without a boolean "mine" throws instead of counting
// as false, so a malformed answer cannot pass for a lexicon that belongs to someone else.
QCoro::Task<bool> NativeQuendrileApi::claimLexicon(std::string account) {
  using W = store_words::lexicon_claim;
  return decoded(exec(ask<W>({{W::account, account}})), [](const Value& answer) {
    const Value* mine = answer.find("mine");
    if (mine == nullptr || !mine->isBool()) throw StateError("claim acknowledgement");
    return mine->asBool();
  });
}

// An answer without a clear yes counts as no consent.
QCoro::Task<bool> NativeQuendrileApi::lexiconConsent(std::string account) {
  using W = store_words::lexicon_consent_get;
  return decoded(exec(ask<W>({{W::account, account}})),
                 [](const Value& answer) { return isTrue(answer, "enabled"); });
}

// The task fails unless the store confirms exactly the requested state, so awaiting it without an
// exception means the change was acknowledged.
QCoro::Task<void> NativeQuendrileApi::setLexiconConsent(std::string account, bool enabled) {
  using W = store_words::lexicon_consent_set;
  return decoded(exec(ask<W>({{W::account, account}, {W::enabled, enabled}})),
                 [enabled](const Value& answer) { checkAcknowledged(answer, enabled); });
}

QCoro::Task<bool> NativeQuendrileApi::vaultConsent(std::string account) {
  using W = store_words::vault_consent_get;
  // Reads consent as lexiconConsent does, with anything but a boolean true taken as no.
  return decoded(exec(ask<W>({{W::account, account}})),
                 [](const Value& answer) { return isTrue(answer, "enabled"); });
}

QCoro::Task<void> NativeQuendrileApi::setVaultConsent(std::string account, bool enabled) {
  using W = store_words::vault_consent_set;
  return decoded(exec(ask<W>({{W::account, account}, {W::enabled, enabled}})),
                 [enabled](const Value& answer) { checkAcknowledged(answer, enabled); });
}

QCoro::Task<Value::Map> NativeQuendrileApi::lexiconExport() {
  // The map is returned as it came, with no check of its members here.
  return exec(ask<store_words::lexicon_export>());
}

QCoro::Task<LexiconMergeReport> NativeQuendrileApi::lexiconMerge(Value::Map remote) {
  using W = store_words::lexicon_merge;
  // The remote map is moved into the request without being inspected; what was taken or rejected
  // comes back in the report.
  return decoded(exec(ask<W>({{W::remote, std::move(remote)}})),
                 [](const Value& answer) { return LexiconMergeReport::fromMap(answer.asMap()); });
}

// Reads leniently: a count that is missing or cannot be read as a number becomes 0, and
// push_needed is false unless it is a boolean true. An empty map thus gives a report of zeros with
// nothing to push.
LexiconMergeReport LexiconMergeReport::fromMap(const Value::Map& answer) {
  const auto count = [&answer](const char* key) -> std::int64_t {
    const auto found = answer.find(key);
    if (found == answer.end()) return 0;
    return truncatedNumber(found->second).value_or(0);
  };
  LexiconMergeReport report;
  report.termsTaken = count("terms_taken");
  report.snippetsTaken = count("snippets_taken");
  report.rejected = count("rejected");
  // Wrapped in a Value, which copies the map, because isTrue looks members up on a Value.
  report.pushNeeded = isTrue(Value(answer), "push_needed");
  return report;
}

// The time comes from the caller in milliseconds, unlike the methods that send now() in seconds,
// so the two must not be swapped. At most 100 notes are asked for.
QCoro::Task<std::vector<NoteSummary>> NativeQuendrileApi::listNotes(std::int64_t fadeDays,
                                                                    std::int64_t nowMilliseconds) {
  using W = store_words::note_list;
  return decoded(
      exec(ask<W>({{W::limit, 100}, {W::now, nowMilliseconds}, {W::fade_days, fadeDays}})),
      [](const Value& answer) {
        std::vector<NoteSummary> notes;
        const Value::List* items = MemberReader(answer, "note_list answer").list("notes");
        // A missing list gives no notes, whereas an item that is not a map fails the whole call
        // with an error naming the place.
        if (items == nullptr) return notes;
        for (const Value& item : *items) {
          notes.push_back(NoteSummary::fromMap(requireMap(item, "note_list answer.notes item")));
        }
        return notes;
      });
}

QCoro::Task<std::optional<Value::Map>> NativeQuendrileApi::getNote(std::string id) {
  using W = store_words::note_get;
  return decoded(exec(ask<W>({{W::id, id}})), [](const Value& answer) -> std::optional<Value::Map> {
    const Value* note = MemberReader(answer, "note_get answer").map("note");
    // No note in the answer is reported as an empty result, not as an error, so callers must test
    // it before use.
    if (note == nullptr) return std::nullopt;
    return note->asMap();
  });
}

QCoro::Task<std::string> NativeQuendrileApi::saveNote(Value::Map note,
                                                      std::optional<std::string> account) {
  using W = store_words::note_save;
  return decoded(
      exec(ask<W>({{W::note, std::move(note)}, {W::account, textOrNull(account)}})),
      [](const Value& answer) { return MemberReader(answer, "note_save answer").text("id"); });
}

// Uses the same store operation as saveNote but sends local_only in place of an account, so the
// store can tell the two kinds of save apart by their members.
QCoro::Task<std::string> NativeQuendrileApi::saveLocalNote(Value::Map note) {
  using W = store_words::note_save;
  return decoded(
      exec(ask<W>({{W::note, std::move(note)}, {W::local_only, true}})),
      [](const Value& answer) { return MemberReader(answer, "note_save answer").text("id"); });
}

QCoro::Task<bool> NativeQuendrileApi::deleteNote(std::string id) {
  using W = store_words::note_delete;
  // The result is the store's own word on whether it deleted something; a false is a normal answer
  // and raises nothing.
  return decoded(exec(ask<W>({{W::id, id}, {W::now, now()}})), [](const Value& answer) {
    return MemberReader(answer, "note_delete answer").boolean("deleted");
  });
}

// Has the same shape as deleteNote but names a separate store operation, so the two are not
// interchangeable.
QCoro::Task<bool> NativeQuendrileApi::deleteRecordingNote(std::string id) {
  using W = store_words::recording_delete;
  return decoded(exec(ask<W>({{W::id, id}, {W::now, now()}})), [](const Value& answer) {
    return MemberReader(answer, "recording_delete answer").boolean("deleted");
  });
}

QCoro::Task<bool> NativeQuendrileApi::resolveNoteConflict(std::string id, bool keepMine) {
  using W = store_words::note_resolve_conflict;
  // keep_mine carries the caller's choice between the two sides of the conflict, and the store
  // does the resolving.
  return decoded(exec(ask<W>({{W::id, id}, {W::keep_mine, keepMine}, {W::now, now()}})),
                 [](const Value& answer) {
                   return MemberReader(answer, "note_resolve_conflict answer").boolean("resolved");
                 });
}

QCoro::Task<std::string> NativeQuendrileApi::mergeRemoteNote(Value::Map remote, std::int64_t rev,
                                                             std::optional<std::string> account) {
  using W = store_words::note_merge;
  return decoded(
      exec(ask<W>(
          {{W::remote, std::move(remote)}, {W::rev, rev}, {W::account, textOrNull(account)}})),
      [](const Value& answer) {
        // An answer that names no decision is read as "up_to_date", so the caller then sees a
        // merge that changed nothing.
        return MemberReader(answer, "note_merge answer").text("decision", "up_to_date");
      });
}

QCoro::Task<std::int64_t> NativeQuendrileApi::syncCursor(std::optional<std::string> account) {
  using W = store_words::note_cursor;
  return decoded(exec(ask<W>({{W::account, textOrNull(account)}})), [](const Value& answer) {
    // Without a readable cursor the result is 0, so callers cannot tell a cursor that was never
    // set from one stored as 0.
    return MemberReader(answer, "note_cursor answer").truncated("pulled_until").value_or(0);
  });
}

QCoro::Task<void> NativeQuendrileApi::setSyncCursor(std::int64_t pulledUntil,
                                                    std::optional<std::string> account) {
  using W = store_words::note_set_cursor;
  // Two numbers travel here with different roles: pulled_until is the caller's position and is
  // sent unchanged, while now is the facade's own time in seconds.
  return ignored(exec(ask<W>(
      {{W::account, textOrNull(account)}, {W::pulled_until, pulledUntil}, {W::now, now()}})));
}

QCoro::Task<bool> NativeQuendrileApi::markNoteSynced(std::string id, std::int64_t updatedAt,
                                                     std::int64_t rev,
                                                     std::optional<std::string> account) {
  using W = store_words::note_mark_synced;
  // Sends the updated_at and rev the caller has for the note along with its id. The result repeats
  // the store's "marked" flag, so callers should look at it and not assume that a finished task
  // means the note was marked.
  return decoded(exec(ask<W>({{W::account, textOrNull(account)},
                              {W::id, id},
                              {W::updated_at, updatedAt},
                              {W::rev, rev}})),
                 [](const Value& answer) {
                   return MemberReader(answer, "note_mark_synced answer").boolean("marked");
                 });
}

QCoro::Task<std::vector<std::string>> NativeQuendrileApi::pendingNoteIds(
    std::optional<std::string> account) {
  using W = store_words::note_pending;
  // Asks for at most 50 ids, so a full answer may not be everything that is pending.
  return decoded(exec(ask<W>({{W::limit, 50}, {W::account, textOrNull(account)}})),
                 [](const Value& answer) { return texts(answer, "note_pending answer", "ids"); });
}

// Passes the request on as it is, with no check of its "op" such as localRecordingOperation makes.
QCoro::Task<Value::Map> NativeQuendrileApi::knowledge(StoreRequest request) {
  return exec(std::move(request));
}

QCoro::Task<Value::Map> NativeQuendrileApi::localRecordingOperation(StoreRequest request) {
  // The pointer refers into request, so the check has to come before the request is moved into
  // exec.
  const std::string* op = request.op();
  // Only operations with this prefix go through: "recording_local_list" would pass, while
  // "recording_delete" or a request without an "op" is refused. The refusal comes as a failed
  // task, and nothing is sent to the worker.
  if (op == nullptr || !op->starts_with("recording_local_")) {
    return failed<Value::Map>(std::make_exception_ptr(ArgumentError("local_recording_operation")));
  }
  return exec(std::move(request));
}

}  // namespace quendrile::native
