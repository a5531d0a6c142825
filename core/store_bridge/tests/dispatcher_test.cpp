// The request frame: parsing, the failure texts, the one transaction per request and the
// compact answer with its keys in byte order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/store_bridge/tests/support.h"

namespace quendrile::store_bridge::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using Dispatcher = StoreBridgeTest;

TEST_F(Dispatcher, RequestsThatDoNotParseAreInvalidStoreRequests) {
  struct Case {
    const char* request;
    const char* detail;  // a piece of the parser's message
  };
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {"[]", ""},
      {"{}", "op"},
      {R"({"op":"no_such_op"})", "no_such_op"},
      {R"({"op":"Schema_version"})", "Schema_version"},
      {R"({"op":"schema_version"} {})", ""},
      {R"({"op":"schema_version"}x)", ""},
      {R"({"op":"dict_list"})", "lang"},
      {R"({"op":"dict_list","lang":7})", ""},
      {R"({"op":"dict_remove","id":1.0,"now":1})", ""},
      {R"({"op":"schema_version","op":"schema_version"})", ""},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run(c.request);
    EXPECT_FALSE(outcome.ok) << c.request;
    EXPECT_THAT(outcome.text, StartsWith("invalid store request: ")) << c.request;
    EXPECT_THAT(outcome.text, HasSubstr(c.detail)) << c.request;
  }
}

TEST_F(Dispatcher, WhiteSpaceAfterTheRequestIsAccepted) {
  for (const char* request :
       {"{\"op\":\"schema_version\"}\n", " {\"op\":\"schema_version\"}\r\n\t ",
        "{\"op\":\"schema_version\",\"extra\":[1,{}]}"}) {
    EXPECT_EQ(run(request), answer(R"({"schema_version":19})")) << request;
  }
}

// The request object is level 1; 127 levels pass, a 128th is refused.
TEST_F(Dispatcher, NestingOf128LevelsIsRefused) {
  auto nested = [](int depth) {
    return R"({"op":"schema_version","x":)" + std::string(depth - 1, '[') +
           std::string(depth - 1, ']') + "}";
  };
  EXPECT_TRUE(run(nested(127)).ok) << run(nested(127)).text;
  EXPECT_THAT(run(nested(128)).text, StartsWith("invalid store request: recursion limit exceeded"));
}

// Answers are compact with every object's keys in byte order, whatever order the record
// declares, also inside list entries.
TEST_F(Dispatcher, AnswersAreCompactWithKeysInByteOrder) {
  ok(R"({"op":"history_add","text":"hi","lang":"en","mode":"dictation","now":5})");
  EXPECT_EQ(run(R"({"op":"history_list","limit":5})"),
            answer(R"({"entries":[{"created_at":5,"id":1,"lang":"en","mode":"dictation",)"
                   R"("text":"hi"}]})"));
  EXPECT_EQ(run(R"({"op":"first_run_hotkey","platform":"windows","input_sources":1,)"
                R"("globe_switches_input_source":false})"),
            answer(R"({"applied":true,"hotkey":"RightAlt"})"));
}

TEST_F(Dispatcher, StringsAreEscapedOnlyWhereJsonNeedsIt) {
  ok(R"({"op":"dict_add","lang":"en","term":"q\"b\\s/l\nf\u0001t\té한","now":1})");
  EXPECT_EQ(run(R"({"op":"dict_list","lang":"en"})"),
            answer("{\"entries\":[{\"created_at\":1,\"id\":1,\"lang\":\"en\",\"term\":"
                   "\"q\\\"b\\\\s/l\\nf\\u0001t\\té한\"}]}"));
}

TEST_F(Dispatcher, PlatformWordsAreExactLowerCase) {
  struct Case {
    const char* word;
    const char* failure;  // nullptr: accepted
  };
  const Case cases[] = {
      {"macos", nullptr},
      {"windows", nullptr},
      {"ios", nullptr},
      {"android", nullptr},
      {"MacOS", R"(unknown platform "MacOS" (expected macos|windows|ios|android|linux))"},
      {"freebsd", R"(unknown platform "freebsd" (expected macos|windows|ios|android|linux))"},
      {"", R"(unknown platform "" (expected macos|windows|ios|android|linux))"},
      {"mac\\nos", R"(unknown platform "mac\nos" (expected macos|windows|ios|android|linux))"},
  };
  for (const Case& c : cases) {
    const std::string request = std::string(R"({"op":"settings_set","key":"voice_bar",)") +
                                R"("value":"true","platform":")" + c.word + "\"}";
    const Outcome outcome = run(request);
    if (c.failure == nullptr) {
      EXPECT_EQ(outcome, answer(R"({"ok":true})")) << c.word;
    } else {
      EXPECT_EQ(outcome, failure(c.failure)) << c.word;
    }
  }
}

TEST_F(Dispatcher, StoreFailuresAreLocalDatabaseErrors) {
  fail_inserts_into("personal_dictionary", "disk on fire");
  EXPECT_EQ(run(R"({"op":"dict_add","lang":"en","term":"x","now":1})"),
            failure("local database error: disk on fire"));
  // A value the store refuses comes through the same wording.
  EXPECT_EQ(run(R"({"op":"vault_consent_set","account":"  ","enabled":true})"),
            failure("local database error: Query is not read-only"));
}

// A request runs in one transaction: a fault part-way takes back what it wrote before, and the
// store is usable right after.
TEST_F(Dispatcher, AFailedRequestLeavesNothingWritten) {
  fail_inserts_into("notes", "no notes today");
  EXPECT_EQ(run(R"({"op":"history_add","text":"t","lang":"en","mode":"m","now":1})"),
            failure("local database error: no notes today"));
  EXPECT_EQ(count("history"), 0);
  EXPECT_TRUE(store.connection().is_autocommit());
  EXPECT_EQ(run(R"({"op":"dict_add","lang":"en","term":"x","now":1})"), answer(R"({"id":1})"));
}

TEST_F(Dispatcher, EveryOperationIsRunOrRefusedWithoutAFault) {
  // Each operation with no members, or with members that are all optional, answers or
  // refuses with a text; none escapes as another exception.
  for (std::string_view name : wire::op_names()) {
    const std::string request = R"({"op":")" + std::string(name) + "\"}";
    EXPECT_NO_THROW({
      try {
        store_exec_json(store, request);
      } catch (const Refusal&) {
      }
    }) << name;
  }
}

// The seed request of every operation (the wire fuzzer's corpus, one file per "op" word)
// parses, reaches its family and comes back as a JSON object or a failure text, on a new store.
TEST(DispatcherSeeds, EverySeedRequestReachesItsFamily) {
  const std::filesystem::path corpus = QUENDRILE_WIRE_SEEDS;
  std::size_t seen = 0;
  for (std::string_view name : wire::op_names()) {
    std::ifstream file(corpus / (std::string(name) + ".json"));
    if (!file) continue;  // every operation has a seed except those without members
    std::stringstream text;
    text << file.rdbuf();
    storage::Store store = storage::Store::open_in_memory();
    const Outcome outcome = exec(store, text.str());
    ++seen;
    if (outcome.ok) {
      EXPECT_TRUE(json::Tree::parse(outcome.text).is_object()) << name;
    } else {
      EXPECT_FALSE(outcome.text.starts_with("invalid store request"))
          << name << ": " << outcome.text;
      EXPECT_FALSE(outcome.text.empty()) << name;
    }
  }
  EXPECT_GE(seen, 60u);
}

}  // namespace
}  // namespace quendrile::store_bridge::testing
