// The settings-load, hotkey-check, plan and error-text bodies, below the C boundary.
#include "core/ffi/app_functions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/copy/error_catalogue.h"
#include "core/json/read.h"
#include "core/json/write.h"
#include "core/onboarding/plan_answer.h"
#include "core/settings/settings.h"

namespace quendrile::ffi {
namespace {

using json::OrderedTree;
using Body = Expected<std::string, std::string> (*)(std::string_view);

// Calls the request bodies as plain functions, string in and answer or error out, so no check here
// involves the last-error slot. outcome flattens both results into one string, marking an error
// with "failed: ", which suits exact comparison; tree insists on success and parses the answer,
// which suits picking out members. Where order matters, member_names turns an object into a list
// of its keys. Expected values are written out where the wire format counts, or taken from the
// settings and copy libraries where the body should pass their results on.
std::string outcome(Body body, std::string_view request) {
  const auto answer = body(request);
  return answer ? *answer : "failed: " + answer.error();
}

// For requests that must succeed: an error is recorded as a test failure together with the
// request, and an empty object stands in for the answer.
OrderedTree tree(Body body, std::string_view request) {
  const auto answer = body(request);
  if (!answer) {
    ADD_FAILURE() << request << " failed: " << answer.error();
    return OrderedTree::object();
  }
  return json::parse_ordered_tree(*answer);
}

// Keeps the order of the object's members, so comparing the result checks that order as well as
// which members are there.
std::vector<std::string> member_names(const OrderedTree& object) {
  std::vector<std::string> names;
  for (const auto& [key, value] : object.items()) names.push_back(key);
  return names;
}

TEST(AppFunctions, RequestFailuresCarryTheReadersPosition) {
  const Body plan = &onboarding::onboarding_plan_json;
  // Columns count from 1 and show where the reader stood when it gave up. A wrong scalar is
  // reported at its last character: the 300 ends at column 40. A wrong array is reported before
  // its bracket is taken: in {"kv":[] the bracket is column 7 and the error says 6. A missing
  // member gives the closing brace, and a duplicate gives the end of its second key, column 43 for
  // the repeated code.
  const struct {
    Body body;
    const char* request;
    const char* failure;
  } cases[] = {
      {&error_info_json, R"({"code":"AUD-001"})",
       "invalid request JSON: missing field `platform` at line 1 column 18"},
      {&error_info_json, R"({})", "invalid request JSON: missing field `code` at line 1 column 2"},
      {plan, R"({"platform":"macos","model_progress":300})",
       "invalid request JSON: invalid value: integer `300`, expected u8 at line 1 column 40"},
      {plan, R"({"platform":"macos","model":null})",
       "invalid request JSON: invalid type: null, expected a string at line 1 column 32"},
      {&settings_load_json, R"({"kv":{"language":true},"platform":"macos"})",
       "invalid request JSON: invalid type: boolean `true`, expected a string at line 1 column 22"},
      // More of the same readers.
      {&settings_load_json, R"({"kv":[],"platform":"macos"})",
       "invalid request JSON: invalid type: sequence, expected a map at line 1 column 6"},
      {&settings_load_json, R"({"kv":{}})",
       "invalid request JSON: missing field `platform` at line 1 column 9"},
      {&hotkey_check_json, R"({"platform":"macos"})",
       "invalid request JSON: missing field `hotkey` at line 1 column 20"},
      {&hotkey_check_json, R"({"hotkey":"Fn","platform":"macos"} x)",
       "invalid request JSON: trailing characters at line 1 column 36"},
      {&error_info_json, R"({"code":"AUD-001","platform":"macos","code":"x"})",
       "invalid request JSON: duplicate field `code` at line 1 column 43"},
      {&error_info_json, R"("AUD-001")",
       "invalid request JSON: invalid type: string \"AUD-001\", expected struct ErrorRequest at "
       "line 1 column 9"},
      // The platform word comes next, before anything else is looked at.
      {&settings_load_json, R"({"platform":"freebsd","kv":{"hotkey":"x"}})",
       "failed: unknown platform \"freebsd\" (expected macos|windows|ios|android|linux)"},
      {&hotkey_check_json, R"({"platform":"Macos","hotkey":""})",
       "failed: unknown platform \"Macos\" (expected macos|windows|ios|android|linux)"},
      {&error_info_json, R"({"platform":"","code":"nope"})",
       "failed: unknown platform \"\" (expected macos|windows|ios|android|linux)"},
  };
  for (const auto& c : cases) {
    const std::string failure = c.failure;
    // Reader failures are listed without the "failed: " that outcome adds, platform failures with
    // it; both end up in the same form here.
    EXPECT_EQ(outcome(c.body, c.request),
              failure.starts_with("failed: ") ? failure : "failed: " + failure)
        << c.request;
  }
}

TEST(AppFunctions, UnknownMembersAreSkippedButMustStillBeJson) {
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const Body bodies[] = {&settings_load_json, &hotkey_check_json, &onboarding::onboarding_plan_json,
                         &error_info_json};
  // One open request for all four bodies: it holds the members each of them requires, and lacks
  // the closing brace so that a case can add one more member.
  const std::string valid = R"({"platform":"macos","hotkey":"Fn","code":"AUD-001")";
  for (Body body : bodies) {
    // Compares whole outcomes and not just success, so an extra member, whatever its nested
    // content, must leave the result unchanged.
    EXPECT_EQ(outcome(body, valid + R"(,"later":{"version":2,"list":[null,1.5,"x"]}})"),
              outcome(body, valid + "}"));
    // An array left open, balanced brackets nested 200 deep, and an escape JSON does not know. The
    // reader cannot pass over them although no body wants the member, because it has to find where
    // the value ends.
    for (const std::string& broken :
         {valid + R"(,"later":[1,})", valid + R"(,"later":)" + deep + "}",
          valid + R"(,"later":"\x"})"}) {
      EXPECT_TRUE(outcome(body, broken).starts_with("failed: invalid request JSON: "))
          << outcome(body, broken);
    }
  }
}

TEST(AppFunctions, SettingsLoadWithoutRowsAnswersTheDefaults) {
  const OrderedTree answer = tree(&settings_load_json, R"({"platform":"macos"})");
  EXPECT_EQ(member_names(answer),
            (std::vector<std::string>{"settings", "reverted", "normalized_kv"}));
  // The order is part of the expectation: both sides are lists, so a member moved or renamed in
  // the answer fails here.
  EXPECT_EQ(member_names(answer["settings"]), (std::vector<std::string>{"hotkey",
                                                                        "trigger",
                                                                        "language",
                                                                        "insertion",
                                                                        "processing",
                                                                        "app_context",
                                                                        "tone",
                                                                        "input_device",
                                                                        "history",
                                                                        "launch_at_login",
                                                                        "launch_at_login_synced",
                                                                        "sound_feedback",
                                                                        "voice_bar",
                                                                        "input_device_recent",
                                                                        "cloud_dictation",
                                                                        "local_asr_engine",
                                                                        "cancel_key",
                                                                        "appearance",
                                                                        "quicknote_hotkey",
                                                                        "sticky_board_hotkey",
                                                                        "sticky_fade_days",
                                                                        "first_run_pending"}));
  EXPECT_EQ(answer["settings"]["hotkey"], "Fn");
  EXPECT_EQ(answer["settings"]["quicknote_hotkey"], "none");
  EXPECT_EQ(answer["settings"]["cancel_key"], "escape");
  EXPECT_EQ(answer["settings"]["history"], "off");
  EXPECT_EQ(answer["settings"]["app_context"].size(), builtin_apps().size());
  EXPECT_EQ(answer["reverted"], OrderedTree::array());
  // The rows that save gives for the macOS defaults, rebuilt as an object: normalized_kv must be
  // what storing the defaults would write.
  OrderedTree defaults = OrderedTree::object();
  for (const auto& [key, value] : save(Settings::defaults(Platform::macos))) defaults[key] = value;
  EXPECT_EQ(answer["normalized_kv"], defaults);
  EXPECT_EQ(answer, tree(&settings_load_json, R"({"platform":"macos","kv":{}})"));
  EXPECT_EQ(tree(&settings_load_json, R"({"platform":"windows"})")["settings"]["hotkey"],
            "RightAlt");
}

TEST(AppFunctions, SettingsLoadListsRefusedValuesAndKeepsTheirDefaults) {
  // One refused row among five good ones. Several accepted rows change on the way in: off becomes
  // none, the key history_retention answers as history, the hotkey gets its normal spelling, and
  // the text 0 becomes a number. The answer is kept as text because its exact wording is searched
  // below.
  const std::string answer =
      outcome(&settings_load_json,
              R"({"platform":"macos","kv":{"voice_bar":"maybe","language":"ko","cancel_key":"off",
          "history_retention":"30d","quicknote_hotkey":"control+shift+n","sticky_fade_days":"0"}})");
  const OrderedTree tree = json::parse_ordered_tree(answer);
  const OrderedTree& s = tree["settings"];
  EXPECT_EQ(s["voice_bar"], true) << "refused: back at its default";
  EXPECT_EQ(s["language"], "ko");
  EXPECT_EQ(s["cancel_key"], "none");
  EXPECT_EQ(s["history"], "30d");
  EXPECT_EQ(s["quicknote_hotkey"], "Control+Shift+N");
  EXPECT_EQ(s["sticky_fade_days"], 0);
  // The exact text, from the opening bracket to the next member, shows that voice_bar is the only
  // entry and that key, kind, found and reason come in this order.
  EXPECT_NE(answer.find(R"("reverted":[{"key":"voice_bar","kind":"invalid","found":"maybe",)"
                        R"("reason":"expected true or false"}],"normalized_kv":{)"),
            std::string::npos)
      << answer;
  // normalized_kv holds the stored text form, so the boolean true from settings is the string
  // "true" here, and off is written back as none.
  EXPECT_EQ(tree["normalized_kv"]["voice_bar"], "true");
  EXPECT_EQ(tree["normalized_kv"]["cancel_key"], "none");
}

TEST(AppFunctions, SettingsLoadListsOverriddenAppsAfterTheBuiltInOnes) {
  // The settings object is copied out, because the tree it sits in is a temporary that ends with
  // this statement. The request gives language twice to see which one counts.
  const OrderedTree s = tree(&settings_load_json, R"({"platform":"macos","kv":{
      "app_context":"org.example.Zed=code;com.apple.mail=chat;com.acme.App=writing",
      "tone":"writing=formal","language":"en","language":"ja"}})")["settings"];
  const OrderedTree& apps = s["app_context"];
  // Three apps are overridden, but com.apple.mail is built in and changes in place, so just two
  // are added.
  ASSERT_EQ(apps.size(), builtin_apps().size() + 2);
  for (std::size_t i = 0; i < builtin_apps().size(); ++i) {
    EXPECT_EQ(apps[i]["bundle_id"], std::string(builtin_apps()[i].bundle_id));
    EXPECT_EQ(apps[i]["overridden"], apps[i]["bundle_id"] == "com.apple.mail");
  }
  const auto mail = std::find_if(apps.begin(), apps.end(), [](const OrderedTree& a) {
    return a["bundle_id"] == "com.apple.mail";
  });
  EXPECT_EQ((*mail)["category"], "chat");
  // The two added apps come in the reverse of the request's order, com.acme.App before
  // org.example.Zed. They have no built-in name to show, so the label repeats the bundle id.
  EXPECT_EQ(
      json::write_compact(apps[apps.size() - 2]),
      R"({"bundle_id":"com.acme.App","label":"com.acme.App","category":"writing","overridden":true})");
  EXPECT_EQ(
      json::write_compact(apps[apps.size() - 1]),
      R"({"bundle_id":"org.example.Zed","label":"org.example.Zed","category":"code","overridden":true})");
  // Only writing was given a tone; chat is still listed, with its default and overridden false.
  EXPECT_EQ(json::write_compact(s["tone"]),
            R"([{"category":"chat","tone":"as_spoken","overridden":false},)"
            R"({"category":"writing","tone":"formal","overridden":true}])");
  EXPECT_EQ(s["language"], "ja") << "a key given twice keeps its later value";
}

TEST(AppFunctions, HotkeyCheckAnswers) {
  // The first case shows the normal form: outer spaces go, Control is put before Shift, and the
  // key is upper case. Text of nothing but white space counts as empty, and Fn is valid on macOS
  // but not on Windows.
  const struct {
    const char* request;
    const char* answer;
  } cases[] = {
      {R"({"platform":"macos","hotkey":" shift+control+d "})",
       R"({"valid":true,"normalized":"Control+Shift+D"})"},
      {R"({"platform":"macos","hotkey":"fn"})", R"({"valid":true,"normalized":"Fn"})"},
      {R"({"platform":"macos","hotkey":""})",
       R"({"valid":false,"reason":"hotkey is empty","reason_code":"empty"})"},
      {R"({"platform":"macos","hotkey":" \t "})",
       R"({"valid":false,"reason":"hotkey is empty","reason_code":"empty"})"},
      {R"({"platform":"windows","hotkey":"Fn"})",
       R"({"valid":false,"reason":"this platform has no Fn key applications can see",)"
       R"("reason_code":"unsupported_modifier"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(&hotkey_check_json, c.request), c.answer);
  // Every refusal carries a reason and its code, never a normalized text.
  for (const char* text : {"D", "Control+Banana", "Control++D"}) {
    // The text is pasted into the request as it is, so a new case must need no JSON escaping.
    const OrderedTree answer =
        tree(&hotkey_check_json, std::string(R"({"platform":"macos","hotkey":")") + text + "\"}");
    SCOPED_TRACE(text);
    EXPECT_EQ(answer["valid"], false);
    EXPECT_EQ(member_names(answer), (std::vector<std::string>{"valid", "reason", "reason_code"}));
  }
}

TEST(AppFunctions, ErrorInfoAnswersTheCatalogueWithTheCodeAsGiven) {
  // The whole answer as text, which also fixes the member order. settings_target is absent, as
  // this error has none.
  EXPECT_EQ(outcome(&error_info_json, R"({"platform":"macos","code":"GEN-001"})"),
            R"({"code":"GEN-001","severity":"recoverable","recovery":"retry",)"
            R"("title":"Something went wrong","body":"Quendrile stopped partway through and )"
            R"(didn't insert anything. Trying again is safe.","action_label":"Try again",)"
            R"("result_preserved":false})");
  // The catalogue answers the general entry for a code it does not know; the export keeps
  // the code exactly as the request gave it.
  EXPECT_EQ(copy::error_code_from_text("aud-001"), copy::ErrorCode::GEN_001);
  // Near misses of AUD-001 (wrong case, an extra digit, a trailing space), empty text and an
  // unlisted code: none of them may be trimmed or folded into a known code.
  for (const char* code : {"aud-001", "AUD-0010", "", "XYZ-999", "AUD-001 "}) {
    const OrderedTree unknown =
        tree(&error_info_json, std::string(R"({"platform":"macos","code":")") + code + "\"}");
    OrderedTree general = tree(&error_info_json, R"({"platform":"macos","code":"GEN-001"})");
    general["code"] = code;
    EXPECT_EQ(unknown, general) << code;
  }
}

TEST(AppFunctions, ErrorInfoWritesOptionalMembersOnlyWhenPresent) {
  // The lists give order as well as presence: settings_target, when there is one, sits between
  // recovery and title, and action_label between body and result_preserved. AUD-002 has a label
  // but no target, so the one does not imply the other.
  const struct {
    const char* code;
    std::vector<std::string> members;
    const char* settings_target;
  } cases[] = {
      {"AUD-001",
       {"code", "severity", "recovery", "settings_target", "title", "body", "action_label",
        "result_preserved"},
       "microphone"},
      {"ENV-002",
       {"code", "severity", "recovery", "settings_target", "title", "body", "action_label",
        "result_preserved"},
       "app_settings"},
      {"AUD-004", {"code", "severity", "recovery", "title", "body", "result_preserved"}, nullptr},
      {"AUD-002",
       {"code", "severity", "recovery", "title", "body", "action_label", "result_preserved"},
       nullptr},
  };
  for (const auto& c : cases) {
    const OrderedTree answer =
        tree(&error_info_json, std::string(R"({"platform":"macos","code":")") + c.code + "\"}");
    EXPECT_EQ(member_names(answer), c.members) << c.code;
    if (c.settings_target) {
      EXPECT_EQ(answer["settings_target"], c.settings_target) << c.code;
    }
  }
}

TEST(AppFunctions, ErrorInfoFollowsTheLocaleAndPlatform) {
  const auto info = [](const char* platform, const char* locale) {
    return tree(&error_info_json, std::string(R"({"code":"AUD-001","platform":")") + platform +
                                      R"(","locale":")" + locale + "\"}");
  };
  // The expected texts come from the catalogue itself, so rewording an entry does not break this
  // test.
  const copy::ErrorInfo en =
      copy::error_info(copy::ErrorCode::AUD_001, Platform::macos, copy::Locale::en);
  const copy::ErrorInfo ko =
      copy::error_info(copy::ErrorCode::AUD_001, Platform::macos, copy::Locale::ko);
  // A locale without texts of its own, such as fr, falls back to English, and ko_KR is taken as
  // ko.
  EXPECT_EQ(info("macos", "fr")["title"], std::string(en.title));
  EXPECT_EQ(info("macos", "ko_KR")["title"], std::string(ko.title));
  EXPECT_EQ(info("macos", "ko_KR")["body"], std::string(ko.body));
  EXPECT_EQ(tree(&error_info_json, R"({"code":"AUD-001","platform":"macos"})"), info("macos", "en"))
      << "English when no locale is given";
  EXPECT_EQ(info("ios", "en")["body"],
            std::string(
                copy::error_info(copy::ErrorCode::AUD_001, Platform::ios, copy::Locale::en).body));
}

}  // namespace
}  // namespace quendrile::ffi
