// The local engine block of the general pane over the state's real engine controller and the
// scripted native end: what it shows for each state of the controller, what its controls ask
// of the controller, and the removal question.
#include "interface/screens/settings/local_engine_settings.h"

#include <gtest/gtest.h>

#include "interface/design/qd_badge.h"
#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_kinds.h"
#include "interface/design/qd_text.h"
#include "interface/native/licence_registry.h"
#include "interface/screens/settings/choice_row.h"
#include "interface/screens/settings/confirm_dialog.h"
#include "interface/screens/settings/general_rows.h"
#include "interface/screens/settings/licence_page.h"
#include "interface/screens/settings/tests/pane_fixture.h"
#include "interface/state/settings_copy.h"

namespace quendrile::screens {
namespace {

using channel::Reply;
using channel::Value;
using design::QdButton;
using design::QdStatusTone;
using design::QdText;

// Builds the native end's answer to asrStatus. Without a problem the key is left out of the map
// altogether, not sent as an empty text, so the controller sees the same shape as a status that
// has nothing to report.
Value asrStatus(bool supported, const char* selected, const char* model,
                std::optional<std::string> problem = std::nullopt) {
  Value::Map map{{"supported", supported}, {"selected", selected}, {"qwenModelState", model}};
  if (problem) map.emplace("problem", *problem);
  return Value(std::move(map));
}

// A text widget counts as shown when it is visible with that text.
bool shows(const QdText* text, const QString& expected) {
  // A widget is visible in Qt only when its parents are too, so this needs a shown page. The text
  // alone would not do, since a hidden label can still hold the expected words.
  return text->isVisible() && text->text() == expected;
}

// Opens the general page on a state whose stored rows and native answers a test sets beforehand.
// They have to be in place before openBlock, which creates the state if there is none and triggers
// the first status request. To start over with other answers, a test resets the page first and
// then the state it was built on.
class LocalEngineSettingsTest : public testing::PaneFixture {
 protected:
  LocalEngineSettingsTest() {
    store.rows[std::string("launch_at_login_synced")] = std::string("true");
    // The default for tests that set no status of their own: supported, whisper selected, no model
    // present.
    native.answer("asrStatus", asrStatus(true, "whisper", "absent"));
  }

  QString t(const char* key) const {
    // The words come from the copy of the running state, so this can be called only once a state
    // exists. That is why the case tables below hold keys and functions instead of finished texts.
    return QString::fromStdString(settingsCopyOf(state->readinessPart()).text(key));
  }

  // Opens the general page and returns its local engine block, once its first status is in.
  LocalEngineSettings& openBlock(int width = 900) {
    // An existing state is kept. After state.reset() a new one is built here, and with it a new
    // controller that knows nothing of the previous case.
    if (!state) ready();
    page = std::make_unique<GeneralSettingsPage>(*state, nullptr, &licences);
    testing::showSized(*page, width, 800);
    auto* block =
        widget<LocalEngineSettings>(QStringLiteral("local-engine"), SettingsCategory::dictation);
    EXPECT_NE(block, nullptr);
    // If asrStatus is held, settling ends without an answer and the block is returned in its
    // loading state.
    settleWrites();
    return *block;
  }

  native::LocalAsrController& controller() { return state->localAsr(); }

  // Starts an install that the native side holds, with the status that offers it.
  LocalEngineSettings& installing() {
    // Held before the click, so that the call stays unanswered and the controller still counts as
    // installing when this returns. A test ends the install by setting an answer and calling
    // answerHeld.
    native.hold("installQwenModel");
    LocalEngineSettings& block = openBlock();
    EXPECT_TRUE(block.installButton()->isVisible());
    block.installButton()->click();
    settleWrites();
    EXPECT_TRUE(controller().installing());
    return block;
  }

  void progress(std::int64_t received, std::int64_t total) {
    native.sendEvent("qwenModelProgress",
                     Value::map({{"receivedBytes", received}, {"totalBytes", total}}));
    settleWrites();
  }

  // The test framework builds a new fixture for each test, so the registry starts empty and its
  // size counts only what that test registered.
  native::LicenceRegistry licences;
};

TEST_F(LocalEngineSettingsTest, TheBlockStandsUnderTheEngineTitleAboveTheCloudSwitch) {
  openBlock();
  const QStringList keys = rows();
  // Sections are listed as "§title/category", so the row is found by its shown title and the next
  // two are checked by position. Reading with value() gives an empty text past the end, which
  // makes a list that is too short fail as a mismatch.
  const int title = keys.indexOf("§" + t("local_engine_title") + "/dictation");
  ASSERT_GE(title, 0);
  EXPECT_EQ(keys.value(title + 1), "local-engine");
  EXPECT_EQ(keys.value(title + 2), "cloud_dictation");
  EXPECT_EQ(native.callsOf("asrStatus").size(), 1u) << "opening asks for a fresh status";
  EXPECT_EQ(&state->localAsr(), state->existingLocalAsr());
}

TEST_F(LocalEngineSettingsTest, StatusesAndWhatShows) {
  struct Case {
    const char* name;
    std::optional<Value> status;  // none: the status never arrives
    std::function<void(LocalEngineSettings&)> check;
  };
  const std::vector<Case> cases = {
      {"no_status_yet", std::nullopt,
       [this](LocalEngineSettings& b) {
         // No badge, because nothing is known about the model yet; for the same reason neither
         // installing nor removing is offered.
         EXPECT_EQ(b.badge(), nullptr);
         EXPECT_FALSE(b.installButton()->isVisible());
         EXPECT_FALSE(b.removeButton()->isVisible());
         EXPECT_TRUE(b.refreshButton()->isVisible());
         EXPECT_FALSE(b.refreshButton()->isEnabled()) << "disabled while loading";
         EXPECT_TRUE(b.busyBar()->isVisible());
         EXPECT_EQ(b.busyBar()->accessibleName(), t("local_engine_loading"));
         EXPECT_FALSE(b.menu()->isEnabled());
         EXPECT_FALSE(b.qwenEntryEnabled());
       }},
      {"not_supported", asrStatus(false, "whisper", "absent"),
       [this](LocalEngineSettings& b) {
         EXPECT_FALSE(b.qwenEntryEnabled());
         EXPECT_TRUE(shows(b.availabilityText(), t("local_engine_unsupported")));
         EXPECT_FALSE(b.installButton()->isVisible());
         EXPECT_FALSE(b.downloadNoteText()->isVisible());
         // Nothing to install where it cannot run: the reason stands alone.
         EXPECT_EQ(b.badge(), nullptr);
         EXPECT_FALSE(b.busyBar()->isVisible());
         // Only the qwen entry is off here, and the menu still works. While loading, by contrast,
         // the whole menu is disabled.
         EXPECT_TRUE(b.menu()->isEnabled());
       }},
      {"helper_unavailable", asrStatus(true, "whisper", "absent", "helper_unavailable"),
       [this](LocalEngineSettings& b) {
         EXPECT_EQ(b.menu()->currentData().toString(), "whisper");
         // The status says supported, but the reported problem outweighs that: the entry is off,
         // and installing, removing and refreshing are all hidden. Only the licences stay within
         // reach.
         EXPECT_FALSE(b.qwenEntryEnabled());
         EXPECT_TRUE(shows(b.availabilityText(), t("local_engine_unavailable")));
         EXPECT_FALSE(b.installButton()->isVisible());
         EXPECT_FALSE(b.removeButton()->isVisible());
         EXPECT_FALSE(b.refreshButton()->isVisible());
         EXPECT_TRUE(b.licencesButton()->isVisible());
         EXPECT_EQ(b.licencesButton()->label(), "Licenses");
       }},
      {"supported_not_installed", asrStatus(true, "whisper", "absent"),
       [this](LocalEngineSettings& b) {
         EXPECT_FALSE(b.availabilityText()->isVisible());
         EXPECT_TRUE(shows(b.downloadNoteText(), t("local_engine_download_note")));
         EXPECT_TRUE(b.installButton()->isVisible());
         EXPECT_EQ(b.installButton()->label(), t("local_engine_install"));
         EXPECT_EQ(b.installButton()->kind(), design::QdButtonKind::primary);
         EXPECT_FALSE(b.qwenEntryEnabled()) << "no model: nothing to switch to";
       }},
      {"needs_repair", asrStatus(true, "whisper", "invalid"),
       [this](LocalEngineSettings& b) {
         // A failed ASSERT returns from this lambda only, so it protects the badge accesses below
         // while the loop still goes on to the next case.
         ASSERT_NE(b.badge(), nullptr);
         EXPECT_EQ(b.badge()->tone(), QdStatusTone::warning);
         EXPECT_EQ(b.badge()->labelText()->text(), t("local_engine_invalid"));
         // An invalid model can be fetched again or thrown away: the install button serves for the
         // first under its retry label, and the remove button is offered beside it.
         EXPECT_EQ(b.installButton()->label(), t("local_engine_retry"));
         EXPECT_TRUE(b.removeButton()->isVisible());
         EXPECT_TRUE(b.removeButton()->isEnabled());
       }},
      {"installed_whisper_chosen", asrStatus(true, "whisper", "ready"),
       [this](LocalEngineSettings& b) {
         ASSERT_NE(b.badge(), nullptr);
         EXPECT_EQ(b.badge()->tone(), QdStatusTone::neutral);
         EXPECT_EQ(b.badge()->labelText()->text(), t("local_engine_installed"));
         EXPECT_TRUE(b.qwenEntryEnabled());
         EXPECT_FALSE(b.installButton()->isVisible());
         // Whisper is in use, so the installed model is free to go and no hint has to explain a
         // disabled button. With qwen chosen both turn round, as the next test shows.
         EXPECT_TRUE(b.removeButton()->isEnabled());
         EXPECT_FALSE(b.removeHintText()->isVisible());
         EXPECT_FALSE(b.localNoteText()->isVisible());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The page goes before the state it was built on. Calls still held from the case before, such
    // as the status that never arrived, are then answered and settled so that they cannot run into
    // the next case.
    page.reset();
    state.reset();
    native.answerHeld();
    settleWrites();
    native.clearCalls();
    if (c.status) {
      native.answer("asrStatus", *c.status);
    } else {
      native.hold("asrStatus");
    }
    c.check(openBlock());
  }
}

TEST_F(LocalEngineSettingsTest, QwenChosenAndInstalled) {
  // The stored choice and the engine the native side reports agree here. When the store says qwen
  // but the status reports whisper with a problem, the block shows a failed switch instead, as in
  // the refresh test.
  store.rows[std::string("local_asr_engine")] = std::string("qwen");
  native.answer("asrStatus", asrStatus(true, "qwen", "ready"));
  LocalEngineSettings& block = openBlock();
  EXPECT_EQ(block.menu()->currentData().toString(), "qwen");
  EXPECT_TRUE(block.removeButton()->isVisible());
  EXPECT_FALSE(block.removeButton()->isEnabled()) << "the chosen engine's model stays";
  EXPECT_TRUE(shows(block.removeHintText(), t("local_engine_remove_hint")));
  EXPECT_TRUE(shows(block.localNoteText(), t("local_engine_local_note")));
  EXPECT_FALSE(block.switchFailedText()->isVisible());
  EXPECT_FALSE(block.refreshButton()->isVisible());
}

TEST_F(LocalEngineSettingsTest, ChoosingAnEngineInTheMenuSelectsIt) {
  native.answer("asrStatus", asrStatus(true, "whisper", "ready"));
  LocalEngineSettings& block = openBlock();
  // Replaced only after the block has opened on whisper, so that a status asked for after the
  // switch reports the new engine.
  native.answer("asrStatus", asrStatus(true, "qwen", "ready"));
  block.menu()->setCurrentIndex(1);
  // QComboBox emits activated only when a user picks an entry, not on setCurrentIndex, so the
  // signal is sent by hand. Index 1 is the qwen entry.
  Q_EMIT block.menu()->activated(1);
  settleWrites();
  // A choice goes to two places, the native side and the store, and both are checked along with
  // the menu.
  ASSERT_EQ(native.callsOf("setAsrEngine").size(), 1u);
  EXPECT_EQ(native.callsOf("setAsrEngine")[0], Value::map({{"engine", "qwen"}}));
  EXPECT_EQ(store.rows[std::string("local_asr_engine")], "qwen");
  EXPECT_EQ(block.menu()->currentData().toString(), "qwen");
}

TEST_F(LocalEngineSettingsTest, InstallProgressVerifyingAndCancel) {
  LocalEngineSettings& block = installing();
  EXPECT_TRUE(block.installArea()->isVisible());
  EXPECT_FALSE(block.installButton()->isVisible());
  EXPECT_EQ(block.installProgress()->labelText()->text(), t("local_engine_downloading"));
  EXPECT_FALSE(block.installProgress()->value().has_value()) << "no size yet: indeterminate";
  EXPECT_FALSE(block.percentText()->isVisible());

  // The bar takes the exact fraction 0.999, while the text is cut down and not rounded: 99.9
  // becomes 99%. So it does not read 100% while bytes are still missing.
  progress(999, 1000);
  ASSERT_TRUE(block.installProgress()->value().has_value());
  EXPECT_DOUBLE_EQ(*block.installProgress()->value(), 0.999);
  EXPECT_TRUE(shows(block.percentText(), QStringLiteral("99%")));
  EXPECT_EQ(block.installProgress()->accessibleName(), t("local_engine_downloading"));

  // Received equal to total means that the download is over although the install call has not
  // returned. The block then says it is verifying and drops the percentage, since no measure is
  // left.
  progress(1000, 1000);
  EXPECT_EQ(block.installProgress()->labelText()->text(), t("local_engine_verifying"));
  EXPECT_EQ(block.installProgress()->labelText()->accessibleName(), t("local_engine_verifying"))
      << "the label is announced";
  EXPECT_FALSE(block.installProgress()->value().has_value()) << "verifying: indeterminate";
  EXPECT_FALSE(block.percentText()->isVisible());

  EXPECT_TRUE(block.cancelButton()->isEnabled());
  // Held so that the cancelling state lasts long enough to be looked at. The install can still be
  // cancelled during verifying.
  native.hold("cancelQwenModelInstall");
  block.cancelButton()->click();
  settleWrites();
  EXPECT_EQ(block.installProgress()->labelText()->text(), t("local_engine_cancelling"));
  EXPECT_FALSE(block.cancelButton()->isEnabled()) << "one cancel at a time";
  EXPECT_EQ(native.callsOf("cancelQwenModelInstall").size(), 1u);

  // The native side ends the install as cancelled: no failure is shown.
  native.answer("installQwenModel", Value(false));
  // Releases both the install and the cancel. The install ends with false, which the next test
  // treats as a failed install; here a cancel was asked for first, so no failure appears and the
  // button reads install, not retry.
  native.answerHeld();
  settleWrites();
  EXPECT_FALSE(block.installArea()->isVisible());
  EXPECT_FALSE(block.failureText()->isVisible());
  EXPECT_EQ(block.installButton()->label(), t("local_engine_install"));
}

// A failed cancel (a channel call that throws; no native answer makes one) shows the install
// failure's text as well, through the same textKey.
TEST_F(LocalEngineSettingsTest, EachFailureShowsItsText) {
  struct Case {
    const char* name;
    const char* textKey;
    // Runs on an open block where everything has succeeded so far, and has to leave one failure in
    // the controller.
    std::function<void(LocalEngineSettings&)> cause;
  };
  const std::vector<Case> cases = {
      {"status", "local_engine_status_failed",
       [this](LocalEngineSettings&) {
         // A status request fails through an error reply, whereas the switch, install and removal
         // cases fail through the plain value false.
         native.answer("asrStatus", [](const Value&) { return Reply::error("failed", "no"); });
         ui::state::testing::run(controller().refresh());
       }},
      {"selection", "local_engine_switch_failed",
       [this](LocalEngineSettings&) {
         native.answer("setAsrEngine", Value(false));
         ui::state::testing::run(controller().select(native::LocalAsrEngine::qwen));
       }},
      {"persistence", "local_engine_save_failed",
       [this](LocalEngineSettings&) {
         // The native side still accepts the switch here and only the write to the store fails,
         // which is why this case has a text other than that of a refused switch.
         store.failWithCore("settings_set", 1, "disk I/O error");
         ui::state::testing::run(controller().select(native::LocalAsrEngine::qwen));
       }},
      {"install", "local_engine_install_failed",
       [this](LocalEngineSettings& b) {
         native.answer("installQwenModel", Value(false));
         b.installButton()->click();
         settleWrites();
         // The status still says absent, which normally gives the install label, so it is the
         // failure that turns it into retry.
         EXPECT_EQ(b.installButton()->label(), t("local_engine_retry"));
       }},
      {"removal", "local_engine_remove_failed",
       [this](LocalEngineSettings&) {
         native.answer("removeQwenModel", Value(false));
         // Called on the controller directly, past the remove button and its question.
         ui::state::testing::run(controller().remove());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page.reset();
    state.reset();
    // The scripted store and native end outlive the state, so whatever the previous case changed
    // is put back to success before the block opens. Otherwise a refused switch, for example,
    // would carry over into the persistence case.
    store.rows[std::string("local_asr_engine")] = std::string("whisper");
    native.answer("asrStatus", asrStatus(true, "whisper", "absent"));
    native.answer("setAsrEngine", Value(true));
    native.answer("installQwenModel", Value(true));
    native.answer("removeQwenModel", Value(true));
    native.answer("cancelQwenModelInstall", Value());
    LocalEngineSettings& block = openBlock();
    c.cause(block);
    settleWrites();
    // The failure is followed through three layers: the controller holds one, it maps to the
    // expected key, and the block shows the words for that key.
    ASSERT_TRUE(controller().failure().has_value());
    EXPECT_EQ(native::textKey(*controller().failure()), std::string_view(c.textKey));
    EXPECT_TRUE(shows(block.failureText(), t(c.textKey)));
    EXPECT_EQ(block.failureText()->accessibleName(), t(c.textKey)) << "announced";
    // Each of the five failures offers a refresh, not just the failed status.
    EXPECT_TRUE(block.refreshButton()->isVisible());
    native.answerHeld();
    settleWrites();
  }
}

TEST_F(LocalEngineSettingsTest, RefreshChoosesQwenAgainWhenItIsTheChoice) {
  store.rows[std::string("local_asr_engine")] = std::string("qwen");
  native.answer("asrStatus", asrStatus(true, "whisper", "ready", "helper_failed"));
  LocalEngineSettings& block = openBlock();
  // No switch was attempted in this test: the stored choice is qwen while the native side reports
  // whisper and a problem, and that is enough to show the failed switch.
  EXPECT_TRUE(shows(block.switchFailedText(), t("local_engine_switch_failed")));
  ASSERT_TRUE(block.refreshButton()->isVisible());
  // Forgets the calls made while opening, so the counts below belong to the button alone.
  native.clearCalls();
  block.refreshButton()->click();
  settleWrites();
  ASSERT_EQ(native.callsOf("setAsrEngine").size(), 1u);
  EXPECT_EQ(native.callsOf("setAsrEngine")[0], Value::map({{"engine", "qwen"}}));

  // With Whisper chosen the same button only asks again.
  page.reset();
  state.reset();
  store.rows[std::string("local_asr_engine")] = std::string("whisper");
  // The failed status is what makes the refresh button appear when whisper is chosen.
  native.answer("asrStatus", [](const Value&) { return Reply::error("failed", "no"); });
  LocalEngineSettings& again = openBlock();
  native.clearCalls();
  again.refreshButton()->click();
  settleWrites();
  EXPECT_TRUE(native.callsOf("setAsrEngine").empty());
  EXPECT_EQ(native.callsOf("asrStatus").size(), 1u);
}

TEST_F(LocalEngineSettingsTest, TheRemovalQuestionRemovesOnlyOnYes) {
  native.answer("asrStatus", asrStatus(true, "whisper", "ready"));
  LocalEngineSettings& block = openBlock();

  struct Dismissal {
    const char* name;
    std::function<void(ConfirmDialog&)> dismiss;
  };
  const Dismissal dismissals[] = {
      {"cancel_button", [](ConfirmDialog& d) { d.noButton()->click(); }},
      {"escape", [](ConfirmDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
      // A popup has the mouse: a press anywhere reaches it, here one beside its edge.
      {"click_outside",
       [](ConfirmDialog& d) {
         // The point is in the dialog's own coordinates, so x = -20 lies 20 pixels to the left of
         // its edge, at half its height.
         QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(-20, d.height() / 2));
       }},
  };
  for (const Dismissal& d : dismissals) {
    SCOPED_TRACE(d.name);
    block.removeButton()->click();
    QApplication::processEvents();
    ConfirmDialog* dialog = block.removalDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->titleText()->text(), t("local_engine_remove"));
    EXPECT_EQ(dialog->bodyText()->text(), t("local_engine_remove_confirm"));
    EXPECT_EQ(dialog->noButton()->label(), t("shortcut_cancel"));
    d.dismiss(*dialog);
    settleWrites();
    // Null again after closing, so the next round is sure to get a new question and not the one
    // just dismissed.
    EXPECT_EQ(block.removalDialog(), nullptr) << "closed";
    EXPECT_TRUE(native.callsOf("removeQwenModel").empty());
  }

  block.removeButton()->click();
  QApplication::processEvents();
  ASSERT_NE(block.removalDialog(), nullptr);
  block.removalDialog()->yesButton()->click();
  settleWrites();
  // The calls are not cleared between the rounds, so a count of 1 covers the three refusals as
  // well as this one yes.
  EXPECT_EQ(native.callsOf("removeQwenModel").size(), 1u);
}

TEST_F(LocalEngineSettingsTest, TheLicencesButtonOpensThePageOverTheRegistry) {
  LocalEngineSettings& block = openBlock();
  block.licencesButton()->click();
  QApplication::processEvents();
  block.licencesButton()->click();
  QApplication::processEvents();
  EXPECT_EQ(licences.size(), 2u) << "two openings register the notices once";
  int windows = 0;
  // The block gives no access to the windows it opens, so they are found by type among the
  // application's top-level widgets. The list is a copy, which allows closing windows while
  // walking through it.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* window = dynamic_cast<LicenceWindow*>(top)) {
      ++windows;
      EXPECT_EQ(window->page()->packages().size(), 3u) << "each component once";
      window->close();
    }
  }
  // Each click opens a window of its own, although the registry behind them is shared.
  EXPECT_EQ(windows, 2);
  settleWrites();
}

}  // namespace
}  // namespace quendrile::screens
