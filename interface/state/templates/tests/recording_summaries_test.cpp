// Recording summary runs over the real store: a recording captured, saved and transcribed by
// the controller over the scripted native end, its summary drafted by a loopback summary API
// and stored by the store's guarded apply; the preconditions, the run bookkeeping, the checks
// of the draft that keep it out of the store, and the refresh with its refresh-only mark.
#include "interface/state/templates/recording_summaries.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "interface/native/json_values.h"
#include "interface/native/request_json.h"
#include "interface/native/tests/loopback_model_server.h"
#include "interface/state/cloud/cloud_ids.h"
#include "interface/state/recording/tests/recording_fixture.h"

namespace quendrile::templates {
namespace {

using channel::Value;
using native::testing::LoopbackModelServer;
using native::testing::modelRoute;
using native::testing::ModelRoute;
using native::testing::ReceivedRequest;
using ui::state::testing::run;
using ui::state::testing::settle;

// The fixture brings a controller to the point where summaries are available, and consented() then
// makes a saved, transcribed recording with consent. A run reads the recording's status and
// transcript from the store, asks the loopback API for a draft, checks it and has the store apply
// it. Tests step in at either end: notes.editAnswer changes what the store says, and
// answerDrafts() or editSummary() changes what the API says. notes.holding stops a run at a chosen
// store call until releaseHeld(). The results are read from the note's fields, the failure codes
// and the number of drafts asked for.
constexpr const char* kDraft = "/console/recording-summary-draft";
constexpr const char* kUser = "user-1";

Value::Map sentBody(const ReceivedRequest& received) {
  return native::valueFromJsonText(received.body.toStdString()).asMap();
}

// A well-behaved draft answer: every echo of the request, then the summary parts.
Value::Map echoOf(const ReceivedRequest& received) {
  // The identifiers are copied from the request itself, so the answer fits any recording without
  // the test knowing its revision or digest. A request lacking one of these keys makes at() throw,
  // which shows up as a broken test and not as a refused draft.
  const Value::Map sent = sentBody(received);
  Value::Map answer;
  answer["schema"] = 1;
  answer["account_id"] = kUser;
  for (const char* key : {"request_id", "org_id", "dept_id", "local_recording_id", "source_version",
                          "transcript_revision", "transcript_digest"}) {
    answer[key] = sent.at(key);
  }
  answer["needs_review"] = true;
  answer["summary"] =
      Value::map({{"summary_md", "# Weekly sync"},
                  {"action_items", Value::list({"Send the notes"})},
                  {"decisions", Value::list({"Ship on Friday"})},
                  {"chapters", Value::list({Value::map({{"title", "Opening"}, {"start", 0}}),
                                            Value::map({{"title", "Planning"}})})}});
  answer["template_ref"] = "meeting";
  answer["template_version"] = "3";
  answer["depth_snapshot"] = Value::map({{"depth", "standard"}});
  answer["provider"] = "acme";
  answer["model"] = "acme-small";
  return answer;
}

// Session files whose write throws something that is no std::exception while `refusing`.
class ThrowingFiles : public ui::state::RecordingFiles {
 public:
  // A handler for std::exception does not catch this type. Cleaning up that relies on such a
  // handler would be skipped, while a destructor still runs during unwinding.
  struct Refused {};
  bool refusing = false;
  void writeFlushed(const std::string& path, const std::string& text) override {
    if (refusing) throw Refused{};
    ui::state::RecordingFiles::writeFlushed(path, text);
  }
};

class RecordingSummariesTest : public ui::state::testing::RecordingFixture {
 protected:
  // The order follows the dependencies. The account is attached and signed in before the
  // controller is set up, and the workspace loader is in place before checkProcessing(), after
  // which summaries must be available. The summaries come last because they are attached to both
  // the account and the controller.
  RecordingSummariesTest() {
    makeOverFacade();
    account = std::make_unique<account::AccountFlows>(account::AccountServices{}, clock);
    account->attach(*state);
    signIn(kUser);
    ui::state::RecordingController& made = initialized(files);
    // org-2 has no departments, which gives the refresh test a workspace that can be named without
    // one. The lambda captures nothing and takes its argument by value, so the coroutine does not
    // depend on the closure staying alive.
    made.workspaceLoader = [](std::string) -> QCoro::Task<std::vector<Value::Map>> {
      co_return std::vector<Value::Map>{
          Value::Map{{"id", Value("org-1")},
                     {"departments", Value::list({Value::map({{"id", "dept-1"}})})}},
          Value::Map{{"id", Value("org-2")}}};
    };
    made.setProcessingAccount(kUser);
    settle();
    run(made.checkProcessing());
    EXPECT_TRUE(made.summaryAvailable());
    summaries = std::make_unique<RecordingSummaries>(
        notes, summary::RecordingSummaryClient(server.url("")));
    summaries->attach(*state, *account, nullptr, &made);
    answerDrafts();
  }
  // The summaries were attached to the controller and the account, so they go first. The
  // controller is then disposed and pending events are handled before it is destroyed, and the
  // account goes last.
  ~RecordingSummariesTest() override {
    summaries.reset();
    if (controller) {
      controller->dispose();
      settle();
      controller.reset();
    }
    account.reset();
  }

  void signIn(const std::string& user) {
    account::AuthSession session;
    session.userId = user;
    session.accessToken = "token-1";
    session.refreshToken = "refresh-1";
    session.expiresAt = 1772704800 + 3600 * 24 * 365;
    account->setSession(session);
  }

  // The API answers every draft with its echo, changed by `edit`.
  void answerDrafts(std::function<void(Value::Map&)> edit = {}) {
    // The edit is captured by value because the handler is called long after this function has
    // returned. A new call replaces the handler, so edits do not add up. An empty function must be
    // tested for, as calling it would throw.
    server.respond(kDraft, [edit](const ReceivedRequest& received) {
      Value::Map answer = echoOf(received);
      if (edit) edit(answer);
      return modelRoute(200, QByteArray::fromStdString(native::toJsonText(Value(answer))));
    });
  }
  // The summary is taken out as a copy, edited and put back, since the change to the copy would
  // otherwise be lost. It goes through answerDrafts(), so it also replaces an edit set earlier.
  void editSummary(std::function<void(Value::Map&)> edit) {
    answerDrafts([edit](Value::Map& answer) {
      Value::Map summary = answer.at("summary").asMap();
      edit(summary);
      answer["summary"] = Value(std::move(summary));
    });
  }

  // A recording made with summary consent for org-1/dept-1, saved and transcribed.
  ui::state::RecordingController::Recording consented() {
    // Consent and the workspace are given at the start, because the runs later read them from the
    // recording. Waiting for "processing_complete" matters: without a finished transcript a run
    // would end with "processing_waiting".
    run(controller->start("en", true, std::string("org-1"), std::string("dept-1")));
    run(controller->save());
    const auto recording = controller->current();
    EXPECT_EQ(ended(recording), "processing_complete");
    settle();
    return recording;
  }

  bool summarize(const ui::state::RecordingController::Recording& recording, bool replace = false) {
    auto outcome = run(summaries->run(recording, replace));
    EXPECT_TRUE(outcome.ok()) << outcome.failure();
    return outcome.value.value_or(false);
  }
  std::string failureOf(const std::string& id) const {
    const auto found = state->templateRuns().failures().find(id);
    return found == state->templateRuns().failures().end() ? "" : found->second;
  }
  std::size_t drafts() const {
    std::size_t count = 0;
    // The comparison adds 1 or 0. Requests to other paths, such as the workspace context, are left
    // out, so the count stands for drafts asked for, including those whose answer was refused.
    for (const std::string& path : server.requests()) count += path == kDraft;
    return count;
  }
  Value::Map noteOf(const std::string& id) {
    // The first value_or turns a failed call into an absent note, and the second turns an absent
    // note into an empty map. Callers can thus look for keys without checking whether the note
    // exists.
    return run(api->getNote(id)).value.value_or(std::nullopt).value_or(Value::Map{});
  }
  Value fieldsOf(const std::string& id) {
    const Value::Map note = noteOf(id);
    const auto found = note.find("fields");
    return found == note.end() ? Value(Value::Map{}) : found->second;
  }
  bool hasSummary(const std::string& id) {
    const Value fields = fieldsOf(id);
    return fields.isMap() && fields.asMap().contains("summary");
  }

  // The same object is handed to the controller, so setting its refusing flag in a test makes the
  // controller's next write throw.
  std::shared_ptr<ThrowingFiles> files = std::make_shared<ThrowingFiles>();
  LoopbackModelServer server;
  std::unique_ptr<account::AccountFlows> account;
  std::unique_ptr<RecordingSummaries> summaries;
};

TEST_F(RecordingSummariesTest, ADraftIsStoredWithItsPartsAndTheRunsBookkeeping) {
  const auto recording = consented();
  ASSERT_TRUE(summarize(recording));
  ASSERT_EQ(drafts(), 1u);
  const Value::Map sent = sentBody(server.received().back());
  EXPECT_EQ(sent.at("org_id"), Value("org-1"));
  EXPECT_EQ(sent.at("dept_id"), Value("dept-1"));
  EXPECT_EQ(sent.at("local_recording_id"), Value(recording->id));
  EXPECT_EQ(server.received().back().header("authorization"), "Bearer token-1");

  const Value::Map fields = fieldsOf(recording->id).asMap();
  EXPECT_EQ(fields.at("summary"), Value("# Weekly sync"));
  EXPECT_EQ(fields.at("todo"), Value::list({"Send the notes"}));
  EXPECT_EQ(fields.at("decisions"), Value::list({"Ship on Friday"}));
  EXPECT_EQ(fields.at("outline"), Value::list({"Opening", "Planning"}));
  EXPECT_EQ(failureOf(recording->id), "");
  EXPECT_TRUE(state->templateRuns().running().empty());

  // A note that holds a summary answers at once without a request, unless it is replaced.
  EXPECT_TRUE(summarize(recording));
  EXPECT_EQ(drafts(), 1u);
  editSummary([](Value::Map& summary) { summary["summary_md"] = "# Again"; });
  EXPECT_TRUE(summarize(recording, true));
  EXPECT_EQ(drafts(), 2u);
  EXPECT_EQ(fieldsOf(recording->id).asMap().at("summary"), Value("# Again"));
}

TEST_F(RecordingSummariesTest, ARecordingOutsideThePreconditionsSendsNothing) {
  const auto recording = consented();
  struct Case {
    const char* name;
    std::function<void(ui::state::LocalRecording&)> edit;
  };
  const Case cases[] = {
      {"processed in the cloud",
       [](ui::state::LocalRecording& r) { r.processingSource = "legacyCloud"; }},
      {"owned by another account", [](ui::state::LocalRecording& r) { r.ownerAccount = "user-2"; }},
      {"no processing account", [](ui::state::LocalRecording& r) { r.processingAccount.reset(); }},
      {"an empty processing account",
       [](ui::state::LocalRecording& r) { r.processingAccount = ""; }},
      {"no workspace", [](ui::state::LocalRecording& r) { r.summaryOrgId.reset(); }},
      {"no consent", [](ui::state::LocalRecording& r) { r.processingConsentAt.reset(); }},
      {"not saved",
       [](ui::state::LocalRecording& r) { r.phase = ui::state::RecordingPhase::paused; }},
      {"no stored note", [](ui::state::LocalRecording& r) { r.noteSaved = false; }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // None of these copies is listed by the controller, yet they end with "summary_consent" and
    // not "no_account". The conditions on the recording are therefore checked before the question
    // whether it is current, and the unedited copy after the loop shows the second check on its
    // own.
    auto changed = std::make_shared<ui::state::LocalRecording>(*recording);
    each.edit(*changed);
    EXPECT_FALSE(summarize(changed));
    EXPECT_EQ(failureOf(recording->id), "summary_consent");
  }
  EXPECT_EQ(drafts(), 0u);
  // A recording the controller does not list is not current: "no_account".
  EXPECT_FALSE(summarize(std::make_shared<ui::state::LocalRecording>(*recording)));
  EXPECT_EQ(failureOf(recording->id), "no_account");
  EXPECT_EQ(drafts(), 0u);
  EXPECT_FALSE(hasSummary(recording->id));
}

TEST_F(RecordingSummariesTest, ASecondCallAtOnceAnswersFalseWithoutACode) {
  const auto recording = consented();
  // The first run stops at its status request to the store, with its key taken and no draft asked
  // for. That makes the overlap certain instead of a matter of timing.
  notes.holding = {"recording_local_status"};
  QCoro::Task<bool> first = summaries->run(recording);
  EXPECT_TRUE(state->templateRuns().isRunning(recording->id, "summary"));
  EXPECT_FALSE(summarize(recording));
  EXPECT_EQ(failureOf(recording->id), "");
  notes.releaseHeld();
  EXPECT_TRUE(run(std::move(first)).value.value_or(false));
  EXPECT_EQ(drafts(), 1u);
  EXPECT_FALSE(state->templateRuns().isRunning(recording->id, "summary"));
}

TEST_F(RecordingSummariesTest, ASignOutDuringTheDraftDropsTheAnswerWithoutACode) {
  const auto recording = consented();
  // The answer itself is well formed, so the sign-out is the one reason to drop it. No code is
  // expected here, unlike a cloud template run, which records "no_account" in the same situation.
  server.respond(kDraft, [this](const ReceivedRequest& received) {
    account->setSession(std::nullopt);
    return modelRoute(200, QByteArray::fromStdString(native::toJsonText(Value(echoOf(received)))));
  });
  EXPECT_FALSE(summarize(recording));
  EXPECT_EQ(drafts(), 1u);
  EXPECT_EQ(failureOf(recording->id), "");
  EXPECT_FALSE(hasSummary(recording->id));
  EXPECT_TRUE(notes.sent("recording_local_summary_apply").empty());
  EXPECT_TRUE(state->templateRuns().running().empty());
}

TEST_F(RecordingSummariesTest, TheStoresAnswersAndTheSessionEndRunsWithTheirCodes) {
  const auto recording = consented();
  // This builds an editor that changes one key in the answer to one store operation and leaves
  // other operations alone. A null value removes the key, so source_version with nullptr means a
  // missing version. For summary_text null is a value of its own and is therefore written.
  const auto editing = [](const char* op, const char* object, const char* key, Value value) {
    return [op, object, key, value](const std::string& sent, Value::Map& answer) {
      if (sent != op) return;
      Value::Map edited = answer.at(object).asMap();
      if (value.isNull() && std::string(key) != "summary_text") {
        edited.erase(key);
      } else {
        edited[key] = value;
      }
      answer[object] = Value(std::move(edited));
    };
  };
  const char* status = "recording_local_status";
  const char* transcript = "recording_local_transcript_get";
  struct Case {
    const char* name;
    std::function<void(const std::string&, Value::Map&)> edit;
    std::string code;
    bool drafted = false;
  };
  // Rows that spoil the status expect "processing_waiting", and rows that spoil the transcript
  // expect "processing_protocol". The stale and foreign rows leave the status alone, so the
  // transcript has to agree with it in revision and source version. The summary text is 131,073
  // bytes, one over the limit, and a digest is accepted just as 64 lower-case hexadecimal digits
  // without a prefix.
  const Case cases[] = {
      {"not done", editing(status, "status", "done", false), "processing_waiting"},
      {"cancelled", editing(status, "status", "cancelled", true), "processing_waiting"},
      {"another recording", editing(status, "status", "recording_id", "rec-other"),
       "processing_waiting"},
      {"revision 0", editing(status, "status", "revision", 0), "processing_waiting"},
      {"no source version", editing(status, "status", "source_version", nullptr),
       "processing_waiting"},
      {"a transcript not done", editing(transcript, "transcript", "done", false),
       "processing_protocol"},
      {"a stale transcript revision", editing(transcript, "transcript", "revision", 99),
       "processing_protocol"},
      {"another source version", editing(transcript, "transcript", "source_version", "v-other"),
       "processing_protocol"},
      {"a blank text", editing(transcript, "transcript", "text", " \n"), "processing_protocol"},
      {"a summary text over 131,072 bytes",
       editing(transcript, "transcript", "summary_text", std::string(131073, 's')),
       "processing_protocol"},
      {"an upper-case digest",
       editing(transcript, "transcript", "transcript_digest", std::string(64, 'A')),
       "processing_protocol"},
      {"a prefixed digest",
       editing(transcript, "transcript", "transcript_digest", "sha256:" + std::string(64, 'a')),
       "processing_protocol"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    notes.editAnswer = each.edit;
    EXPECT_FALSE(summarize(recording));
    EXPECT_EQ(failureOf(recording->id), each.code);
  }
  notes.editAnswer = {};
  EXPECT_EQ(drafts(), 0u);

  // A session without an access token sends nothing.
  account::AuthSession tokenless = *account->authSession();
  tokenless.accessToken.clear();
  account->setSession(tokenless);
  EXPECT_FALSE(summarize(recording));
  EXPECT_EQ(failureOf(recording->id), "no_account");
  EXPECT_EQ(drafts(), 0u);
  // Signing in again is needed for the steps below, which would otherwise end with "no_account"
  // before reaching the API or the note.
  signIn(kUser);

  // The API's own code.
  server.route(kDraft, modelRoute(403, R"({"error":"workspace_forbidden"})"));
  EXPECT_FALSE(summarize(recording));
  EXPECT_EQ(failureOf(recording->id), "workspace_forbidden");

  // A deleted note is missing.
  ASSERT_TRUE(run(api->deleteNote(recording->id)).ok());
  EXPECT_FALSE(summarize(recording));
  EXPECT_EQ(failureOf(recording->id), "missing");
  // The one draft is the forbidden one from the step before, so the deleted note was noticed
  // before another request was made.
  EXPECT_EQ(drafts(), 1u);
}

TEST_F(RecordingSummariesTest, ANullSummaryTextSendsTheTranscriptText) {
  const auto recording = consented();
  // The transcript as read names a text of its own and its digest, with no summary text; the
  // store's transcript is another, so its guarded apply refuses the draft afterwards.
  const std::string edited = "Edited transcript text";
  // The digest is computed from the edited text so that the echo checks pass and the run gets as
  // far as the store's apply. With the old digest it would end earlier with "bad_response".
  notes.editAnswer = [edited](const std::string& op, Value::Map& answer) {
    if (op != "recording_local_transcript_get") return;
    Value::Map transcript = answer.at("transcript").asMap();
    transcript["text"] = edited;
    transcript["summary_text"] = nullptr;
    transcript["transcript_digest"] = cloud::sha256Hex(edited);
    answer["transcript"] = Value(std::move(transcript));
  };
  EXPECT_FALSE(summarize(recording));
  ASSERT_EQ(drafts(), 1u);
  EXPECT_EQ(sentBody(server.received().back()).at("text"), Value(edited));
  EXPECT_EQ(failureOf(recording->id), "summary_conflict");
  EXPECT_FALSE(hasSummary(recording->id));
}

TEST_F(RecordingSummariesTest, TheDraftsChecksKeepItOutOfTheStore) {
  const auto recording = consented();
  const auto fill = [](std::size_t bytes) { return std::string(bytes, 'a'); };
  struct Case {
    const char* name;
    std::function<void(Value::Map&)> edit;
    bool stored;
    std::function<void(Value::Map&)> answer = {};
  };
  // The limits are tested on both sides. 4,094 letters and two quotes make 4,096 bytes and are
  // stored, while 4,095 letters make 4,097 and are refused. The depth snapshot of 4,095 letters is
  // over for the same reason. A missing snapshot is accepted, but a missing model or list of
  // decisions is not. Rows with an edit change the summary part, and rows with an answer change
  // the fields around it.
  const Case cases[] = {
      {"no decisions", [](Value::Map& s) { s.erase("decisions"); }, false},
      {"no action items", [](Value::Map& s) { s.erase("action_items"); }, false},
      {"a decision that is no text", [](Value::Map& s) { s["decisions"] = Value::list({1}); },
       false},
      // The store keeps entries of at most 4,096 bytes in their JSON form, quotes included.
      {"an action item of 4,094 units",
       [](Value::Map& s) { s["action_items"] = Value::list({std::string(4094, 'x')}); }, true},
      {"an action item of 4,095 units",
       [](Value::Map& s) { s["action_items"] = Value::list({std::string(4095, 'x')}); }, false},
      {"an action item of 4,097 units",
       [](Value::Map& s) { s["action_items"] = Value::list({std::string(4097, 'x')}); }, false},
      {"101 decisions",
       [](Value::Map& s) { s["decisions"] = Value(Value::List(101, Value("Agreed"))); }, false},
      // Four bytes in UTF-8, two UTF-16 units each: 2,049 of them are 4,098 units.
      {"a chapter title of 4,098 units",
       [](Value::Map& s) {
         // The title is 8,196 bytes long, as 2,049 characters take four bytes each. Counting
         // characters instead of units would give 2,049 and make it look much shorter.
         std::string title;
         for (int i = 0; i < 2049; ++i) title += "\xF0\x9F\x98\x80";
         s["chapters"] = Value::list({Value::map({{"title", title}})});
       },
       false},
      {"a chapter without a title",
       [](Value::Map& s) {
         s["chapters"] = Value::list({Value::map({{"start", 0}})});
       },
       false},
      {"a summary of 65,536 bytes", [&](Value::Map& s) { s["summary_md"] = fill(65536); }, true},
      {"a summary of 65,537 bytes", [&](Value::Map& s) { s["summary_md"] = fill(65537); }, false},
      {"a blank summary", [](Value::Map& s) { s["summary_md"] = " \n\t"; }, false},
      {"no model", {}, false, [](Value::Map& a) { a.erase("model"); }},
      {"a provider with a space", {}, false, [](Value::Map& a) { a["provider"] = "acme ai"; }},
      {"a template version that is a number",
       {},
       false,
       [](Value::Map& a) { a["template_version"] = 3; }},
      {"a depth snapshot over 4,096 bytes",
       {},
       false,
       [](Value::Map& a) { a["depth_snapshot"] = std::string(4095, 'd'); }},
      {"no depth snapshot", {}, true, [](Value::Map& a) { a.erase("depth_snapshot"); }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // The fields are read anew for each case, because an accepted draft changes them and later
    // refusals must leave that newer state as it is.
    const Value before = fieldsOf(recording->id);
    // The well-behaved answer is restored first; otherwise the change made by the case before
    // would still be in force for a row that sets just one of the two edits.
    answerDrafts();
    const std::size_t applies = notes.sent("recording_local_summary_apply").size();
    if (each.edit) editSummary(each.edit);
    if (each.answer) answerDrafts(each.answer);
    // Replacing is requested because the accepted rows leave a summary behind, and a plain run
    // would then answer true without asking for a draft.
    EXPECT_EQ(summarize(recording, true), each.stored);
    EXPECT_EQ(failureOf(recording->id), each.stored ? "" : "bad_response");
    // A refused draft must not reach the store at all, so the number of applies stays the same. An
    // accepted one adds exactly one.
    EXPECT_EQ(notes.sent("recording_local_summary_apply").size(), applies + (each.stored ? 1 : 0));
    if (!each.stored) {
      EXPECT_EQ(fieldsOf(recording->id), before);
    }
  }
  // One draft per row shows that a refused answer is not asked for a second time.
  EXPECT_EQ(drafts(), std::size(cases));
}

TEST_F(RecordingSummariesTest, AnEmptyChaptersListStoresAnEmptyOutline) {
  const auto recording = consented();
  // An empty list of chapters is a proper answer, unlike a missing list of decisions. The outline
  // is stored as an empty list, so the field exists and at() below does not throw.
  editSummary([](Value::Map& s) { s["chapters"] = Value::List{}; });
  ASSERT_TRUE(summarize(recording));
  EXPECT_EQ(fieldsOf(recording->id).asMap().at("outline"), Value(Value::List{}));
}

TEST_F(RecordingSummariesTest, ADigestEchoOfAnotherTextIsABadResponse) {
  const auto recording = consented();
  // The client checks the echo against the text it sent; the run checks it against the
  // store's digest, which here differs from the text's.
  notes.editAnswer = [](const std::string& op, Value::Map& answer) {
    if (op != "recording_local_transcript_get") return;
    Value::Map edited = answer.at("transcript").asMap();
    // The digest has the right form, 64 lower-case hexadecimal digits, so the check of the
    // transcript lets it pass and the run goes on to ask for a draft. The mismatch comes to light
    // when the answer is compared.
    edited["transcript_digest"] = std::string(64, 'b');
    answer["transcript"] = Value(std::move(edited));
  };
  EXPECT_FALSE(summarize(recording));
  EXPECT_EQ(drafts(), 1u);
  EXPECT_EQ(failureOf(recording->id), "bad_response");
  EXPECT_TRUE(notes.sent("recording_local_summary_apply").empty());
  EXPECT_FALSE(hasSummary(recording->id));
}

TEST_F(RecordingSummariesTest, TheStoreRefusingTheApplyIsASummaryConflict) {
  const auto recording = consented();
  // The note's summary changes between the run's read and its apply.
  notes.holding = {"recording_local_summary_apply"};
  QCoro::Task<bool> running = summaries->run(recording);
  // Once the apply is held, the run has read the note and accepted its draft. The edit below
  // therefore falls exactly between the two, where the store's own guard is the last thing that
  // can notice it.
  ASSERT_TRUE(ui::state::testing::spinUntil([&] { return !notes.held.empty(); }));
  Value::Map note = noteOf(recording->id);
  Value::Map fields = fieldsOf(recording->id).asMap();
  fields["summary"] = "Written elsewhere";
  note["fields"] = Value(fields);
  ASSERT_TRUE(run(api->saveLocalNote(note)).ok());
  notes.releaseHeld();
  // The default is true so that a task ending in an error, which has no value, fails this check
  // and is not taken for an ordinary refusal.
  EXPECT_FALSE(run(std::move(running)).value.value_or(true));
  EXPECT_EQ(failureOf(recording->id), "summary_conflict");
  EXPECT_EQ(fieldsOf(recording->id).asMap().at("summary"), Value("Written elsewhere"));
}

TEST_F(RecordingSummariesTest, TheRefreshDropsItsMarkOnEveryExit) {
  const auto recording = consented();
  struct Case {
    const char* name;
    std::string workspace;
    bool throws;
    bool result;
  };
  // The rows cover three ways out: a finished run, a refusal because org-9 is not among the loaded
  // workspaces, and an exception from the write of the session file. org-2 fits the missing
  // department, as it has none.
  const Case cases[] = {
      {"authorised and stored", "org-2", false, true},
      {"an unknown workspace", "org-9", false, false},
      {"the authorisation throws", "org-1", true, false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    bool marked = false;
    // The editor changes nothing here and serves as a probe: at each answer of the store it looks
    // whether the mark is set. Once seen, the result is kept, even if a later answer comes without
    // the mark.
    notes.editAnswer = [&](const std::string&, Value::Map&) {
      marked = marked || controller->summaryRefreshOnly().contains(recording->id);
    };
    files->refusing = each.throws;
    bool threw = false;
    bool result = false;
    // The exception may come out of run() or be turned into a failed outcome, and both count as
    // thrown. The point is the mark, which must be gone either way.
    try {
      auto outcome =
          run(summaries->refreshRecordingSummary(recording, std::nullopt, each.workspace));
      result = outcome.value.value_or(false);
      threw = !outcome.ok();
    } catch (const ThrowingFiles::Refused&) {
      threw = true;
    }
    files->refusing = false;
    EXPECT_EQ(threw, each.throws);
    EXPECT_EQ(result, each.result);
    // The mark held while the run asked the store.
    if (each.result) {
      EXPECT_TRUE(marked);
    }
    EXPECT_FALSE(controller->summaryRefreshOnly().contains(recording->id));
  }
  // A recording the controller does not list is refused before any mark.
  auto unlisted = std::make_shared<ui::state::LocalRecording>(*recording);
  EXPECT_FALSE(run(summaries->refreshRecordingSummary(unlisted, std::nullopt, "org-1"))
                   .value.value_or(true));
}

TEST_F(RecordingSummariesTest, TheWorkspacesComeOnlyForTheSignedInAccount) {
  const char* context = "/console/recording-summary-context";
  server.route(context, modelRoute(200, R"({"schema":1,"account_id":"user-1","workspaces":[
      {"id":"org-7","name":"Alpha","departments":[]}]})"));
  auto loaded = run(summaries->loadWorkspaces(kUser));
  ASSERT_TRUE(loaded.ok()) << loaded.failure();
  ASSERT_EQ(loaded.value->size(), 1u);
  EXPECT_EQ(loaded.value->front().at("id"), Value("org-7"));
  EXPECT_EQ(server.received().back().header("authorization"), "Bearer token-1");
  const std::size_t asked = server.received().size();
  loaded = run(summaries->loadWorkspaces("user-2"));
  // The default holds one empty map, so a call that failed would not look like an empty list. An
  // account other than the signed-in one gets a proper empty answer, and the unchanged request
  // count shows that the server was not asked.
  EXPECT_TRUE(loaded.value.value_or(std::vector<Value::Map>{{}}).empty());
  EXPECT_EQ(server.received().size(), asked);
}

TEST_F(RecordingSummariesTest, InstalledTheRunsTakeTheControllersHandOff) {
  // The context offers org-1 with dept-1, the pair that consented() names when it starts the
  // recording.
  server.route("/console/recording-summary-context",
               modelRoute(200, R"({"schema":1,"account_id":"user-1","workspaces":[
      {"id":"org-1","name":"Alpha","departments":[{"id":"dept-1","name":"Sales"}]}]})"));
  summaries->install(nullptr);
  run(controller->checkProcessing());
  ASSERT_TRUE(controller->summaryAvailable());
  const auto recording = consented();
  // No run is started by the test itself. The summary appears because the controller hands over
  // the finished recording, which happens in the event loop, so the test has to wait for it.
  ASSERT_TRUE(ui::state::testing::spinUntil([&] { return hasSummary(recording->id); }));
  EXPECT_EQ(drafts(), 1u);
  EXPECT_EQ(fieldsOf(recording->id).asMap().at("summary"), Value("# Weekly sync"));
}

}  // namespace
}  // namespace quendrile::templates
