// The summary client against a loopback summary API: the draft body's exact text, the limits
// that send nothing, the echo checks, the failure codes, the transport rule, the answer cap
// and the deadline; the workspace list's checks; the digest and the random identifier.
#include "interface/state/summary/recording_summary_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>

#include "interface/native/json_values.h"
#include "interface/native/request_json.h"
#include "interface/native/tests/loopback_model_server.h"
#include "interface/native/tests/task_runner.h"
#include "interface/state/cloud/cloud_ids.h"

namespace quendrile::summary {
namespace {

using channel::Value;
using native::testing::LoopbackModelServer;
using native::testing::modelRoute;
using native::testing::ModelRoute;
using native::testing::ReceivedRequest;
using native::testing::run;
using native::testing::testApplication;

// The path summarize posts to, then the one context reads; the first is also compared with the
// target the server saw.
constexpr const char* kDraft = "/console/recording-summary-draft";
constexpr const char* kContext = "/console/recording-summary-context";

// Repeats a piece of several bytes, which the fill constructor of std::string cannot do: the two
// bytes of "\xc3\xa9" taken n times give 2n bytes.
std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// A request that passes every check, so a test changes only the member it is about. Its values
// stand again as literals in echoOf and in the expected body texts and must change together with
// them. Department, speaker labels and language keep their defaults, which the first expected body
// shows as a null dept_id and no members for the other two.
SummaryDraftRequest draft() {
  SummaryDraftRequest request;
  request.accountId = "user-1";
  request.workspaceId = "org-1";
  request.localRecordingId = "rec-1";
  request.sourceVersion = "v-7";
  request.transcriptRevision = 3;
  request.text = "Hello team";
  request.accessToken = "token-1";
  return request;
}

// What a well-behaved API answers to a draft request: every echo, then the summary.
Value::Map echoOf(const ReceivedRequest& received) {
  // The echo is read from the received body because the client draws a new request_id for each
  // call, so no fixed answer could match it.
  const Value sent =
      native::valueFromJsonText(std::string_view(received.body.data(), received.body.size()));
  Value::Map answer;
  answer["schema"] = 1;
  // The draft body carries no account, so this one cannot be copied from it and has to equal the
  // accountId of draft().
  answer["account_id"] = "user-1";
  for (const char* key : {"request_id", "org_id", "dept_id", "local_recording_id", "source_version",
                          "transcript_revision", "transcript_digest"}) {
    // The result of find is used without a check, so each listed key must be in the body; dept_id
    // is there even without a department, as null.
    answer[key] = *sent.find(key);
  }
  answer["needs_review"] = true;
  answer["summary"] = Value::map({{"summary_md", "# Notes"}, {"decisions", Value::List{}}});
  answer["template_ref"] = "meeting";
  return answer;
}

ModelRoute jsonRoute(int status, const Value::Map& answer) {
  return modelRoute(status, QByteArray::fromStdString(native::toJsonText(Value(answer))));
}

// Each test gets its own fixture and with it its own server, so the received requests are counted
// from zero. The usual path is answerDrafts to prepare the server, then draftCode to send a
// request and reduce its outcome to a code that can be compared.
class SummaryClientTest : public ::testing::Test {
 protected:
  SummaryClientTest() { testApplication(); }

  // The API answers every draft request with its echo, changed by `edit`.
  void answerDrafts(std::function<void(Value::Map&)> edit = {}, int status = 200) {
    // The callback runs when a request arrives, after answerDrafts has returned, so it holds edit
    // and status by value. An empty edit has to be skipped, since calling an empty std::function
    // throws.
    server.respond(kDraft, [edit, status](const ReceivedRequest& received) {
      Value::Map answer = echoOf(received);
      if (edit) edit(answer);
      return jsonRoute(status, answer);
    });
  }
  RecordingSummaryClient client(cloud::CloudLimits limits = summaryLimits()) const {
    return RecordingSummaryClient(server.url(""), limits);
  }
  // The failure code of the call, or "" when it succeeded.
  template <class T>
  static std::string codeOf(const native::testing::Outcome<T>& outcome) {
    // An outcome that never settled may hold no error and would then read as success below. This
    // is EXPECT and not ASSERT because ASSERT returns without a value and the function returns a
    // string.
    EXPECT_TRUE(outcome.settled);
    if (!outcome.error) return "";
    try {
      std::rethrow_exception(outcome.error);
    } catch (const RecordingSummaryFailure& failure) {
      return failure.code();
    } catch (...) {
      // Any other exception becomes a text that matches none of the expected codes, so the
      // comparison in the test fails and shows what was thrown.
      return "not a summary failure: " + outcome.failure();
    }
  }
  std::string draftCode(SummaryDraftRequest request, const RecordingSummaryClient& with) {
    return codeOf(run(with.summarize(std::move(request))));
  }
  // The temporary client lives until the end of the full expression, so it outlasts the run inside
  // the other overload.
  std::string draftCode(SummaryDraftRequest request = draft()) {
    return draftCode(std::move(request), client());
  }
  std::string contextCode() { return codeOf(run(client().context("user-1", "token-1"))); }

  LoopbackModelServer server;
};

TEST(SummaryIds, Sha256GivesTheStandardDigests) {
  EXPECT_EQ(cloud::sha256Hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(cloud::sha256Hex(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // This message has 56 bytes; with the padding byte and the 8-byte length it needs 65, one more
  // than a block, so it covers the case where the padding spills into a second block.
  EXPECT_EQ(cloud::sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  const auto digest = cloud::sha256("abc");
  // The first and last bytes match the first and last digit pairs of the text above, "ba" and
  // "ad", which ties the order of the array to that of the text.
  EXPECT_EQ(digest[0], 0xba);
  EXPECT_EQ(digest[31], 0xad);
}

TEST(SummaryIds, RandomUuidsCarryVersionFourAndTheVariantBitsAndDiffer) {
  const std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  std::set<char> variants;
  std::set<char> firsts;
  // With this many draws a missing digit is no matter of luck: one given leading digit stays away
  // with a chance of (15/16)^4000, far below anything a test run could meet.
  for (int i = 0; i < 4000; ++i) {
    const std::string id = cloud::randomUuid();
    // ASSERT ends the test on a wrong shape, so the index 19 below is not read from a shorter
    // text.
    ASSERT_TRUE(std::regex_match(id, shape)) << id;
    seen.insert(id);
    // Index 19 is the first digit of the fourth group (8+1+4+1+4+1). Its top bits are fixed at 10
    // and two are drawn, which gives 1000 to 1011, or 8, 9, a and b.
    variants.insert(id[19]);
    firsts.insert(id[0]);
  }
  EXPECT_EQ(seen.size(), 4000u);
  // All four variant digits and all sixteen leading digits turn up: the bits are drawn.
  EXPECT_EQ(variants, (std::set<char>{'8', '9', 'a', 'b'}));
  EXPECT_EQ(firsts.size(), 16u);
}

TEST_F(SummaryClientTest, TheDraftBodyIsExactlyTheApisTextAndTheAnswerComesBackWhole) {
  answerDrafts();
  auto outcome = run(client().summarize(draft()));
  ASSERT_TRUE(outcome.ok()) << outcome.failure();
  ASSERT_EQ(server.received().size(), 1u);
  const ReceivedRequest& seen = server.received().front();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, kDraft);
  EXPECT_EQ(seen.header("authorization"), "Bearer token-1");
  EXPECT_EQ(seen.header("content-type"), "application/json; charset=utf-8");
  const Value sent = native::valueFromJsonText(seen.body.toStdString());
  // The id is the one part of the body that cannot be known beforehand, so it is read back and put
  // into the expected text. Comparing text and not parsed values also fixes the order of the
  // members and the absence of white space.
  const std::string id = sent.find("request_id")->asText();
  const std::string digest = "sha256:" + cloud::sha256Hex("Hello team");
  EXPECT_EQ(seen.body.toStdString(),
            R"({"schema":1,"request_id":")" + id +
                R"(","org_id":"org-1","dept_id":null,"local_recording_id":"rec-1",)"
                R"("source_version":"v-7","transcript_revision":3,"transcript_digest":")" +
                digest +
                R"(","complete":true,"consent":{"accepted":true,)"
                R"("version":"recording-text-summary-v1"},"text":"Hello team"})");
  // The whole map is compared, so members the client has no check for, such as template_ref and
  // decisions, must come through unchanged.
  EXPECT_EQ(*outcome.value, echoOf(seen));

  // Speaker labels, a department and a language add their members, in this order.
  SummaryDraftRequest labelled = draft();
  // The department takes the place of the null in the middle of the body, while the other two
  // members follow after the text.
  labelled.departmentId = "dept-2";
  labelled.speakerAnnotations = true;
  labelled.summaryLanguage = "ko";
  // ASSERT, because after a failed send the last received request could still be the first one.
  ASSERT_EQ(draftCode(labelled), "");
  const ReceivedRequest& second = server.received().back();
  const std::string secondId =
      native::valueFromJsonText(second.body.toStdString()).find("request_id")->asText();
  // The id belongs to the call and not to the content: the text and its digest are the same in
  // both requests.
  EXPECT_NE(secondId, id);
  EXPECT_EQ(second.body.toStdString(),
            R"({"schema":1,"request_id":")" + secondId +
                R"(","org_id":"org-1","dept_id":"dept-2","local_recording_id":"rec-1",)"
                R"("source_version":"v-7","transcript_revision":3,"transcript_digest":")" +
                digest +
                R"(","complete":true,"consent":{"accepted":true,)"
                R"("version":"recording-text-summary-v1"},"text":"Hello team",)"
                R"("speaker_annotations":true,"summary_language":"ko"})");
}

TEST_F(SummaryClientTest, TextsOverTheLimitBlankTextsAndRevisionZeroSendNothing) {
  answerDrafts();
  struct Case {
    const char* name;
    std::string text;
    std::int64_t revision;
    const char* code;
  };
  // The limit counts bytes, not letters: half as many two-byte letters fill it exactly. Blank
  // texts and revisions below 1 share the code of a text that is too long, so a caller cannot tell
  // them apart by the code.
  const Case cases[] = {
      {"exactly the limit", std::string(kSummaryTextLimit, 'a'), 1, ""},
      {"the limit in two-byte letters", repeated("\xc3\xa9", kSummaryTextLimit / 2), 1, ""},
      {"one byte over", std::string(kSummaryTextLimit + 1, 'a'), 1, "text_too_large"},
      {"spaces and line breaks", " \n\t \r\n ", 1, "text_too_large"},
      {"empty", "", 1, "text_too_large"},
      {"revision zero", "Hello", 0, "text_too_large"},
      {"negative revision", "Hello", -4, "text_too_large"},
  };
  // The number of requests the server should have seen so far. The first two rows raise it to 2
  // and it stays there for the other five, which shows that the refusal happens before anything is
  // sent.
  std::size_t sent = 0;
  for (const Case& c : cases) {
    SummaryDraftRequest request = draft();
    request.text = c.text;
    request.transcriptRevision = c.revision;
    EXPECT_EQ(draftCode(request), c.code) << c.name;
    if (std::string(c.code).empty()) ++sent;
    EXPECT_EQ(server.received().size(), sent) << c.name;
  }
}

TEST_F(SummaryClientTest, AnAnswerThatDoesNotEchoTheRequestIsABadResponse) {
  struct Case {
    const char* name;
    std::function<void(Value::Map&)> edit;
    const char* code;
  };
  // Each row from the third on spoils one member of an otherwise perfect echo, so a refusal can be
  // put down to that member. The types count as well as the values: the real 1.0 is no schema 1
  // and the text "3" is no revision 3. A missing dept_id passes when no department was sent.
  const Case cases[] = {
      {"as sent", [](Value::Map&) {}, ""},
      {"no dept_id when none was sent", [](Value::Map& a) { a.erase("dept_id"); }, ""},
      {"schema 2", [](Value::Map& a) { a["schema"] = 2; }, "bad_response"},
      {"schema 1.0", [](Value::Map& a) { a["schema"] = 1.0; }, "bad_response"},
      {"no schema", [](Value::Map& a) { a.erase("schema"); }, "bad_response"},
      {"another account", [](Value::Map& a) { a["account_id"] = "user-2"; }, "bad_response"},
      {"another request id", [](Value::Map& a) { a["request_id"] = "x"; }, "bad_response"},
      {"another workspace", [](Value::Map& a) { a["org_id"] = "org-2"; }, "bad_response"},
      {"a department not sent", [](Value::Map& a) { a["dept_id"] = "dept-9"; }, "bad_response"},
      {"another recording", [](Value::Map& a) { a["local_recording_id"] = "rec-2"; },
       "bad_response"},
      {"another source version", [](Value::Map& a) { a["source_version"] = "v-8"; },
       "bad_response"},
      {"another revision", [](Value::Map& a) { a["transcript_revision"] = 4; }, "bad_response"},
      {"the revision as text", [](Value::Map& a) { a["transcript_revision"] = "3"; },
       "bad_response"},
      {"another digest", [](Value::Map& a) { a["transcript_digest"] = "sha256:00"; },
       "bad_response"},
      {"needs_review false", [](Value::Map& a) { a["needs_review"] = false; }, "bad_response"},
      {"no needs_review", [](Value::Map& a) { a.erase("needs_review"); }, "bad_response"},
      {"summary a text", [](Value::Map& a) { a["summary"] = "# Notes"; }, "bad_response"},
      {"summary_md missing", [](Value::Map& a) { a["summary"] = Value::Map{}; }, "bad_response"},
      {"summary_md a number",
       [](Value::Map& a) {
         a["summary"] = Value::map({{"summary_md", 1}});
       },
       "bad_response"},
  };
  for (const Case& c : cases) {
    // Replaces the answer prepared for the previous row; the echo itself is still built anew from
    // each request.
    answerDrafts(c.edit);
    EXPECT_EQ(draftCode(), c.code) << c.name;
  }

  // With a department sent, its echo must be that department.
  SummaryDraftRequest withDept = draft();
  withDept.departmentId = "dept-2";
  answerDrafts();
  EXPECT_EQ(draftCode(withDept), "");
  // The same answer without a department that passes for draft() is refused here, so the check
  // depends on what was sent.
  answerDrafts([](Value::Map& a) { a["dept_id"] = Value(); });
  EXPECT_EQ(draftCode(withDept), "bad_response");
}

TEST_F(SummaryClientTest, FailedAnswersMapToTheServersCodeOrAFixedOne) {
  struct Case {
    const char* name;
    ModelRoute route;
    std::string code;
  };
  // The rows fix an order of choice. A body that cannot be read as JSON gives "network" whatever
  // the status, and a readable 200 that is no object gives "bad_response". Otherwise a non-null
  // "error" decides alone, even when it is no text, and "code" counts when "error" is null or
  // absent. The text found is passed on in snake_case up to 80 letters; 81 letters or capitals and
  // spaces give "summary_failed".
  const Case cases[] = {
      {"403 with a snake_case error", modelRoute(403, R"({"error":"workspace_forbidden"})"),
       "workspace_forbidden"},
      {"500 with capitals and spaces", modelRoute(500, R"({"error":"Internal Error"})"),
       "summary_failed"},
      {"502 with an HTML page", modelRoute(502, "<html><body>Bad gateway</body></html>"),
       "network"},
      {"429 with a null error and a code",
       modelRoute(429, R"({"error":null,"code":"daily_quota"})"), "daily_quota"},
      {"400 with an error that is no text", modelRoute(400, R"({"error":4,"code":"x"})"),
       "summary_failed"},
      {"400 with an 81-letter code",
       modelRoute(400, QByteArray(R"({"code":")") + QByteArray(81, 'a') + R"("})"),
       "summary_failed"},
      {"400 with an 80-letter code",
       modelRoute(400, QByteArray(R"({"code":")") + QByteArray(80, 'a') + R"("})"),
       std::string(80, 'a')},
      {"401 without a body", modelRoute(401, ""), "network"},
      {"200 with a list", modelRoute(200, "[1,2]"), "bad_response"},
      {"200 with text that is not UTF-8", modelRoute(200, "{\"a\":\"\xff\"}"), "network"},
  };
  for (const Case& c : cases) {
    server.route(kDraft, c.route);
    EXPECT_EQ(draftCode(), c.code) << c.name;
  }
}

TEST_F(SummaryClientTest, A201AnswerIsAFailureEvenWithAPerfectEcho) {
  // The echo has neither an "error" nor a "code" member, so the fixed code is what remains for a
  // status other than 200.
  answerDrafts({}, 201);
  EXPECT_EQ(draftCode(), "summary_failed");
}

TEST_F(SummaryClientTest, PlainHttpGoesOnlyToThisMachine) {
  answerDrafts();
  // Built directly, because client() takes its address from the loopback server. The second
  // address below is on this machine and still refused, so the scheme is checked as well as the
  // host.
  EXPECT_EQ(draftCode(draft(), RecordingSummaryClient("http://summary.example:8080")),
            "invalid_endpoint");
  EXPECT_EQ(draftCode(draft(), RecordingSummaryClient("ftp://127.0.0.1:21")), "invalid_endpoint");
  EXPECT_TRUE(server.received().empty());
  // The loopback address with a port (the fixture's own server) is allowed.
  EXPECT_EQ(draftCode(), "");
}

TEST_F(SummaryClientTest, AnswersAreCappedAtOneMebibyte) {
  constexpr qsizetype kCap = 1024 * 1024;
  // The last size that fits and the first that does not, 1048576 and 1048577 bytes.
  for (const qsizetype size : {kCap, kCap + 1}) {
    server.respond(kDraft, [size](const ReceivedRequest& received) {
      QByteArray body = QByteArray::fromStdString(native::toJsonText(Value(echoOf(received))));
      // White space after the object is valid JSON, so the padded answer still parses and the two
      // sizes differ in nothing but length.
      body.append(QByteArray(size - body.size(), ' '));  // white space after the object
      return modelRoute(200, body);
    });
    EXPECT_EQ(draftCode(), size == kCap ? "" : "bad_response") << size;
  }
  // Also without a declared length.
  server.respond(kDraft, [](const ReceivedRequest& received) {
    QByteArray body = QByteArray::fromStdString(native::toJsonText(Value(echoOf(received))));
    // A full cap of spaces on top of the echo puts the answer over the limit whatever the echo's
    // own size.
    body.append(QByteArray(kCap, ' '));
    ModelRoute route = modelRoute(200, body);
    // With no length in the header the excess can only be noticed by counting the bytes as they
    // arrive.
    route.declareLength = false;
    return route;
  });
  EXPECT_EQ(draftCode(), "bad_response");
}

TEST_F(SummaryClientTest, AStalledAnswerFailsWithNetworkAtTheDeadline) {
  server.respond(kDraft, [](const ReceivedRequest& received) {
    // Status and echo are right, so the stall is the only thing that can make this call fail.
    ModelRoute route = jsonRoute(200, echoOf(received));
    route.stallAfter = 5;
    return route;
  });
  cloud::CloudLimits limits = summaryLimits();
  // Only the deadline is shortened, to keep the test quick; the other limits stay those of
  // summaryLimits().
  limits.deadline = std::chrono::milliseconds(300);
  EXPECT_EQ(draftCode(draft(), client(limits)), "network");
}

TEST_F(SummaryClientTest, TheWorkspaceListIsCheckedWhole) {
  // Beta comes before Alpha and Alpha has no "personal" member: the checks below expect the order
  // of the answer to be kept, and the list to pass without that member.
  server.route(kContext, modelRoute(200, R"({"schema":1,"account_id":"user-1","workspaces":[
      {"id":"org-2","name":"Beta","departments":[],"personal":false},
      {"id":"org-1","name":"Alpha","departments":[{"id":"d-1","name":"Sales"}]}]})"));
  auto outcome = run(client().context("user-1", "token-1"));
  ASSERT_TRUE(outcome.ok()) << outcome.failure();
  ASSERT_EQ(outcome.value->size(), 2u);
  EXPECT_EQ((*outcome.value)[0].at("id"), Value("org-2"));
  EXPECT_EQ((*outcome.value)[0].at("personal"), Value(false));
  EXPECT_EQ((*outcome.value)[1].at("departments").asList().size(), 1u);
  const ReceivedRequest& seen = server.received().back();
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.header("authorization"), "Bearer token-1");
  EXPECT_TRUE(seen.body.isEmpty());

  // Each body has one defect: departments missing, a numeric id, a null name, departments as an
  // object, a workspace as text, workspaces as an object, another account, another schema. None
  // has "personal", but the accepted list above shows that this is not what refuses them.
  const char* refused[] = {
      R"({"schema":1,"account_id":"user-1","workspaces":[{"id":"o","name":"A"}]})",
      R"({"schema":1,"account_id":"user-1","workspaces":[{"id":7,"name":"A","departments":[]}]})",
      R"({"schema":1,"account_id":"user-1","workspaces":[{"id":"o","name":null,"departments":[]}]})",
      R"({"schema":1,"account_id":"user-1","workspaces":[{"id":"o","name":"A","departments":{}}]})",
      R"({"schema":1,"account_id":"user-1","workspaces":["org-1"]})",
      R"({"schema":1,"account_id":"user-1","workspaces":{}})",
      R"({"schema":1,"account_id":"user-2","workspaces":[]})",
      R"({"schema":2,"account_id":"user-1","workspaces":[]})",
  };
  for (const char* body : refused) {
    server.route(kContext, modelRoute(200, body));
    EXPECT_EQ(contextCode(), "bad_response") << body;
  }
  // A failed status takes its code from the body here too, as for drafts.
  server.route(kContext, modelRoute(403, R"({"code":"not_member"})"));
  EXPECT_EQ(contextCode(), "not_member");
}

}  // namespace
}  // namespace quendrile::summary
