#include "interface/native/store_facade.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "interface/native/decode_errors.h"
#include "interface/native/json_values.h"
#include "interface/native/request_json.h"
#include "interface/native/tests/core_reading.h"
#include "interface/native/tests/fake_core_access.h"
#include "interface/native/tests/task_runner.h"

namespace quendrile::native {
namespace {

using channel::Value;
using testing::FakeCall;
using testing::FakeReply;
using testing::run;

// 2023-11-14 22:13:20.123456 UTC.
constexpr std::int64_t kClockMicroseconds = 1'700'000'000'123'456;

// Result texts for the request table.
std::string describe(bool value) { return value ? "true" : "false"; }
std::string describe(std::int64_t value) { return std::to_string(value); }
std::string describe(const std::string& value) { return "\"" + value + "\""; }
std::string describe(const std::optional<std::string>& value) {
  return value ? describe(*value) : "none";
}
std::string describe(const Value::Map& value) { return toJsonText(Value(value)); }
std::string describe(const std::optional<Value::Map>& value) {
  return value ? describe(*value) : "none";
}
std::string describe(const BackupImport& value) {
  return std::to_string(value.settingsApplied) + "/" + std::to_string(value.termsAdded) + "/" +
         std::to_string(value.termsSkipped);
}
std::string describe(const HistoryEntry& e) {
  std::string parts;
  for (const auto& part : e.diff) parts += part.kind + ":" + part.text + ";";
  return std::to_string(e.id) + " " + e.text + " " + std::to_string(e.createdAt) + " [" + e.lang +
         "|" + e.mode + "|" + describe(e.raw) + "] " + parts;
}
std::string describe(const DictionaryEntry& e) {
  return std::to_string(e.id) + " " + e.term + " " + describe(e.reading) + " " +
         describe(e.replaces);
}
std::string describe(const SnippetEntry& e) {
  return std::to_string(e.id) + " " + e.trigger + "=" + e.body + " x" +
         std::to_string(e.firedCount);
}
std::string describe(const LearnedCorrection& e) { return e.heard + "->" + e.term; }
std::string describe(const NoteSummary& e) {
  return e.id + " " + e.origin + " " + describe(e.title) + " " + e.syncState + " " +
         (e.dimmed ? "dimmed" : "bright");
}
template <class T>
std::string describe(const std::vector<T>& values) {
  std::string text = "[";
  for (const auto& value : values) text += (text.size() > 1 ? ", " : "") + describe(value);
  return text + "]";
}

template <class T>
QCoro::Task<std::string> described(QCoro::Task<T> task) {
  if constexpr (std::is_void_v<T>) {
    co_await std::move(task);
    co_return "done";
  } else {
    co_return describe(co_await std::move(task));
  }
}

using Call = std::function<QCoro::Task<std::string>(NativeQuendrileApi&)>;

// The facade over the fake core: a scripted store whose answers the test sets by request,
// the four synchronous functions passed on to the program's own core unless scripted.
class StoreFacade : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = &testing::freshFakeCore();
    fake->setScript([this](const FakeCall& call) -> std::optional<FakeReply> {
      if (call.function == "quendrile_store_open") return FakeReply{"opened", {}};
      if (call.function == "quendrile_store_exec") {
        const auto answer = storeAnswers.find(call.request);
        if (answer != storeAnswers.end()) return answer->second;
        return FakeReply{"{}", {}};
      }
      const auto answer = pureAnswers.find(call.function);
      if (answer != pureAnswers.end()) return answer->second;
      return std::nullopt;
    });
    auto opened = run(NativeQuendrileApi::open(
        "/tmp/quendrile/quendrile.db", testing::fakeCoreFile(), [] { return kClockMicroseconds; }));
    ASSERT_TRUE(opened.ok()) << opened.failure();
    api = std::move(*opened.value);
  }

  void TearDown() override {
    if (api) {
      EXPECT_TRUE(run(api->dispose()).ok());
    }
    api.reset();
    for (const auto& call : fake->calls()) {
      // This system's word, never another desktop's.
      EXPECT_EQ(call.request.find("\"macos\""), std::string::npos) << call.request;
    }
    const testing::FakeCounts counts = fake->counts();
    EXPECT_EQ(counts.released, counts.returned);
    EXPECT_EQ(counts.outstanding, 0);
    EXPECT_EQ(counts.strayReleases, 0);
    EXPECT_EQ(counts.lastErrorReleases, 0);
  }

  std::vector<std::string> storeRequests() const {
    return fake->requestsOf("quendrile_store_exec");
  }

  testing::FakeCore* fake = nullptr;
  std::map<std::string, FakeReply> storeAnswers;  // by exact request text
  std::map<std::string, FakeReply> pureAnswers;   // by function name
  std::unique_ptr<NativeQuendrileApi> api;
};

const Value::Map kNote =
    Value::map({{"id", "n1"}, {"title", "주간 회의"}, {"fields", Value::map({})}}).asMap();

struct RequestCase {
  const char* name;
  Call call;
  const char* request;  // the exact request text
  const char* answer;   // what the store answers
  std::string result;   // the decoded result
};

// One case per store method (and per way its answer reads).
const std::vector<RequestCase>& requestCases() {
  static const std::vector<RequestCase> cases = {
      {"setSetting", [](auto& a) { return described(a.setSetting("history_retention", "7d")); },
       R"({"op":"settings_set","key":"history_retention","value":"7d","platform":"linux"})", "{}",
       "done"},
      {"resolveFirstRunHotkey known fn",
       [](auto& a) { return described(a.resolveFirstRunHotkey(true, false, 2)); },
       R"({"op":"first_run_hotkey","platform":"linux","input_sources":2,)"
       R"("globe_switches_input_source":false,"fn_reaches_apps":true})",
       R"({"applied":true,"hotkey":"Fn"})", "\"Fn\""},
      {"resolveFirstRunHotkey unknown fn, not applied",
       [](auto& a) { return described(a.resolveFirstRunHotkey(std::nullopt, true, 1)); },
       R"({"op":"first_run_hotkey","platform":"linux","input_sources":1,)"
       R"("globe_switches_input_source":true})",
       R"({"applied":false,"hotkey":"Fn"})", "none"},
      {"resolveFirstRunHotkey applied without a shortcut",
       [](auto& a) { return described(a.resolveFirstRunHotkey(false, false, 3)); },
       R"({"op":"first_run_hotkey","platform":"linux","input_sources":3,)"
       R"("globe_switches_input_source":false,"fn_reaches_apps":false})",
       R"({"applied":true,"hotkey":null})", "none"},
      {"exportBackup", [](auto& a) { return described(a.exportBackup()); },
       R"({"op":"backup_export","now":1700000000})",
       "{\n  \"format\": \"quendrile.backup\",\n  \"terms\": [\"한국어\"]\n}",
       "\"{\n  \"format\": \"quendrile.backup\",\n  \"terms\": [\"한국어\"]\n}\""},
      {"importBackup",
       [](auto& a) { return described(a.importBackup(R"({"format":"quendrile.backup"})")); },
       R"({"op":"backup_import","json":"{\"format\":\"quendrile.backup\"}","platform":"linux",)"
       R"("now":1700000000})",
       R"({"settings_applied":2,"terms_added":1.0,"settings_rejected":[]})", "2/1/0"},
      {"listHistory", [](auto& a) { return described(a.listHistory()); },
       R"({"op":"history_list","limit":50})",
       R"({"entries":[{"id":7,"text":"안녕","created_at":1700000000,"lang":"ko","mode":"clean",)"
       R"("diff":[{"k":"cut","t":"음"},{}]},{"id":6,"text":"hi","created_at":1,"raw":"uh hi"}]})",
       "[7 안녕 1700000000 [ko|clean|none] cut:음;same:;, 6 hi 1 [||\"uh hi\"] ]"},
      {"listHistory limit", [](auto& a) { return described(a.listHistory(5)); },
       R"({"op":"history_list","limit":5})", R"({"entries":[]})", "[]"},
      {"addHistory with raw",
       [](auto& a) { return described(a.addHistory("hi", "en", "polish", std::nullopt, "uh hi")); },
       R"({"op":"history_add","account":null,"text":"hi","raw":"uh hi","lang":"en",)"
       R"("mode":"polish","now":1700000000})",
       "{}", "done"},
      {"addHistory without raw",
       [](auto& a) { return described(a.addHistory("안녕", "ko", "clean", "user-1")); },
       R"({"op":"history_add","account":"user-1","text":"안녕","lang":"ko","mode":"clean",)"
       R"("now":1700000000})",
       "{}", "done"},
      {"clearHistory", [](auto& a) { return described(a.clearHistory()); },
       R"({"op":"history_clear"})", "{}", "done"},
      {"pruneHistory", [](auto& a) { return described(a.pruneHistory(1690000000)); },
       R"({"op":"history_prune_older_than","cutoff":1690000000})", "{}", "done"},
      {"historyCount", [](auto& a) { return described(a.historyCount()); },
       R"({"op":"history_count"})", R"({"count":100000})", "100000"},
      {"listTerms", [](auto& a) { return described(a.listTerms("ko")); },
       R"({"op":"dict_list","lang":"ko"})",
       R"({"entries":[{"id":3,"term":"퀜드릴","reading":"kwen","replaces":null}]})",
       "[3 퀜드릴 \"kwen\" none]"},
      {"addTerm",
       [](auto& a) { return described(a.addTerm("en", "Quendrile", std::nullopt, "quend rile")); },
       R"({"op":"dict_add","lang":"en","term":"Quendrile","reading":null,)"
       R"("replaces":"quend rile","now":1700000000})",
       "{}", "done"},
      {"removeTerm", [](auto& a) { return described(a.removeTerm(4)); },
       R"({"op":"dict_remove","id":4,"now":1700000000})", "{}", "done"},
      {"dictionaryCandidates",
       [](auto& a) {
         return described(a.dictionaryCandidates({"Weekly sync", "Quendrile"}));
       },
       R"({"op":"dict_candidates","titles":["Weekly sync","Quendrile"]})",
       R"({"candidates":["Quendrile"]})", "[\"Quendrile\"]"},
      {"dictionaryCandidates without candidates",
       [](auto& a) { return described(a.dictionaryCandidates({"Standup"})); },
       R"({"op":"dict_candidates","titles":["Standup"]})", "{}", "[]"},
      {"learnCorrection", [](auto& a) { return described(a.learnCorrection("en", "teh", "the")); },
       R"({"op":"correction_learn","lang":"en","before":"teh","after":"the","now":1700000000})",
       R"({"pairs":[{"heard":"teh","term":"the"},{"heard":"x","term":""},{"term":"y"}]})",
       "[teh->the]"},
      {"learnCorrection without pairs",
       [](auto& a) { return described(a.learnCorrection("ko", "a", "b")); },
       R"({"op":"correction_learn","lang":"ko","before":"a","after":"b","now":1700000000})", "{}",
       "[]"},
      {"listSnippets", [](auto& a) { return described(a.listSnippets("*")); },
       R"({"op":"snippet_list","lang":"*"})",
       R"({"entries":[{"id":2,"trigger":"sig","body":"Best","fired_count":4,"last_fired_at":null}]})",
       "[2 sig=Best x4]"},
      {"addSnippet", [](auto& a) { return described(a.addSnippet("*", "sig", "Best,\nMe")); },
       R"({"op":"snippet_add","lang":"*","trigger":"sig","body":"Best,\nMe","now":1700000000})",
       "{}", "done"},
      {"removeSnippet", [](auto& a) { return described(a.removeSnippet(2)); },
       R"({"op":"snippet_remove","id":2,"now":1700000000})", "{}", "done"},
      {"recordSnippetFire",
       [](auto& a) {
         return described(a.recordSnippetFire({2, 5}));
       },
       R"({"op":"snippet_record_fire","ids":[2,5],"now":1700000000})", "{}", "done"},
      {"claimLexicon", [](auto& a) { return described(a.claimLexicon("user-1")); },
       R"({"op":"lexicon_claim","account":"user-1"})", R"({"mine":false})", "false"},
      {"lexiconConsent on", [](auto& a) { return described(a.lexiconConsent("user-1")); },
       R"({"op":"lexicon_consent_get","account":"user-1"})", R"({"enabled":true})", "true"},
      {"lexiconConsent as text", [](auto& a) { return described(a.lexiconConsent("user-2")); },
       R"({"op":"lexicon_consent_get","account":"user-2"})", R"({"enabled":"true"})", "false"},
      {"setLexiconConsent", [](auto& a) { return described(a.setLexiconConsent("user-1", true)); },
       R"({"op":"lexicon_consent_set","account":"user-1","enabled":true})", R"({"enabled":true})",
       "done"},
      {"vaultConsent absent", [](auto& a) { return described(a.vaultConsent("user-1")); },
       R"({"op":"vault_consent_get","account":"user-1"})", "{}", "false"},
      {"setVaultConsent", [](auto& a) { return described(a.setVaultConsent("user-1", false)); },
       R"({"op":"vault_consent_set","account":"user-1","enabled":false})", R"({"enabled":false})",
       "done"},
      {"listNotes", [](auto& a) { return described(a.listNotes(14, 1700000000123)); },
       R"({"op":"note_list","limit":100,"now":1700000000123,"fade_days":14})",
       R"({"notes":[{"id":"n1","origin":"recording","title":"주간 회의","sync_state":"synced",)"
       R"("updated_at":1700000000,"dimmed":true},{}]})",
       "[n1 recording \"주간 회의\" synced dimmed,  dictation none pending bright]"},
      {"listNotes without notes", [](auto& a) { return described(a.listNotes(0, 5)); },
       R"({"op":"note_list","limit":100,"now":5,"fade_days":0})", "{}", "[]"},
      {"getNote", [](auto& a) { return described(a.getNote("n1")); },
       R"({"op":"note_get","id":"n1"})", R"({"note":{"id":"n1","meta":{"k":1.0}}})",
       R"({"id":"n1","meta":{"k":1.0}})"},
      {"getNote missing", [](auto& a) { return described(a.getNote("n9")); },
       R"({"op":"note_get","id":"n9"})", R"({"note":null})", "none"},
      {"saveNote for an account", [](auto& a) { return described(a.saveNote(kNote, "user-1")); },
       R"({"op":"note_save","note":{"fields":{},"id":"n1","title":"주간 회의"},"account":"user-1"})",
       R"({"id":"n1"})", "\"n1\""},
      {"saveNote without an account", [](auto& a) { return described(a.saveNote(kNote)); },
       R"({"op":"note_save","note":{"fields":{},"id":"n1","title":"주간 회의"},"account":null})",
       "{}", "\"\""},
      {"saveLocalNote", [](auto& a) { return described(a.saveLocalNote(kNote)); },
       R"({"op":"note_save","note":{"fields":{},"id":"n1","title":"주간 회의"},"local_only":true})",
       R"({"id":"n1"})", "\"n1\""},
      {"deleteNote", [](auto& a) { return described(a.deleteNote("n1")); },
       R"({"op":"note_delete","id":"n1","now":1700000000})", "{}", "false"},
      {"resolveNoteConflict", [](auto& a) { return described(a.resolveNoteConflict("n1", true)); },
       R"({"op":"note_resolve_conflict","id":"n1","keep_mine":true,"now":1700000000})",
       R"({"resolved":true})", "true"},
      {"mergeRemoteNote", [](auto& a) { return described(a.mergeRemoteNote(kNote, 9, "user-1")); },
       R"({"op":"note_merge","remote":{"fields":{},"id":"n1","title":"주간 회의"},"rev":9,)"
       R"("account":"user-1"})",
       "{}", "\"up_to_date\""},
      {"syncCursor", [](auto& a) { return described(a.syncCursor("user-1")); },
       R"({"op":"note_cursor","account":"user-1"})", R"({"pulled_until":1700000000.9})",
       "1700000000"},
      {"setSyncCursor", [](auto& a) { return described(a.setSyncCursor(1700, "user-1")); },
       R"({"op":"note_set_cursor","account":"user-1","pulled_until":1700,"now":1700000000})", "{}",
       "done"},
      {"markNoteSynced",
       [](auto& a) { return described(a.markNoteSynced("n1", 1700, 3, "user-1")); },
       R"({"op":"note_mark_synced","account":"user-1","id":"n1","updated_at":1700,"rev":3})",
       R"({"marked":true})", "true"},
      {"pendingNoteIds", [](auto& a) { return described(a.pendingNoteIds("user-1")); },
       R"({"op":"note_pending","limit":50,"account":"user-1"})", R"({"ids":["n1","n2"]})",
       "[\"n1\", \"n2\"]"},
      {"knowledge",
       [](auto& a) {
         return described(a.knowledge(StoreRequest{{"op", "knowledge_entity_list"},
                                                   {"scope", Value::map({{"kind", "device"}})}}));
       },
       R"({"op":"knowledge_entity_list","scope":{"kind":"device"}})",
       R"({"entities":[{"id":"e1","kind":"person"}],"revision":3})",
       R"({"entities":[{"id":"e1","kind":"person"}],"revision":3})"},
      {"localRecordingOperation",
       [](auto& a) {
         return described(
             a.localRecordingOperation(StoreRequest{{"op", "recording_local_status"},
                                                    {"scope", Value::map({{"kind", "device"}})},
                                                    {"note_id", "n1"}}));
       },
       R"({"op":"recording_local_status","scope":{"kind":"device"},"note_id":"n1"})",
       R"({"status":{"generation":2,"done":false}})",
       R"({"status":{"done":false,"generation":2}})"},
      {"lexicon_export through exec",
       [](auto& a) {
         return described(a.exec(StoreRequest{{"op", "lexicon_export"}}));
       },
       R"({"op":"lexicon_export"})", R"({"schema":1,"terms":[],"snippets":[]})",
       R"({"schema":1,"snippets":[],"terms":[]})"},
  };
  return cases;
}

TEST_F(StoreFacade, EveryStoreMethodSendsItsRequestInOrderAndDecodesItsAnswer) {
  for (const RequestCase& c : requestCases()) {
    SCOPED_TRACE(c.name);
    storeAnswers[c.request] = FakeReply{c.answer, {}};
    const std::size_t before = storeRequests().size();
    auto outcome = run(c.call(*api));
    ASSERT_TRUE(outcome.ok()) << outcome.failure();
    EXPECT_EQ(*outcome.value, c.result);
    const auto requests = storeRequests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back(), c.request);
  }
}

// The core reads every request the facade sends: its "op" word is one of the core's, and
// each member it carries is one the operation's request record declares (a member the record
// does not declare would be ignored without a word).
TEST_F(StoreFacade, EveryRequestSentIsOneTheCoreReadsWithTheMembersItsRecordDeclares) {
  for (const RequestCase& c : requestCases()) {
    SCOPED_TRACE(c.name);
    storeAnswers[c.request] = FakeReply{c.answer, {}};
    const std::size_t before = storeRequests().size();
    ASSERT_TRUE(run(c.call(*api)).ok());
    const auto requests = storeRequests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(testing::coreReadingProblems(requests.back()), std::vector<std::string>{})
        << requests.back();
  }
}

TEST_F(StoreFacade, MembersAnAnswerLeavesOutTakeTheirDefaults) {
  const std::pair<const char*, Call> cases[] = {
      {"[]", [](auto& a) { return described(a.pendingNoteIds(std::nullopt)); }},
      {"0", [](auto& a) { return described(a.syncCursor(std::nullopt)); }},
      {"false", [](auto& a) { return described(a.markNoteSynced("n", 1, 1, std::nullopt)); }},
      {"false", [](auto& a) { return described(a.resolveNoteConflict("n", false)); }},
      {"false", [](auto& a) { return described(a.deleteNote("n")); }},
      {"none", [](auto& a) { return described(a.getNote("n")); }},
      {"\"\"", [](auto& a) { return described(a.saveLocalNote({})); }},
      {"\"up_to_date\"", [](auto& a) { return described(a.mergeRemoteNote({}, 0, "u")); }},
      {"false", [](auto& a) { return described(a.lexiconConsent("u")); }},
      {"0/0/0", [](auto& a) { return described(a.importBackup("{}")); }},
      {"[]", [](auto& a) { return described(a.listNotes(0, 0)); }},
      {"[]", [](auto& a) { return described(a.learnCorrection("en", "a", "b")); }},
      {"[]", [](auto& a) { return described(a.dictionaryCandidates({"x"})); }},
      {"none", [](auto& a) { return described(a.resolveFirstRunHotkey(true, true, 1)); }},
  };
  for (const auto& [expected, call] : cases) {
    auto outcome = run(call(*api));
    ASSERT_TRUE(outcome.ok()) << outcome.failure();
    EXPECT_EQ(*outcome.value, expected) << storeRequests().back();
  }
}

struct FailureCase {
  const char* name;
  Call call;
  const char* request;
  FakeReply reply;
  std::function<bool(const testing::Outcome<std::string>&)> failedAsExpected;
};

template <class E>
std::function<bool(const testing::Outcome<std::string>&)> failsWith(std::string message) {
  return [message](const testing::Outcome<std::string>& outcome) {
    return outcome.failedWith<E>(message);
  };
}

template <class E>
std::function<bool(const testing::Outcome<std::string>&)> failsAs() {
  return [](const testing::Outcome<std::string>& outcome) {
    if (!outcome.error) return false;
    try {
      std::rethrow_exception(outcome.error);
    } catch (const CoreException&) {
      return false;
    } catch (const E&) {
      return true;
    } catch (...) {
    }
    return false;
  };
}

TEST_F(StoreFacade, AnswersThatContradictOrDoNotFitFailWithTheirOwnKindOfError) {
  const FailureCase cases[] = {
      {"claim answered with a text",
       [](auto& a) { return described(a.claimLexicon("u")); },
       R"({"op":"lexicon_claim","account":"u"})",
       {R"({"mine":"true"})", {}},
       failsWith<StateError>("claim acknowledgement")},
      {"claim without mine",
       [](auto& a) { return described(a.claimLexicon("v")); },
       R"({"op":"lexicon_claim","account":"v"})",
       {"{}", {}},
       failsWith<StateError>("claim acknowledgement")},
      {"lexicon consent not acknowledged",
       [](auto& a) { return described(a.setLexiconConsent("u", true)); },
       R"({"op":"lexicon_consent_set","account":"u","enabled":true})",
       {"{}", {}},
       failsWith<StateError>("consent acknowledgement")},
      {"vault consent answered the other way",
       [](auto& a) { return described(a.setVaultConsent("u", true)); },
       R"({"op":"vault_consent_set","account":"u","enabled":true})",
       {R"({"enabled":false})", {}},
       failsWith<StateError>("consent acknowledgement")},
      {"history without entries",
       [](auto& a) { return described(a.listHistory(7)); },
       R"({"op":"history_list","limit":7})",
       {"{}", {}},
       failsAs<TypeError>()},
      {"history count without its count",
       [](auto& a) { return described(a.historyCount()); },
       R"({"op":"history_count"})",
       {R"({"deleted":3})", {}},
       failsAs<TypeError>()},
      {"a term with a text id",
       [](auto& a) { return described(a.listTerms("de")); },
       R"({"op":"dict_list","lang":"de"})",
       {R"({"entries":[{"id":"1","term":"x"}]})", {}},
       failsAs<TypeError>()},
      {"snippets as an object",
       [](auto& a) { return described(a.listSnippets("de")); },
       R"({"op":"snippet_list","lang":"de"})",
       {R"({"entries":{}})", {}},
       failsAs<TypeError>()},
      {"pending ids that are numbers",
       [](auto& a) { return described(a.pendingNoteIds("u")); },
       R"({"op":"note_pending","limit":50,"account":"u"})",
       {R"({"ids":[1]})", {}},
       failsAs<TypeError>()},
      {"notes that are no objects",
       [](auto& a) { return described(a.listNotes(1, 2)); },
       R"({"op":"note_list","limit":100,"now":2,"fade_days":1})",
       {R"({"notes":[1]})", {}},
       failsAs<TypeError>()},
      {"a note that is a text",
       [](auto& a) { return described(a.getNote("x")); },
       R"({"op":"note_get","id":"x"})",
       {R"({"note":"x"})", {}},
       failsAs<TypeError>()},
      {"a decision that is a number",
       [](auto& a) { return described(a.mergeRemoteNote({}, 1, std::nullopt)); },
       R"({"op":"note_merge","remote":{},"rev":1,"account":null})",
       {R"({"decision":1})", {}},
       failsAs<TypeError>()},
      {"the store refuses a snippet",
       [](auto& a) { return described(a.addSnippet("en", "ab", "x")); },
       R"({"op":"snippet_add","lang":"en","trigger":"ab","body":"x","now":1700000000})",
       {{}, "snippet trigger rejected: fewer than 3 characters"},
       failsWith<CoreException>("snippet trigger rejected: fewer than 3 characters")},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    storeAnswers[c.request] = c.reply;
    auto outcome = run(c.call(*api));
    EXPECT_TRUE(c.failedAsExpected(outcome)) << outcome.failure();
    EXPECT_EQ(storeRequests().back(), c.request);
  }
}

TEST_F(StoreFacade, NothingIsSentForEmptyListsOrAForeignRecordingOperation) {
  auto candidates = run(api->dictionaryCandidates({}));
  ASSERT_TRUE(candidates.ok());
  EXPECT_TRUE(candidates.value->empty());
  EXPECT_TRUE(run(api->recordSnippetFire({})).ok());
  const StoreRequest foreign[] = {
      StoreRequest{{"op", "note_get"}, {"id", "n1"}},
      StoreRequest{{"note_id", "n1"}},
      StoreRequest{{"op", 5}},
      StoreRequest{{"op", "recording_local"}},
  };
  for (const StoreRequest& request : foreign) {
    auto outcome = run(api->localRecordingOperation(request));
    EXPECT_TRUE(outcome.failedWith<ArgumentError>("local_recording_operation"))
        << toJsonText(request) << outcome.failure();
  }
  EXPECT_TRUE(storeRequests().empty());
}

TEST_F(StoreFacade, NowIsTheClockInWholeSecondsRoundedDown) { EXPECT_EQ(api->now(), 1700000000); }

TEST_F(StoreFacade, SynchronousCallsGoToTheCoreWithTheirRequestAndTheLinuxWord) {
  const HotkeyCheck check = api->checkHotkey("Ctrl+Shift+D");
  EXPECT_TRUE(check.valid);
  EXPECT_TRUE(check.normalized.has_value());
  EXPECT_EQ(fake->requestsOf("quendrile_hotkey_check").back(),
            R"({"hotkey":"Ctrl+Shift+D","platform":"linux"})");

  const CoreError error = api->errorInfo("AUD-001", "ko");
  const QString title = QString::fromStdString(error.title);
  EXPECT_TRUE(std::any_of(title.begin(), title.end(), [](QChar c) {
    return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3;
  })) << error.title;
  EXPECT_EQ(fake->requestsOf("quendrile_error_info").back(),
            R"({"code":"AUD-001","platform":"linux","locale":"ko"})");

  Capabilities capabilities;
  capabilities.model = "ready";
  const OnboardingPlan plan = api->onboardingPlan(capabilities, "ko");
  EXPECT_EQ(plan.platform, "linux");
  EXPECT_FALSE(plan.steps.empty());
  // The refusal text of a shortcut comes from the plan's settings copy, in its language.
  const HotkeyCheck refused = HotkeyCheck::fromAnswer(
      valueFromJsonText(R"({"valid":false,"reason_code":"reserved"})").asMap());
  EXPECT_EQ(refused.message(plan.settings), plan.settings.text("hotkey_reserved"));
  EXPECT_NE(refused.message(plan.settings), refused.message(SettingsCopy()));
  EXPECT_EQ(fake->requestsOf("quendrile_onboarding_plan").back(),
            toJsonText(capabilities.toJson().set("locale", "ko")));
}

TEST_F(StoreFacade, LoadingSettingsReadsTheStoredRowsThenAsksTheCore) {
  storeAnswers[R"({"op":"settings_get_all"})"] =
      FakeReply{R"({"kv":{"history_retention":"7d","voice_bar":"false"}})", {}};
  auto settings = run(api->loadSettings());
  ASSERT_TRUE(settings.ok()) << settings.failure();
  EXPECT_EQ(settings.value->history, "7d");
  EXPECT_FALSE(settings.value->voiceBar);
  EXPECT_EQ(fake->requestsOf("quendrile_settings_load").back(),
            R"({"kv":{"history_retention":"7d","voice_bar":"false"},"platform":"linux"})");

  storeAnswers[R"({"op":"settings_get_all"})"] = FakeReply{R"({"kv":{"voice_bar":false}})", {}};
  auto mistyped = run(api->loadSettings());
  EXPECT_TRUE(failsAs<TypeError>()(
      testing::Outcome<std::string>{mistyped.settled, std::nullopt, mistyped.error}))
      << mistyped.failure();
}

TEST_F(StoreFacade, ACoreFailureOfASynchronousCallCarriesTheCoresTextOrSaysWhatFailed) {
  struct Case {
    const char* function;
    std::function<void(NativeQuendrileApi&)> call;
    const char* description;
  };
  const Case cases[] = {
      {"quendrile_hotkey_check", [](NativeQuendrileApi& a) { a.checkHotkey("Fn"); },
       "checking that shortcut"},
      {"quendrile_onboarding_plan",
       [](NativeQuendrileApi& a) { a.onboardingPlan(Capabilities{}, "en"); },
       "the readiness check"},
      {"quendrile_error_info", [](NativeQuendrileApi& a) { a.errorInfo("AUD-001", "en"); },
       "looking up that error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    for (const std::optional<std::string>& lastError :
         {std::optional<std::string>(), std::optional<std::string>("request is not valid UTF-8")}) {
      pureAnswers[c.function] = FakeReply{{}, lastError};
      try {
        c.call(*api);
        ADD_FAILURE() << "no failure";
      } catch (const CoreException& failure) {
        EXPECT_EQ(
            failure.message(),
            lastError ? *lastError : "the core could not complete " + std::string(c.description));
      }
    }
    pureAnswers[c.function] = FakeReply{"[1]", {}};
    EXPECT_THROW(c.call(*api), TypeError);
    pureAnswers.erase(c.function);
  }

  storeAnswers[R"({"op":"settings_get_all"})"] = FakeReply{R"({"kv":{}})", {}};
  pureAnswers["quendrile_settings_load"] = FakeReply{{}, {}};
  auto settings = run(api->loadSettings());
  EXPECT_TRUE(
      settings.failedWith<CoreException>("the core could not complete reading your settings"))
      << settings.failure();
}

TEST_F(StoreFacade, AfterDisposeStoreMethodsFailAndSynchronousCallsStillWork) {
  QFuture<void> first = api->dispose();
  QFuture<void> second = api->dispose();
  EXPECT_TRUE(run(first).ok());
  EXPECT_TRUE(run(second).ok());
  auto history = run(api->listHistory());
  EXPECT_TRUE(history.failedWith<CoreException>("the local database is closed"))
      << history.failure();
  EXPECT_TRUE(api->checkHotkey("Ctrl+Shift+D").valid);
  EXPECT_EQ(fake->requestsOf("quendrile_store_close").size(), 1u);
}

TEST(StoreFacadeClock, NowRoundsTowardsThePast) {
  testing::FakeCore& fake = testing::freshFakeCore();
  fake.setScript([](const FakeCall&) { return std::optional<FakeReply>(FakeReply{"opened", {}}); });
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {kClockMicroseconds, 1700000000}, {999'999, 0}, {-1, -1}, {-1'000'000, -1}, {-1'000'001, -2}};
  for (const auto& [microseconds, seconds] : cases) {
    const std::int64_t clock = microseconds;
    auto api = run(
        NativeQuendrileApi::open("/tmp/a.db", testing::fakeCoreFile(), [clock] { return clock; }));
    ASSERT_TRUE(api.ok()) << api.failure();
    EXPECT_EQ((*api.value)->now(), seconds) << microseconds;
    EXPECT_TRUE(run((*api.value)->dispose()).ok());
  }
}

class StoreFacadeOpening : public ::testing::Test {
 protected:
  void SetUp() override { fake = &testing::freshFakeCore(); }
  testing::FakeCore* fake = nullptr;
};

TEST_F(StoreFacadeOpening, OpeningFailsWithTheTextOfWhatWentWrong) {
  std::string withNul = "/tmp/a.db";
  withNul.insert(5, 1, '\0');
  struct Case {
    const char* name;
    std::string path;
    std::optional<std::string> library;
    std::optional<std::string> openFailure;
    const char* failure;
  };
  const Case cases[] = {
      {"empty path", "", testing::fakeCoreFile(), {}, "invalid local database path"},
      {"path with a NUL", withNul, testing::fakeCoreFile(), {}, "invalid local database path"},
      {"no such library",
       "/tmp/a.db",
       "/nonexistent/core.so",
       {},
       "the native database library could not be opened"},
      {"the store refuses", "/tmp/a.db", testing::fakeCoreFile(),
       "cannot open local database: unable to open database file",
       "cannot open local database: unable to open database file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake->reset();
    fake->setScript([&](const FakeCall&) {
      return std::optional<FakeReply>(FakeReply{{}, c.openFailure});
    });
    auto outcome = run(NativeQuendrileApi::open(c.path, c.library));
    EXPECT_TRUE(outcome.failedWith<CoreException>(c.failure)) << outcome.failure();
    if (std::string(c.failure) == "invalid local database path") {
      EXPECT_TRUE(fake->calls().empty());
    }
  }
}

}  // namespace
}  // namespace quendrile::native
