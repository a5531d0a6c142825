// The polish client against a loopback HTTP responder: the request, the answer rule and the
// two time limits.
#include "Quendrile/dictation/cloud/polish_client.h"

#include <gtest/gtest.h>

#include "Quendrile/dictation/cloud/tests/loopback_servers.h"
#include "Quendrile/dictation/engines/whisper_recognizer.h"
#include "Quendrile/dictation/values/app_context.h"
#include "core/json/json.h"

namespace quendrile::dictation::cloud {
namespace {

using namespace std::chrono_literals;

// Runs the polish client over HTTP against a responder on its own thread: a test sets the answer
// first, then makes a client and calls polish, which blocks until it has a text or gives up with
// nothing. The rule that turns a status and body into a text is also tested alone, as are the
// request body and the default context, none of which needs a request. The token goes into each
// client the fixture makes and is compared with the authorization header that arrives.
constexpr const char* token = "sk-live-polish-42";

// A text counts only when the status is exactly 200, ok is the boolean true and text is a string.
// An empty string is still an answer and differs from nullopt, and spaces around the text are
// kept.
TEST(PolishAnswerTest, OnlyStatus200WithOkAndAStringTextCounts) {
  struct Case {
    int status;
    const char* body;
    std::optional<std::string> text;
  };
  // Each refused row breaks one condition: 201 is a success status but not 200, "true" in quotes
  // is a string and not a boolean, and the array is valid JSON without members.
  const Case cases[] = {
      {200, R"({"ok":true,"text":"Hello there."})", "Hello there."},
      {200, R"({"ok":true,"text":""})", ""},
      {200, R"({"text":" a ","ok":true,"model":"x"})", " a "},
      {200, R"({"ok":false,"text":"Hello"})", std::nullopt},
      {500, R"({"ok":true,"text":"Hello"})", std::nullopt},
      {201, R"({"ok":true,"text":"Hello"})", std::nullopt},
      {200, R"({"text":"Hello"})", std::nullopt},
      {200, R"({"ok":true})", std::nullopt},
      {200, R"({"ok":true,"text":7})", std::nullopt},
      {200, R"({"ok":true,"text":null})", std::nullopt},
      {200, R"({"ok":"true","text":"Hello"})", std::nullopt},
      {200, R"([true,"Hello"])", std::nullopt},
      {200, "Hello", std::nullopt},
      {200, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    EXPECT_EQ(PolishClient::answerText(c.status, c.body), c.text);
  }
}

class PolishClientTest : public ::testing::Test {
 protected:
  testing::LoopbackHttp http;
  PolishClient::Context context{AppCategory::chat, PolishTone::casual, {}};

  // The callback reads the fixture's context when it is called, so a test may change it after
  // making the client. It captures the fixture, which must therefore outlive the client's use of
  // it. The empty preset selects the default one.
  std::shared_ptr<PolishClient> makeClient(PolishClient::Limits limits = {}) {
    return PolishClient::make(http.address(), token, "", limits, [this] { return context; });
  }
};

TEST_F(PolishClientTest, PostsTheBodyWithItsHeadersAndAnswersThePolishedText) {
  http.answer(200, R"({"ok":true,"text":"Hey, see you at five!"})");
  auto client = makeClient();
  ASSERT_TRUE(client);
  EXPECT_EQ(client->polish("hey see you at five", "en"), "Hey, see you at five!");
  // Stops the test before at(0) would throw on an empty list.
  ASSERT_TRUE(http.waitForRequests(1));
  const auto request = http.requests().at(0);
  EXPECT_EQ(request.method, "POST");
  // The responder's address already ends in /relay; the client adds /v1/refine to it.
  EXPECT_EQ(request.path, "/relay/v1/refine");
  EXPECT_EQ(request.headers.at("content-type"), "application/json");
  EXPECT_EQ(request.headers.at("authorization"), std::string("Bearer ") + token);
  // The bodies are compared as parsed trees, so the line break inside the expected text doesn't
  // matter.
  const json::Tree body = json::parse_tree(request.body);
  EXPECT_TRUE(json::equal(body, json::parse_tree(R"({"text":"hey see you at five","lang":"en",
      "preset":"prompt","app_category":"chat","tone":"casual"})")))
      << request.body;
}

TEST_F(PolishClientTest, TheVocabularyMemberIsThereOnlyWithTerms) {
  auto client = makeClient();
  const json::Tree without = json::parse_tree(client->body("t", "ko", context));
  // The five are text, lang, preset, app_category and tone. With no terms the vocabulary member is
  // left out, not sent as an empty array.
  EXPECT_EQ(without.size(), 5u);
  EXPECT_FALSE(without.contains("vocabulary"));

  context.vocabulary = {"Quendrile", "Zembo"};
  const json::Tree with = json::parse_tree(client->body("t", "ko", context));
  EXPECT_EQ(with.size(), 6u);
  EXPECT_TRUE(json::equal(with.at("vocabulary"), json::parse_tree(R"(["Quendrile","Zembo"])")));
}

TEST_F(PolishClientTest, TheDefaultContextIsTheFrontApplicationAndTheRecognisersTerms) {
  auto dictation = std::make_shared<SharedDictationContext>();
  dictation->update([](DictationContext& c) {
    c.vocabulary = {"Obsidian"};
    c.frontApp.provider = [] { return std::string("com.apple.Notes"); };
  });
  const auto provider = PolishClient::frontAppContext(dictation);
  const auto seen = provider();
  // The provider reads the owner's context at each call; without one there are no terms.
  dictation->update([](DictationContext& c) { c.vocabulary = {"Zembo"}; });
  // The first result is checked only after this update, so the test also shows that it keeps its
  // own terms: Obsidian in the first, Zembo in the second.
  const auto later = provider();
  const auto none = PolishClient::frontAppContext()();
  EXPECT_EQ(seen.category, AppCategory::writing);
  EXPECT_EQ(seen.tone, PolishTone::neutral);
  EXPECT_EQ(seen.vocabulary, std::vector<std::string>{"Obsidian"});
  EXPECT_EQ(later.vocabulary, std::vector<std::string>{"Zembo"});
  EXPECT_TRUE(none.vocabulary.empty());
  EXPECT_EQ(none.category, AppCategory::other);
}

TEST_F(PolishClientTest, FailuresAnswerNothing) {
  struct Case {
    const char* name;
    int status;
    const char* body;
  };
  const Case cases[] = {
      {"server error with a valid body", 500, R"({"ok":true,"text":"x"})"},
      {"refusal", 200, R"({"ok":false,"text":"x"})"},
      {"unauthorised", 401, R"({"error":"token"})"},
      {"not JSON", 200, "<html>"},
  };
  auto client = makeClient();
  // One client serves all the rows. Since polish blocks, the answer can be replaced between calls
  // without reaching an earlier request.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http.answer(c.status, c.body);
    EXPECT_EQ(client->polish("hello", "en"), std::nullopt);
  }
  http.answer(200, R"({"ok":true,"text":""})");
  EXPECT_EQ(client->polish("hello", "en"), "") << "an empty text is an answer";
}

TEST_F(PolishClientTest, ARedirectIsNotFollowed) {
  // The body would count with status 200, so the missing text comes from the status. The request
  // count shows that the location was not fetched either.
  http.answer(302, R"({"ok":true,"text":"moved"})", std::chrono::milliseconds(0),
              "Location: " + http.address() + "/elsewhere\r\n");
  auto client = makeClient();
  EXPECT_EQ(client->polish("hello", "en"), std::nullopt);
  EXPECT_EQ(http.requests().size(), 1u);
}

TEST_F(PolishClientTest, TheTransferLimitEndsASlowRequest) {
  http.answer(200, R"({"ok":true,"text":"late"})", 3s);
  // The wait limit is far away, so only the transfer limit can end the call early. The bound of
  // 2500 ms lies below the 3 s delay, which proves that the answer was not waited for.
  auto client = makeClient({.transfer = 200ms, .wait = 20s});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(client->polish("hello", "en"), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);
}

TEST_F(PolishClientTest, TheWaitLimitGivesUpAndALateAnswerIsDropped) {
  http.answer(200, R"({"ok":true,"text":"late"})", 600ms);
  // The limits are the other way round: the call gives up after 150 ms while the transfer may go
  // on, and the 550 ms bound lies below the answer's 600 ms.
  auto client = makeClient({.transfer = 20s, .wait = 150ms});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(client->polish("hello", "en"), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 550ms);
  // The next call gets its own answer, not the late one.
  http.answer(200, R"({"ok":true,"text":"second"})");
  auto patient = makeClient();
  EXPECT_EQ(patient->polish("hello", "en"), "second");
}

TEST_F(PolishClientTest, ANeverAnsweringServiceIsGivenUp) {
  http.answer(200, "", std::nullopt);
  // With no delay set the responder stays silent, so a limit has to end the call. The recorded
  // request shows that the connection worked and only the answer was missing.
  auto client = makeClient({.transfer = 300ms, .wait = 400ms});
  EXPECT_EQ(client->polish("hello", "en"), std::nullopt);
  ASSERT_TRUE(http.waitForRequests(1));
}

}  // namespace
}  // namespace quendrile::dictation::cloud
