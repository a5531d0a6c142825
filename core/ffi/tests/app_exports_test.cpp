// The settings-load, hotkey-check, readiness-plan and error-text exports called through a C
// translation unit, as the interface calls them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/ffi/testing.h"
#include "core/ffi/tests/c_caller.h"
#include "core/ffi/tests/c_outcome.h"
#include "core/json/read.h"

namespace {

using namespace quendrile::ffi::testing;
using quendrile::json::OrderedTree;

// Drives four JSON exports through the C caller and compares what comes back, either as exact text
// against error or as a tree from answer_tree. The request builders give each export the least it
// accepts, so a case can spoil one thing and know what was refused. Requests are checked in a set
// order (pointer, size, encoding, JSON, platform word), and several cases lean on it. Two pieces
// of state outlive a call: the last-error slot, held for each thread, and the fault hook, which
// the fixture takes out again after its tests.
constexpr CTool kAppTools[] = {C_TOOL_SETTINGS_LOAD, C_TOOL_HOTKEY_CHECK, C_TOOL_ONBOARDING_PLAN,
                               C_TOOL_ERROR_INFO};

// The smallest valid request of each export, without its closing brace.
std::string open_request(CTool tool, const std::string& platform = "macos") {
  // The object stays open so that callers can add members or padding before the brace; for the
  // hotkey check the result is {"platform":"macos","hotkey":"Fn". The platform goes in unescaped,
  // so it must hold no quote, backslash or control character.
  const std::string start = R"({"platform":")" + platform + "\"";
  switch (tool) {
    case C_TOOL_HOTKEY_CHECK:
      return start + R"(,"hotkey":"Fn")";
    case C_TOOL_ERROR_INFO:
      return start + R"(,"code":"AUD-001")";
    default:
      return start;
  }
}
std::string request(CTool tool, const std::string& platform = "macos") {
  return open_request(tool, platform) + "}";
}

// Parses the answer of a call that is expected to succeed. A failed call, or one without text, is
// recorded as a test failure with the request and the error, and yields an empty object.
OrderedTree answer_tree(CTool tool, const std::string& text) {
  const Outcome o = call(tool, text);
  if (!o.ok || !o.text) {
    ADD_FAILURE() << text << " failed: " << o.text.value_or("<no error>");
    return OrderedTree::object();
  }
  return quendrile::json::parse_ordered_tree(*o.text);
}

bool has(const OrderedTree& object, const char* member) { return object.contains(member); }

TEST(AppExports, RefuseNullOversizedAndNonUtf8Requests) {
  constexpr std::size_t kLimit = 1048576;
  for (CTool tool : kAppTools) {
    SCOPED_TRACE(tool);
    EXPECT_EQ(call(tool, nullptr), error("null request pointer"));
    // White space before the closing brace brings the request to exactly the limit, then one
    // byte over it.
    std::string at_limit = open_request(tool);
    // For settings load the open request is 19 bytes, so 1048576 - 19 - 1 = 1048556 spaces leave
    // room for exactly the closing brace.
    at_limit.append(kLimit - at_limit.size() - 1, ' ');
    at_limit += '}';
    ASSERT_EQ(at_limit.size(), kLimit);
    EXPECT_TRUE(call(tool, at_limit).ok);
    const std::string over = " " + at_limit;
    EXPECT_EQ(call(tool, over), error("request is 1048577 bytes, over the 1048576 byte limit"));
    // The size is refused before the encoding is looked at.
    EXPECT_EQ(call(tool, "\xff" + at_limit),
              error("request is 1048577 bytes, over the 1048576 byte limit"));
    // C0 AF is an overlong form of a slash. The JSON around it is complete, so the encoding is the
    // only thing wrong with the request.
    EXPECT_EQ(call(tool, open_request(tool) + ",\"x\":\"\xc0\xaf\"}"),
              error("request is not valid UTF-8"));
    // ED A0 80 would encode the surrogate U+D800, which UTF-8 does not allow.
    EXPECT_EQ(call(tool, open_request(tool) + ",\"x\":\"\xed\xa0\x80\"}"),
              error("request is not valid UTF-8"));
  }
}

TEST(AppExports, RefuseTheLinuxPlatformWordLikeAnyUnknownOne) {
  for (CTool tool : kAppTools) {
    // The two near misses of macos show that the word is matched whole and with its case.
    for (const char* platform : {"freebsd", "MacOS", "mac"}) {
      EXPECT_EQ(call(tool, request(tool, platform)),
                error(std::string("unknown platform \"") + platform +
                      "\" (expected macos|windows|ios|android|linux)"))
          << tool << " " << platform;
    }
  }
}

TEST(AppExports, ReportRequestFailuresAndClearTheSlotOnSuccess) {
  // The failures come from different stages: empty text, a member of the wrong type, a bad state
  // word, a missing member. Columns count from 1: in {"hotkey":1 the digit is the eleventh
  // character. A missing member is only known at the closing brace, so that position is given.
  const struct {
    CTool tool;
    const char* request;
    const char* failure;
  } cases[] = {
      {C_TOOL_SETTINGS_LOAD, "",
       "invalid request JSON: EOF while parsing a value at line 1 column 0"},
      {C_TOOL_HOTKEY_CHECK, R"({"hotkey":1,"platform":"macos"})",
       "invalid request JSON: invalid type: integer `1`, expected a string at line 1 column 11"},
      {C_TOOL_ONBOARDING_PLAN, R"({"platform":"macos","hotkey":"set"})",
       "unknown hotkey state \"set\""},
      {C_TOOL_ONBOARDING_PLAN, R"({"platform":"macos","microphone":"Granted"})",
       "unknown permission \"Granted\""},
      {C_TOOL_ERROR_INFO, R"({"code":"AUD-001"})",
       "invalid request JSON: missing field `platform` at line 1 column 18"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.tool, c.request), error(c.failure)) << c.request;
    EXPECT_EQ(last_error(), c.failure) << "the failure stays in the slot";
    // The same export succeeds after its own failure was seen in the slot, so an empty slot must
    // come from this call.
    EXPECT_TRUE(call(c.tool, request(c.tool)).ok);
    EXPECT_EQ(last_error(), std::nullopt) << "a success clears the slot";
  }
}

TEST(AppExports, AbsentMembersTakeTheirDefaults) {
  // Settings: no rows stored.
  const OrderedTree settings = answer_tree(C_TOOL_SETTINGS_LOAD, R"({"platform":"macos"})");
  EXPECT_EQ(settings["settings"]["hotkey"], "Fn");
  EXPECT_EQ(settings["reverted"].size(), 0u);
  EXPECT_EQ(settings["normalized_kv"].size(), 22u);
  // Plan: first-run states in English.
  const OrderedTree plan = answer_tree(C_TOOL_ONBOARDING_PLAN, R"({"platform":"macos"})");
  EXPECT_EQ(plan["intro_title"], "Two minutes, once");
  EXPECT_EQ(plan["blocking"], "microphone");
  std::vector<std::string> steps;
  // Each step becomes one "id status action" string, so a single vector comparison covers the
  // number of steps, their order and their states.
  for (const OrderedTree& step : plan["steps"]) {
    steps.push_back(step["id"].get<std::string>() + " " + step["status"].get<std::string>() + " " +
                    step["action"].get<std::string>());
  }
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "microphone todo request_in_app", "accessibility todo open_settings",
                       "input_monitoring todo request_in_app", "model todo download_model",
                       "hotkey todo choose_hotkey"}));
  // Error texts: English.
  EXPECT_EQ(answer_tree(C_TOOL_ERROR_INFO, R"({"platform":"macos","code":"AUD-001"})")["title"],
            "Microphone access turned off");
}

TEST(AppExports, OptionalMembersAppearOnlyWhenPresent) {
  const OrderedTree valid =
      answer_tree(C_TOOL_HOTKEY_CHECK, R"({"platform":"macos","hotkey":"fn"})");
  EXPECT_TRUE(has(valid, "normalized"));
  EXPECT_FALSE(has(valid, "reason"));
  EXPECT_FALSE(has(valid, "reason_code"));
  const OrderedTree blank =
      answer_tree(C_TOOL_HOTKEY_CHECK, R"({"platform":"macos","hotkey":" "})");
  EXPECT_FALSE(has(blank, "normalized"));
  EXPECT_EQ(blank["reason_code"], "empty");

  const OrderedTree settings_error =
      answer_tree(C_TOOL_ERROR_INFO, R"({"platform":"macos","code":"AUD-001"})");
  EXPECT_EQ(settings_error["settings_target"], "microphone");
  EXPECT_TRUE(has(settings_error, "action_label"));
  const OrderedTree nothing_to_do =
      answer_tree(C_TOOL_ERROR_INFO, R"({"platform":"macos","code":"AUD-004"})");
  EXPECT_FALSE(has(nothing_to_do, "settings_target"));
  EXPECT_FALSE(has(nothing_to_do, "action_label"));
  EXPECT_EQ(answer_tree(C_TOOL_ERROR_INFO, R"({"platform":"macos","code":"aud-004"})")["code"],
            "aud-004")
      << "an unknown code is echoed as given";

  // With all five states complete nothing is left to block, so the member is left out instead of
  // being written empty.
  const OrderedTree ready =
      answer_tree(C_TOOL_ONBOARDING_PLAN,
                  R"({"platform":"macos","microphone":"granted","accessibility":"granted",
          "input_monitoring":"granted","model":"ready","hotkey":"ok"})");
  EXPECT_FALSE(has(ready, "blocking"));
  const OrderedTree downloading = answer_tree(
      C_TOOL_ONBOARDING_PLAN, R"({"platform":"macos","model":"downloading","model_progress":7})");
  for (const OrderedTree& step : downloading["steps"]) {
    // Both sides are booleans, so the check works both ways: the member must be there on the
    // matching step and absent from the others.
    EXPECT_EQ(has(step, "progress"), step["id"] == "model") << step["id"];
    EXPECT_EQ(has(step, "settings_target"), step["action"] == "open_settings") << step["id"];
  }

  const OrderedTree reverted =
      answer_tree(C_TOOL_SETTINGS_LOAD, R"({"platform":"macos","kv":{"appearance":"dim"}})");
  ASSERT_EQ(reverted["reverted"].size(), 1u);
  EXPECT_EQ(reverted["reverted"][0]["found"], "dim");
  EXPECT_EQ(reverted["settings"]["appearance"], "system");
}

TEST(AppExports, AnswersKeepNonAsciiTextAsUtf8) {
  const Outcome o = call(C_TOOL_ONBOARDING_PLAN, R"({"platform":"macos","locale":"ja"})");
  ASSERT_TRUE(o.ok);
  EXPECT_NE(o.text->find("最初に一度だけ"), std::string::npos);
  EXPECT_EQ(o.text->find("\\u"), std::string::npos);
}

TEST(AppExports, LastErrorBelongsToTheCallingThread) {
  EXPECT_FALSE(call(C_TOOL_ERROR_INFO, "{}").ok);
  // Starts with a value no slot would give, so the empty result below proves that the thread did
  // the read.
  std::optional<std::string> other_thread = "untouched";
  std::thread([&] {
    other_thread = last_error();
    // This success clears the slot of the thread it runs on; the main thread's earlier failure
    // must still be readable after the join.
    EXPECT_TRUE(call(C_TOOL_ERROR_INFO, request(C_TOOL_ERROR_INFO)).ok);
  }).join();
  EXPECT_EQ(other_thread, std::nullopt);
  EXPECT_EQ(last_error(), "invalid request JSON: missing field `code` at line 1 column 2");
}

class AppExportFaults : public ::testing::Test {
 protected:
  // The hook stays set in the library until it is replaced, so it is removed even when an
  // assertion ends the test early; otherwise exports called by later tests in the process would
  // fault too.
  void TearDown() override { quendrile::ffi::testing::set_fault_hook(nullptr); }
};

TEST_F(AppExportFaults, AFaultBecomesAnInternalPanicNamingTheExport) {
  quendrile::ffi::testing::set_fault_hook(
      [](std::string_view function) { throw std::runtime_error(std::string(function)); });
  const struct {
    CTool tool;
    const char* name;
  } cases[] = {
      {C_TOOL_SETTINGS_LOAD, "quendrile_settings_load"},
      {C_TOOL_HOTKEY_CHECK, "quendrile_hotkey_check"},
      {C_TOOL_ONBOARDING_PLAN, "quendrile_onboarding_plan"},
      {C_TOOL_ERROR_INFO, "quendrile_error_info"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.tool, request(c.tool)), error(std::string("internal panic in ") + c.name));
    // The checks of the request text come first.
    EXPECT_EQ(call(c.tool, nullptr), error("null request pointer"));
  }
  // A caught fault must leave the exports usable once the hook is gone.
  quendrile::ffi::testing::set_fault_hook(nullptr);
  for (const auto& c : cases) EXPECT_TRUE(call(c.tool, request(c.tool)).ok) << c.name;
}

}  // namespace
