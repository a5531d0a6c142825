// The facade over the real core and its store in a temporary folder, through the counting
// library (every answer released once) or straight from the program's own symbols.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "core/ffi/quendrile.h"
#include "interface/native/request_json.h"
#include "interface/native/store_facade.h"
#include "interface/native/tests/fake_core_access.h"
#include "interface/native/tests/task_runner.h"

namespace quendrile::native {
namespace {

using channel::Value;

// The bindings' own signatures are the ones the core exports.
static_assert(std::is_same_v<decltype(&::quendrile_store_open), QuendrileStore* (*)(const char*)>);
// The comparison is exact, so a changed const, parameter or return type stops the build before any
// call goes through a function pointer of the wrong type.
static_assert(
    std::is_same_v<decltype(&::quendrile_store_exec), char* (*)(QuendrileStore*, const char*)>);
static_assert(std::is_same_v<decltype(&::quendrile_store_close), void (*)(QuendrileStore*)>);

// The value of a task that must succeed; its failure fails the test with the failure's text.
template <class T>
auto must(QCoro::Task<T>&& task) {
  // Runs the task to its end before returning. A failure is thrown and not merely recorded, so it
  // ends the test body at that point, while the fixture's TearDown still runs.
  auto outcome = testing::run(std::move(task));
  if (!outcome.ok()) throw std::runtime_error(outcome.failure());
  return std::move(*outcome.value);
}

// True only for a CoreException whose message begins with the prefix. Success or another exception
// type gives false, and an empty prefix accepts any CoreException.
template <class T>
bool startsWith(const testing::Outcome<T>& outcome, const std::string& prefix) {
  if (!outcome.error) return false;
  try {
    // A stored exception can only be looked at by throwing it again, so the catch clauses do the
    // type check.
    std::rethrow_exception(outcome.error);
  } catch (const CoreException& failure) {
    // Starting the backward search at position 0 limits it to a match at the very front.
    return failure.message().rfind(prefix, 0) == 0;
  } catch (...) {
  }
  return false;
}

// The core's failure text of a failed task; the failure's description for any other outcome.
template <class T>
std::string coreMessage(const testing::Outcome<T>& outcome) {
  // Falls back to the outcome's description so that an unexpected success or exception type shows
  // up in the failed comparison instead of an empty string.
  if (!outcome.error) return outcome.failure();
  try {
    std::rethrow_exception(outcome.error);
  } catch (const CoreException& failure) {
    return failure.message();
  } catch (...) {
  }
  return outcome.failure();
}

// Gives each test a database in a folder of its own, opened through the counting library. The
// checks in TearDown therefore apply to every test of this fixture, whatever else it looks at.
class StoreFacadeEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    // The fake is renewed before the facade opens, so its recorded calls and counts cover this
    // test from the opening call on.
    fake = &testing::freshFakeCore();  // no script: every call reaches the real core
    api = must(NativeQuendrileApi::open(databasePath(), testing::fakeCoreFile()));
  }

  void TearDown() override {
    // The facade is missing when opening threw in SetUp, and TearDown runs even then.
    if (api) {
      EXPECT_TRUE(testing::run(api->dispose()).ok());
    }
    // Disposing and dropping the facade comes before the counts are read, so what closing the
    // store gives back is counted too.
    api.reset();
    for (const auto& call : fake->calls()) {
      // This system's word, never another desktop's.
      EXPECT_EQ(call.request.find("\"macos\""), std::string::npos) << call.request;
    }
    const testing::FakeCounts counts = fake->counts();
    // Without at least one returned answer the equalities below would hold trivially at zero, for
    // instance if the calls had bypassed the counting library.
    EXPECT_GT(counts.returned, 0);
    EXPECT_EQ(counts.released, counts.returned);
    EXPECT_EQ(counts.outstanding, 0);
    // Matching totals alone could hide a release of a foreign pointer paired with a leak, so stray
    // releases and outstanding answers are checked separately.
    EXPECT_EQ(counts.strayReleases, 0);
    EXPECT_EQ(counts.lastErrorReleases, 0);
  }

  // A folder that does not exist yet: opening creates it.
  std::string databasePath() const { return folder.filePath("데이터/quendrile.db").toStdString(); }

  // Declared before the facade and so destroyed after it; the directory and the database in it are
  // deleted with this object.
  QTemporaryDir folder;
  // Points at the fake handed out by freshFakeCore; the fixture does not own it.
  testing::FakeCore* fake = nullptr;
  std::unique_ptr<NativeQuendrileApi> api;
};

TEST_F(StoreFacadeEndToEnd, KoreanTextComesBackFromTheStoreUnchanged) {
  // The last argument holds two spellings separated by a newline, so the round trip covers a line
  // break as well as Hangul.
  must(api->addTerm("ko", "퀜드릴", "퀜드릴", "퀜 드릴\n퀸드릴"));
  const auto terms = must(api->listTerms("ko"));
  ASSERT_EQ(terms.size(), 1u);
  EXPECT_EQ(terms[0].term, "퀜드릴");
  EXPECT_EQ(terms[0].reading, "퀜드릴");
  EXPECT_EQ(terms[0].replaces, "퀜 드릴\n퀸드릴");
  // Terms are listed per language: the Korean one must not appear under en.
  EXPECT_TRUE(must(api->listTerms("en")).empty());

  // The clock is read on both sides of the call, so the row's stamp can be bounded without knowing
  // it exactly.
  const auto before = api->now();
  must(api->addHistory("안녕하세요 여러분", "ko", "clean", std::nullopt, "음 안녕하세요 여러분"));
  const auto history = must(api->listHistory());
  const auto after = api->now();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].text, "안녕하세요 여러분");
  EXPECT_EQ(history[0].raw, "음 안녕하세요 여러분");
  EXPECT_EQ(history[0].lang, "ko");
  // Stamped by the store's clock while the call ran: a second may tick over in between.
  EXPECT_GE(history[0].createdAt, before);
  EXPECT_LE(history[0].createdAt, after);
  EXPECT_TRUE(QDir(folder.filePath("데이터")).exists("quendrile.db"));
}

TEST_F(StoreFacadeEndToEnd, SettingsAreStoredValidatedAndReadBackThroughTheCore) {
  const AppSettings fresh = must(api->loadSettings());
  EXPECT_FALSE(fresh.hotkey.empty());
  must(api->setSetting("history_retention", "7d"));
  EXPECT_EQ(must(api->loadSettings()).history, "7d");

  // A known setting with a bad value and an unknown setting are refused with different texts,
  // which is why the two prefixes differ.
  auto refused = testing::run(api->setSetting("history_retention", "banana"));
  EXPECT_TRUE(startsWith(refused, "rejected history_retention: ")) << refused.failure();
  auto unknown = testing::run(api->setSetting("no_such_setting", "1"));
  EXPECT_TRUE(startsWith(unknown, "unknown setting ")) << unknown.failure();
  // Neither refusal may have touched the value stored before them.
  EXPECT_EQ(must(api->loadSettings()).history, "7d");
}

TEST_F(StoreFacadeEndToEnd, TheFirstRunShortcutIsAppliedOnce) {
  // Whether the first call yields a shortcut is left open. If it does, that same shortcut must
  // already be in the stored settings; the second call must yield none either way.
  const std::optional<std::string> first = must(api->resolveFirstRunHotkey(false, false, 1));
  const std::optional<std::string> second = must(api->resolveFirstRunHotkey(true, false, 1));
  EXPECT_FALSE(second.has_value());
  if (first) {
    EXPECT_EQ(must(api->loadSettings()).hotkey, *first);
  }
}

TEST_F(StoreFacadeEndToEnd, DictionaryTermsAreAddedLearnedAndRemoved) {
  must(api->addTerm("en", "Quendrile", std::nullopt, std::nullopt));
  auto terms = must(api->listTerms("en"));
  ASSERT_EQ(terms.size(), 1u);
  // A reading that was not given comes back as absent, not as an empty string.
  EXPECT_FALSE(terms[0].reading.has_value());
  must(api->removeTerm(terms[0].id));
  EXPECT_TRUE(must(api->listTerms("en")).empty());

  const auto learned =
      must(api->learnCorrection("en", "I ship quendril today", "I ship Quendrile today"));
  // The number of learned pairs is not fixed here, so an empty list passes; any pair that does
  // come back must have both sides filled. The candidates below are treated the same way.
  for (const LearnedCorrection& pair : learned) {
    EXPECT_FALSE(pair.heard.empty());
    EXPECT_FALSE(pair.term.empty());
  }
  const auto candidates = must(api->dictionaryCandidates({"Quendrile roadmap", "Weekly sync"}));
  for (const std::string& candidate : candidates) EXPECT_FALSE(candidate.empty());
}

TEST_F(StoreFacadeEndToEnd, HistoryIsPrunedAndCleared) {
  must(api->addHistory("one", "en", "clean", std::nullopt));
  must(api->addHistory("two", "en", "clean", std::nullopt));
  EXPECT_EQ(must(api->listHistory()).size(), 2u);
  // Pruning removes rows older than the given time. With the clock at 1000, a cutoff of 940 keeps
  // rows stamped 1000, while the cutoff of 1060 further down removes them.
  must(api->pruneHistory(api->now() - 60));
  // The argument caps the length of the list, so one row comes back here.
  EXPECT_EQ(must(api->listHistory(1)).size(), 1u);
  must(api->pruneHistory(api->now() + 60));
  EXPECT_TRUE(must(api->listHistory()).empty());
  must(api->addHistory("three", "en", "clean", std::nullopt));
  must(api->clearHistory());
  EXPECT_TRUE(must(api->listHistory()).empty());
}

TEST_F(StoreFacadeEndToEnd, VaultConsentIsKeptPerAccount) {
  // An account that was never asked counts as not consenting, and giving consent for user-1 must
  // leave user-2 at that default.
  EXPECT_FALSE(must(api->vaultConsent("user-1")));
  must(api->setVaultConsent("user-1", true));
  EXPECT_TRUE(must(api->vaultConsent("user-1")));
  EXPECT_FALSE(must(api->vaultConsent("user-2")));
  must(api->setVaultConsent("user-1", false));
  EXPECT_FALSE(must(api->vaultConsent("user-1")));
}

TEST_F(StoreFacadeEndToEnd, RequestsSentTogetherRunInTheOrderSent) {
  // Both requests are started before either is waited for, so must would not do here: it finishes
  // one task before the next begins. The listing can only contain the term if the add ran first.
  auto add = testing::start(api->addTerm("en", "Zephyr", std::nullopt, std::nullopt));
  auto list = testing::start(api->listTerms("en"));
  // Waits for both tasks, and a wait that gives up stops the test before the outcomes are read.
  ASSERT_TRUE(testing::spinUntil([&] { return add->settled && list->settled; }));
  ASSERT_TRUE(add->ok()) << add->failure();
  ASSERT_TRUE(list->ok()) << list->failure();
  ASSERT_EQ(list->value->size(), 1u);
  EXPECT_EQ(list->value->front().term, "Zephyr");
}

TEST_F(StoreFacadeEndToEnd, SnippetsAreCheckedCountedAndRemoved) {
  must(api->addSnippet("*", "sig1", "Best regards,\nMina"));
  auto snippets = must(api->listSnippets("*"));
  ASSERT_EQ(snippets.size(), 1u);
  EXPECT_EQ(snippets[0].trigger, "sig1");
  EXPECT_EQ(snippets[0].body, "Best regards,\nMina");
  EXPECT_EQ(snippets[0].firedCount, 0);
  // Takes a list of snippet ids; firing one once moves its count from 0 to 1.
  must(api->recordSnippetFire({snippets[0].id}));
  EXPECT_EQ(must(api->listSnippets("*")).at(0).firedCount, 1);

  // Two characters are too few for a trigger, while the four of sig1 above are accepted.
  auto shortTrigger = testing::run(api->addSnippet("*", "ab", "x"));
  // The store words its own refusals after the database-error prefix.
  EXPECT_TRUE(shortTrigger.failedWith<CoreException>(
      "local database error: Invalid parameter name: snippet trigger rejected: TooShort"))
      << shortTrigger.failure();
  // A body of spaces alone counts as empty, so the check is not just on its length.
  auto emptyBody = testing::run(api->addSnippet("*", "sig2", "   "));
  EXPECT_TRUE(emptyBody.failedWith<CoreException>(
      "local database error: Invalid parameter name: snippet body rejected: Empty"))
      << emptyBody.failure();

  must(api->removeSnippet(snippets[0].id));
  EXPECT_TRUE(must(api->listSnippets("*")).empty());
  // A removed trigger is free again, and the new snippet must show its own body and nothing of the
  // old one.
  must(api->addSnippet("*", "sig1", "Cheers"));
  snippets = must(api->listSnippets("*"));
  ASSERT_EQ(snippets.size(), 1u);
  EXPECT_EQ(snippets[0].body, "Cheers");
}

TEST_F(StoreFacadeEndToEnd, LexiconConsentClaimAndExport) {
  EXPECT_FALSE(must(api->lexiconConsent("user-1")));
  must(api->setLexiconConsent("user-1", true));
  EXPECT_TRUE(must(api->lexiconConsent("user-1")));
  // The first account to claim the lexicon holds it: claiming again from that account still
  // succeeds, and another account gets false, not an error.
  EXPECT_TRUE(must(api->claimLexicon("user-1")));
  EXPECT_TRUE(must(api->claimLexicon("user-1")));
  EXPECT_FALSE(must(api->claimLexicon("user-2")));

  must(api->addTerm("en", "Quendrile", std::nullopt, std::nullopt));
  // Goes through the general exec call, which hands back the answer as a plain map, so the shape
  // of the members is checked before they are read.
  const Value::Map document = must(api->exec(StoreRequest{{"op", "lexicon_export"}}));
  ASSERT_TRUE(document.count("terms"));
  ASSERT_TRUE(document.at("terms").isList());
  EXPECT_EQ(document.at("terms").asList().size(), 1u);
  EXPECT_TRUE(document.count("snippets"));
}

TEST_F(StoreFacadeEndToEnd, ABackupExportedHereImportsIntoAnotherDatabase) {
  must(api->addTerm("en", "Quendrile", std::nullopt, "quend rile"));
  must(api->setSetting("history_retention", "7d"));
  const std::string document = must(api->exportBackup());
  EXPECT_NE(document.find("\n"), std::string::npos);  // pretty-printed, as written
  EXPECT_NE(document.find("\"quendrile.backup\""), std::string::npos);

  // The second database starts empty, so exactly one added term is expected and what is read back
  // can only come from the document.
  QTemporaryDir other;
  ASSERT_TRUE(other.isValid());
  auto second = must(NativeQuendrileApi::open(other.filePath("quendrile.db").toStdString(),
                                              testing::fakeCoreFile()));
  const BackupImport imported = must(second->importBackup(document));
  EXPECT_EQ(imported.termsAdded, 1);
  // A lower bound, because only the one setting made above is certain to be applied; the document
  // may carry others.
  EXPECT_GE(imported.settingsApplied, 1);
  EXPECT_EQ(must(second->listTerms("en")).at(0).term, "Quendrile");
  EXPECT_EQ(must(second->loadSettings()).history, "7d");
  // The second facade uses the same counting library, so it is closed here, before TearDown
  // compares the counts.
  EXPECT_TRUE(testing::run(second->dispose()).ok());

  auto refused = testing::run(api->importBackup(R"({"format":"quendrile.backup","version":3})"));
  // The empty prefix matches any message, so this checks that the core refused the document and
  // leaves the wording open.
  EXPECT_TRUE(startsWith(refused, "")) << refused.failure();  // the core's refusal text
}

// Builds a complete note map with one time for both created_at and updated_at. The callers vary
// only the id, text and time.
Value::Map quickNote(const std::string& id, const std::string& text, std::int64_t at) {
  return Value::map({{"schema", 1},
                     {"id", id},
                     {"origin", "quicknote"},
                     {"text", text},
                     {"meta", Value::map({})},
                     {"created_at", at},
                     {"updated_at", at}})
      .asMap();
}

TEST_F(StoreFacadeEndToEnd, NotesAreSavedReadListedAndDeleted) {
  const std::int64_t now = api->now();
  // Saving answers with the id of the note, which is compared so that a mix-up of notes would
  // show.
  EXPECT_EQ(must(api->saveLocalNote(quickNote("n-1", "주간 회의 메모", now))), "n-1");
  const std::optional<Value::Map> note = must(api->getNote("n-1"));
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(note->at("text"), Value("주간 회의 메모"));
  const auto notes = must(api->listNotes(0, now * 1000));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].id, "n-1");
  EXPECT_EQ(notes[0].origin, "quicknote");
  // A note saved without an account is marked local_only.
  EXPECT_EQ(notes[0].syncState, "local_only");
  EXPECT_FALSE(notes[0].dimmed);
  EXPECT_TRUE(must(api->deleteNote("n-1")));
  EXPECT_TRUE(must(api->listNotes(0, now * 1000)).empty());
  // An unknown id gives an empty result and not a failure, so callers must check for a value
  // before reading the note.
  EXPECT_FALSE(must(api->getNote("missing")).has_value());
}

TEST_F(StoreFacadeEndToEnd, AnAccountsNotesGoThroughThePendingListAndTheCursor) {
  const std::int64_t now = api->now();
  must(api->setVaultConsent("acct", true));
  EXPECT_EQ(must(api->saveNote(quickNote("n-2", "hello", now), "acct")), "n-2");
  // Saving under an account puts the note on that account's pending list, and marking it synced
  // takes it off again.
  EXPECT_EQ(must(api->pendingNoteIds("acct")), std::vector<std::string>{"n-2"});
  // The time passed here is the updated_at the note was saved with.
  EXPECT_TRUE(must(api->markNoteSynced("n-2", now, 4, "acct")));
  EXPECT_TRUE(must(api->pendingNoteIds("acct")).empty());
  // The cursor starts at 0 and is not moved by marking a note synced; it changes only when set
  // explicitly below.
  EXPECT_EQ(must(api->syncCursor("acct")), 0);
  must(api->setSyncCursor(1234, "acct"));
  EXPECT_EQ(must(api->syncCursor("acct")), 1234);
}

TEST_F(StoreFacadeEndToEnd, PulledNotesAreMergedOnceAndAConflictFreeNoteHasNothingToResolve) {
  const std::int64_t now = api->now();
  must(api->setVaultConsent("acct", true));
  EXPECT_EQ(must(api->mergeRemoteNote(quickNote("r-1", "from the vault", now), 3, "acct")),
            "insert");
  // The same note with the same number 3 is merged a second time and must be recognised, so
  // pulling a note twice is harmless.
  EXPECT_EQ(must(api->mergeRemoteNote(quickNote("r-1", "from the vault", now), 3, "acct")),
            "up_to_date");
  EXPECT_EQ(must(api->getNote("r-1")).value().at("text"), Value("from the vault"));
  // With no conflict on the note the call answers false and does not throw.
  EXPECT_FALSE(must(api->resolveNoteConflict("r-1", true)));
}

TEST_F(StoreFacadeEndToEnd, KnowledgeAndRecordingRequestsReachTheirOperations) {
  must(api->saveLocalNote(quickNote("n-3", "standup", api->now())));
  // One scope value serves both requests, and both name the note saved above.
  const Value device = Value::map({{"kind", "device"}});
  const Value::Map knowledge = must(
      api->knowledge(StoreRequest{{"op", "knowledge_get"}, {"scope", device}, {"note_id", "n-3"}}));
  // The whole answer is printed on failure, since a missing member says little about what came
  // back instead.
  EXPECT_TRUE(knowledge.count("classification")) << toJsonText(Value(knowledge));

  // A quick note has no on-device recording: the store refuses with its own text.
  auto status = testing::run(api->localRecordingOperation(
      StoreRequest{{"op", "recording_local_status"}, {"scope", device}, {"note_id", "n-3"}}));
  EXPECT_TRUE(startsWith(status, "local database error: ")) << status.failure();
}

// Builds a local meeting note with a consent entry in its meta. The extra map is placed there as
// given, which lets the tests below control exactly which entries the store sees.
Value::Map meetingNote(const std::string& id, std::int64_t at, Value::Map extra) {
  const Value consent = Value::map({{"subject", "all_participants"},
                                    {"at", at / 1000},
                                    {"notice_version", "local_recording_v1"},
                                    {"method", "notice"}});
  return Value::map({{"schema", 1},
                     {"id", id},
                     {"origin", "meeting"},
                     {"text", "weekly sync"},
                     {"meta", Value::map({{"consent", Value::list({consent})},
                                          {"extra", Value(std::move(extra))}})},
                     {"created_at", at},
                     {"updated_at", at}})
      .asMap();
}

// A local meeting note saved again after its meta's extra map changed: entries of the caller's
// own may come and go, while a stored recording account may neither be dropped nor changed, and
// the refusal says so.
TEST_F(StoreFacadeEndToEnd, ALocalMeetingNoteIsSavedAgainAfterItsExtraEntriesChange) {
  const Value::Map owned = Value::map({{"recording_account", "acct"}}).asMap();
  constexpr const char* kKept = "a save must keep the stored recording_account";
  constexpr const char* kBlank = "recording_account is blank or longer than 256 bytes";
  // The first map is saved with a new note, then replaced by the second in another save. The
  // refusal holds only the end of the expected message; the loop puts the prefix and the note's id
  // in front.
  struct Case {
    const char* name;
    Value::Map first;
    Value::Map second;
    const char* refusal;  // nothing: saved
  };
  const std::vector<Case> cases = {
      {"an entry added", owned,
       Value::map({{"recording_account", "acct"}, {"mode", "clean"}}).asMap(), nullptr},
      {"an entry changed", Value::map({{"recording_account", "acct"}, {"mode", "clean"}}).asMap(),
       Value::map({{"recording_account", "acct"}, {"mode", "raw"}}).asMap(), nullptr},
      {"an entry removed", Value::map({{"recording_account", "acct"}, {"mode", "clean"}}).asMap(),
       owned, nullptr},
      {"an account given to an unowned note", {}, owned, nullptr},
      {"the account dropped", owned, Value::map({{"mode", "clean"}}).asMap(), kKept},
      {"the account emptied", owned, {}, kKept},
      {"the account changed", owned, Value::map({{"recording_account", "other"}}).asMap(), kKept},
      {"a blank account", {}, Value::map({{"recording_account", "  "}}).asMap(), kBlank},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets a note of its own, m-1, m-2 and so on, because they all share one database.
    // The dropped account is the fifth case, so its full message is "local database error: note
    // m-5: a save must keep the stored recording_account".
    const std::string id = "m-" + std::to_string(++n);
    const std::int64_t now = api->now();
    must(api->saveLocalNote(meetingNote(id, now, c.first)));
    // The note as the store hands it back, its extra map replaced, as an editor saves it.
    Value::Map note = must(api->getNote(id)).value();
    Value::Map meta = note.at("meta").asMap();
    // Replaces the whole map and does not merge into it, so an entry missing from the second map
    // is really gone from the note being saved.
    meta["extra"] = Value(c.second);
    note["meta"] = Value(std::move(meta));
    note["updated_at"] = now + 1;
    // Run without must, because a refusal is the expected outcome in some cases and has to be
    // inspected.
    auto outcome = testing::run(api->saveLocalNote(note));
    const Value::Map stored = must(api->getNote(id)).value();
    const Value* extra = stored.at("meta").find("extra");
    // A stored note without an extra member is read as having an empty map, so the comparison
    // holds whether the store keeps an empty map or leaves it out.
    const Value::Map storedExtra = extra != nullptr ? extra->asMap() : Value::Map{};
    if (c.refusal == nullptr) {
      EXPECT_TRUE(outcome.ok()) << outcome.failure();
      EXPECT_EQ(storedExtra, c.second);
    } else {
      // The full text is compared, id included, so a refusal for another note or another reason
      // does not pass.
      EXPECT_EQ(coreMessage(outcome), "local database error: note " + id + ": " + c.refusal);
      EXPECT_EQ(storedExtra, c.first);  // the refused save left the row as it was
    }
  }
}

// A meeting note the live checkpoints filled carries the store's own extra entries; an editor
// that keeps them and the recording account saves it, one that drops the account is refused.
TEST_F(StoreFacadeEndToEnd, ANoteFilledByLiveCheckpointsIsSavedAgainWithItsAccount) {
  const std::int64_t now = api->now();
  // The seed's extra map is empty, so the recording account found later can only have come from
  // the checkpoint request.
  Value::Map seed = meetingNote("live-1", now, {});
  seed["text"] = "";  // the checkpoints bring the text
  must(api->exec(StoreRequest{{"op", "recording_checkpoint"},
                              {"seed", std::move(seed)},
                              {"account", "acct"},
                              {"session", "s1"},
                              {"sequence", 1},
                              {"text", "hello"},
                              {"transcript", Value::list({})},
                              {"now", now}}));
  Value::Map note = must(api->getNote("live-1")).value();
  Value::Map meta = note.at("meta").asMap();
  Value::Map extra = meta.at("extra").asMap();
  EXPECT_EQ(extra.at("recording_account"), Value("acct"));

  extra["mode"] = Value("clean");
  meta["extra"] = Value(extra);
  note["meta"] = Value(meta);
  EXPECT_EQ(must(api->saveLocalNote(note)), "live-1");
  // Compares the entire extra map, so the entries the store wrote itself must have survived the
  // save along with the added mode.
  EXPECT_EQ(must(api->getNote("live-1")).value().at("meta").asMap().at("extra"), Value(extra));

  // Only the account is taken out and the other entries stay, which ties the refusal to that one
  // change.
  extra.erase("recording_account");
  meta["extra"] = Value(extra);
  note["meta"] = Value(meta);
  auto refused = testing::run(api->saveLocalNote(note));
  EXPECT_EQ(coreMessage(refused),
            "local database error: note live-1: a save must keep the stored recording_account");
}

TEST(StoreFacadeOpeningEndToEnd, AnUnwritablePlaceFailsWithTheCoresOpenText) {
  // The proc file system does not let ordinary directories be created, not even by root, so the
  // folder for the database cannot be made.
  auto outcome = testing::run(NativeQuendrileApi::open("/proc/quendrile/x.db"));
  // There must be an exception to rethrow below. One of another type is not caught there and fails
  // the test by escaping it.
  ASSERT_TRUE(outcome.error != nullptr);
  try {
    std::rethrow_exception(outcome.error);
  } catch (const CoreException& failure) {
    EXPECT_EQ(failure.message().rfind("cannot open local database: ", 0), 0u) << failure.what();
  }
}

TEST(StoreFacadeOpeningEndToEnd, TheProgramsOwnSymbolsServeTheFacade) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // No library file is passed, so the calls go to the core linked into this program and nothing is
  // counted.
  auto api = must(NativeQuendrileApi::open(folder.filePath("quendrile.db").toStdString()));
  must(api->addHistory("hello", "en", "clean", std::nullopt));
  EXPECT_EQ(must(api->listHistory()).at(0).text, "hello");
  // This answer is used directly, without running a task, unlike the store calls around it.
  EXPECT_TRUE(api->checkHotkey("Ctrl+Shift+D").valid);
  // Closes the store while the temporary folder still exists, since the folder is removed when the
  // test ends.
  EXPECT_TRUE(testing::run(api->dispose()).ok());
}

}  // namespace
}  // namespace quendrile::native
