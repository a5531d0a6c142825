// The first-sentence screen over a real application state: dictations arrive as native state
// events through the dictation channel, the settings come from the core, and both buttons end
// the trial through the state.
#include "interface/screens/first_sentence/first_sentence_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <memory>

#include "interface/design/qd_button.h"
#include "interface/state/tests/dictation_fixture.h"

namespace quendrile::screens::first_sentence {
namespace {

using channel::Value;
using design::QdButtonKind;

// Widgets need the full application object; it must exist before the tests' own event loop
// makes a core one.
[[maybe_unused]] const bool kWidgets = [] {
  // QApplication keeps referring to argc and argv after its constructor returns, so they are
  // static and not locals of the lambda.
  static int argc = 1;
  static char name[] = "first_sentence_screen_tests";
  static char* argv[] = {name, nullptr};
  // Never deleted, so it stays available to every test in the program.
  new QApplication(argc, argv);
  return true;
}();

// Seeds the store before the state is loaded, so each test starts with first-run setup pending and
// Right Alt as the shortcut. The state itself is made in open, or earlier by a test that needs
// something to happen before the screen exists.
class FirstSentenceScreenTest : public ui::state::testing::DictationFixture {
 protected:
  FirstSentenceScreenTest() {
    store.rows["first_run_pending"] = "true";
    store.rows["hotkey"] = "RightAlt";
  }

  // Loads the state only if the test has not done so already; the screen's constructor then takes
  // the event count as it stands at that moment.
  FirstSentenceScreen& open() {
    if (!state) ready();
    screen = std::make_unique<FirstSentenceScreen>(state->dictationPart(), state->readinessPart(),
                                                   state->settingsPart());
    screen->show();
    ui::state::testing::settle();
    return *screen;
  }

  // Sends only the state event and puts nothing into the field, so a test that wants success must
  // also call type.
  void dictate(const char* text) { sendState({{"state", "finished"}, {"text", text}}); }

  // Goes through key events, so the field's textChanged signal refreshes the button as it would
  // for a user.
  void type(const QString& text) { QTest::keyClicks(screen->field(), text); }

  void clearField() {
    screen->field()->selectAll();
    QTest::keyClick(screen->field(), Qt::Key_Backspace);
  }

  QString buttonLabel() const { return screen->button()->label(); }
  // Label and kind are checked together, because refresh sets them in two separate calls that must
  // agree.
  bool showsStart() const {
    return buttonLabel() == "Start" && screen->button()->kind() == QdButtonKind::primary;
  }
  bool showsSkip() const {
    return buttonLabel() == "Skip" && screen->button()->kind() == QdButtonKind::quiet;
  }

  // The screen holds references into the base fixture's state, so it has to go first.
  ~FirstSentenceScreenTest() override { screen.reset(); }

  std::unique_ptr<FirstSentenceScreen> screen;
};

TEST_F(FirstSentenceScreenTest, OpensWithTheTitleTheLineAndTheFocusedField) {
  open();
  EXPECT_EQ(screen->field()->objectName(), "first-sentence-field");
  // Either check is enough: hasFocus also depends on the window being active, which a test run may
  // not grant.
  EXPECT_TRUE(screen->field()->hasFocus() || QApplication::focusWidget() == screen->field())
      << "the dictation lands in the field";
  EXPECT_EQ(screen->instruction(), (InstructionParts{"Press", "Right Alt", "and talk"}));
  EXPECT_TRUE(showsSkip()) << buttonLabel().toStdString();
  EXPECT_FALSE(screen->heard());
}

TEST_F(FirstSentenceScreenTest, TheLineFollowsAChangedShortcut) {
  open();
  // No call on the screen follows; the new chip can only come from the settings part's
  // notification.
  await(state->settingsPart().updateSetting("hotkey", "Control+Alt+Space"));
  EXPECT_EQ(screen->instruction().chip, "Ctrl+Alt+Space");
}

// Walks through both halves of success: text without a dictation, then both, then a heard
// dictation with the field emptied, blank and filled again.
TEST_F(FirstSentenceScreenTest, AHeardSentenceInTheFieldSucceedsAndFollowsTheField) {
  open();
  type("Hello there.");  // what the native side types where the focus is
  EXPECT_TRUE(showsSkip()) << "typed, but nothing heard yet";
  dictate("Hello there.");
  EXPECT_TRUE(screen->heard());
  EXPECT_TRUE(showsStart()) << buttonLabel().toStdString();

  clearField();
  EXPECT_TRUE(showsSkip()) << "an emptied field no longer counts";
  type("   ");
  EXPECT_TRUE(showsSkip()) << "white space only";
  type("again");
  EXPECT_TRUE(showsStart());

  // The look at the idle state returns early because the flag is already set, so the button keeps
  // its label.
  advance(3000);  // the state returns to idle; the flag stays
  EXPECT_EQ(state->dictationPart().dictation().state, "idle");
  EXPECT_TRUE(screen->heard());
  EXPECT_TRUE(showsStart());
}

struct NotHeardCase {
  const char* name;
  Value::Map event;
};

class NotHeardTest : public FirstSentenceScreenTest,
                     public ::testing::WithParamInterface<NotHeardCase> {};

// The field is filled first, so the missing dictation is the only thing that can hold success
// back.
TEST_P(NotHeardTest, LeavesTheButtonAtSkip) {
  open();
  type("Something typed by hand.");
  sendState(GetParam().event);
  EXPECT_FALSE(screen->heard());
  EXPECT_TRUE(showsSkip()) << buttonLabel().toStdString();
}

// The first two rows have the right state and fail on their text; the other three fail on the
// state, "failed" even though it carries text.
INSTANTIATE_TEST_SUITE_P(
    States, NotHeardTest,
    ::testing::Values(NotHeardCase{"white_space", {{"state", "finished"}, {"text", "  \n "}}},
                      NotHeardCase{"no_text", {{"state", "finished"}}},
                      NotHeardCase{"refused", {{"state", "refused"}, {"reason", "secure_field"}}},
                      NotHeardCase{"failed", {{"state", "failed"}, {"text", "Hello"}}},
                      NotHeardCase{"listening", {{"state", "listening"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The state is made and the dictation sent before the screen opens, so that event is already part
// of the trial's starting count.
TEST_F(FirstSentenceScreenTest, ADictationFinishedBeforeOpeningDoesNotCount) {
  ready();
  dictate("Said before the screen opened.");
  open();
  type("Said before the screen opened.");
  // Makes the screen look at the dictation again with the event count unmoved, which must not set
  // the flag.
  await(state->settingsPart().updateSetting("sound_feedback",
                                            "true"));  // a notification of another change
  EXPECT_FALSE(screen->heard());
  EXPECT_TRUE(showsSkip());

  // The field still holds the earlier sentence. Success asks for some text there and does not
  // compare it with what was dictated.
  dictate("A new sentence.");
  EXPECT_TRUE(screen->heard()) << "a state that arrives afterwards counts";
  EXPECT_TRUE(showsStart());
}

struct FinishCase {
  const char* name;
  bool succeed;
  const char* label;
};

class FinishTest : public FirstSentenceScreenTest,
                   public ::testing::WithParamInterface<FinishCase> {};

// Runs the same click once from each label and expects the same single write of the setting.
TEST_P(FinishTest, BothButtonsEndFirstRunSetupAlike) {
  open();
  ASSERT_TRUE(state->readinessPart().showsFirstSentence() || !state->readinessPart().plan() ||
              !state->readinessPart().plan()->ready);
  if (GetParam().succeed) {
    // Dictation first and typing second, the reverse of the heard-sentence test, so both orders
    // are covered.
    dictate("Hello there.");
    type("Hello there.");
  }
  ASSERT_EQ(buttonLabel(), GetParam().label);
  // Drops what was recorded so far, so that the checks below see the click's effect alone.
  forgetCalls();
  screen->button()->click();
  // Checked before settle, so the mark must be set during the click and not when the write
  // completes.
  EXPECT_TRUE(state->readinessPart().firstRunFinished()) << "marked at once";
  EXPECT_FALSE(state->readinessPart().showsFirstSentence());
  ui::state::testing::settle();
  ASSERT_EQ(store.writes.size(), 1u);
  EXPECT_EQ(store.writes[0], (std::pair<std::string, std::string>{"first_run_pending", "false"}));
  ASSERT_TRUE(state->settingsPart().settings().has_value());
  EXPECT_FALSE(state->settingsPart().settings()->firstRunPending);
}

INSTANTIATE_TEST_SUITE_P(Buttons, FinishTest,
                         ::testing::Values(FinishCase{"skip", false, "Skip"},
                                           FinishCase{"start", true, "Start"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A failed write does not hold the user on the screen: first run counts as finished in this
// session, while the stored setting keeps its old value.
TEST_F(FirstSentenceScreenTest, AFailedWriteLeavesTheCoresMessageAndTheSettingPending) {
  open();
  store.failWithCore("settings_set", 1, "local database error: disk I/O error");
  screen->button()->click();
  ui::state::testing::settle();
  EXPECT_TRUE(state->readinessPart().firstRunFinished());
  EXPECT_EQ(state->settingsPart().error(), std::string("local database error: disk I/O error"));
  EXPECT_TRUE(state->settingsPart().settings()->firstRunPending) << "asked again at the next start";
}

}  // namespace
}  // namespace quendrile::screens::first_sentence
