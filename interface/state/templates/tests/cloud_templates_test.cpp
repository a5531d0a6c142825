// Cloud templates against the loopback relay over the real store: the input text rules, the
// relay's answers as stored fields or failure codes, the run's bookkeeping, an account change
// or an edit during the run, a stalled relay, local recordings' notes; and the remembered
// summary consent in the marks.
#include "interface/state/templates/cloud_templates.h"

#include <gtest/gtest.h>

#include "interface/native/json_values.h"
#include "interface/state/account/summary_consent.h"
#include "interface/state/sync/tests/sync_fixture.h"

namespace quendrile::templates {
namespace {

using channel::Value;
using native::testing::modelRoute;
using native::testing::ModelRoute;
using native::testing::ReceivedRequest;
using sync::testing::Device;
using sync::testing::kNow;
using sync::testing::kUser;
using sync::testing::LoopbackRelay;
using sync::testing::renewedTokens;
using sync::testing::run;

// A typical test here saves a note in the device's store, gives the loopback relay an answer, runs
// a template, and then compares the request the relay received, the note as stored afterwards and
// the failure code left in the state's TemplateRuns. The fixture signs in beforehand, so a test
// about a missing account has to drop the session itself. Handlers given to respond() run while a
// template run waits for its answer, which is how a sign-out, an edit or a deletion is placed in
// the middle of a run. The local recording tests add a recording that the templates look up
// through a hook.
constexpr const char* kTemplate = "/v1/template";

// The note starts with a decisions field so that a test can see whether storing another field left
// it alone. It has no audio entry, so its own text is what a run sends, unlike a note from
// meetingNote.
Value::Map plainNote(const std::string& id, Value text) {
  return Value::Map{{"id", id},
                    {"schema", 1},
                    {"origin", "quicknote"},
                    {"created_at", kNow},
                    {"updated_at", kNow},
                    {"text", std::move(text)},
                    {"fields", Value::map({{"decisions", Value::list({"Ship it"})}})}};
}

// A meeting note whose audio lies under this device's recordings folder.
Value::Map meetingNote(const std::string& id, Value fields) {
  // The text differs from the summaries that tests put into the fields, so a run that sent the
  // transcript instead of the summary would show in the request body. The audio key is built from
  // the id: "rec-1" gives "recordings/rec-1/recording.m4a".
  return Value::Map{
      {"id", id},
      {"schema", 1},
      {"origin", "meeting"},
      {"created_at", kNow},
      {"updated_at", kNow},
      {"text", "the whole transcript"},
      {"fields", std::move(fields)},
      {"meta",
       Value::map({{"consent", Value::list({Value::map({{"subject", "all_participants"},
                                                        {"at", 1},
                                                        {"notice_version", "local_recording_v1"},
                                                        {"method", "in_app"}})})}})},
      {"audio", Value::list({Value::map({{"key", "recordings/" + id + "/recording.m4a"},
                                         {"sha256", std::string(64, 'a')},
                                         {"bytes", 10},
                                         {"t0_ms", 0},
                                         {"duration_ms", 1000},
                                         {"codec", "aac"}})})}};
}

Value::Map sentBody(const ReceivedRequest& request) {
  return native::valueFromJsonText(request.body.toStdString()).asMap();
}

class CloudTemplatesTest : public ::testing::Test {
 protected:
  CloudTemplatesTest() {
    templates.attach(*device.state, *device.flows, device.notes.get());
    device.signIn();
  }

  // A failed ASSERT leaves this helper but not the calling test, which goes on with a note that
  // was not saved. The failure text is printed to tell such follow-up errors from the first one.
  void save(const Value::Map& note) {
    const auto saved = run(device.facade->saveNote(note, std::nullopt));
    ASSERT_TRUE(saved.ok()) << saved.failure();
  }
  // The call's value is itself an optional note, so value_or flattens a failed call and an absent
  // note into the same empty answer. Tests that dereference the result must have saved the note
  // first.
  std::optional<Value::Map> stored(const std::string& id) {
    return run(device.facade->getNote(id)).value.value_or(std::nullopt);
  }
  // Two kinds of failure are kept apart. A task that ends with an error fails the test here, while
  // a run that ends in an ordinary refusal just answers false and leaves its code for failureOf().
  bool runTemplate(const std::string& id, const std::string& name) {
    auto outcome = run(templates.runTemplate(id, name));
    EXPECT_TRUE(outcome.ok()) << outcome.failure();
    return outcome.value.value_or(false);
  }
  // A note without a recorded failure reads as "", which lets a test check for no failure and for
  // a given code in the same way.
  std::string failureOf(const std::string& id) {
    const auto& failures = device.state->templateRuns().failures();
    const auto found = failures.find(id);
    return found == failures.end() ? "" : found->second;
  }
  std::size_t templateRequests() { return relay.count("POST", kTemplate); }
  void answer(ModelRoute route) { relay.server().route(kTemplate, std::move(route)); }

  // The declaration order matters: the device is built from the relay, and the templates from the
  // device and the relay's address. Members are destroyed in reverse, so the templates go first
  // and the relay last.
  LoopbackRelay relay;
  Device device{relay};
  CloudTemplates templates{*device.failing, relay.base()};
};

TEST(TemplateInput, TheTextThenTheTranscriptSegmentsThenTheTranscriptObject) {
  struct Case {
    const char* name;
    Value::Map note;
    std::string input;
  };
  // Of these five entries the first and the last count. The loose string is no segment object, the
  // third has a number as its text and the fourth has no text, so the result is "First" and
  // "Second" joined by a line break.
  const Value segments = Value::list({Value::map({{"text", "First"}, {"speaker", "A"}}), "loose",
                                      Value::map({{"text", 3}}), Value::map({{"start", 1}}),
                                      Value::map({{"text", "Second"}})});
  // The rows follow the order of fallback. A text with visible characters wins over the segments,
  // while a blank, absent or non-text one gives way to the transcript. When nothing usable is left
  // the input is "", not an error.
  const Case cases[] = {
      {"text", Value::Map{{"text", "Hello"}, {"transcript", segments}}, "Hello"},
      {"blank text, segments", Value::Map{{"text", " \n "}, {"transcript", segments}},
       "First\nSecond"},
      {"no text, segments", Value::Map{{"transcript", segments}}, "First\nSecond"},
      {"text not a text", Value::Map{{"text", 5}, {"transcript", segments}}, "First\nSecond"},
      {"object transcript", Value::Map{{"text", ""}, {"transcript", Value::map({{"text", "All"}})}},
       "All"},
      {"object transcript without text",
       Value::Map{{"transcript", Value::map({{"words", Value::List{}}})}}, ""},
      {"nothing", Value::Map{{"text", "  "}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TemplateRunner::inputText(c.note), c.input) << c.name;
}

TEST(TemplateFailureCode, TheRelaysCodeElseTheStatus) {
  // The code is taken from a JSON object whose code is a text. A number, a list, HTML or an empty
  // body falls back to "http_" and the status, so code 7 with status 400 becomes "http_400".
  EXPECT_EQ(TemplateRunner::failureCode(R"({"code":"daily_quota"})", 429), "daily_quota");
  EXPECT_EQ(TemplateRunner::failureCode(R"({"code":7})", 400), "http_400");
  EXPECT_EQ(TemplateRunner::failureCode(R"(["code"])", 400), "http_400");
  EXPECT_EQ(TemplateRunner::failureCode("<html>oops</html>", 500), "http_500");
  EXPECT_EQ(TemplateRunner::failureCode("", 401), "http_401");
}

TEST_F(CloudTemplatesTest, TheRelaysFieldIsStoredWithANullValueAndOtherFieldsKept) {
  // The store keeps no "lang" in a note's meta, so a stored note is sent as "en" (a local
  // recording's summary carries its recording's language, below).
  save(plainNote("n1", "We agreed to ship on Friday"));
  // A null value is a valid answer and differs from an answer without a value, which counts as a
  // bad response. The field must therefore exist afterwards and hold null, hence the separate
  // contains() check below.
  answer(modelRoute(200, R"({"field":"todo","value":null})"));
  const int before = device.notifications;

  EXPECT_TRUE(runTemplate("n1", "todo"));
  // This has to be an ASSERT, because back() on an empty list of requests would be undefined
  // behaviour.
  ASSERT_EQ(templateRequests(), 1u);
  const ReceivedRequest& sent = relay.server().received().back();
  EXPECT_EQ(sent.header("authorization"), "Bearer token-1");
  EXPECT_EQ(
      sentBody(sent),
      (Value::Map{{"text", "We agreed to ship on Friday"}, {"lang", "en"}, {"template", "todo"}}));
  const Value::Map fields = stored("n1")->at("fields").asMap();
  ASSERT_TRUE(fields.contains("todo"));
  EXPECT_TRUE(fields.at("todo").isNull());
  EXPECT_EQ(fields.at("decisions"), Value::list({"Ship it"}));
  EXPECT_EQ(failureOf("n1"), "");
  EXPECT_TRUE(device.state->templateRuns().running().empty());
  // Only a rise is checked, since begin() and end() each announce and the exact number of
  // notifications is no part of the rule.
  EXPECT_GT(device.notifications, before);
}

TEST_F(CloudTemplatesTest, ABlankNoteSendsItsTranscriptSegmentsAndAnEmptyOneSendsNothing) {
  Value::Map note = plainNote("n1", "  ");
  // The times are made to fit together: a segment starting at 1000 ends at 1900, and the one
  // starting at 0 ends at 900, so the two do not overlap.
  const auto segment = [](std::int64_t t0, const char* text) {
    return Value::map({{"t0_ms", t0}, {"t1_ms", t0 + 900}, {"text", text}, {"lang", "en"}});
  };
  note["transcript"] = Value::list({segment(0, "Alpha"), segment(1000, "Beta")});
  save(note);
  answer(modelRoute(200, R"({"field":"outline","value":["Alpha","Beta"]})"));
  EXPECT_TRUE(runTemplate("n1", "outline"));
  ASSERT_EQ(templateRequests(), 1u);
  EXPECT_EQ(sentBody(relay.server().received().back()),
            (Value::Map{{"text", "Alpha\nBeta"}, {"lang", "en"}, {"template", "outline"}}));
  EXPECT_EQ(stored("n1")->at("fields").asMap().at("outline"), Value::list({"Alpha", "Beta"}));

  // The store keeps no note without text, transcript or audio: blank segments stand for one.
  Value::Map silent = plainNote("n2", "");
  silent["transcript"] = Value::list({segment(0, " "), segment(1000, "\n")});
  save(silent);
  EXPECT_FALSE(runTemplate("n2", "outline"));
  EXPECT_EQ(failureOf("n2"), "empty");
  // The count is still the one from the first note, which shows that the empty input was noticed
  // before a request was made.
  EXPECT_EQ(templateRequests(), 1u);
}

TEST_F(CloudTemplatesTest, UnusableAnswersAreFailureCodesAndLeaveTheNoteUnchanged) {
  save(plainNote("n1", "Some text"));
  const Value::Map original = *stored("n1");
  struct Case {
    const char* name;
    ModelRoute route;
    const char* code;
  };
  // Three groups of answers lead to different codes. An object with status 200 but an unusable
  // field or value is "bad_response", an error status gives the relay's code or the status, and a
  // 200 body that cannot be read as a JSON object is "network". In the UTF-8 row the byte c3 opens
  // a two-byte character, but a quote follows. The last row is 1,048,577 bytes long, one over the
  // limit.
  const Case cases[] = {
      {"empty field", modelRoute(200, R"({"field":"","value":"x"})"), "bad_response"},
      {"no value", modelRoute(200, R"({"field":"todo"})"), "bad_response"},
      {"field no text", modelRoute(200, R"({"field":3,"value":"x"})"), "bad_response"},
      {"429 with a code", modelRoute(429, R"({"code":"daily_quota"})"), "daily_quota"},
      {"403 device quota", modelRoute(403, R"({"code":"device_quota"})"), "device_quota"},
      {"500 with HTML", modelRoute(500, "<html><body>Server error</body></html>"), "http_500"},
      {"200 with a list", modelRoute(200, R"([{"field":"todo","value":1}])"), "network"},
      {"200 not JSON", modelRoute(200, "field=todo"), "network"},
      {"200 not UTF-8", modelRoute(200, "{\"field\":\"todo\",\"value\":\"\xc3\"}"), "network"},
      {"over 1 MiB", modelRoute(200, QByteArray(1024 * 1024 + 1, ' ')), "network"},
  };
  // The cases share one note, so the comparison with the original also shows that no earlier case
  // left a trace. TemplateRuns::begin erases the note's failure, so a code does not carry over
  // from one run into the next.
  for (const Case& c : cases) {
    answer(c.route);
    EXPECT_FALSE(runTemplate("n1", "todo")) << c.name;
    EXPECT_EQ(failureOf("n1"), c.code) << c.name;
    EXPECT_EQ(*stored("n1"), original) << c.name;
  }
  EXPECT_TRUE(device.state->templateRuns().running().empty());
  // A later success clears the note's failure.
  answer(modelRoute(200, R"({"field":"todo","value":["Call Ada"]})"));
  EXPECT_TRUE(runTemplate("n1", "todo"));
  EXPECT_EQ(failureOf("n1"), "");
}

TEST_F(CloudTemplatesTest, NoAccountAndNoNoteSendNothing) {
  save(plainNote("n1", "Some text"));
  // A usable answer is prepared although no request is expected, so a run that went ahead by
  // mistake would succeed and fail the checks on its result as well.
  answer(modelRoute(200, R"({"field":"todo","value":[]})"));
  EXPECT_FALSE(runTemplate("missing-note", "todo"));
  EXPECT_EQ(failureOf("missing-note"), "missing");
  // The session is dropped after the first check, so that "missing" is seen with an account and
  // "no_account" with an existing note. Each code then has a single cause.
  device.flows->setSession(std::nullopt);
  EXPECT_FALSE(runTemplate("n1", "todo"));
  EXPECT_EQ(failureOf("n1"), "no_account");
  EXPECT_EQ(templateRequests(), 0u);
}

TEST_F(CloudTemplatesTest, TheSameTemplateTwiceAtOnceRunsOnce) {
  save(plainNote("n1", "Some text"));
  answer(modelRoute(200, R"({"field":"todo","value":["One"]})"));
  // A QCoro task starts running when it is called, so the run has taken its key before this line
  // returns. It then stays suspended until the event loop turns, which leaves time for the second
  // call.
  QCoro::Task<bool> first = templates.runTemplate("n1", "todo");
  EXPECT_TRUE(device.state->templateRuns().isRunning("n1", "todo"));
  EXPECT_FALSE(runTemplate("n1", "todo"));
  // The refused call must leave no code, because begin() changes nothing when the key is taken. A
  // code here would look like a failure of the run still in progress.
  EXPECT_EQ(failureOf("n1"), "");
  // Another template of the same note may run meanwhile.
  EXPECT_FALSE(device.state->templateRuns().isRunning("n1", "decisions"));
  const auto done = run(std::move(first));
  EXPECT_TRUE(done.value.value_or(false));
  EXPECT_EQ(templateRequests(), 1u);
  EXPECT_FALSE(device.state->templateRuns().isRunning("n1", "todo"));
}

TEST_F(CloudTemplatesTest, SigningOutWhileTheRelayWorksDropsTheResult) {
  save(plainNote("n1", "Some text"));
  const Value::Map original = *stored("n1");
  // The session ends after the request has gone out and before the answer is returned. A check of
  // the account at the start of the run would miss this, so the account has to be looked at again
  // before the result is stored.
  relay.server().respond(kTemplate, [this](const ReceivedRequest&) {
    device.flows->setSession(std::nullopt);
    return modelRoute(200, R"({"field":"todo","value":["Late"]})");
  });
  EXPECT_FALSE(runTemplate("n1", "todo"));
  EXPECT_EQ(failureOf("n1"), "no_account");
  EXPECT_EQ(*stored("n1"), original);
}

TEST_F(CloudTemplatesTest, AFieldEditedElsewhereDuringTheRunIsKept) {
  save(plainNote("n1", "Some text"));
  // The edit lands between the run's request and its save. If the run wrote back the note it had
  // read at the start, the text and the decisions would return to their old values, so the new
  // field must go into the note as it is now.
  relay.server().respond(kTemplate, [this](const ReceivedRequest&) {
    Value::Map edited = *stored("n1");
    edited["text"] = "Some text, edited";
    edited["fields"] = Value::map({{"decisions", Value::list({"Ship it", "Hire Ada"})}});
    save(edited);
    return modelRoute(200, R"({"field":"todo","value":["Write notes"]})");
  });
  EXPECT_TRUE(runTemplate("n1", "todo"));
  const Value::Map after = *stored("n1");
  EXPECT_EQ(after.at("text"), Value("Some text, edited"));
  EXPECT_EQ(after.at("fields").asMap().at("decisions"), Value::list({"Ship it", "Hire Ada"}));
  EXPECT_EQ(after.at("fields").asMap().at("todo"), Value::list({"Write notes"}));
}

TEST_F(CloudTemplatesTest, ANoteDeletedOrAFailedSaveDuringTheRunStoresNothing) {
  save(plainNote("n1", "Some text"));
  // Deletion here means a deleted_at stamp on a note that can still be read, as the check below
  // does. Finding the note in the store is therefore not enough for the run to store its result.
  relay.server().respond(kTemplate, [this](const ReceivedRequest&) {
    Value::Map gone = *stored("n1");
    gone["deleted_at"] = kNow;
    save(gone);
    return modelRoute(200, R"({"field":"todo","value":["x"]})");
  });
  EXPECT_FALSE(runTemplate("n1", "todo"));
  EXPECT_EQ(failureOf("n1"), "missing");
  EXPECT_FALSE(stored("n1")->at("fields").asMap().contains("todo"));

  save(plainNote("n2", "Other text"));
  answer(modelRoute(200, R"({"field":"todo","value":["x"]})"));
  // Failing the save and failing the read give different codes. Each assignment replaces the set,
  // so saving is no longer made to fail once "getNote" is set.
  device.failing->failing = {"saveNote"};
  EXPECT_FALSE(runTemplate("n2", "todo"));
  EXPECT_EQ(failureOf("n2"), "save_failed");
  device.failing->failing = {"getNote"};
  EXPECT_FALSE(runTemplate("n2", "todo"));
  EXPECT_EQ(failureOf("n2"), "failed");
  device.failing->failing.clear();
  EXPECT_FALSE(stored("n2")->at("fields").asMap().contains("todo"));
}

TEST_F(CloudTemplatesTest, AStalledRelayEndsWithNetworkAtTheDeadline) {
  save(plainNote("n1", "Some text"));
  ModelRoute stalled = modelRoute(200, R"({"field":"todo","value":["x"]})");
  stalled.stallAfter = 3;
  answer(stalled);
  // The normal limits are copied and only the deadline is changed, to 300 ms, so the test ends
  // quickly while the other limits stay as they are in use.
  cloud::CloudLimits quick = templateLimits();
  quick.deadline = std::chrono::milliseconds(300);
  templates.setRelayLimits(quick);
  EXPECT_FALSE(runTemplate("n1", "todo"));
  EXPECT_EQ(failureOf("n1"), "network");
  EXPECT_TRUE(device.state->templateRuns().running().empty());
}

TEST_F(CloudTemplatesTest, AStaleSessionIsRenewedBeforeTheRelayIsCalled) {
  save(plainNote("n1", "Some text"));
  relay.server().route("/auth/v1/token?grant_type=refresh_token",
                       modelRoute(200, renewedTokens(kUser, "fresh")));
  answer(modelRoute(200, R"({"field":"todo","value":[]})"));
  device.signIn(kUser, 299, "old");
  EXPECT_TRUE(runTemplate("n1", "todo"));
  const auto& received = relay.server().received();
  // The size is unsigned, so with a single request size() - 2 would wrap round to a huge index.
  // The last two requests are compared by position because their order is the point: renewal
  // first, then the template with the renewed token.
  ASSERT_GE(received.size(), 2u);
  EXPECT_EQ(received[received.size() - 2].target, "/auth/v1/token?grant_type=refresh_token");
  EXPECT_EQ(received.back().target, kTemplate);
  EXPECT_EQ(received.back().header("authorization"), "Bearer fresh");
}

class LocalRecordingTemplatesTest : public CloudTemplatesTest {
 protected:
  // The recording meets the conditions for sending its summary: it belongs to the signed-in user
  // and has consent. Its language is "ja" so that it cannot be confused with the "en" sent for
  // ordinary notes. The hook reads the member at each call, so a test may change the recording
  // afterwards.
  LocalRecordingTemplatesTest() {
    recording->id = "rec-1";
    recording->processingAccount = kUser;
    recording->processingConsentAt = kNow;
    recording->processingLanguage = "ja";
    templates.hooks().findRecording = [this](const std::string& id) {
      return id == recording->id ? recording : nullptr;
    };
  }
  void saveLocal(const Value::Map& note) {
    const auto saved = run(device.facade->saveLocalNote(note));
    ASSERT_TRUE(saved.ok()) << saved.failure();
  }

  RecordingRef recording = std::make_shared<ui::state::LocalRecording>();
};

TEST_F(LocalRecordingTemplatesTest, OnlyTheAllowedSummaryIsSentAndTheResultStaysOnTheDevice) {
  saveLocal(meetingNote("rec-1", Value::map({{"summary", "We chose the blue plan."}})));
  answer(modelRoute(200, R"({"field":"todo","value":["Order paint"]})"));
  EXPECT_TRUE(runTemplate("rec-1", "todo"));
  ASSERT_EQ(templateRequests(), 1u);
  EXPECT_EQ(
      sentBody(relay.server().received().back()),
      (Value::Map{{"text", "We chose the blue plan."}, {"lang", "ja"}, {"template", "todo"}}));
  const Value::Map after = *stored("rec-1");
  EXPECT_EQ(after.at("fields").asMap().at("todo"), Value::list({"Order paint"}));
  run(device.notes->refreshNotes());
  // Without this flag the test would pass if the list did not contain the note at all, as the
  // check inside the loop would not be reached.
  bool found = false;
  for (const auto& summary : device.notes->notes()) {
    if (summary.id == "rec-1") {
      found = true;
      EXPECT_EQ(summary.syncState, "local_only");
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(LocalRecordingTemplatesTest, ASummaryAnswerIsRefusedAndTheSummaryKept) {
  saveLocal(meetingNote("rec-1", Value::map({{"summary", "We chose the blue plan."}})));
  // The template asked for is "decisions", but the answer names "summary". The refusal therefore
  // has to look at the field in the answer; checking the requested name would let the summary be
  // overwritten.
  answer(modelRoute(200, R"({"field":"summary","value":"Something else"})"));
  EXPECT_FALSE(runTemplate("rec-1", "decisions"));
  EXPECT_EQ(failureOf("rec-1"), "bad_response");
  EXPECT_EQ(stored("rec-1")->at("fields").asMap().at("summary"), Value("We chose the blue plan."));
}

TEST_F(LocalRecordingTemplatesTest, WithoutAnAllowedSummaryNothingIsSent) {
  struct Case {
    const char* name;
    std::function<void(ui::state::LocalRecording&)> edit;
    Value fields;
    const char* templateName;
  };
  const Value summary = Value::map({{"summary", "We chose the blue plan."}});
  const Case cases[] = {
      {"the summary template", [](ui::state::LocalRecording&) {}, summary, "summary"},
      {"another account's recording",
       [](ui::state::LocalRecording& r) { r.processingAccount = "user-2"; }, summary, "todo"},
      {"no consent", [](ui::state::LocalRecording& r) { r.processingConsentAt.reset(); }, summary,
       "todo"},
      {"a blank summary", [](ui::state::LocalRecording&) {}, Value::map({{"summary", " \n"}}),
       "todo"},
      {"no summary", [](ui::state::LocalRecording&) {}, Value::Map{}, "todo"},
  };
  for (const Case& c : cases) {
    // Each case edits its own copy, so one broken condition does not leak into the next case. The
    // hook holds the copy by shared pointer and answers with it for every id.
    auto changed = std::make_shared<ui::state::LocalRecording>(*recording);
    c.edit(*changed);
    templates.hooks().findRecording = [changed](const std::string&) { return changed; };
    saveLocal(meetingNote("rec-1", c.fields));
    EXPECT_FALSE(runTemplate("rec-1", c.templateName)) << c.name;
    EXPECT_EQ(failureOf("rec-1"), "summary_consent") << c.name;
  }
  // Without a known recording the audio entry alone makes it a local recording's note.
  templates.hooks().findRecording = [](const std::string&) { return nullptr; };
  saveLocal(meetingNote("rec-1", summary));
  EXPECT_FALSE(runTemplate("rec-1", "todo"));
  EXPECT_EQ(failureOf("rec-1"), "summary_consent");
  EXPECT_EQ(templateRequests(), 0u);
}

TEST_F(LocalRecordingTemplatesTest, TheSummaryTemplateOfALocalRecordingGoesToTheSummaryRun) {
  saveLocal(meetingNote("rec-1", Value::Map{}));
  std::vector<std::string> handed;
  // The hook records the ids it is given. The captured list is a local of the test, which is fine
  // because the runs below are finished before the test returns.
  templates.hooks().recordingSummary = [&handed](RecordingRef r) -> QCoro::Task<bool> {
    handed.push_back(r->id);
    co_return true;
  };
  EXPECT_TRUE(runTemplate("rec-1", "summary"));
  EXPECT_EQ(handed, std::vector<std::string>{"rec-1"});
  EXPECT_EQ(templateRequests(), 0u);
  // A recording processed elsewhere stays a template run.
  recording->processingSource = "legacyCloud";
  save(plainNote("rec-1", "Cloud transcript"));
  answer(modelRoute(200, R"({"field":"summary","value":"Short"})"));
  EXPECT_TRUE(runTemplate("rec-1", "summary"));
  EXPECT_EQ(handed.size(), 1u);
  EXPECT_EQ(stored("rec-1")->at("fields").asMap().at("summary"), Value("Short"));
}

TEST_F(CloudTemplatesTest, SummaryConsentIsRememberedOncePerAccount) {
  // This reads the marks through the device's store, not the state's copy, so that the check
  // further down can compare the two. An absent entry reads as null.
  const auto consents = [this]() -> Value {
    const Value::Map marks = device.marks.read();
    const auto found = marks.find("summary_consent");
    return found == marks.end() ? Value() : found->second;
  };
  device.flows->setSession(std::nullopt);
  account::rememberSummaryConsent(*device.state);
  EXPECT_TRUE(consents().isNull());

  device.signIn("user-2");
  account::rememberSummaryConsent(*device.state);
  // The clock moves between the two accounts so that their stamps differ: user-2 gets kNow and the
  // second account kNow + 90. After another 60 seconds a rewritten stamp would read kNow + 150,
  // which is how the last check notices one.
  device.clock.advance(std::chrono::seconds(90));
  device.signIn(kUser);
  account::rememberSummaryConsent(*device.state);
  EXPECT_EQ(consents(), Value::map({{"user-2", kNow}, {kUser, kNow + 90}}));
  EXPECT_EQ(device.state->marks().at("summary_consent"), consents());

  // Remembering again keeps the first stamp.
  device.clock.advance(std::chrono::seconds(60));
  account::rememberSummaryConsent(*device.state);
  EXPECT_EQ(consents(), Value::map({{"user-2", kNow}, {kUser, kNow + 90}}));
}

}  // namespace
}  // namespace quendrile::templates
