/*
 * Drives the picker with made-up X11 key events and mouse clicks, then reads back its captured
 * text, keycaps, feedback and answer. Most tests use ScriptedCheck, which stores the picker's
 * check requests so that a test can answer them late, out of order or not at all;
 * ChecksWithTheCore sends them through the core's C function instead. Cases open a fresh picker
 * with openPicker and play their steps on it, and the table tests share the Press and Release step
 * types.
 */
#include "interface/screens/hotkey/hotkey_picker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>
#include <variant>

#include "core/ffi/quendrile.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_font_faces.h"
#include "interface/design/qd_theme.h"
#include "interface/design/tests/test_app.h"
#include "interface/screens/hotkey/tests/key_events.h"

namespace quendrile::screens::hotkey {
namespace {

using namespace testing;
using Feedback = HotkeyPicker::Feedback;

// The static initializer runs once per process, so any number of cases can call this while the
// fonts and theme are set up a single time. It has to come before the first widget, which needs
// the application object.
void ensureThemedApp() {
  static const bool ready = [] {
    QApplication& app = design::testing::ensureApp();
    design::QdFontFaces::registerAll();
    design::applyQdTheme(app, design::buildQdTheme(design::QdBrightness::light));
    return true;
  }();
  (void)ready;
}

// A layout that fails to load is reported as a test failure, and a reader without a keymap is
// returned so that the empty optional is not dereferenced.
KeyReader layout(const char* name, const char* variant = "") {
  auto reader = KeyReader::fromLayout(name, variant);
  EXPECT_TRUE(reader.has_value());
  return reader ? *reader : KeyReader();
}

// A check whose answers the test gives, in any order.
struct ScriptedCheck {
  // One check the picker asked for, with the reply that answers it. Its position in requests is
  // the number the Answer steps use.
  struct Request {
    QString text;
    HotkeyCheckReply reply;
  };
  std::vector<Request> requests;

  HotkeyCheckFunction function() {
    // Captures this, so the object must stay in place for as long as the picker may ask. The tests
    // declare it before the picker, which is then destroyed first.
    return [this](const QString& text, HotkeyCheckReply reply) {
      requests.push_back({text, std::move(reply)});
    };
  }
  // In the order asked and with repeats kept, so a test can tell one check of a text from two.
  QStringList texts() const {
    QStringList out;
    for (const auto& r : requests) out << r.text;
    return out;
  }
};

// The core's own check through its C function.
void coreCheck(const QString& text, const HotkeyCheckReply& reply) {
  const nlohmann::json request{{"hotkey", text.toStdString()}, {"platform", "macos"}};
  char* answer = quendrile_hotkey_check(request.dump().c_str());
  if (answer == nullptr) {
    // An empty verdict stands for a check that failed, which the picker shows as a refusal.
    reply(std::nullopt);
    return;
  }
  const nlohmann::json json = nlohmann::json::parse(answer);
  // The parsed JSON holds its own copies, so the string can go back to the library that allocated
  // it before the fields are read.
  quendrile_string_free(answer);
  HotkeyVerdict verdict;
  verdict.valid = json.at("valid").get<bool>();
  // The field may be absent or null. The verdict then carries no canonical form, and accepting
  // answers the captured text.
  if (json.contains("normalized") && json["normalized"].is_string()) {
    verdict.normalized = QString::fromStdString(json["normalized"].get<std::string>());
  }
  if (json.contains("reason_code") && json["reason_code"].is_string()) {
    verdict.reasonCode = QString::fromStdString(json["reason_code"].get<std::string>());
  }
  // Arrives while the picker is still inside its check call, unlike the answers of ScriptedCheck,
  // which come later.
  reply(verdict);
}

std::unique_ptr<HotkeyPicker> openPicker(HotkeyCheckFunction check, QString current = {},
                                         QStringList presets = {}, KeyReader keys = layout("us")) {
  ensureThemedApp();
  HotkeyPickerInputs inputs;
  inputs.current = std::move(current);
  inputs.presets = std::move(presets);
  inputs.check = std::move(check);
  inputs.keys = std::move(keys);
  auto picker = std::make_unique<HotkeyPicker>(std::move(inputs));
  picker->show();
  // The window is made active and pending events are handled first, so that showing and focus
  // changes are over before a test sends keys.
  QApplication::setActiveWindow(picker.get());
  QApplication::processEvents();
  return picker;
}

// Sent straight to the capture area, so neither the focus nor an X server decides where it goes,
// and it has been handled when this returns. The Qt key stays 0, which leaves the keymap lookup of
// the keycode to name the key.
void press(HotkeyPicker& picker, quint32 keycode, quint32 state = 0, bool repeat = false) {
  QKeyEvent event = xKey(QEvent::KeyPress, keycode, 0, state, 0, repeat);
  QApplication::sendEvent(picker.captureArea(), &event);
}

void release(HotkeyPicker& picker, quint32 keycode) {
  QKeyEvent event = xKey(QEvent::KeyRelease, keycode);
  QApplication::sendEvent(picker.captureArea(), &event);
}

// Key steps are plain data so that whole sequences can stand in the case tables. The state holds
// the X11 modifier mask, such as kShiftMask.
struct Press {
  quint32 keycode;
  quint32 state = 0;
  bool repeat = false;
};
struct Release {
  quint32 keycode;
};
using KeyStep = std::variant<Press, Release>;

void play(HotkeyPicker& picker, const std::vector<KeyStep>& steps) {
  for (const KeyStep& step : steps) {
    if (const auto* p = std::get_if<Press>(&step)) {
      press(picker, p->keycode, p->state, p->repeat);
    } else {
      release(picker, std::get<Release>(step).keycode);
    }
  }
}

// A main key is checked as soon as it is pressed, and the combination is checked when the last
// held modifier is let go. For Control, Alt and Space the press of Space asks once, letting go of
// Space and Alt asks nothing as Control is still down, and letting go of Control asks again.
// Modifiers without a main key are checked on that last release alone.
TEST(HotkeyPicker, CapturesSpellsAndChecksCombinations) {
  const struct {
    const char* what;
    std::vector<KeyStep> steps;
    QStringList checked;
    QString captured;
    QStringList keycaps;
    const char* layoutName = "us";
  } cases[] = {
      {"right Alt alone is checked when let go", {Press{kAltRight}}, {}, "RightAlt", {"Right Alt"}},
      {"right Alt alone, let go",
       {Press{kAltRight}, Release{kAltRight}},
       {"RightAlt"},
       "RightAlt",
       {"Right Alt"}},
      {"Control, Alt and Space: checked at once and again when let go",
       {Press{kControlLeft}, Press{kAltLeft}, Press{kSpace}, Release{kSpace}, Release{kAltLeft},
        Release{kControlLeft}},
       {"Control+Alt+Space", "Control+Alt+Space"},
       "Control+Alt+Space",
       {"Ctrl", "Alt", "Space"}},
      {"a letter alone is checked at once", {Press{kA}, Release{kA}}, {"A"}, "A", {"A"}},
      {"Escape while Control is held is the main key",
       {Press{kControlLeft}, Press{kEscape, kControlMask}},
       {"Control+Escape"},
       "Control+Escape",
       {"Ctrl", "Escape"}},
      {"Tab while Control is held is the main key",
       {Press{kControlRight}, Press{kTab, kControlMask}},
       {"Control+Tab"},
       "Control+Tab",
       {"Ctrl", "Tab"}},
      {"both Alt keys spell Alt then RightAlt",
       {Press{kAltRight}, Press{kAltLeft}, Release{kAltLeft}, Release{kAltRight}},
       {"Alt+RightAlt"},
       "Alt+RightAlt",
       {"Alt", "Right Alt"}},
      {"Shift and 1 is not !",
       {Press{kShiftLeft}, Press{kDigit1, kShiftMask}},
       {"Shift+1"},
       "Shift+1",
       {"Shift", "1"}},
      {"AltGr and q on a German keyboard is not @",
       {Press{kAltRight}, Press{kQ, kLevel3Mask}},
       {"RightAlt+Q"},
       "RightAlt+Q",
       {"Right Alt", "Q"},
       "de"},
      {"modifiers in fixed order whatever the pressing order",
       {Press{kShiftRight}, Press{kControlRight}, Press{kSuperLeft}, Press{kF5}},
       {"Meta+Control+Shift+F5"},
       "Meta+Control+Shift+F5",
       {"Super", "Ctrl", "Shift", "F5"}},
      {"a key repeat is consumed without effect",
       {Press{kControlLeft}, Press{kA}, Press{kA, 0, true}, Press{kA, 0, true}},
       {"Control+A"},
       "Control+A",
       {"Ctrl", "A"}},
      {"a modifier let go while another is held checks nothing",
       {Press{kControlLeft}, Press{kShiftLeft}, Press{kZ}, Release{kShiftLeft}},
       {"Control+Shift+Z"},
       "Control+Shift+Z",
       {"Ctrl", "Shift", "Z"}},
      {"a release of a key never pressed here checks nothing",
       {Release{kControlLeft}, Release{kA}},
       {},
       "",
       {"Ctrl", "Shift", "D"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedCheck check;
    // The picker starts with a current shortcut, which is why the case that captures nothing still
    // expects the keycaps Ctrl, Shift and D.
    auto picker = openPicker(check.function(), "Control+Shift+D", {}, layout(c.layoutName, ""));
    play(*picker, c.steps);
    EXPECT_EQ(check.texts(), c.checked);
    // The empty string in the table stands for no capture.
    EXPECT_EQ(picker->captured().value_or(""), c.captured);
    EXPECT_EQ(picker->keycaps(), c.keycaps);
    // Matters for Escape with Control held, which must be captured and not close the dialog.
    EXPECT_TRUE(picker->isVisible());
  }
}

TEST(HotkeyPicker, EscapeWithNothingHeldCancels) {
  ScriptedCheck check;
  auto picker = openPicker(check.function());
  // A is never released here, so "nothing held" concerns modifiers: a main key still down does not
  // stop Escape from cancelling. It also leaves one check open for the late answer below.
  press(*picker, kA);
  press(*picker, kEscape);
  EXPECT_FALSE(picker->isVisible());
  EXPECT_EQ(picker->result(), QDialog::Rejected);
  // The check that answers after closing is dropped.
  ASSERT_EQ(check.requests.size(), 1U);
  check.requests[0].reply(HotkeyVerdict{true, "A", std::nullopt});
  EXPECT_FALSE(picker->answer().has_value());
}

TEST(HotkeyPicker, TabWithNothingHeldMovesTheFocus) {
  ScriptedCheck check;
  auto picker = openPicker(check.function());
  picker->captureArea()->setFocus();
  // Without the focus to begin with, the later expectation that it has moved would hold for no
  // reason.
  ASSERT_TRUE(picker->captureArea()->hasFocus());
  // Unlike press, this sets the Qt key, because Qt's focus handling looks at that and not at the
  // native keycode.
  QKeyEvent tab = xKey(QEvent::KeyPress, kTab, Qt::Key_Tab);
  QApplication::sendEvent(picker->captureArea(), &tab);
  EXPECT_FALSE(picker->captureArea()->hasFocus());
  EXPECT_FALSE(picker->captured().has_value());
  EXPECT_TRUE(check.requests.empty());
  EXPECT_TRUE(picker->isVisible());
}

// The current shortcut is shown but does not count as captured: no check is asked for and accept
// stays disabled until the user enters something. A lone "+" has no key names in it and shows the
// same ellipsis as an empty shortcut.
TEST(HotkeyPicker, StartsWithTheCurrentShortcutDimmedAndWaiting) {
  const struct {
    QString current;
    QStringList keycaps;
  } cases[] = {
      {"", {"\u2026"}},
      {"+", {"\u2026"}},
      {"RightAlt", {"Right Alt"}},
      {"Meta+Shift+Space", {"Super", "Shift", "Space"}},
  };
  for (const auto& c : cases) {
    ScriptedCheck check;
    auto picker = openPicker(check.function(), c.current);
    EXPECT_EQ(picker->keycaps(), c.keycaps);
    EXPECT_TRUE(picker->keycapsDimmed());
    EXPECT_EQ(picker->feedback(), Feedback::waiting);
    EXPECT_EQ(picker->feedbackText(), "Waiting for keys\u2026");
    EXPECT_FALSE(picker->acceptButton()->isEnabled());
    EXPECT_TRUE(check.requests.empty());
  }
}

// Steps of the answer-ordering cases: keys, presets and the answers of requested checks.
struct Answer {
  // Position in ScriptedCheck::requests, counted from 0 in the order the picker asked.
  int request;
  std::optional<HotkeyVerdict> verdict;  // nothing: the check failed
};
struct Preset {
  // Position among the preset buttons, which for this test are "ctrl+shift+d" at 0 and "RightAlt"
  // at 1.
  int index;
};
using Step = std::variant<Press, Release, Answer, Preset>;

HotkeyVerdict valid(std::optional<QString> normalized) { return {true, normalized, std::nullopt}; }
HotkeyVerdict refused(const char* code) { return {false, std::nullopt, QString(code)}; }

// With Control held, A makes request 0 for "Control+A" and Q makes request 1 for "Control+Q"; once
// Q is pressed, answer 0 no longer matches the captured text and is dropped. Text alone is not
// enough, though. Pressing Control and A and letting go asks twice for "Control+A", and the older
// answer must not replace the newer. A repeated check keeps accept enabled while it runs, but
// leaving a combination and coming back to it starts without an answer.
TEST(HotkeyPicker, EachAnswerCountsOnlyForTheTextItChecked) {
  const struct {
    const char* what;
    std::vector<Step> steps;
    Feedback feedback;
    QString text;
    std::optional<QString> accepted;  // what accepting answers; nothing: accept disabled
  } cases[] = {
      {"an answer for the captured combination enables accept",
       {Press{kControlLeft}, Press{kA}, Answer{0, valid("Control+A")}},
       Feedback::accepted,
       "That works",
       "Control+A"},
      {"a valid answer does not vouch for a new combination being checked",
       {Press{kControlLeft}, Press{kA}, Answer{0, valid("Control+A")}, Press{kQ}},
       Feedback::checking,
       "",
       std::nullopt},
      {"a late answer for an earlier combination is dropped",
       {Press{kControlLeft}, Press{kA}, Press{kQ}, Answer{0, valid("Control+A")}},
       Feedback::checking,
       "",
       std::nullopt},
      {"a late valid answer does not undo the refusal of the current one",
       {Press{kControlLeft}, Press{kA}, Press{kQ}, Answer{1, refused("reserved")},
        Answer{0, valid("Control+A")}},
       Feedback::refused,
       "The system already uses that combination.",
       std::nullopt},
      {"a late refusal does not undo the acceptance of the current one",
       {Press{kControlLeft}, Press{kA}, Press{kQ}, Answer{1, valid("Control+Q")},
        Answer{0, refused("reserved")}},
       Feedback::accepted,
       "That works",
       "Control+Q"},
      {"modifiers held after a valid answer wait for a key",
       {Press{kControlLeft}, Press{kA}, Answer{0, valid("Control+A")}, Release{kA},
        Press{kShiftLeft}},
       Feedback::waiting,
       "Waiting for keys\u2026",
       std::nullopt},
      {"a failing check stops checking and shows the refusal",
       {Press{kA}, Answer{0, std::nullopt}},
       Feedback::refused,
       "That combination cannot be used",
       std::nullopt},
      {"a refusal shows its reason",
       {Press{kA}, Answer{0, refused("no_modifier")}},
       Feedback::refused,
       "Add a modifier \u2014 a bare key would be caught while you type.",
       std::nullopt},
      {"an unknown reason reads as the general refusal",
       {Press{kA}, Answer{0, refused("too_early")}},
       Feedback::refused,
       "That combination cannot be used",
       std::nullopt},
      {"an older answer of the same text does not replace a newer one",
       {Press{kControlLeft}, Press{kA}, Release{kA}, Release{kControlLeft},
        Answer{1, valid("Control+A")}, Answer{0, refused("reserved")}},
       Feedback::accepted,
       "That works",
       "Control+A"},
      {"the second check of the same text runs with the first answer kept",
       {Press{kControlLeft}, Press{kA}, Answer{0, valid("Control+A")}, Release{kA},
        Release{kControlLeft}},
       Feedback::checking,
       "",
       "Control+A"},
      {"a preset is checked and accept answers the canonical form",
       {Preset{0}, Answer{0, valid("Control+Shift+D")}},
       Feedback::accepted,
       "That works",
       "Control+Shift+D"},
      {"a valid answer without a canonical form answers the captured text",
       {Press{kAltRight}, Release{kAltRight}, Answer{0, valid(std::nullopt)}},
       Feedback::accepted,
       "That works",
       "RightAlt"},
      {"coming back to a combination answered before waits for its new answer",
       {Preset{1}, Answer{0, valid("RightAlt")}, Press{kA}, Answer{1, refused("no_modifier")},
        Preset{1}},
       Feedback::checking,
       "",
       std::nullopt},
      {"and takes it when it comes",
       {Preset{1}, Answer{0, valid("RightAlt")}, Press{kA}, Answer{1, refused("no_modifier")},
        Preset{1}, Answer{2, valid("RightAlt")}},
       Feedback::accepted,
       "That works",
       "RightAlt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedCheck check;
    auto picker = openPicker(check.function(), "RightAlt", {"ctrl+shift+d", "RightAlt"});
    for (const Step& step : c.steps) {
      if (const auto* p = std::get_if<Press>(&step)) {
        press(*picker, p->keycode, p->state, p->repeat);
      } else if (const auto* r = std::get_if<Release>(&step)) {
        release(*picker, r->keycode);
      } else if (const auto* preset = std::get_if<Preset>(&step)) {
        QTest::mouseClick(picker->presetButtons().at(static_cast<size_t>(preset->index)),
                          Qt::LeftButton);
      } else {
        const auto& answer = std::get<Answer>(step);
        // Stops the test when the picker asked for fewer checks than the case expects, before the
        // index reads past the end.
        ASSERT_LT(static_cast<size_t>(answer.request), check.requests.size());
        check.requests[static_cast<size_t>(answer.request)].reply(answer.verdict);
      }
    }
    EXPECT_EQ(picker->feedback(), c.feedback);
    EXPECT_EQ(picker->feedbackText(), c.text);
    // The same field tells whether accept is enabled and what it answers, so a case cannot expect
    // an answer from a disabled button.
    EXPECT_EQ(picker->acceptButton()->isEnabled(), c.accepted.has_value());
    if (c.accepted) {
      QTest::mouseClick(picker->acceptButton(), Qt::LeftButton);
      EXPECT_EQ(picker->result(), QDialog::Accepted);
      // The canonical form wins over the captured text: the preset "ctrl+shift+d" answers
      // "Control+Shift+D".
      EXPECT_EQ(picker->answer(), c.accepted);
    }
  }
}

// Request 0 is answered as valid before Q starts request 1, so the picker has already had an
// acceptable combination when it is cancelled, and must still answer nothing. Request 1 is then
// answered twice, once with the dialog closed and once with it destroyed. The stored reply
// outlives the picker, so calling it must not reach into the deleted dialog.
TEST(HotkeyPicker, CancelAnswersNothingAndLaterAnswersAreDropped) {
  ScriptedCheck check;
  auto picker = openPicker(check.function());
  press(*picker, kControlLeft);
  press(*picker, kA);
  check.requests.at(0).reply(valid("Control+A"));
  press(*picker, kQ);
  QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(picker->result(), QDialog::Rejected);
  check.requests.at(1).reply(valid("Control+Q"));
  EXPECT_FALSE(picker->answer().has_value());
  // An answer that arrives after the dialog is gone goes nowhere.
  picker.reset();
  check.requests.at(1).reply(valid("Control+Q"));
}

// Four presets go in and two buttons come out, so button indexes count the presets that remain:
// index 1 is "Meta+Shift+Space", not "RightAlt". Its label says Super for Meta, while the text
// sent to the check keeps the original spelling.
TEST(HotkeyPicker, OffersNoPresetHoldingFn) {
  ScriptedCheck check;
  auto picker =
      openPicker(check.function(), "Fn", {"Fn", "RightAlt", "Control+Fn", "Meta+Shift+Space"});
  QStringList labels;
  for (const auto* button : picker->presetButtons()) labels << button->label();
  EXPECT_EQ(labels, (QStringList{"Right Alt", "Super+Shift+Space"}));
  QTest::mouseClick(picker->presetButtons().at(1), Qt::LeftButton);
  EXPECT_EQ(check.texts(), QStringList{"Meta+Shift+Space"});
}

TEST(HotkeyPicker, NoKeyLeavesThePicker) {
  ScriptedCheck check;
  auto picker = openPicker(check.function());
  // Qt sends a ShortcutOverride before the key press. Accepting it makes Qt deliver Control with Q
  // as an ordinary key instead of triggering a shortcut bound to it.
  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Q, Qt::ControlModifier, "q");
  QApplication::sendEvent(picker->captureArea(), &override);
  EXPECT_TRUE(override.isAccepted());
  // In a dialog, Enter normally clicks the default button. Here it has to be captured as a main
  // key, so the picker stays open and asks for a check of "Enter".
  QKeyEvent enter = xKey(QEvent::KeyPress, kReturn, Qt::Key_Return);
  QApplication::sendEvent(picker->captureArea(), &enter);
  EXPECT_TRUE(picker->isVisible());
  EXPECT_EQ(check.texts(), QStringList{"Enter"});
}

// Accepting answers the core's spelling, which can differ from the one built from the held keys.
// Shift, right Alt and 2 are captured as "RightAlt+Shift+2" but answered as "Shift+RightAlt+2",
// and "PageUp" comes back as "Pageup". The cases without a main key include the releases, since
// the check is not asked for before the last modifier is up.
TEST(HotkeyPicker, ChecksWithTheCore) {
  const struct {
    const char* what;
    std::vector<KeyStep> steps;
    int preset;  // -1: none
    QString text;
    std::optional<QString> accepted;
  } cases[] = {
      {"Control, Alt and Space",
       {Press{kControlLeft}, Press{kAltLeft}, Press{kSpace}},
       -1,
       "That works",
       "Control+Alt+Space"},
      {"right Alt alone", {Press{kAltRight}, Release{kAltRight}}, -1, "That works", "RightAlt"},
      {"Shift and right Alt with 2 in the core's order",
       {Press{kShiftLeft}, Press{kAltRight}, Press{kDigit2, kShiftMask | kLevel3Mask}},
       -1,
       "That works",
       "Shift+RightAlt+2"},
      {"Shift and Page Up", {Press{kShiftRight}, Press{kPageUp}}, -1, "That works", "Shift+Pageup"},
      {"a bare letter",
       {Press{kA}},
       -1,
       "Add a modifier \u2014 a bare key would be caught while you type.",
       std::nullopt},
      {"left Alt alone",
       {Press{kAltLeft}, Release{kAltLeft}},
       -1,
       "That key is used while typing. Hold it with another key, or use Right Alt.",
       std::nullopt},
      {"Control and Shift",
       {Press{kControlLeft}, Press{kShiftLeft}, Release{kShiftLeft}, Release{kControlLeft}},
       -1,
       "The system already uses that combination.",
       std::nullopt},
      {"a key the grammar does not know",
       {Press{kControlLeft}, Press{kBracketLeft}},
       -1,
       "That key name is not one we know.",
       std::nullopt},
      {"a preset in its own spelling", {}, 0, "That works", "Control+Shift+D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto picker = openPicker(coreCheck, "", {"ctrl+shift+d"});
    play(*picker, c.steps);
    if (c.preset >= 0) {
      QTest::mouseClick(picker->presetButtons().at(static_cast<size_t>(c.preset)), Qt::LeftButton);
    }
    // No waiting is needed, because coreCheck replies during the key press, release or click that
    // asked for it. The text is compared because it tells one refusal reason from another.
    EXPECT_EQ(picker->feedbackText(), c.text);
    EXPECT_EQ(picker->acceptButton()->isEnabled(), c.accepted.has_value());
    if (c.accepted) {
      QTest::mouseClick(picker->acceptButton(), Qt::LeftButton);
      EXPECT_EQ(picker->answer(), c.accepted);
    }
  }
}

}  // namespace
}  // namespace quendrile::screens::hotkey
