/*
 * Pins down the JSON answer that onboarding_plan_json gives to a JSON request. Successful requests
 * go through answer_of and tree_of, which turn the answer into a tree that keeps member order,
 * while failure_of covers refused requests and hands back their error text. Some tests compare
 * complete answers with a stored file or with one another, byte for byte, and others look at
 * single members of the tree. The locale tests reduce an answer to paths and fixed words, so that
 * translated texts may differ while the structure may not. The tests share no state, so they can
 * run in any order.
 */
#include "core/onboarding/plan_answer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/json/read.h"
#include "core/json/write.h"
#include "core/onboarding/tests/answer_helpers.h"
#include "core/settings/hotkey.h"

namespace quendrile::onboarding {
namespace {

using testing::answer_of;
using testing::read_file;

using json::OrderedTree;

// The ordered tree keeps members in the order in which they were written. The tests of member
// order and of exact bytes depend on that, so a tree that sorts its keys would not do here.
OrderedTree tree_of(const std::string& request) {
  return json::parse_ordered_tree(answer_of(request));
}

// A request that succeeds gives the word "answered", so an unexpected success shows up as a text
// mismatch in the comparing test. The error is read only after the check that there is no answer.
std::string failure_of(const std::string& request) {
  const auto answer = onboarding_plan_json(request);
  if (answer) return "answered";
  return answer.error();
}

// Goes one level deep and keeps the order of the tree, so comparing two results checks both which
// members exist and where they stand.
std::vector<std::string> member_names(const OrderedTree& object) {
  std::vector<std::string> names;
  for (const auto& [key, value] : object.items()) names.push_back(key);
  return names;
}

// The answer to the first-run request of the desktop app, in English, as reviewed: compared
// both in its indented form (what a reviewer reads) and byte for byte in its compact form.
TEST(PlanAnswer, FirstRunAnswerOnMacosMatchesTheReviewedFile) {
  const std::string golden = read_file("core/onboarding/tests/data/plan_en_macos.json");
  // An empty text stops the test here, because the comparisons below parse it.
  ASSERT_FALSE(golden.empty());
  const std::string answer = answer_of(R"({"platform":"macos"})");
  // The stored file ends with a line break that write_pretty does not add, hence the "\n". The
  // next check goes the other way and compacts the stored file, so spacing in the answer itself is
  // compared too.
  EXPECT_EQ(json::write_pretty(json::parse_ordered_tree(answer)) + "\n", golden);
  EXPECT_EQ(answer, json::write_compact(json::parse_ordered_tree(golden)));
  EXPECT_EQ(answer.find('\n'), std::string::npos);
  EXPECT_EQ(answer.find("\\u"), std::string::npos) << "non-ASCII text is written as UTF-8";
  // This request also has a blank before and after the object, which must not change the answer
  // either.
  EXPECT_EQ(answer, answer_of(R"( {"platform":"macos","unknown":[1,{"a":null}]} )"))
      << "unknown members are ignored";
}

TEST(PlanAnswer, FirstFaultInCheckingOrderIsReported) {
  // The columns count characters from 1 up to where reading stopped. A missing field is noticed at
  // the closing brace: {"model":"ready"} is 17 characters long, so column 17. A value that is out
  // of range or of the wrong type is reported at its last character, so 300 ends at column 40 and
  // -1 at column 39. A repeated field is reported at the end of its second name, before its value
  // is read.
  const struct {
    const char* request;
    // For unknown words the order of the checks decides, not the order in the request: with
    // microphone "x" written before model "gone", the model is reported. A permission word is
    // checked even where the platform has no such step, as full_access on windows shows. The
    // refused word is quoted with its quotes, backslashes and line breaks escaped.
    const char* failure;
  } cases[] = {
      {R"({})", "invalid request JSON: missing field `platform` at line 1 column 2"},
      {R"({"model":"ready"})",
       "invalid request JSON: missing field `platform` at line 1 column 17"},
      {R"({"platform":"macos","model_progress":300})",
       "invalid request JSON: invalid value: integer `300`, expected u8 at line 1 column 40"},
      {R"({"platform":"macos","model_progress":-1})",
       "invalid request JSON: invalid value: integer `-1`, expected u8 at line 1 column 39"},
      {R"({"platform":"macos","model":null})",
       "invalid request JSON: invalid type: null, expected a string at line 1 column 32"},
      {R"({"platform":"macos","locale":5})",
       "invalid request JSON: invalid type: integer `5`, expected a string at line 1 column 30"},
      {R"({"platform":"macos","ime_enabled":"yes"})",
       "invalid request JSON: invalid type: string \"yes\", expected a boolean at line 1 column "
       "39"},
      {R"({"platform":"macos","platform":"ios"})",
       "invalid request JSON: duplicate field `platform` at line 1 column 30"},
      {R"(["macos"])",
       "invalid request JSON: invalid type: sequence, expected struct PlanRequest at line 1 "
       "column 0"},
      // Words: platform, then model, then hotkey, then the permissions in member order.
      {R"({"platform":"freebsd"})",
       "unknown platform \"freebsd\" (expected macos|windows|ios|android|linux)"},
      {R"({"platform":"MacOS"})",
       "unknown platform \"MacOS\" (expected macos|windows|ios|android|linux)"},
      {R"({"platform":"freebsd","model":"gone","microphone":"x"})",
       "unknown platform \"freebsd\" (expected macos|windows|ios|android|linux)"},
      {R"({"platform":"macos","microphone":"x","model":"gone","hotkey":"y"})",
       "unknown model state \"gone\""},
      {R"({"platform":"macos","microphone":"x","hotkey":"Unset"})",
       "unknown hotkey state \"Unset\""},
      {R"({"platform":"macos","accessibility":"x","microphone":"Granted"})",
       "unknown permission \"Granted\""},
      {R"({"platform":"macos","full_access":"x","input_monitoring":"y"})",
       "unknown permission \"y\""},
      {R"({"platform":"windows","full_access":"nope"})", "unknown permission \"nope\""},
      {R"({"platform":"macos","model":"a\"b\\c\n"})", "unknown model state \"a\\\"b\\\\c\\n\""},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_of(c.request), c.failure) << c.request;
}

TEST(PlanAnswer, OnlyPlatformMeansFirstRunDefaults) {
  // Leaving a member out must equal sending its default, so the short request is compared with one
  // that spells out the first-run values.
  const OrderedTree defaults = tree_of(R"({"platform":"macos"})");
  const OrderedTree spelled = tree_of(
      R"({"platform":"macos","microphone":"not_determined","accessibility":"not_determined",
          "input_monitoring":"not_determined","full_access":"not_determined",
          "ime_enabled":false,"ime_selected":false,"cloud_polish":false,"account_path":false,
          "signed_in":false,"model":"absent","model_progress":0,"hotkey":"unset","locale":"en"})");
  EXPECT_EQ(json::write_compact(defaults), json::write_compact(spelled));
  EXPECT_EQ(defaults["ready"], false);
  EXPECT_EQ(defaults["blocking"], "microphone");
  // None of the five macOS steps is done with these defaults, so completed is below total.
  EXPECT_LT(defaults["completed"].get<int>(), defaults["total"].get<int>());
}

TEST(PlanAnswer, MembersComeInAnswerOrderAndTextTablesInKeyOrder) {
  const OrderedTree answer = tree_of(R"({"platform":"macos"})");
  const std::vector<std::string> names = member_names(answer);
  // "blocking" is in this list because a first run is not ready; a ready plan leaves that member
  // out. The order is part of the contract, so a new member has to be entered at its exact place.
  const std::vector<std::string> expected = {"platform",
                                             "ready",
                                             "intro_title",
                                             "intro_body",
                                             "label_done",
                                             "label_next",
                                             "home_press_prefix",
                                             "home_press_suffix",
                                             "home_switch_to",
                                             "home_promise",
                                             "home_settings",
                                             "home_attention",
                                             "home_dismiss",
                                             "home_fn_notice_title",
                                             "home_fn_absent_title",
                                             "home_fn_absent_body",
                                             "home_fn_notice_body",
                                             "home_fn_notice_action",
                                             "home_fn_claim_input_source",
                                             "home_fn_claim_emoji",
                                             "home_fn_claim_dictation",
                                             "home_fn_claim_other",
                                             "hotkey_presets",
                                             "live",
                                             "menu",
                                             "notices",
                                             "recording",
                                             "keyboard",
                                             "shell",
                                             "settings",
                                             "blocking",
                                             "completed",
                                             "total",
                                             "steps"};
  EXPECT_EQ(names, expected);
  // These three tables are sorted by key. For the four tables checked after the loop, only the
  // name of the first member is fixed by this test.
  for (const char* table : {"recording", "keyboard", "shell"}) {
    const std::vector<std::string> keys = member_names(answer[table]);
    EXPECT_FALSE(keys.empty()) << table;
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << table;
  }
  EXPECT_EQ(member_names(answer["live"]).front(), "cancel_confirm");
  EXPECT_EQ(member_names(answer["menu"]).front(), "open");
  EXPECT_EQ(member_names(answer["notices"]).front(), "failed_title");
  EXPECT_EQ(member_names(answer["settings"]).front(), "title");
}

TEST(PlanAnswer, StepMembersAppearOnlyWhereTheyApply) {
  const OrderedTree answer = tree_of(
      R"({"platform":"macos","microphone":"granted","accessibility":"granted_but_not_working",
          "input_monitoring":"denied","model":"downloading","model_progress":250,"hotkey":"ok"})");
  // One row for each step, in plan order: microphone, accessibility, input_monitoring, model,
  // hotkey. settings_target and settings_path come as a pair on the two steps that lead to the
  // settings, and progress appears only on the running download. action_label is present on every
  // row, even where its text is empty.
  const std::vector<std::vector<std::string>> expected = {
      {"id", "status", "required", "action", "title", "why", "action_label"},
      {"id", "status", "required", "action", "settings_target", "title", "why", "action_label",
       "settings_path"},
      {"id", "status", "required", "action", "settings_target", "title", "why", "action_label",
       "settings_path"},
      {"id", "status", "progress", "required", "action", "title", "why", "action_label"},
      {"id", "status", "required", "action", "title", "why", "action_label"},
  };
  const OrderedTree& steps = answer["steps"];
  // The sizes must agree before the loop uses the same index on both lists.
  ASSERT_EQ(steps.size(), expected.size());
  for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(member_names(steps[i]), expected[i]);
  EXPECT_EQ(steps[0]["action"], "none");
  EXPECT_EQ(steps[0]["action_label"], "") << "a step without action has an empty label";
  EXPECT_EQ(steps[1]["action"], "re_add_in_settings");
  EXPECT_EQ(steps[1]["settings_target"], "accessibility");
  EXPECT_EQ(steps[2]["settings_target"], "input_monitoring");
  EXPECT_EQ(steps[3]["status"], "in_progress");
  // 250 fits the u8 of the request and is therefore accepted and capped, whereas 300 is refused
  // while the request is read.
  EXPECT_EQ(steps[3]["progress"], 100) << "progress above 100 is written as 100";
  EXPECT_EQ(answer["blocking"], "accessibility");
  // The two finished steps are microphone and hotkey. Both permissions and the unfinished download
  // are still open.
  EXPECT_EQ(answer["completed"], 2);
  EXPECT_EQ(answer["total"], 5);
}

TEST(PlanAnswer, EverythingDoneIsReadyWithoutBlocking) {
  const OrderedTree answer = tree_of(
      R"({"platform":"macos","microphone":"granted","accessibility":"granted",
          "input_monitoring":"granted","model":"ready","hotkey":"ok"})");
  EXPECT_EQ(answer["ready"], true);
  // A ready plan omits the member altogether, so a reader has to test for its presence and not for
  // null.
  EXPECT_FALSE(answer.contains("blocking"));
  EXPECT_EQ(answer["completed"], 5);
  EXPECT_EQ(answer["total"], 5);
  for (const OrderedTree& step : answer["steps"]) {
    EXPECT_EQ(step["status"], "done");
    EXPECT_EQ(step["action_label"], "");
    EXPECT_FALSE(step.contains("settings_target"));
    EXPECT_FALSE(step.contains("settings_path"));
  }
}

TEST(PlanAnswer, LocaleTagPicksTheLanguage) {
  // The part before "-" or "_" picks the language, in either case, so "ko-KR" and "KO" both give
  // Korean. It has to match as a whole: "kor" is not taken for "ko" and falls back to English, as
  // does the unsupported "fr".
  const struct {
    const char* locale;
    const char* intro_title;
  } cases[] = {
      {"ko-KR", "한 번만, 2분이면 됩니다"}, {"KO", "한 번만, 2분이면 됩니다"},
      {"zh-TW", "只需一次，两分钟"},        {"es_MX", "Dos minutos, una sola vez"},
      {"ja", "最初に一度だけ、2分で"},      {"fr", "Two minutes, once"},
      {"kor", "Two minutes, once"},         {"", "Two minutes, once"},
  };
  for (const auto& c : cases) {
    // The locale is pasted into the JSON unescaped, so a new row must not contain a quote or a
    // backslash.
    const OrderedTree answer =
        tree_of(std::string(R"({"platform":"macos","locale":")") + c.locale + "\"}");
    EXPECT_EQ(answer["intro_title"], c.intro_title) << c.locale;
  }
}

TEST(PlanAnswer, KoreanAnswerKeepsNamesAndWords) {
  // The closing brace is left off so that each use can either close the object or add a locale
  // first.
  const std::string request = R"({"platform":"macos","microphone":"denied","model":"corrupt")";
  const OrderedTree english = tree_of(request + "}");
  const OrderedTree korean = tree_of(request + R"(,"locale":"ko"})");
  EXPECT_EQ(member_names(korean), member_names(english));
  EXPECT_NE(korean["intro_title"], english["intro_title"]);
  EXPECT_NE(korean["live"]["listening"], english["live"]["listening"]);
  ASSERT_EQ(korean["steps"].size(), english["steps"].size());
  for (std::size_t i = 0; i < korean["steps"].size(); ++i) {
    const OrderedTree& ko = korean["steps"][i];
    const OrderedTree& en = english["steps"][i];
    EXPECT_EQ(member_names(ko), member_names(en));
    // These members are identifiers for the program and stay the same in each language.
    // settings_target exists only on some steps, and since the member names were just found equal,
    // asking the English step is enough.
    for (const char* word : {"id", "status", "action", "settings_target"}) {
      if (en.contains(word)) {
        EXPECT_EQ(ko[word], en[word]) << word;
      }
    }
    EXPECT_NE(ko["title"], en["title"]);
  }
}

// Every path of the answer, with the words that must not be translated and a mark for an
// empty text.
void shape(const OrderedTree& value, const std::string& path, std::vector<std::string>& out) {
  // Walks the tree depth first and adds one line per leaf, such as "/steps/0/id = microphone". An
  // empty object or array adds no line.
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) shape(member, path + "/" + key, out);
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i)
      shape(value[i], path + "/" + std::to_string(i), out);
  } else if (value.is_string()) {
    // For a string at the root the path has no slash; rfind then gives npos, and npos + 1 wraps to
    // 0, so the whole path is taken.
    const std::string leaf = path.substr(path.rfind('/') + 1);
    // Words are listed with their value and must be equal in each locale. Other strings are listed
    // by path alone, so their wording is free. The two starts_with tests cover whole subtrees,
    // whose array entries have only an index as their last part.
    const bool word = leaf == "id" || leaf == "status" || leaf == "action" ||
                      leaf == "settings_target" || leaf == "value" || leaf == "code" ||
                      leaf == "platform" || path.starts_with("/hotkey_presets") ||
                      path.starts_with("/settings/tone_categories");
    if (word) {
      out.push_back(path + " = " + value.get<std::string>());
    } else {
      out.push_back(path + (value.get<std::string>().empty() ? " (empty)" : ""));
    }
  } else {
    // Numbers and booleans keep their value, so a difference in completed or ready between locales
    // would also show.
    out.push_back(path + " = " + json::write_compact(value));
  }
}

TEST(PlanAnswer, EveryLocaleHasTheSameShapeAndWords) {
  // The states are mixed so that one answer contains a broken, a denied and a locked permission, a
  // running download and the extra processing option. The text stays open inside the locale value,
  // and each use closes it.
  const std::string request =
      R"({"platform":"macos","microphone":"granted_but_not_working","accessibility":"denied",
          "input_monitoring":"restricted","model":"downloading","model_progress":3,
          "cloud_polish":true,"locale":")";
  std::vector<std::string> english;
  shape(tree_of(request + "en\"}"), "", english);
  for (const char* locale : {"ko", "es", "ja", "zh"}) {
    std::vector<std::string> other;
    shape(tree_of(request + locale + "\"}"), "", other);
    const bool no_prefix = std::string(locale) == "ko" || std::string(locale) == "ja";
    for (std::string& line : other) {
      // Korean and Japanese may leave this one text empty, so the mark is removed before
      // comparing. This works only while the English prefix is not empty.
      if (no_prefix && line == "/home_press_prefix (empty)") line = "/home_press_prefix";
    }
    EXPECT_EQ(other, english) << locale;
  }
}

TEST(PlanAnswer, CloudPolishAddsTheThirdProcessingOption) {
  const OrderedTree without = tree_of(R"({"platform":"macos"})");
  const OrderedTree with = tree_of(R"({"platform":"macos","cloud_polish":true})");
  EXPECT_EQ(without["settings"]["processing_options"].size(), 2u);
  // The third option is read by index below, so a shorter list has to end the test first.
  ASSERT_EQ(with["settings"]["processing_options"].size(), 3u);
  EXPECT_EQ(with["settings"]["processing_options"][2]["value"], "polish");
  EXPECT_EQ(with["steps"], without["steps"]) << "cloud polish never changes the plan";
}

TEST(PlanAnswer, TextsAreTheSameOnEveryPlatform) {
  const std::string rest = R"(,"microphone":"granted","model":"downloading","locale":"es"})";
  OrderedTree macos = tree_of(R"({"platform":"macos")" + rest);
  for (const char* platform : {"windows", "ios", "android"}) {
    OrderedTree other = tree_of(std::string(R"({"platform":")") + platform + "\"" + rest);
    EXPECT_EQ(other["platform"], platform);
    // These members depend on the platform or the plan and are removed, leaving the texts. The
    // second loop must remove exactly the same names, or the two remainders differ for the wrong
    // reason.
    for (const char* planned :
         {"platform", "hotkey_presets", "ready", "blocking", "completed", "total", "steps"}) {
      other.erase(planned);
    }
    // A fresh copy for each round keeps the macOS answer intact for the next platform.
    OrderedTree texts = macos;
    for (const char* planned :
         {"platform", "hotkey_presets", "ready", "blocking", "completed", "total", "steps"}) {
      texts.erase(planned);
    }
    EXPECT_EQ(json::write_compact(other), json::write_compact(texts)) << platform;
  }
}

TEST(PlanAnswer, HotkeyPresetsAreCanonicalShortcutsOfTheirPlatform) {
  const struct {
    Platform platform;
    std::vector<std::string> presets;
  } cases[] = {
      {Platform::macos, {"Fn", "RightAlt", "Control+Fn", "Meta+Shift+Space"}},
      {Platform::windows, {"RightAlt", "Control+Alt+Space", "Meta+Shift+Space"}},
      {Platform::ios, {"RightAlt", "Control+Alt+Space", "Meta+Shift+Space"}},
      {Platform::android, {"RightAlt", "Control+Alt+Space", "Meta+Shift+Space"}},
  };
  for (const auto& c : cases) {
    const OrderedTree answer =
        tree_of(std::string(R"({"platform":")") + std::string(names::of(c.platform)) + "\"}");
    EXPECT_EQ(answer["hotkey_presets"].get<std::vector<std::string>>(), c.presets);
    // Each preset must parse on its own platform and come back letter for letter. A preset with
    // its modifiers in another order than canonical_text writes would fail here.
    for (const std::string& preset : c.presets) {
      const auto parsed = Hotkey::parse(preset, c.platform);
      ASSERT_TRUE(parsed) << preset;
      EXPECT_EQ(parsed->canonical_text(), preset);
    }
  }
}

TEST(PlanAnswer, AnswerReadsBackIntoItsRecord) {
  const std::string answer =
      answer_of(R"({"platform":"android","microphone":"granted","account_path":true,"locale":"ja",
          "cloud_polish":true})");
  // Reading the answer into the record and writing it again must give the same bytes, so a member
  // that is lost, added or moved on the way is noticed.
  const PlanOut out = PlanOut::json_record().from_text(answer);
  EXPECT_EQ(PlanOut::json_record().to_text(out), answer);
  EXPECT_EQ(out.steps.back().id, "sign_in");
  // The microphone is granted and the keyboard flags are left at false, so enabling the keyboard
  // is the first open step.
  EXPECT_EQ(out.blocking, "enable_ime");
}

}  // namespace
}  // namespace quendrile::onboarding
