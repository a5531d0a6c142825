// The feedback client: its shape checks, row and verdicts as tables, and the delivery against a
// loopback backend (the message limit, the retry after an id conflict, the headers of a signed-in
// and a signed-out report, a stalled answer and a long one).
#include "interface/state/feedback/feedback_client.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <set>

#include "interface/native/json_values.h"
#include "interface/native/tests/loopback_model_server.h"
#include "interface/native/tests/task_runner.h"

namespace quendrile::feedback {
namespace {

using native::testing::LoopbackModelServer;
using native::testing::modelRoute;
using native::testing::ModelRoute;
using native::testing::run;

// The path insert appends to the base address; a route under another name would not be hit.
constexpr const char* kTable = "/rest/v1/app_feedback";

// Covers lower-casing, outer spaces, an underscore as separator, a digit in second place, texts
// that are too short, and a letter outside ASCII.
TEST(FeedbackShapes, TheLanguageIsTheTagsFirstTwoLetters) {
  struct Case {
    const char* tag;
    std::optional<std::string> language;
  };
  for (const Case& c :
       {Case{"ko-KR", "ko"}, Case{"EN", "en"}, Case{" de_CH ", "de"}, Case{"e1", std::nullopt},
        Case{"", std::nullopt}, Case{"x", std::nullopt}, Case{"\xc3\xa9t", std::nullopt}}) {
    EXPECT_EQ(feedbackLanguage(c.tag), c.language) << c.tag;
  }
}

// The five-part number shows the cut after three parts, and "bookworm/sid" a system that names no
// number at all.
TEST(FeedbackShapes, TheSystemVersionIsTheFirstNumberRun) {
  struct Case {
    const char* text;
    std::optional<std::string> version;
  };
  for (const Case& c :
       {Case{"Version 14.4.1 (Build 23E224)", "14.4.1"}, Case{"12", "12"},
        Case{"6.1.0.7.9", "6.1.0"}, Case{"bookworm/sid", std::nullopt}, Case{"", std::nullopt}}) {
    EXPECT_EQ(FeedbackEnvironment::osVersionFrom(c.text), c.version) << c.text;
  }
}

// Holds only while the build defines a version of three numbers; with any other shape current()
// leaves the field empty and this fails.
TEST(FeedbackShapes, TheEnvironmentCarriesThisBuildsVersion) {
  const FeedbackEnvironment environment = FeedbackEnvironment::current();
  EXPECT_EQ(environment.appVersion, std::string(QUENDRILE_APP_VERSION));
}

// The emoji cases separate the possible ways to count: 2,001 of them are 4,002 UTF-16 units,
// though far fewer than 4,000 characters.
TEST(FeedbackShapes, AMessageIsSendableWhenNotBlankAndAtMost4000Utf16Units) {
  const std::string emoji = "\xf0\x9f\x98\x80";  // two UTF-16 units
  std::string emojiAtLimit;
  for (int i = 0; i < 2000; ++i) emojiAtLimit += emoji;
  struct Case {
    const char* name;
    std::string message;
    bool sendable;
  };
  const Case cases[] = {
      {"4,000 letters", std::string(4000, 'a'), true},
      {"4,001 letters", std::string(4001, 'a'), false},
      {"2,000 emoji", emojiAtLimit, true},
      {"2,001 emoji", emojiAtLimit + emoji, false},
      {"spaces and line breaks", " \n\t \r\n ", false},
      {"empty", "", false},
      {"one letter in spaces", "  a  ", true},
  };
  for (const Case& c : cases) EXPECT_EQ(feedbackIsSendable(c.message), c.sendable) << c.name;
}

// A fixed source makes the overwritten bits visible. Counting from 0, byte 6 turns from 06 into 46
// and byte 8 from 08 into 88; with all bits set they become 4f and bf.
TEST(FeedbackShapes, TheIdIsAVersion4UuidFromTheRandomSource) {
  std::uint8_t next = 0;
  const auto counting = [&next] { return next++; };
  EXPECT_EQ(newFeedbackId(counting), "00010203-0405-4607-8809-0a0b0c0d0e0f");
  const auto full = [] { return std::uint8_t{0xFF}; };
  EXPECT_EQ(newFeedbackId(full), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  std::set<std::string> drawn;
  for (int i = 0; i < 8; ++i) {
    const std::string id = newFeedbackId();
    // 32 hexadecimal digits and four dashes. Index 14 opens the third group and holds the version;
    // index 19 opens the fourth, where the variant bits allow only 8, 9, a or b.
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    drawn.insert(id);
  }
  EXPECT_EQ(drawn.size(), 8u);
}

// Compares the whole text and not parsed values, so a changed key order, added space or missing
// escape fails too.
TEST(FeedbackRow, TheRowIsExactlyTheTablesJsonText) {
  EXPECT_EQ(
      buildFeedbackRow("1.2.3", "id-1", FeedbackKind::idea, "ko", "Hi \"you\"", "14.4.1", "user-7"),
      R"({"id":"id-1","type":"idea","source":"settings","message":"Hi \"you\"",)"
      R"("reply_email":null,"diagnostics":{"app_version":"1.2.3","os":"linux",)"
      R"("os_version":"14.4.1","language":"ko","source":"settings"},"app_version":"1.2.3",)"
      R"("os":"linux","language":"ko","env":"production","subject_id":"user-7"})");
}

// In diagnostics a rejected fact has no key, while its column in the row is null. Each case breaks
// a different shape: two numbers, a suffix, a semicolon, upper case, and 65 characters where 64
// are allowed.
TEST(FeedbackRow, FactsWithoutTheirShapeAreLeftOut) {
  struct Case {
    const char* name;
    std::optional<std::string> appVersion;
    std::optional<std::string> language;
    std::optional<std::string> osVersion;
    std::optional<std::string> subjectId;
    std::string row;
  };
  // Ends inside the opened diagnostics object, because its first key depends on whether the
  // version was accepted.
  const std::string head = R"({"id":"i","type":"bug","source":"settings","message":"m",)"
                           R"("reply_email":null,"diagnostics":{)";
  const Case cases[] = {
      {"version 1.2", "1.2", "en", "12", std::nullopt,
       head + R"("os":"linux","os_version":"12","language":"en","source":"settings"},)"
              R"("app_version":null,"os":"linux","language":"en","env":"production",)"
              R"("subject_id":null})"},
      {"version 1.2.3-beta, no language, an odd system text, empty subject", "1.2.3-beta",
       std::nullopt, "6.1;rm", "",
       head + R"("os":"linux","source":"settings"},"app_version":null,"os":"linux",)"
              R"("language":null,"env":"production","subject_id":null})"},
      {"language of the wrong shape, system text of 65 characters", "0.1.0", "EN",
       std::string(65, '1'), std::nullopt,
       head + R"("app_version":"0.1.0","os":"linux","source":"settings"},)"
              R"("app_version":"0.1.0","os":"linux","language":null,"env":"production",)"
              R"("subject_id":null})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(buildFeedbackRow(c.appVersion, "i", FeedbackKind::bug, c.language, "m", c.osVersion,
                               c.subjectId),
              c.row)
        << c.name;
  }
}

// Several answers would fit more than one rule, so they pin the order: a 204 with a refusal code
// is ok, and 23505 is retry although other codes starting with 23 are dropped. An array, a numeric
// code and a numeric message show that fields of the wrong type are ignored, which leaves retry.
TEST(FeedbackVerdicts, TheFirstRuleThatHoldsDecides) {
  struct Case {
    int status;
    QByteArray body;
    FeedbackVerdict verdict;
  };
  const Case cases[] = {
      {201, "", FeedbackVerdict::ok},
      {204, R"({"code":"42501"})", FeedbackVerdict::ok},
      {409, R"({"code":"23505","message":"duplicate key"})", FeedbackVerdict::retry},
      {400, R"({"code":"22P02"})", FeedbackVerdict::drop},
      {400, R"({"code":"23514"})", FeedbackVerdict::drop},
      {401, R"({"code":"42501"})", FeedbackVerdict::drop},
      {500, "", FeedbackVerdict::retry},
      {502, "<html>bad gateway</html>", FeedbackVerdict::retry},
      {400, R"(["22P02"])", FeedbackVerdict::retry},
      {400, R"({"code":22})", FeedbackVerdict::retry},
      {400, R"({"code":"P0001","message":"app_feedback_duplicate"})", FeedbackVerdict::ok},
      {400, R"({"code":"P0001","message":"x app_feedback_id_conflict"})",
       FeedbackVerdict::conflict},
      {429, R"({"code":"P0001","message":"app_feedback_rate_limited"})", FeedbackVerdict::retry},
      {400, R"({"code":"P0001","message":"something else"})", FeedbackVerdict::retry},
      {400, R"({"code":"P0001","message":7})", FeedbackVerdict::retry},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(judgeFeedbackInsert(c.status, c.body), c.verdict)
        << c.status << " " << c.body.toStdString();
  }
}

// Runs real deliveries against a loopback server that belongs to the single test, so the counts of
// received requests start at zero.
class FeedbackDeliveryTest : public ::testing::Test {
 protected:
  FeedbackDeliveryTest() { native::testing::testApplication(); }

  // The server's bare address serves as the base, and tests pass their own limits to shorten the
  // deadline.
  FeedbackClient client(cloud::CloudLimits limits = FeedbackClient::defaultLimits()) const {
    return FeedbackClient({server.url(""), "anon-key"}, limits);
  }
  // Waits until the delivery has settled, so a temporary client in the call lives long enough. A
  // failed task is reported here and then counts as not accepted.
  bool deliver(const FeedbackClient& feedback, std::string message,
               std::optional<std::string> token = std::nullopt,
               std::optional<std::string> subject = std::nullopt) {
    const FeedbackEnvironment environment{"0.1.0", "6.1"};
    auto outcome = run(deliverFeedback(feedback, std::move(token), environment, FeedbackKind::bug,
                                       "ko-KR", std::move(message), std::move(subject)));
    EXPECT_TRUE(outcome.ok()) << outcome.failure();
    return outcome.value.value_or(false);
  }
  // Parses the body the server received, numbered from 0 in order of arrival; at() throws when
  // there was no such request.
  channel::Value row(std::size_t index) const {
    return native::valueFromJsonText(server.received().at(index).body.toStdString());
  }

  LoopbackModelServer server;
};

// The count of requests is the real check: it stays at 1 because the message of 4,001 letters and
// the blank one end before a row is built.
TEST_F(FeedbackDeliveryTest, TheMessageLimitDecidesWhetherAnythingIsSent) {
  server.route(kTable, modelRoute(201, ""));
  const FeedbackClient feedback = client();
  EXPECT_TRUE(deliver(feedback, std::string(4000, 'a')));
  ASSERT_EQ(server.received().size(), 1u);
  EXPECT_EQ(row(0).find("message")->asText(), std::string(4000, 'a'));
  EXPECT_FALSE(deliver(feedback, std::string(4001, 'a')));
  EXPECT_FALSE(deliver(feedback, "   "));
  EXPECT_EQ(server.received().size(), 1u);
}

// The server keeps counting through the three parts, so the expected totals are 2, then 4, then 5.
TEST_F(FeedbackDeliveryTest, AnIdConflictTriesOnceMoreWithAFreshId) {
  const ModelRoute conflict =
      modelRoute(400, R"({"code":"P0001","message":"app_feedback_id_conflict"})");
  server.sequence(kTable, {conflict, modelRoute(201, "")});
  EXPECT_TRUE(deliver(client(), "It crashed"));
  ASSERT_EQ(server.received().size(), 2u);
  EXPECT_NE(row(0).find("id")->asText(), row(1).find("id")->asText());
  EXPECT_EQ(row(1).find("message")->asText(), "It crashed");

  // The third answer would accept the row, so a third attempt would show as true and as a fifth
  // request.
  server.sequence(kTable, {conflict, conflict, modelRoute(201, "")});
  EXPECT_FALSE(deliver(client(), "It crashed"));
  EXPECT_EQ(server.received().size(), 4u);

  // A verdict other than a conflict ends the delivery at once.
  server.sequence(kTable, {modelRoute(400, R"({"code":"22P02"})"), modelRoute(201, "")});
  EXPECT_FALSE(deliver(client(), "It crashed"));
  // One more request than before: the 201 waiting second in the sequence was not asked for.
  EXPECT_EQ(server.received().size(), 5u);
}

// The key goes into "apikey" in both reports, while "authorization" changes from the key to the
// token once there is a session.
TEST_F(FeedbackDeliveryTest, TheHeadersCarryTheKeyAndTheSessionWhenThereIsOne) {
  server.route(kTable, modelRoute(201, ""));
  EXPECT_TRUE(deliver(client(), "signed out"));
  EXPECT_TRUE(deliver(client(), "signed in", "access-9", "user-9"));
  ASSERT_EQ(server.received().size(), 2u);
  const auto& out = server.received()[0];
  EXPECT_EQ(out.method, "POST");
  EXPECT_EQ(out.target, kTable);
  EXPECT_EQ(out.header("apikey"), "anon-key");
  EXPECT_EQ(out.header("authorization"), "Bearer anon-key");
  EXPECT_EQ(out.header("prefer"), "return=minimal");
  EXPECT_EQ(out.header("content-type"), "application/json");
  EXPECT_TRUE(row(0).find("subject_id")->isNull());
  EXPECT_EQ(row(0).find("language")->asText(), "ko");
  const auto& in = server.received()[1];
  EXPECT_EQ(in.header("apikey"), "anon-key");
  EXPECT_EQ(in.header("authorization"), "Bearer access-9");
  EXPECT_EQ(row(1).find("subject_id")->asText(), "user-9");
}

// Separates two kinds of unfinished answer: one that stops below the cap has to wait for the
// deadline, one that has passed the cap is judged at once.
TEST_F(FeedbackDeliveryTest, AStallEndsAtTheDeadlineAndALongAnswerIsReadOnlyToTheCap) {
  ModelRoute stalled = modelRoute(201, "{}");
  // Only one of the two body bytes comes. The status 201 is known by then, but an exchange ended
  // by the deadline is not an answer, so the delivery is false.
  stalled.stallAfter = 1;
  server.route(kTable, stalled);
  cloud::CloudLimits shortDeadline = FeedbackClient::defaultLimits();
  shortDeadline.deadline = std::chrono::milliseconds(300);
  EXPECT_FALSE(deliver(client(shortDeadline), "stalled"));

  // An accepted row with a long answer whose rest never comes: the status decides.
  ModelRoute accepted = modelRoute(201, QByteArray(100'000, ' '));
  accepted.chunkSize = 4096;
  // 20,000 bytes are more than the cap of 16,384, so the reading ends with the status before the
  // stall can matter.
  accepted.stallAfter = 20'000;
  server.route(kTable, accepted);
  EXPECT_TRUE(deliver(client(shortDeadline), "long answer"));

  // A refusal whose code sits past the cap is read as no code: retry, where the whole body
  // would have said drop.
  const QByteArray late = QByteArray(17'000, ' ') + R"({"code":"22P02"})";
  // Shows that the position alone makes the difference: leading spaces are valid JSON, so the full
  // text still yields its code.
  ASSERT_EQ(judgeFeedbackInsert(400, late), FeedbackVerdict::drop);
  server.route(kTable, modelRoute(400, late));
  // Calls insert directly, because deliverFeedback answers false for retry and drop alike. The
  // 16,384 bytes kept are all spaces, which parse to nothing.
  EXPECT_EQ(run(client().insert("{}", std::nullopt)).value, FeedbackVerdict::retry);
}

TEST_F(FeedbackDeliveryTest, NoConnectionIsRetryNeverAFailureOutwards) {
  QTcpServer probe;
  // A free port is taken and given back, so that the address is well formed but nobody listens
  // there.
  probe.listen(QHostAddress::LocalHost, 0);
  const std::string closed = "http://127.0.0.1:" + std::to_string(probe.serverPort());
  probe.close();
  const FeedbackClient offline({closed, "anon-key"});
  auto verdict = run(offline.insert("{}", std::nullopt));
  ASSERT_TRUE(verdict.ok());
  EXPECT_EQ(verdict.value, FeedbackVerdict::retry);
  // Plain http to a host other than loopback is refused before any connection is tried, and insert
  // turns that into retry as well.
  const FeedbackClient insecure({"http://feedback.example", "anon-key"});
  EXPECT_EQ(run(insecure.insert("{}", std::nullopt)).value, FeedbackVerdict::retry);
}

}  // namespace
}  // namespace quendrile::feedback
