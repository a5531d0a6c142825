// The Linux readiness plan and its answer: the steps this system can observe (a sound server,
// an X11 session, the accessibility bus), their texts in five languages as reviewed, and no
// text anywhere in them that speaks of another desktop's keys, settings or machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/copy/error_catalogue.h"
#include "core/copy/home.h"
#include "core/copy/recording.h"
#include "core/copy/settings_copy.h"
#include "core/copy/shell.h"
#include "core/copy/status.h"
#include "core/json/read.h"
#include "core/json/write.h"
#include "core/onboarding/plan_answer.h"
#include "core/onboarding/tests/answer_helpers.h"
#include "core/settings/hotkey.h"

namespace quendrile::onboarding {
namespace {

using testing::answer_of;
using testing::read_file;

using copy::Locale;
using json::OrderedTree;
using P = PermissionState;

std::string step_line(const Step& s) {
  std::string out = std::string(names::of(s.id)) + " " + std::string(names::of(s.status.kind)) +
                    " " + std::string(names::of(s.action.kind));
  if (!s.required) out += " optional";
  return out;
}

// Keeps the order of the plan, so comparing the lines checks the sequence of steps as well as
// their content.
std::vector<std::string> step_lines(const Plan& p) {
  std::vector<std::string> out;
  for (const Step& s : p.steps) out.push_back(step_line(s));
  return out;
}

// The baseline in which each Linux step is done. Tests change single states from here, so an
// unfinished step in the result can be traced to what the test changed.
ReadinessInput everything_present() {
  ReadinessInput in;
  in.platform = Platform::linux;
  in.microphone = in.accessibility = P::granted;
  in.accessibility_bus = true;
  in.model = ModelState::ready;
  in.hotkey = HotkeyState::ok;
  return in;
}

// Each row gives the three states the system reports, then the exact step list and the blocking
// step they must lead to.
TEST(LinuxPlan, StepsFollowWhatTheSystemOffers) {
  const struct {
    const char* name;
    P microphone;
    P session;  // the accessibility word: an X11 session with XInput 2 and XTEST
    bool bus;
    std::vector<std::string> steps;
    std::optional<StepId> blocking;
  } rows[] = {
      {"all present",
       P::granted,
       P::granted,
       true,
       {"microphone done none", "accessibility done none", "password_fields done none optional",
        "model done none", "hotkey done none"},
       std::nullopt},
      {"no sound server",
       P::denied,
       P::granted,
       true,
       {"microphone todo recheck", "accessibility done none", "password_fields done none optional",
        "model done none", "hotkey done none"},
       StepId::microphone},
      // What the shell reported for a missing sound server before it said so plainly: never a
      // locked step that sends the user to an administrator.
      {"no sound server, reported as restricted",
       P::restricted,
       P::granted,
       true,
       {"microphone todo recheck", "accessibility done none", "password_fields done none optional",
        "model done none", "hotkey done none"},
       StepId::microphone},
      {"wayland session",
       P::granted,
       P::denied,
       true,
       {"microphone done none", "accessibility locked recheck",
        "password_fields done none optional", "model done none", "hotkey done none"},
       StepId::accessibility},
      {"no accessibility bus",
       P::granted,
       P::granted,
       false,
       {"microphone done none", "accessibility done none", "password_fields todo recheck optional",
        "model done none", "hotkey done none"},
       std::nullopt},
  };
  // The model and the shortcut stay done from the baseline, so the rows differ through the three
  // system states alone.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ReadinessInput in = everything_present();
    in.microphone = row.microphone;
    in.accessibility = row.session;
    in.accessibility_bus = row.bus;
    const Plan p = plan(in);
    EXPECT_EQ(step_lines(p), row.steps);
    EXPECT_EQ(p.blocking, row.blocking);
    EXPECT_EQ(p.ready, !row.blocking.has_value());
    // Five steps are listed in each row, but password_fields is optional, which leaves four that
    // count.
    EXPECT_EQ(p.total, 4u) << "the password-field check never counts";
    // Each blocking row has exactly one required step unfinished, hence 3 of 4. In the row without
    // a bus the unfinished step is optional, so the count stays at 4.
    EXPECT_EQ(p.completed, row.blocking ? 3u : 4u);
  }
}

// Runs through every pair of microphone and session states with the bus present and absent, so a
// state added to the enum is covered without editing the test.
TEST(LinuxPlan, NothingIsAskedForInTheAppOrInSettingsThatDoNotExist) {
  for (P microphone : names::values<P>()) {
    for (P session : names::values<P>()) {
      for (bool bus : {false, true}) {
        ReadinessInput in = everything_present();
        in.microphone = microphone;
        in.accessibility = session;
        in.accessibility_bus = bus;
        // Set to denied on purpose: if either state leaked into a Linux plan, it would add a step
        // that opens the settings, and the checks below would fail.
        in.input_monitoring = in.full_access = P::denied;  // belong to other platforms
        const Plan p = plan(in);
        for (const Step& s : p.steps) {
          SCOPED_TRACE(step_line(s));
          EXPECT_FALSE(s.action.target.has_value());
          EXPECT_NE(s.id, StepId::input_monitoring);
          // The model and hotkey steps are done in the baseline, so what remains unfinished here
          // is a system step, and recheck is its one permitted action.
          if (s.status.kind != StepStatusKind::done) {
            EXPECT_EQ(s.action.kind, StepAction::recheck);
          }
        }
        // Checks presence in both directions: not_applicable drops the step, and any other state,
        // even restricted, keeps it.
        EXPECT_EQ(p.step(StepId::microphone) != nullptr, microphone != P::not_applicable);
        EXPECT_EQ(p.step(StepId::accessibility) != nullptr, session != P::not_applicable);
      }
    }
  }
}

// Only the two permissions are set. The model, shortcut and bus keep the defaults of the input,
// which the expected lines show as absent, unset and present.
TEST(LinuxPlan, FirstRunAsksForTheModelAndTheShortcut) {
  ReadinessInput in;
  in.platform = Platform::linux;
  in.microphone = in.accessibility = P::granted;
  const Plan p = plan(in);
  EXPECT_EQ(step_lines(p),
            (std::vector<std::string>{"microphone done none", "accessibility done none",
                                      "password_fields done none optional",
                                      "model todo download_model", "hotkey todo choose_hotkey"}));
  // Both the model and the shortcut are unfinished; the model comes first in the list, so it is
  // the one reported.
  EXPECT_EQ(p.blocking, StepId::model);
}

// ---------------------------------------------------------------------------------------------
// The answer.

// The request the reviewed answers are made of: every Linux step short of done, so that each
// of their texts is in the file.
std::string review_request(Locale locale) {
  // The model and hotkey words are left out, so their defaults make those two steps unfinished as
  // well. The locale code is spliced in as the last member, giving for English a text that ends in
  // `"locale":"en"}`.
  return R"({"platform":"linux","microphone":"denied","accessibility":"denied",)"
         R"("accessibility_bus":false,"locale":")" +
         std::string(locale.code()) + "\"}";
}

TEST(LinuxPlanAnswer, MatchesTheReviewedFileInEveryLanguage) {
  for (Locale locale : copy::kLocales) {
    SCOPED_TRACE(std::string(locale.code()));
    const std::string golden =
        read_file("core/onboarding/tests/data/plan_" + std::string(locale.code()) + "_linux.json");
    // read_file returns an empty string when the file cannot be opened. Stopping here reports that
    // plainly instead of comparing a whole answer with nothing.
    ASSERT_FALSE(golden.empty());
    const std::string answer = answer_of(review_request(locale));
    // Both sides are compared as indented text that keeps member order, so a reordered member
    // fails the test too. The added newline matches the one at the end of the stored file.
    EXPECT_EQ(json::write_pretty(json::parse_ordered_tree(answer)) + "\n", golden);
  }
}

TEST(LinuxPlanAnswer, StepsSayWhatToDoOnThisSystem) {
  const OrderedTree answer = json::parse_ordered_tree(answer_of(review_request(Locale::en)));
  EXPECT_EQ(answer["platform"], "linux");
  EXPECT_EQ(answer["hotkey_presets"].get<std::vector<std::string>>(),
            (std::vector<std::string>{"RightAlt", "Control+Alt+Space", "Meta+Shift+Space"}));
  // Microphone, accessibility, model and hotkey are all unfinished in this request; the first in
  // the list is reported.
  EXPECT_EQ(answer["blocking"], "microphone");
  const OrderedTree& steps = answer["steps"];
  // A fatal check, because the lines below index into the array. The five are microphone,
  // accessibility, password_fields, model and hotkey.
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_EQ(steps[0]["action_label"], "Check again");
  EXPECT_NE(steps[0]["why"].get<std::string>().find("PipeWire"), std::string::npos);
  EXPECT_EQ(steps[1]["status"], "locked");
  EXPECT_NE(steps[1]["why"].get<std::string>().find("X11 session"), std::string::npos);
  EXPECT_NE(steps[1]["why"].get<std::string>().find("login screen"), std::string::npos);
  EXPECT_EQ(steps[2]["id"], "password_fields");
  EXPECT_EQ(steps[2]["required"], false);
  EXPECT_NE(steps[2]["why"].get<std::string>().find("at-spi2-core"), std::string::npos);
  // None of the steps here has an action that opens the settings, so both optional members must be
  // missing from the JSON, not merely empty.
  for (const auto& step : steps) {
    EXPECT_FALSE(step.contains("settings_target")) << step["id"];
    EXPECT_FALSE(step.contains("settings_path")) << step["id"];
  }
  EXPECT_EQ(answer["notices"]["locked_title"], "Needs an X11 session");
  EXPECT_EQ(answer["live"]["app_changed"], "You switched apps — copied instead, Ctrl+V to paste");
  EXPECT_EQ(answer["settings"]["cancel_key_right_option"], "Right Alt");
  // A preset offered to the user must also be accepted by the shortcut parser for the same
  // platform, or choosing it would fail.
  for (const std::string& preset : answer["hotkey_presets"].get<std::vector<std::string>>()) {
    EXPECT_TRUE(Hotkey::parse(preset, Platform::linux)) << preset;
  }
}

// Only the rows with a Linux text differ from the answer the other platforms get.
TEST(LinuxPlanAnswer, TextsDifferFromTheOtherPlatformsOnlyWhereTheySpeakOfTheSystem) {
  // Starts with a comma because it is appended to an object opened with the platform member. Both
  // requests are thus identical except for the platform, and a difference in the texts can come
  // from nothing else.
  const std::string rest = R"(,"microphone":"granted","accessibility":"granted","locale":"ko"})";
  OrderedTree linux = json::parse_ordered_tree(answer_of(R"({"platform":"linux")" + rest));
  OrderedTree windows = json::parse_ordered_tree(answer_of(R"({"platform":"windows")" + rest));
  // Equal and unequal rows are checked side by side: the unequal ones show that the Linux text is
  // used, the equal ones that it does not spread to texts with no mention of the system.
  EXPECT_EQ(linux["home_press_suffix"], windows["home_press_suffix"]);
  EXPECT_EQ(linux["menu"], windows["menu"]);
  EXPECT_EQ(linux["keyboard"]["qd.ready"], windows["keyboard"]["qd.ready"]);
  EXPECT_NE(linux["keyboard"]["qd.hardware"], windows["keyboard"]["qd.hardware"]);
  EXPECT_NE(linux["live"]["app_changed"], windows["live"]["app_changed"]);
  EXPECT_EQ(linux["live"]["listening"], windows["live"]["listening"]);
  EXPECT_NE(linux["recording"]["saved"], windows["recording"]["saved"]);
  EXPECT_EQ(linux["recording"]["summary_action"], windows["recording"]["summary_action"]);
}

// ---------------------------------------------------------------------------------------------
// Words of another desktop: listed once, looked for in every text a Linux user can be given.

// Key glyphs, the fn key, the machine, its system and its settings, its file manager, the
// Option key and the globe key, in the forms the five languages use.
const std::regex& foreign_words() {
  // Short words are bounded by "no ASCII letter next to it", so "이 Mac에" is found although a
  // Korean syllable follows directly, while "Machine" is not. Matching is case-sensitive: "use
  // fn." is found and "Fn key" is let through. Compiling a regex is costly, so it is done once.
  static const std::regex words(
      "⌘|⌥|⌃|🌐|(^|[^A-Za-z])fn([^A-Za-z]|$)|(^|[^A-Za-z])Mac([^A-Za-z]|$)|macOS|Finder|访达|"
      "System Settings|Ajustes del Sistema|(^|[^A-Za-z])Option([^A-Za-z]|$)|Opción derecha");
  return words;
}

void expect_linux_words(const std::string& where, std::string_view text) {
  // The iterator type is spelled out because the text is a string_view, which the ready-made match
  // types for strings and C strings do not fit.
  std::match_results<std::string_view::const_iterator> found;
  if (std::regex_search(text.begin(), text.end(), found, foreign_words())) {
    // Reports without stopping, so one run lists the offending texts it comes across, each with
    // its place and the first word found in it.
    ADD_FAILURE() << where << " speaks of another desktop (\"" << found.str() << "\"): " << text;
  }
}

// Walks objects and arrays down to the strings and builds the path on the way, such as
// ".steps[0].why", so that a failure names the exact member. Numbers, booleans and nulls hold no
// text and are passed over; member names are not searched.
void expect_linux_words_in_tree(const std::string& where, const OrderedTree& tree) {
  if (tree.is_string()) return expect_linux_words(where, tree.get<std::string>());
  if (tree.is_object()) {
    for (const auto& [key, value] : tree.items())
      expect_linux_words_in_tree(where + "." + key, value);
  } else if (tree.is_array()) {
    for (std::size_t i = 0; i < tree.size(); ++i) {
      expect_linux_words_in_tree(where + "[" + std::to_string(i) + "]", tree[i]);
    }
  }
}

void expect_linux_words_in_table(const std::string& family, const copy::CopyTable& table) {
  for (const copy::Entry& e : table) expect_linux_words(family + "." + std::string(e.key), e.text);
}

// Guards the search itself. A pattern that matched nothing would let the tests below pass whatever
// the texts said, so each kind of word is shown to be found first.
TEST(LinuxWords, TheSearchFindsEachWordItLists) {
  for (const char* text : {"⌘V to paste", "use fn.", "this Mac", "이 Mac에", "macOS 14",
                           "Show in Finder", "在访达中显示", "System Settings › Privacy",
                           "Right Option", "右 Option", "Press 🌐︎ key", "Opción derecha"}) {
    EXPECT_TRUE(std::regex_search(text, foreign_words())) << text;
  }
  // Near misses that must stay allowed: "Options" and "Machine" contain listed words but continue
  // with a letter, and "Fn key" differs in case.
  for (const char* text :
       {"Ctrl+V to paste", "Options", "Machine", "Fn key", "functions", "Right Alt", "Super"}) {
    EXPECT_FALSE(std::regex_search(text, foreign_words())) << text;
  }
}

// The requests put the steps in different states, since the status and action select which texts
// appear in the answer: a model at 40 percent, a corrupt one, a shortcut conflict, a missing bus
// and several permission states.
TEST(LinuxWords, NoPlanAnswerNamesAnotherDesktop) {
  const char* requests[] = {
      R"({"platform":"linux"})",
      R"({"platform":"linux","microphone":"granted","accessibility":"granted","model":"ready","hotkey":"ok"})",
      R"({"platform":"linux","microphone":"denied","accessibility":"granted"})",
      R"({"platform":"linux","microphone":"restricted","accessibility":"denied","accessibility_bus":false,"cloud_polish":true})",
      R"({"platform":"linux","model":"downloading","model_progress":40,"hotkey":"conflict"})",
      R"({"platform":"linux","model":"corrupt","microphone":"granted_but_not_working"})",
  };
  for (Locale locale : copy::kLocales) {
    for (const std::string request : requests) {
      std::string localized = request;
      // Inserts the locale just before the closing brace, turning `{"platform":"linux"}` into
      // `{"platform":"linux","locale":"ko"}`. The leading comma requires each request to have a
      // member already and to set no locale itself.
      localized.insert(localized.size() - 1, R"(,"locale":")" + std::string(locale.code()) + "\"");
      expect_linux_words_in_tree(std::string(locale.code()) + " " + request,
                                 json::parse_ordered_tree(answer_of(localized)));
    }
  }
}

// Reads the tables directly, so texts that no plan answer carries, such as the error messages, are
// searched as well.
TEST(LinuxWords, NoCopyTableNamesAnotherDesktopOnLinux) {
  constexpr Platform linux = Platform::linux;
  for (Locale locale : copy::kLocales) {
    // Put in front of each reported name, so a failure shows the language as well as the table and
    // key.
    const std::string at = "@" + std::string(locale.code()) + " ";
    expect_linux_words_in_table(at + "home", copy::home_copy(locale, linux));
    expect_linux_words_in_table(at + "live", copy::live_status_copy(locale, linux));
    expect_linux_words_in_table(at + "menu", copy::menu_copy(locale, linux));
    expect_linux_words_in_table(at + "notices", copy::notice_copy(locale, linux));
    expect_linux_words_in_table(at + "shell", copy::shell_copy(locale, linux));
    expect_linux_words_in_table(at + "keyboard", copy::keyboard_copy(locale, linux));
    expect_linux_words_in_table(at + "keys", copy::keyboard_key_labels(locale, linux));
    expect_linux_words_in_table(at + "recording", copy::recording_copy(locale, linux));
    expect_linux_words_in_table(at + "settings", copy::settings_copy(locale, linux));
    // Goes through the enum's own list of values, so a new error code is searched without a change
    // here.
    for (copy::ErrorCode code : names::values<copy::ErrorCode>()) {
      const copy::ErrorInfo info = copy::error_info(code, linux, locale);
      const std::string name = at + "error " + std::string(names::of(code));
      expect_linux_words(name + ".title", info.title);
      expect_linux_words(name + ".body", info.body);
      expect_linux_words(name + ".action", info.action_label);
    }
    // Tries every combination of step, action and target, including ones no Linux plan builds, so
    // a text is searched even when reaching it would take a change to the planning rules.
    for (copy::StepId step : names::values<copy::StepId>()) {
      for (copy::StepAction action : names::values<copy::StepAction>()) {
        for (copy::SettingsTarget target : names::values<copy::SettingsTarget>()) {
          const copy::StepCopy texts = copy::step_copy(step, action, target, linux, locale);
          const std::string name = at + "step " + std::string(names::of(step)) + "/" +
                                   std::string(names::of(action)) + "/" +
                                   std::string(names::of(target));
          // The steps of the other platforms never reach a Linux plan.
          if (step == copy::StepId::input_monitoring || step == copy::StepId::full_access ||
              step == copy::StepId::enable_ime || step == copy::StepId::select_ime) {
            // Skips four step ids and no actions or targets, so texts for opening the settings are
            // still searched for the remaining steps.
            continue;
          }
          expect_linux_words(name + ".title", texts.title);
          expect_linux_words(name + ".why", texts.why);
          expect_linux_words(name + ".label", texts.action_label);
          expect_linux_words(name + ".path", texts.settings_path);
        }
      }
    }
  }
}

}  // namespace
}  // namespace quendrile::onboarding
