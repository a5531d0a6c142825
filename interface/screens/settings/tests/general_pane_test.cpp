// The general settings page over a real application state: its rows under each condition,
// the writes of its controls, the notices, the shortcut rows, the backup block and the
// last-dictated-app row. Native answers come from the scripted native end, settings, checks
// and plans from the real core behind the scripted store.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <optional>
#include <string>

#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_desktop_page.h"
#include "interface/design/qd_notice.h"
#include "interface/design/qd_text.h"
#include "interface/design/shortcut_label.h"
#include "interface/screens/hotkey/hotkey_picker.h"
#include "interface/screens/settings/backup_block.h"
#include "interface/screens/settings/general_rows.h"
#include "interface/screens/settings/hint_row.h"
#include "interface/screens/settings/hotkey_field.h"
#include "interface/screens/settings/last_dictated_app.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/screens/settings/settings_shell.h"
#include "interface/screens/settings/tests/pane_fixture.h"
#include "interface/screens/settings/toggle_row.h"
#include "interface/state/settings_copy.h"

namespace quendrile::screens {
namespace {

using channel::Value;
using settings_rows::Choice;
using settings_rows::Toggle;

// The helpers build the expected texts and row keys from the loaded state, so a state must be
// ready before they are called.
class GeneralPaneTest : public testing::PaneFixture {
 protected:
  // Looks the text up in the same copy the pane uses, so a change of wording does not break the
  // tests.
  QString t(const char* key) const {
    return QString::fromStdString(settingsCopyOf(state->readinessPart()).text(key));
  }
  QString section(const char* key, const char* category) const {
    return "§" + t(key) + "/" + category;
  }
  // The expected rows come from the state's own list and in its order, so the tests do not fix
  // which applications are preset.
  QStringList appRows() const {
    QStringList keys;
    for (const auto& app : state->settingsPart().settings()->appContext) {
      keys << "app_context:" + QString::fromStdString(app.bundleId);
    }
    return keys;
  }
  QStringList toneRows() const {
    QStringList keys;
    for (const auto& tone : state->settingsPart().settings()->tone) {
      keys << "tone:" + QString::fromStdString(tone.category);
    }
    return keys;
  }
  int callsOf(const char* method) const { return static_cast<int>(native.callsOf(method).size()); }
  // The keys have more text after the prefix, so the row is found by its beginning. Null means
  // that no such row exists or that it is not a notice.
  design::QdNotice* noticeStartingWith(const QString& prefix) {
    const QString key = rowStartingWith(prefix);
    if (key.isEmpty()) return nullptr;
    return dynamic_cast<design::QdNotice*>(page->list()->rowWidget(key));
  }
};

TEST_F(GeneralPaneTest, ShowsProgressUntilTheSettingsArrive) {
  make(companions());
  // Built directly and not through open(), because the page has to be seen before the settings are
  // loaded.
  page = std::make_unique<GeneralSettingsPage>(*state);
  testing::showSized(*page, 800, 600);
  EXPECT_TRUE(page->showsProgress());
  EXPECT_TRUE(page->progress()->isVisible());
  EXPECT_FALSE(page->progress()->value().has_value()) << "an indeterminate bar";
  EXPECT_TRUE(page->rows().empty());

  // The page is not touched after this: it has to swap the progress bar for its rows by itself.
  ui::state::testing::run(state->load());
  EXPECT_FALSE(page->showsProgress());
  EXPECT_TRUE(page->page()->isVisible());
  EXPECT_EQ(page->page()->titleText()->text(), t("title"));
  EXPECT_EQ(page->list()->shown(), SettingsCategory::dictation);
}

TEST_F(GeneralPaneTest, RowsFollowTheConditions) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    // A function and not a list, because the keys contain texts, applications and tones that are
    // known only after the case has been opened.
    std::function<QStringList()> expected;
  };
  // The rows from the section of the quick note up to the language hint never change.
  const auto head = [this]() {
    return QStringList{section("section_dictation", "dictation"),
                       "hotkey",
                       "trigger_mode",
                       "cancel_key",
                       "input_device",
                       section("local_engine_title", "dictation"),
                       "local-engine",
                       "cloud_dictation",
                       section("quicknote", "dictation"),
                       "quicknote_hotkey",
                       "sticky_fade_days",
                       section("section_text", "text"),
                       "language",
                       "hint:language_auto_why",
                       "processing_mode"};
  };
  // The insertion row heads this part because it closes the text tab: it follows the processing
  // row directly, or the application and tone rows when those are there.
  const auto tail = [this]() {
    return QStringList{"insertion_mode",
                       section("section_device", "device"),
                       "history_retention",
                       "sound_feedback",
                       "voice_bar",
                       "launch_at_login",
                       section("appearance", "appearance"),
                       "appearance",
                       section("section_backup", "device"),
                       "backup"};
  };
  // The rows that polishing adds between the processing and the insertion row. The application
  // section belongs to polishing as such, the tone section only to a settings object that has
  // tones.
  const auto polishRows = [this](bool tones) {
    QStringList rows{"hint:processing_polish_why", section("section_app_context", "text"),
                     "hint:app_context_why", "last-app"};
    rows << appRows();
    if (tones) rows << section("section_tone", "text") << "hint:tone_why" << toneRows();
    return rows;
  };
  // Each case differs from the first in one thing: the processing mode, the tones or a reset
  // setting.
  const std::vector<Case> cases = {
      {"exact_clean", []() {}, [&]() { return head() + tail(); }},
      {"polish_with_tones", [this]() { store.rows["processing_mode"] = "polish"; },
       [&]() {
         // Makes sure this case really has tones; with none it would expect nearly the same rows
         // as the next one.
         EXPECT_FALSE(state->settingsPart().settings()->tone.empty());
         return head() + polishRows(true) + tail();
       }},
      {"polish_without_tones",
       [this]() {
         store.rows["processing_mode"] = "polish";
         // The tones are taken out of the loaded settings, since the stored rows alone do not
         // yield a polish mode without them.
         store.adjustSettings = [](native::AppSettings& s) { s.tone.clear(); };
       },
       [&]() { return head() + polishRows(false) + tail(); }},
      {"verbatim", [this]() { store.rows["processing_mode"] = "verbatim"; },
       [&]() { return head() + tail(); }},
      {"reset_settings",
       [this]() {
         store.adjustSettings = [](native::AppSettings& s) {
           s.reverted = {{"history_retention", "unknown value"}};
         };
       },
       [&]() { return QStringList{rowStartingWith("reverted:")} + head() + tail(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The page refers to the state, so it is destroyed first.
    page.reset();
    state.reset();
    // All rows are replaced, so the processing mode of one case does not reach the next.
    store.rows = {{"language", "en"}, {"launch_at_login_synced", "true"}};
    store.adjustSettings = nullptr;
    c.arrange();
    open();
    // Has to come after open(), for the expected keys are read from the new state.
    const QStringList expected = c.expected();
    EXPECT_EQ(rows(), expected) << rows().join(" | ").toStdString();
  }
}

// The cancel key row offers no key of the dictation shortcut, and a warning beside it while
// the native side says another application keeps the chosen key.
TEST_F(GeneralPaneTest, TheCancelKeyRowLeavesOutTheShortcutsKeysAndSaysWhenItIsTaken) {
  // Lists the values behind the entries and not their labels. A missing row gives an empty list,
  // which matches none of the expectations below.
  const auto offered = [this] {
    QStringList values;
    auto* choice = widget<Choice>("cancel_key", SettingsCategory::dictation);
    if (!choice) return values;
    for (int i = 0; i < choice->selector()->count(); ++i) {
      values << choice->selector()->itemData(i).toString();
    }
    return values;
  };
  store.rows["hotkey"] = "RightAlt";
  open();
  EXPECT_EQ(offered(), (QStringList{"escape", "f13", "none"}));
  EXPECT_TRUE(rowStartingWith("cancel-key-taken").isEmpty());

  // Reports a key that the native side could not get; settle() lets the event reach the state and
  // the page.
  native.sendEvent("cancelKeyTaken", Value::map({{"key", "escape"}, {"taken", true}}));
  ui::state::testing::settle();
  const QStringList shown = rows();
  const auto at = shown.indexOf("cancel_key");
  ASSERT_GE(at, 0);
  // The position after the row must exist before it is read.
  ASSERT_LT(at + 1, shown.size());
  // The warning belongs directly under the control it is about, not among the notices at the top.
  EXPECT_TRUE(shown[at + 1].startsWith("cancel-key-taken")) << shown.join(" | ").toStdString();
  design::QdNotice* notice = noticeStartingWith("cancel-key-taken");
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->kind(), design::QdNoticeKind::warning);
  EXPECT_EQ(notice->titleText()->text(), "Escape is taken by the desktop");
  EXPECT_EQ(notice->bodyText()->text(), t("cancel_key_taken_body"));

  // Another key is free; given back, the warning goes.
  native.sendEvent("cancelKeyTaken", Value::map({{"key", "f13"}, {"taken", false}}));
  ui::state::testing::settle();
  // The news that F13 is free says nothing about Escape, which is the chosen key, so the warning
  // stays.
  EXPECT_FALSE(rowStartingWith("cancel-key-taken").isEmpty());
  native.sendEvent("cancelKeyTaken", Value::map({{"key", "escape"}, {"taken", false}}));
  ui::state::testing::settle();
  EXPECT_TRUE(rowStartingWith("cancel-key-taken").isEmpty());

  // Under another shortcut the right Alt key is offered again.
  page.reset();
  // A new state is made, so that the changed shortcut is read from the store.
  state.reset();
  store.rows["hotkey"] = "Control+Shift+Space";
  open();
  EXPECT_EQ(offered(), (QStringList{"escape", "f13", "right_option", "none"}));
}

TEST_F(GeneralPaneTest, ARefusedWriteShowsNotSavedUntilDismissed) {
  open();
  auto* trigger = widget<Choice>("trigger_mode", SettingsCategory::dictation);
  // The starting value is remembered and not assumed; the pick below then takes the other one, so
  // that it is a real change.
  const QString stored = trigger->value();
  // Makes the next settings write fail with this message, which has to arrive unchanged in the
  // notice.
  store.failWithCore("settings_set", 1, "The settings could not be written.");
  pick(trigger, stored == "toggle" ? "push_to_talk" : "toggle");

  ASSERT_EQ(state->settingsPart().error(),
            std::optional<std::string>("The settings could not be written."));
  // The notice stands before all other rows, including the captions.
  EXPECT_TRUE(rows().first().startsWith("not-saved:")) << rows().join(" | ").toStdString();
  design::QdNotice* notice = noticeStartingWith("not-saved:");
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->kind(), design::QdNoticeKind::negative);
  EXPECT_EQ(notice->titleText()->text(), t("not_saved"));
  EXPECT_EQ(notice->bodyText()->text(), "The settings could not be written.");
  // A refused value must not stay on show, as it would look saved.
  EXPECT_EQ(trigger->value(), stored) << "the control keeps showing the stored value";
  EXPECT_TRUE(page->list()->topRowsArea()->isVisible());

  // Above every tab.
  page->list()->select(SettingsCategory::device);
  QApplication::processEvents();
  // The notice sits in the area above the tabs, so it is still visible after the change to another
  // tab.
  EXPECT_TRUE(notice->isVisible());

  ASSERT_NE(notice->actionButton(), nullptr);
  EXPECT_EQ(notice->actionButton()->label(), t("dismiss"));
  QTest::mouseClick(notice->actionButton(), Qt::LeftButton);
  QApplication::processEvents();
  // Dismissing clears the error in the state itself; a notice that only hid could return with the
  // next build of the rows.
  EXPECT_FALSE(state->settingsPart().error().has_value());
  EXPECT_TRUE(rowStartingWith("not-saved:").isEmpty());
}

TEST_F(GeneralPaneTest, ALaterGoodWriteClearsNotSaved) {
  open();
  // The refusal is used up by the first pick, so picking the same value again succeeds.
  store.failWithCore("settings_set", 1, "Disk full.");
  auto* history = widget<Choice>("history_retention", SettingsCategory::device);
  pick(history, "7d");
  ASSERT_FALSE(rowStartingWith("not-saved:").isEmpty());
  pick(history, "7d");
  // Nobody pressed the dismiss button here: the successful write alone takes the notice away.
  EXPECT_TRUE(rowStartingWith("not-saved:").isEmpty());
  EXPECT_EQ(history->value(), "7d");
}

TEST_F(GeneralPaneTest, ABadRetentionValueKeepsHistoryAndSaysSoInWords) {
  // The core reads the stored rows; an unreadable retention keeps history for 30 days.
  store.rows["history_retention"] = "90 days";
  // Neither on nor off, so this row is reset as well and the notice has to list two settings.
  store.rows["sound_feedback"] = "loud";
  open();
  EXPECT_EQ(state->settingsPart().settings()->history, "30d");
  design::QdNotice* notice = noticeStartingWith("reverted:");
  ASSERT_NE(notice, nullptr);
  // One line for each reset setting, with the row's label and the option's label instead of the
  // stored key and value.
  EXPECT_EQ(notice->bodyText()->text(),
            "Keep history was reset to 30 days\nSound cues was reset to On");
  // The control shows the value now in force, not the unreadable one from the store.
  EXPECT_EQ(widget<Choice>("history_retention", SettingsCategory::device)->value(), "30d");
}

TEST_F(GeneralPaneTest, TheResetNoticeListsEveryResetSetting) {
  store.adjustSettings = [](native::AppSettings& s) {
    // Only the list of resets is set, and the settings themselves stay as loaded. The shortcut's
    // line is therefore worked out from the loaded shortcut, and the reasons given here do not
    // appear in the text.
    s.reverted = {{"history_retention", "unknown value"}, {"hotkey", "reserved"}};
  };
  open();
  design::QdNotice* notice = noticeStartingWith("reverted:");
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->kind(), design::QdNoticeKind::warning);
  EXPECT_EQ(notice->titleText()->text(), t("reverted_title"));
  EXPECT_EQ(
      notice->bodyText()->text(),
      "Keep history was reset to 30 days\nShortcut was reset to " +
          design::shortcutLabel(QString::fromStdString(state->settingsPart().settings()->hotkey)));
  // Unlike the notice about a refused write, this one offers no button to dismiss it.
  EXPECT_EQ(notice->actionButton(), nullptr);
  // The area above the tabs is limited in height, so a long list of resets cannot push the
  // settings out of view.
  EXPECT_LE(page->list()->topRowsArea()->height(), SettingsList::topRowsMaxHeight);

  // The next load without resets takes it away.
  store.adjustSettings = nullptr;
  // Any successful write will do: the settings that come back with it no longer carry resets.
  await(state->settingsPart().updateSetting("sound_feedback", "true"));
  EXPECT_TRUE(rowStartingWith("reverted:").isEmpty());
}

TEST_F(GeneralPaneTest, HoldToTalkIsWrittenAndItsDescriptionShows) {
  store.rows["trigger_mode"] = "toggle";
  open();
  auto* trigger = widget<Choice>("trigger_mode", SettingsCategory::dictation);
  // The description belongs to the selected option and not to the row, so it has to change with
  // the pick below.
  EXPECT_EQ(trigger->descriptionText()->text(), t("trigger_toggle_why"));
  // Drops what opening the pane has recorded, so that only the writes of the pick are compared.
  forgetCalls();
  pick(trigger, "push_to_talk");
  EXPECT_EQ(writesOf("trigger_mode"),
            (std::vector<std::pair<std::string, std::string>>{{"trigger_mode", "push_to_talk"}}));
  EXPECT_EQ(state->settingsPart().settings()->trigger, "push_to_talk");
  EXPECT_EQ(trigger->value(), "push_to_talk");
  EXPECT_EQ(trigger->descriptionText()->text(), t("trigger_hold_why"));
}

TEST_F(GeneralPaneTest, PickingTheSelectedOptionStillWritesOnce) {
  // The stored value and the pick are the same, so the control itself sees no change and must pass
  // the choice on all the same.
  store.rows["insertion_mode"] = "clipboard";
  open();
  auto* insertion = widget<Choice>("insertion_mode", SettingsCategory::text);
  forgetCalls();
  pick(insertion, "clipboard");
  EXPECT_EQ(writesOf("insertion_mode").size(), 1u);
  // The mode goes to the native side as well as to the store, and there too just once.
  EXPECT_EQ(callsOf("setInsertion"), 1);
}

TEST_F(GeneralPaneTest, SwitchingToPolishAddsTheToneSectionsAndMovesInsertion) {
  store.rows["processing_mode"] = "exact_clean";
  open();
  auto* processing = widget<Choice>("processing_mode", SettingsCategory::text);
  // Kept to compare the pointer later: the control has to move between sections without being made
  // anew.
  QWidget* insertion = page->list()->rowWidget("insertion_mode");
  pick(processing, "polish");
  EXPECT_EQ(state->settingsPart().settings()->processing, "polish");
  ASSERT_TRUE(hasRow("last-app"));
  // The plan lists the sections of a tab in order, so the last entry is the section the insertion
  // row must end up in.
  const auto& groups = page->list()->plan().groups.at(SettingsCategory::text);
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(groups.back().caption, t("section_tone"));
  // The row just before the insertion row is the last tone, with no caption between them.
  EXPECT_EQ(rows().at(rows().indexOf("insertion_mode") - 1), toneRows().last())
      << "insertion joins the last section";
  EXPECT_EQ(page->list()->rowWidget("insertion_mode"), insertion) << "the same control moved";

  pick(processing, "verbatim");
  EXPECT_FALSE(hasRow("last-app"));
  EXPECT_TRUE(rowStartingWith("tone:").isEmpty());
  // Both added sections are gone, and the insertion row is back in the only one left.
  EXPECT_EQ(page->list()->plan().groups.at(SettingsCategory::text).size(), 1u);
}

TEST_F(GeneralPaneTest, TheMicrophoneListSplitsEntriesAndKeepsAnUnpluggedChoice) {
  // "lonely" has no bar and is left out; the second bar of the last entry stays in its label.
  native.answer("inputDevices", Value::list({"usb-1|Desk Mic", "lonely", "usb-2|Studio | Left"}));
  // Chosen, but not among the devices answered above.
  store.rows["input_device"] = "usb-9";
  open();
  auto* microphone = widget<Choice>("input_device", SettingsCategory::dictation);
  ASSERT_NE(microphone, nullptr);
  QStringList shown;
  for (int i = 0; i < microphone->selector()->count(); ++i) {
    shown << microphone->selector()->itemData(i).toString() + "=" +
                 microphone->selector()->itemText(i);
  }
  // System first, then the devices in their order, and last the chosen one with the label for a
  // missing device.
  EXPECT_EQ(shown, (QStringList{"system=" + t("input_device_system"), "usb-1=Desk Mic",
                                "usb-2=Studio | Left", "usb-9=" + t("input_device_missing")}));
  EXPECT_EQ(microphone->selector()->currentData().toString(), "usb-9");

  forgetCalls();
  pick(microphone, "usb-1");
  // All writes are compared and not only those of one key, because the order counts: the pick is
  // noted as recent first and then becomes the input device.
  EXPECT_EQ(store.writes, (std::vector<std::pair<std::string, std::string>>{
                              {"input_device_recent", "usb-1"}, {"input_device", "usb-1"}}));
  EXPECT_EQ(microphone->value(), "usb-1");
}

TEST_F(GeneralPaneTest, TheLanguageChoiceLabelsAutoWithThePanesOwnText) {
  open();
  auto* language = widget<Choice>("language", SettingsCategory::text);
  ASSERT_NE(language, nullptr);
  const int automatic = language->selector()->findData("auto");
  // findData returns -1 when there is no such entry, and the label could not be read then.
  ASSERT_GE(automatic, 0);
  EXPECT_EQ(language->selector()->itemText(automatic), t("language_auto"));
  // Equal counts show that the entry for "auto" was given a new label and not added a second time.
  EXPECT_EQ(language->selector()->count(),
            static_cast<int>(state->readinessPart().plan()->settings.languageOptions.size()));
}

TEST_F(GeneralPaneTest, TheCloudSwitchIsLockedUnderQwenAndExplainsARefusedStream) {
  struct Case {
    const char* name;
    const char* engine;
    const char* cloud;
    bool streamAccepted;
    bool shownOn;
    bool enabled;
    const char* hint;
  };
  const Case cases[] = {
      {"qwen_cloud_on", "qwen", "true", true, false, false, "local_engine_local_note"},
      {"whisper_refused_stream", "whisper", "true", false, true, true,
       "cloud_dictation_unavailable"},
      {"whisper_accepted", "whisper", "true", true, true, true, "cloud_dictation_note"},
      {"whisper_off", "whisper", "false", true, false, true, "cloud_dictation_note"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page.reset();
    state.reset();
    store.rows["local_asr_engine"] = c.engine;
    store.rows["cloud_dictation"] = c.cloud;
    // Whether the stream is accepted is the native side's answer, so it has to be set before
    // open() loads the state.
    native.answer("setStt", Value(c.streamAccepted));
    open();
    auto* cloud = widget<Toggle>("cloud_dictation", SettingsCategory::dictation);
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(cloud->value(), c.shownOn);
    EXPECT_EQ(cloud->isEnabled(), c.enabled);
    // The hint tells the two enabled cases with the switch on apart; value and lock are the same
    // in both.
    EXPECT_EQ(cloud->hintText()->text(), t(c.hint));
    forgetCalls();
    // The locked switch is clicked too, to show that the click has no effect.
    QTest::mouseClick(cloud, Qt::LeftButton);
    settleWrites();
    // An enabled switch writes the opposite of what it showed.
    if (c.enabled) {
      EXPECT_EQ(writesOf("cloud_dictation"),
                (std::vector<std::pair<std::string, std::string>>{
                    {"cloud_dictation", c.shownOn ? "false" : "true"}}));
    } else {
      EXPECT_TRUE(store.writes.empty()) << "a locked switch writes nothing";
    }
  }
}

TEST_F(GeneralPaneTest, TheLoginSwitchSaysWhyABuildFolderCopyNeverOpensAtLogin) {
  struct Case {
    const char* name;
    std::optional<std::string> refusal;
    bool shownOn;
    bool enabled;
    std::optional<std::string> hint;
  };
  const Case cases[] = {
      {"an installed copy", std::nullopt, true, true, std::nullopt},
      {"a copy in its build folder", "build_tree", false, false,
       "This copy runs from its build folder, so it cannot open at login. Install Quendrile to "
       "turn this on."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page.reset();
    state.reset();
    // Stored as on in both cases, so the second one shows that the refusal hides the stored value.
    store.rows["launch_at_login"] = "true";
    Value::Map status = ui::state::testing::ScriptedNative::defaultStatus();
    // The reason is put into the native status only when there is one; without the entry the
    // switch is free.
    if (c.refusal) status["launchAtLoginRefusal"] = *c.refusal;
    native.answer("status", Value(status));
    open();
    auto* login = widget<Toggle>("launch_at_login", SettingsCategory::device);
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->value(), c.shownOn);
    EXPECT_EQ(login->isEnabled(), c.enabled);
    if (c.hint) {
      ASSERT_NE(login->hintText(), nullptr);
      EXPECT_EQ(login->hintText()->text().toStdString(), *c.hint);
      // Asks whether the hint is shown within its row, whether or not the row itself is on screen.
      EXPECT_TRUE(login->hintText()->isVisibleTo(login));
    } else {
      // Having no hint may mean no text widget, a hidden one or an empty one; the user sees the
      // same in each case.
      EXPECT_TRUE(!login->hintText() || !login->hintText()->isVisibleTo(login) ||
                  login->hintText()->text().isEmpty());
    }
    forgetCalls();
    QTest::mouseClick(login, Qt::LeftButton);
    settleWrites();
    // One write for the free switch and none for the locked one.
    EXPECT_EQ(writesOf("launch_at_login").size(), c.enabled ? 1u : 0u);
  }
}

TEST_F(GeneralPaneTest, TheQuickNoteShortcutOffersOffOnlyWhileSet) {
  store.rows["quicknote_hotkey"] = "none";
  open();
  auto* field = widget<HotkeyField>("quicknote_hotkey", SettingsCategory::dictation);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->shownShortcut(), t("quicknote_hotkey_none"));
  EXPECT_EQ(field->changeButton()->label(), t("change"));
  EXPECT_FALSE(field->offButton()->isVisible());

  // Written through the state and not through the field, so the field has to follow a change made
  // elsewhere.
  await(state->settingsPart().updateSetting("quicknote_hotkey", "Control+Alt+N"));
  // The stored name "Control" is shown as "Ctrl".
  EXPECT_EQ(field->shownShortcut(), "Ctrl+Alt+N");
  ASSERT_TRUE(field->offButton()->isVisible());
  forgetCalls();
  QTest::mouseClick(field->offButton(), Qt::LeftButton);
  settleWrites();
  // Turning the shortcut off stores the word "none", not an empty value.
  EXPECT_EQ(writesOf("quicknote_hotkey"),
            (std::vector<std::pair<std::string, std::string>>{{"quicknote_hotkey", "none"}}));
  EXPECT_EQ(field->shownShortcut(), t("quicknote_hotkey_none"));
  EXPECT_FALSE(field->offButton()->isVisible());

  auto* dictation = widget<HotkeyField>("hotkey", SettingsCategory::dictation);
  ASSERT_NE(dictation, nullptr);
  // Here the button does not exist at all, whereas the quick note's field only hides its own.
  EXPECT_EQ(dictation->offButton(), nullptr) << "the dictation shortcut cannot be turned off";
  EXPECT_EQ(dictation->labelText()->text(), t("shortcut"));
}

TEST_F(GeneralPaneTest, ChangeOpensThePickerOnTheStoredShortcutAndSavesTheAnswer) {
  store.rows["hotkey"] = "RightAlt";
  open();
  auto* field = widget<HotkeyField>("hotkey", SettingsCategory::dictation);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->shownShortcut(), "Right Alt");
  forgetCalls();

  QStringList keycaps;
  QString chosen;
  // The picker is modal, and the click that opens it returns only once it is closed. The timer
  // therefore has to run before that click and operates the picker from inside its event loop.
  auto* poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [&, poll] {
    auto* picker = qobject_cast<hotkey::HotkeyPicker*>(QApplication::activeModalWidget());
    // Until the picker is on screen the timer just tries again at its next tick.
    if (picker == nullptr || !picker->isVisible()) return;
    // Stopped before any click, so that events handled during the clicks cannot start this
    // function a second time.
    poll->stop();
    poll->deleteLater();
    // What the picker shows before anything is pressed has to be the stored shortcut.
    keycaps = picker->keycaps();
    ASSERT_GE(picker->presetButtons().size(), 2u);
    QTest::mouseClick(picker->presetButtons()[1], Qt::LeftButton);
    // Taken before accepting, as that closes the picker.
    chosen = picker->captured().value_or(QString());
    QTest::mouseClick(picker->acceptButton(), Qt::LeftButton);
  });
  poll->start();
  QTest::mouseClick(field->changeButton(), Qt::LeftButton);
  settleWrites();

  EXPECT_EQ(keycaps, QStringList{"Right Alt"});
  ASSERT_FALSE(chosen.isEmpty());
  // The expected value comes from the store's own check of the captured shortcut, so the test does
  // not depend on which one the preset stands for.
  const std::string stored = store.checkHotkey(chosen.toStdString()).normalized.value_or("");
  EXPECT_EQ(writesOf("hotkey"),
            (std::vector<std::pair<std::string, std::string>>{{"hotkey", stored}}));
  EXPECT_EQ(field->value().toStdString(), stored);
}

TEST_F(GeneralPaneTest, TheBackupBlockRunsTheStatesActions) {
  open();
  auto* block = widget<BackupBlock>("backup", SettingsCategory::device);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->exportButton()->label(), t("backup_export"));

  // The native side reports that no file was written; this has to end in the block's own message.
  native.answer("saveBackup", Value(false));
  QTest::mouseClick(block->exportButton(), Qt::LeftButton);
  settleWrites();
  EXPECT_EQ(block->message(), std::optional<QString>(t("backup_export_failed")));
  EXPECT_FALSE(t("backup_export_failed").isEmpty());

  // The native side hands over the file's text, and the core refuses it.
  native.answer("openBackup", Value("{not a backup"));
  store.failWithCore("backup_import", 1, "This file is not a Quendrile backup.");
  QTest::mouseClick(block->importButton(), Qt::LeftButton);
  settleWrites();
  // A refused import appears as an error text with the core's words; the message of the export
  // before it must not stay beside it.
  EXPECT_FALSE(block->message().has_value());
  EXPECT_EQ(block->errorText()->text(), "This file is not a Quendrile backup.");
  EXPECT_TRUE(block->errorText()->isVisible());

  native.answer("saveBackup", Value(true));
  QTest::mouseClick(block->exportButton(), Qt::LeftButton);
  settleWrites();
  EXPECT_FALSE(state->settingsPart().backupError().has_value())
      << "a new action clears the import failure";
  EXPECT_FALSE(block->errorText()->isVisible());
  EXPECT_EQ(block->message(), std::optional<QString>(t("backup_exported")));

  // Only the 12 is looked for in the message, so its wording is left open.
  store.importAnswer = native::BackupImport{5, 12, 3};
  native.answer("openBackup", Value(R"({"format":"quendrile.backup"})"));
  QTest::mouseClick(block->importButton(), Qt::LeftButton);
  settleWrites();
  ASSERT_TRUE(block->message().has_value());
  EXPECT_TRUE(block->message()->contains("12")) << block->message()->toStdString();
  // After two successes and two failures the block must be free for the next action.
  EXPECT_FALSE(block->running());
}

TEST_F(GeneralPaneTest, TheLastAppGetsAKindAndJoinsTheAppRows) {
  store.rows["processing_mode"] = "polish";
  // This application is not yet among the stored ones, so the row can offer to give it a kind.
  native.answer("lastDictationApp",
                Value::map({{"bundleId", "org.example.Editor"}, {"label", "Example Editor"}}));
  open();
  auto* last = widget<LastDictatedApp>("last-app", SettingsCategory::text);
  ASSERT_NE(last, nullptr);
  settleWrites();  // the row asks after its first frame
  EXPECT_EQ(callsOf("lastDictationApp") >= 1, true);
  ASSERT_NE(last->choice(), nullptr);
  EXPECT_EQ(last->choice()->labelText()->text(), "Example Editor");
  // Naming the last application does not add it to the list; only the pick below does.
  EXPECT_FALSE(hasRow("app_context:org.example.Editor"));

  pick(last->choice(), "code");
  const auto written = writesOf("app_context");
  ASSERT_EQ(written.size(), 1u);
  // The whole list is written as one text of id=kind entries, so the new entry is searched for
  // within it.
  EXPECT_NE(written[0].second.find("org.example.Editor=code"), std::string::npos)
      << written[0].second;
  // The application now has a kind, so the row has nothing left to ask and its choice is removed.
  EXPECT_EQ(last->choice(), nullptr) << "back to the hint";
  ASSERT_NE(last->hint(), nullptr);
  EXPECT_TRUE(last->hint()->isVisibleTo(last));
  ASSERT_TRUE(hasRow("app_context:org.example.Editor"));
  auto* row = widget<Choice>("app_context:org.example.Editor", SettingsCategory::text);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->value(), "code");
}

TEST_F(GeneralPaneTest, ToneAndAppRowsWriteThroughTheirActions) {
  store.rows["processing_mode"] = "polish";
  open();
  ASSERT_FALSE(toneRows().isEmpty());
  const QString toneKey = toneRows().first();
  // Cuts off the five characters of "tone:", which leaves the category.
  const std::string category = toneKey.mid(5).toStdString();
  auto* tone = widget<Choice>(toneKey, SettingsCategory::text);
  ASSERT_NE(tone, nullptr);
  // Takes the last option without knowing its name. It may be the selected one, which is written
  // all the same.
  const QString other = tone->selector()->itemData(tone->selector()->count() - 1).toString();
  forgetCalls();
  pick(tone, other);
  const auto toneWrites = writesOf("tone");
  ASSERT_EQ(toneWrites.size(), 1u);
  // All tones are stored together in one text, so the pair is searched for within the single
  // write.
  EXPECT_NE(toneWrites[0].second.find(category + "=" + other.toStdString()), std::string::npos);
  EXPECT_EQ(tone->value(), other);

  const QString appKey = appRows().first();
  auto* app = widget<Choice>(appKey, SettingsCategory::text);
  ASSERT_NE(app, nullptr);
  pick(app, "writing");
  const auto appWrites = writesOf("app_context");
  ASSERT_EQ(appWrites.size(), 1u);
  // mid(12) cuts off "app_context:", which is twelve characters long, and leaves the application's
  // id.
  EXPECT_NE(appWrites[0].second.find(appKey.mid(12).toStdString() + "=writing"), std::string::npos);
  EXPECT_EQ(app->value(), "writing");
}

TEST_F(GeneralPaneTest, TheScreenIsTheGeneralPageWhenEmbeddedAndAShellOnItsOwn) {
  ready();
  // With true the screen is only the page and builds no shell, desktop or not.
  SettingsScreen embedded(*state, true);
  testing::showSized(embedded, 900, 600);
  ASSERT_NE(embedded.general(), nullptr);
  EXPECT_EQ(embedded.shell(), nullptr);
  EXPECT_TRUE(embedded.general()->isVisible());

  // The shell needs a desktop plan as well as a screen on its own, so this is made sure of first.
  ASSERT_TRUE(state->readinessPart().isDesktop());
  int backs = 0;
  SettingsScreenPanes panes;
  panes.libraryView = [] { return new QWidget; };
  panes.wordsView = [] { return new QWidget; };
  panes.onBack = [&backs] { ++backs; };
  SettingsScreen standalone(*state, false, panes);
  testing::showSized(standalone, 1100, 700);
  ASSERT_NE(standalone.shell(), nullptr);
  QStringList ids;
  for (const auto& pane : standalone.shell()->panes()) ids << pane.id;
  // The order is the shell's own; the general pane comes last but is the one selected at the
  // start.
  EXPECT_EQ(ids, (QStringList{"library", "words", "general"}));
  EXPECT_EQ(standalone.shell()->selectedId(), "general");
  ASSERT_NE(standalone.general(), nullptr);
  EXPECT_TRUE(standalone.general()->isVisible());
  ASSERT_NE(standalone.shell()->backButton(), nullptr);
  QTest::mouseClick(standalone.shell()->backButton(), Qt::LeftButton);
  EXPECT_EQ(backs, 1);

  // No views are supplied here, so only the general pane, which the screen makes itself, can be
  // listed.
  SettingsScreen bare(*state, false);
  ASSERT_NE(bare.shell(), nullptr);
  EXPECT_EQ(bare.shell()->panes().size(), 1u) << "panes without a view are left out";
}

TEST_F(GeneralPaneTest, AStandAloneScreenMovesItsPageIntoAShellOnceThePlanSaysDesktop) {
  // The state is made but not loaded, so there is no plan when the screen is built.
  make(companions());
  SettingsScreen screen(*state, false);
  testing::showSized(screen, 1000, 640);
  EXPECT_EQ(screen.shell(), nullptr) << "no plan yet: not known to be a desktop";
  // A QPointer turns null when its object is destroyed, so a page built anew instead of moved
  // would be noticed below.
  QPointer<GeneralSettingsPage> before = screen.general();
  ASSERT_NE(before, nullptr);
  EXPECT_TRUE(before->showsProgress());

  ui::state::testing::run(state->load());
  QApplication::processEvents();
  ASSERT_NE(screen.shell(), nullptr);
  EXPECT_EQ(screen.general(), before.data()) << "the same page, moved into the shell";
  // The shell has to show this very page as its pane and not a second one.
  EXPECT_EQ(screen.shell()->paneView("general"), before.data());
  EXPECT_FALSE(before->showsProgress());
  EXPECT_TRUE(before->isVisible());
}

// The settings rows follow the settings and the readiness only: the states of a dictation
// never build them again, a setting does.
TEST_F(GeneralPaneTest, ADictationDoesNotRebuildTheSettingsRows) {
  open();
  // The first build is already in the count, so only the difference matters.
  const int built = page->rowBuilds();
  // Goes through a whole dictation up to the inserted text, since each state notifies the page's
  // owner state.
  for (const char* step : {"listening", "processing"}) sendState({{"state", step}});
  sendState({{"state", "finished"}, {"outcome", "inserted"}, {"text", "Hi."}});
  // Moves the time on after the end, so that anything the finished state changes later is counted
  // as well.
  advance(6000);
  ui::state::testing::settle();
  EXPECT_EQ(page->rowBuilds(), built);
  await(state->settingsPart().updateSetting("sound_feedback", "false"));
  // Shows that the counter does move, without which the equality above would prove little.
  EXPECT_GT(page->rowBuilds(), built);
}

}  // namespace
}  // namespace quendrile::screens
