/*
 * Drives a StatusItem without a system tray: fakes stand in for the panel and the announcer, and
 * the clock moves only when a test moves it. State goes in through show, setReady and
 * showRecording, and words through apply; results are read from the item, from the fake icon and
 * from the menu's entries. Choices made in the menu come back as text lines in calls, which fixes
 * their order as well as their number. Tests call draw, tick and menuNeedsUpdate themselves where
 * the program would rely on timers or on the menu opening.
 */
#include "Quendrile/desktop/status/status_item.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "Quendrile/desktop/hud/hud.h"
#include "Quendrile/desktop/hud/hud_geometry.h"

namespace quendrile::desktop {
namespace {

using Kind = NativeFeedback::Kind;
using Strings = std::vector<std::string>;

// Keeps the latest values handed over by an item. The menu pointer is only borrowed; the item owns
// the menu.
struct FakeIcon : StatusIcon {
  QImage image;
  QString toolTip;
  QMenu* menu = nullptr;
  bool dark = false;
  int images = 0;
  void setImage(const QImage& i) override {
    image = i;
    ++images;
  }
  void setToolTip(const QString& text) override { toolTip = text; }
  void setMenu(QMenu* m) override { menu = m; }
  void setOnActivate(std::function<void()> f) override { onActivate = std::move(f); }
  bool darkPanel() const override { return dark; }
  std::function<void()> onActivate;
};

// Collects the spoken texts in order, so a test can also show that nothing was said.
struct FakeAnnouncer : Announcer {
  Strings texts;
  void announce(const std::string& text) override { texts.push_back(text); }
};

class StatusItemTest : public ::testing::Test {
 protected:
  // Menus are widgets and need a QApplication before the first item is built. It is made once per
  // process, and its arguments are static because it refers to them for as long as it lives.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "status_item_test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }

  StatusItemCallbacks callbacks() {
    // The values are matched to the fields of StatusItemCallbacks by position. Several fields
    // share a signature, so two swapped lines would still compile and report the wrong name. The
    // two queries read the fixture when they are called, so a test may change the answers later.
    return StatusItemCallbacks{
        [this] { calls.push_back("open"); },
        [this] { calls.push_back("settings"); },
        [this] { calls.push_back("paste"); },
        [this] { return hasLast; },
        [this] { calls.push_back("undoPolish"); },
        [this] { return canUndo; },
        [this] { calls.push_back("fixWord"); },
        [this](const std::string& code) { calls.push_back("language " + code); },
        [this](const std::string& mode) { calls.push_back("processing " + mode); },
        [this] { calls.push_back("quit"); },
    };
  }

  // Time stands still unless a test adds to this value, so elapsed times can be compared exactly.
  std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
  FakeIcon icon;
  FakeAnnouncer announcer;
  Strings calls;
  bool hasLast = false;
  bool canUndo = false;
  // Must come after the icon, the announcer and the values the callbacks use: members are built in
  // the order they are declared, and the item holds references to the first two. They are
  // destroyed in reverse, so the item goes first.
  StatusItem item{icon, announcer, callbacks(), [this] { return now; }};
  // Refers to the item's own struct, so it shows the entries the item holds after a later apply
  // too.
  const StatusItem::Entries& e = item.entries();
};

TEST_F(StatusItemTest, StartsReadyWithTheMenuInItsOrder) {
  EXPECT_EQ(item.statusText(), "Ready");
  EXPECT_EQ(icon.toolTip, "Ready");
  EXPECT_EQ(item.shownGlyph(), StatusGlyph::ready);
  // The constructor alone hands over the menu, the image and the tooltip; no push is needed first.
  EXPECT_EQ(icon.menu, item.menu());
  EXPECT_FALSE(icon.image.isNull());
  EXPECT_EQ(icon.image.width(), icon.image.height()) << "tray icons are square";
  // The first "Ready" is shown but not spoken.
  EXPECT_TRUE(announcer.texts.empty());
  // The empty map leaves the English texts in place, while the language label comes from the
  // pushed list.
  item.apply({}, {"auto|Automatic", "en|English"}, "auto", "exact_clean");
  item.menuNeedsUpdate();
  // The menu is never opened here, so it is given its natural size before it is grabbed as a
  // picture.
  item.menu()->adjustSize();
  const char* binary = std::getenv("QUENDRILE_BINARY_DIR");
  const std::string render = std::string(binary ? binary : "/tmp") + "/renders/status_menu.png";
  EXPECT_TRUE(item.menu()->grab().save(QString::fromStdString(render)));
  // Separators are written as "-", so one comparison covers the texts, their order and the
  // grouping.
  std::vector<QString> titles;
  for (QAction* action : item.menu()->actions())
    titles.push_back(action->isSeparator() ? "-" : action->text());
  EXPECT_EQ(titles, (std::vector<QString>{"Ready", "Paste last transcription", "Undo clean-up",
                                          "Fix a word\u2026", "-", "Processing: Cleaned",
                                          "Language: Automatic", "-", "Open Quendrile",
                                          "Settings\u2026", "Quit Quendrile"}))
      << "English texts while the push has no words";
  EXPECT_EQ(e.settingsItem->shortcut(), QKeySequence("Ctrl+,"));
  EXPECT_EQ(e.quitItem->shortcut(), QKeySequence("Ctrl+Q"));
  // The heading only informs; it cannot be chosen.
  EXPECT_FALSE(e.statusHeading->isEnabled());
}

TEST_F(StatusItemTest, ALeftClickOpensTheWindow) {
  // Calling an empty std::function throws, so the test stops here if no handler was set.
  ASSERT_TRUE(icon.onActivate);
  icon.onActivate();
  EXPECT_EQ(calls, Strings{"open"});
}

TEST_F(StatusItemTest, WithoutAnEngineTheRestingStatusNeedsAttentionInsteadOfReady) {
  // The item starts as ready, so this is a real change, and it must redraw at once without a new
  // state word.
  item.setReady(false);
  EXPECT_EQ(item.statusText(), "Quendrile \u2014 needs attention");
  EXPECT_EQ(icon.toolTip, item.statusText());
  EXPECT_EQ(e.statusHeading->text(), item.statusText());
  EXPECT_EQ(item.shownGlyph(), StatusGlyph::attention);
  // What a dictation shows still shows (a refusal, say), and a recording still counts.
  item.show("listening", std::nullopt);
  EXPECT_EQ(item.statusText(), "Listening");
  // Listening followed by idle leads back to rest, and rest without an engine is the attention
  // text again and not "Ready".
  item.show("idle", std::nullopt);
  EXPECT_EQ(item.statusText(), "Quendrile \u2014 needs attention");
  // The recording glyph also wins over the missing engine.
  item.showRecording(true, 5);
  EXPECT_EQ(item.shownGlyph(), StatusGlyph::recording);
  item.showRecording(false, 0);
  item.setReady(true);
  EXPECT_EQ(item.statusText(), "Ready");
  EXPECT_EQ(item.shownGlyph(), StatusGlyph::ready);
}

TEST_F(StatusItemTest, StatusTextsAndGlyphsByTheBridgesWords) {
  // A default MenuStrings holds the English texts. It supplies the expected words in the rows that
  // do not spell them out.
  const MenuStrings copy;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::optional<std::string>>> words;
    std::string text;
    StatusGlyph glyph;
  };
  // Each row is a sequence of words, because the meaning of "idle" depends on the word before it:
  // after processing it means that no speech was found, after listening it is plain rest. An
  // unknown detail such as "odd" gets a text of its own and no attention glyph, while a refusal
  // without a detail does ask for attention.
  const Case cases[] = {
      {"idle at start", {{"idle", {}}}, "Ready", StatusGlyph::ready},
      {"listening", {{"listening", {}}}, "Listening", StatusGlyph::listening},
      {"processing", {{"listening", {}}, {"processing", {}}}, "Working", StatusGlyph::processing},
      {"idle after processing",
       {{"processing", {}}, {"idle", {}}},
       "No speech detected",
       StatusGlyph::ready},
      {"idle after listening", {{"listening", {}}, {"idle", {}}}, "Ready", StatusGlyph::ready},
      {"inserted", {{"finished", "inserted"}}, "Inserted", StatusGlyph::ready},
      {"pasted", {{"finished", "pasted"}}, "Inserted", StatusGlyph::ready},
      {"copied",
       {{"finished", "copied"}},
       "Copied \u2014 paste it where you want it",
       StatusGlyph::ready},
      {"app changed",
       {{"finished", "app_changed"}},
       "You switched apps \u2014 copied instead, Ctrl+V to paste",
       StatusGlyph::ready},
      {"finished failed", {{"finished", "failed"}}, "Something went wrong", StatusGlyph::attention},
      {"failed", {{"failed", {}}}, "Something went wrong", StatusGlyph::attention},
      {"finished unknown",
       {{"finished", "odd"}},
       copy.live("finished_unknown"),
       StatusGlyph::ready},
      {"secure field",
       {{"refused", "secure_field"}},
       "Not in a password field",
       StatusGlyph::ready},
      {"microphone",
       {{"refused", "microphone_not_authorized"}},
       "Microphone not allowed",
       StatusGlyph::attention},
      {"accessibility",
       {{"refused", "accessibility_not_working"}},
       "Cannot type into other apps yet",
       StatusGlyph::attention},
      {"refused otherwise", {{"refused", {}}}, copy.tipProblem, StatusGlyph::attention},
      {"command ran", {{"commandRan", {}}}, copy.undo, StatusGlyph::ready},
      {"command refused",
       {{"commandRefused", {}}},
       copy.live("command_nothing_to_undo"),
       StatusGlyph::ready},
      {"cancelled", {{"listening", {}}, {"cancelled", {}}}, "Cancelled", StatusGlyph::ready},
  };
  for (const Case& c : cases) {
    // A new item per row keeps the history of one row out of the next. The icon is shared, so its
    // tooltip is read right after the row's last word.
    StatusItem fresh(icon, announcer, callbacks(), [this] { return now; });
    for (const auto& [state, outcome] : c.words) fresh.show(state, outcome);
    EXPECT_EQ(fresh.statusText().toStdString(), c.text) << c.name;
    EXPECT_EQ(icon.toolTip.toStdString(), c.text) << c.name;
    EXPECT_EQ(fresh.entries().statusHeading->text().toStdString(), c.text) << c.name;
    EXPECT_EQ(fresh.shownGlyph(), c.glyph) << c.name;
  }
}

TEST_F(StatusItemTest, AnnouncesOnlyWhatWasSelected) {
  item.show("listening", std::nullopt);
  item.show("listening", std::nullopt);
  EXPECT_EQ(announcer.texts, Strings{"Listening"}) << "a repeated word changes nothing";

  // The second call repeats the state word and changes only the detail. The feedback falls back to
  // ready and nothing is spoken, so "Inserted" stays the last text.
  item.show("finished", "inserted");
  item.show("finished", "copied");
  EXPECT_EQ(item.feedback(), NativeFeedback::of(Kind::ready)) << "another detail word only";
  EXPECT_EQ(item.shownGlyph(), StatusGlyph::ready);
  EXPECT_EQ(announcer.texts, (Strings{"Listening", "Inserted"}));

  // Only the last text is compared below, so this part does not settle whether "processing" itself
  // is spoken.
  item.show("processing", std::nullopt);
  item.show("idle", std::nullopt);
  EXPECT_EQ(item.feedback(), NativeFeedback::of(Kind::empty));
  EXPECT_EQ(announcer.texts.back(), "No speech detected");

  // The announce operations speak without touching the glyph or the state.
  announcer.texts.clear();
  item.show("listening", std::nullopt);
  // Drops the "Listening" that the call above has just caused, leaving only what the announce
  // calls say.
  announcer.texts.clear();
  // The same detail words as in "finished" are used here: "failed" has a text of its own, and an
  // unknown word such as "bogus" gets the general one.
  item.announcePaste("failed");
  item.announcePaste("bogus");
  item.announceCancelConfirm();
  item.announceNotice("word_added");
  EXPECT_EQ(announcer.texts,
            (Strings{"Something went wrong", MenuStrings().live("finished_unknown"),
                     "Press Esc again to cancel", "Added to dictionary"}));
  EXPECT_EQ(item.shownGlyph(), StatusGlyph::listening);
  EXPECT_EQ(item.statusText(), "Listening");
}

TEST_F(StatusItemTest, ApplyReadsLanguagesAndProcessingModes) {
  // Each language is split at its first bar, so "de|Deutsch|DE" has the label "Deutsch|DE".
  // Entries without a bar, without a code or without a label are dropped, which leaves two of the
  // five. Words missing from the map stay English.
  item.apply(
      {{"language", "Sprache"}, {"processing", "Verarbeitung"}, {"processing_clean", "Bereinigt"}},
      {"en|English", "no-bar", "|Empty code", "xx|", "de|Deutsch|DE"}, "de", "exact_clean");
  EXPECT_EQ(e.languageItem->text(), "Sprache: Deutsch|DE");
  ASSERT_NE(e.languageItem->menu(), nullptr);
  const auto languages = e.languageItem->menu()->actions();
  // Stops the test on a wrong count, because the lines below index into the list.
  ASSERT_EQ(languages.size(), 2);
  EXPECT_EQ(languages[0]->text(), "English");
  EXPECT_FALSE(languages[0]->isChecked());
  EXPECT_EQ(languages[1]->data().toString(), "de");
  EXPECT_TRUE(languages[1]->isChecked());
  EXPECT_EQ(e.processingItem->text(), "Verarbeitung: Bereinigt");
  const auto modes = e.processingItem->menu()->actions();
  ASSERT_EQ(modes.size(), 3);
  EXPECT_EQ(modes[0]->data().toString(), "verbatim");
  EXPECT_EQ(modes[1]->data().toString(), "exact_clean");
  EXPECT_TRUE(modes[1]->isChecked());
  EXPECT_EQ(modes[2]->data().toString(), "polish");

  // Choosing an entry only reports the code or mode through a callback. The item keeps "de" as its
  // language until apply brings another one.
  languages[0]->trigger();
  modes[2]->trigger();
  EXPECT_EQ(calls, (Strings{"language en", "processing polish"}));
  EXPECT_TRUE(languages[1]->isChecked()) << "the choice changes only with the next push";

  struct Case {
    std::vector<std::string> languages;
    std::string language, processing;
    bool languageVisible;
    QString languageTitle, processingTitle;
    int checkedModes;
  };
  // Without languages the entry is hidden. A current code that is not in the list, such as "fr",
  // leaves the bare title with nothing after it. An unknown mode is titled like the cleaned text
  // but ticks none of the modes.
  const Case cases[] = {
      {{}, "en", "verbatim", false, "Language", "Processing: Verbatim", 1},
      {{"en|English"}, "fr", "polish", true, "Language", "Processing: AI polish", 1},
      {{"en|English"}, "en", "weird", true, "Language: English", "Processing: Cleaned", 0},
  };
  for (const Case& c : cases) {
    item.apply({}, c.languages, c.language, c.processing);
    EXPECT_EQ(e.languageItem->isVisible(), c.languageVisible) << c.language;
    EXPECT_EQ(e.languageItem->text(), c.languageTitle);
    EXPECT_EQ(e.processingItem->text(), c.processingTitle);
    int checked = 0;
    // A tick counts as 1, so the sum is the number of ticked modes.
    for (QAction* mode : e.processingItem->menu()->actions()) checked += mode->isChecked();
    EXPECT_EQ(checked, c.checkedModes) << c.processing;
  }
  item.apply({}, {"en|English"}, "fr", "polish");
  for (QAction* language : e.languageItem->menu()->actions()) EXPECT_FALSE(language->isChecked());
}

TEST_F(StatusItemTest, ABuildWithoutPolishOffersNeitherItNorItsUndo) {
  // Without the key in the map, polish counts as offered.
  EXPECT_TRUE(e.undoPolishItem->isVisible());
  item.apply({{"polish_offered", "false"}}, {"en|English"}, "en", "exact_clean");
  QStringList modes;
  for (QAction* mode : e.processingItem->menu()->actions()) modes << mode->data().toString();
  EXPECT_EQ(modes, (QStringList{"verbatim", "exact_clean"}));
  EXPECT_FALSE(e.undoPolishItem->isVisible());

  // The next push can bring both back on the same item, so hiding them must not be final.
  item.apply({{"polish_offered", "true"}}, {"en|English"}, "en", "exact_clean");
  EXPECT_EQ(e.processingItem->menu()->actions().size(), 3);
  EXPECT_TRUE(e.undoPolishItem->isVisible());
}

TEST_F(StatusItemTest, EntriesAreEnabledByTheQueriesUnlessBusy) {
  struct Case {
    const char* state;
    bool hasLast, canUndo;
    bool open, paste, undo;
  };
  // Listening and processing block the first group and the window entries, whatever the queries
  // answer. Otherwise paste and fixing a word follow hasLast, and undo follows canUndo.
  const Case cases[] = {
      {"idle", false, false, true, false, false},
      {"idle", true, false, true, true, false},
      {"finished", true, true, true, true, true},
      {"listening", true, true, false, false, false},
      {"processing", true, true, false, false, false},
  };
  for (const Case& c : cases) {
    StatusItem fresh(icon, announcer, callbacks(), [this] { return now; });
    fresh.apply({}, {"en|English"}, "en", "exact_clean");
    fresh.show(c.state, std::nullopt);
    // The answers change after the state was shown and before the menu is about to open, so the
    // test passes only if they are asked at that last moment.
    hasLast = c.hasLast;
    canUndo = c.canUndo;
    fresh.menuNeedsUpdate();
    const auto& entries = fresh.entries();
    EXPECT_EQ(entries.openItem->isEnabled(), c.open) << c.state;
    EXPECT_EQ(entries.settingsItem->isEnabled(), c.open) << c.state;
    EXPECT_EQ(entries.pasteItem->isEnabled(), c.paste) << c.state;
    EXPECT_EQ(entries.fixWordItem->isEnabled(), c.paste) << c.state;
    EXPECT_EQ(entries.undoPolishItem->isEnabled(), c.undo) << c.state;
    // Mode, language and quit stay usable while a dictation is running.
    EXPECT_TRUE(entries.processingItem->isEnabled());
    EXPECT_TRUE(entries.languageItem->isEnabled());
    EXPECT_TRUE(entries.quitItem->isEnabled());
    EXPECT_FALSE(entries.statusHeading->isEnabled());
  }
  // The fixture's own item is idle and both queries now say yes, so all six entries are enabled
  // when they are triggered. The expected calls follow the order of this list and not that of the
  // menu.
  hasLast = canUndo = true;
  item.menuNeedsUpdate();
  for (QAction* action :
       {e.pasteItem, e.undoPolishItem, e.fixWordItem, e.openItem, e.settingsItem, e.quitItem})
    action->trigger();
  EXPECT_EQ(calls, (Strings{"paste", "undoPolish", "fixWord", "open", "settings", "quit"}));
}

TEST_F(StatusItemTest, ARecordingShowsTheElapsedTimeAndCountsUp) {
  // 3725 seconds are 62 minutes and 5 seconds; minutes run past 59 and never turn into hours.
  item.showRecording(true, 3725);
  EXPECT_EQ(item.title(), " 62:05");
  EXPECT_EQ(item.statusText(), "Quendrile \u2014 Recording 62:05")
      << "a meeting is recorded, not listened to";
  EXPECT_EQ(icon.toolTip, item.statusText());
  EXPECT_EQ(e.statusHeading->text(), item.statusText());
  EXPECT_EQ(item.shownGlyph(), StatusGlyph::recording);
  EXPECT_TRUE(item.recordingTimerRunning());

  // The time is worked out from the clock and not by counting ticks: 3725 + 1.5 = 3726.5 seconds,
  // cut to 62:06.
  now += std::chrono::milliseconds(1500);
  item.draw();  // the one-second tick
  EXPECT_EQ(item.title(), " 62:06");
  // The dictation state is still kept underneath, and comes to light when the recording stops
  // below.
  item.show("listening", std::nullopt);
  EXPECT_EQ(item.shownGlyph(), StatusGlyph::recording) << "recording wins over dictation";

  item.showRecording(false, 0);
  EXPECT_EQ(item.title(), "");
  EXPECT_EQ(item.statusText(), "Listening");
  EXPECT_FALSE(item.recordingTimerRunning());

  item.showRecording(true, 0.4);
  EXPECT_EQ(item.title(), " 00:00");
  // A second start while recording takes the new elapsed time as its base. Seconds are cut and not
  // rounded, so 59.9 stays at 00:59.
  item.showRecording(true, 59.9);
  EXPECT_EQ(item.title(), " 00:59");

  // In the pushed language.
  item.apply({{"recording", "\ub179\uc74c \uc911"}}, {}, "auto", "exact_clean");
  // The push alone redraws the text with the new word; the clock has not moved, so the time is
  // unchanged.
  EXPECT_EQ(item.statusText(), "Quendrile \u2014 \ub179\uc74c \uc911 00:59");
}

TEST_F(StatusItemTest, TheGlyphMovesWithTheInputLevelUnlessMotionIsReduced) {
  EXPECT_FALSE(item.motionRunning());
  float input = 1.0f;
  // The level is asked for on each tick, so changing input between ticks changes the next value.
  item.level = [&] { return input; };
  item.show("listening", std::nullopt);
  EXPECT_TRUE(item.motionRunning());
  EXPECT_EQ(item.levels(), (std::vector<double>{0, 0, 0}));
  // Each tick drops the oldest level and appends the new one: {0, 0, 0} becomes {0, 0, shaped(1)}
  // and then {0, shaped(1), shaped(0)}. The newest is last, the order in which the bar heights
  // expect them.
  item.tick();
  input = 0.0f;
  item.tick();
  EXPECT_EQ(item.levels(), (std::vector<double>{0, hud::shaped(1.0), hud::shaped(0.0)}));

  item.show("processing", std::nullopt);
  EXPECT_EQ(item.levels(), (std::vector<double>{0, 0, 0})) << "reset when the glyph changes";
  EXPECT_TRUE(item.motionRunning());
  // A result has a still glyph, so the timer must stop and not keep redrawing the same picture.
  item.show("finished", "inserted");
  EXPECT_FALSE(item.motionRunning());

  // The first flag asks for reduced motion. It is set before the state changes, because the choice
  // to start the timer is checked right after show.
  hud::ScopedDisplayOptions reduced({true, false, false});
  item.show("listening", std::nullopt);
  EXPECT_FALSE(item.motionRunning());
  const QImage still = item.image();
  // Even a step forced by hand must leave the picture as it was.
  item.tick();
  EXPECT_EQ(item.image(), still) << "resting bars whatever the input";
}

TEST_F(StatusItemTest, ThePanelColourAndContrastChooseTheInk) {
  // The attention glyph is used because both its ink and its badge can be checked.
  item.show("failed", std::nullopt);
  const QImage light = item.image();
  icon.dark = true;
  // The fake icon does not report a change of panel, so the item has to be told to draw again.
  item.draw();
  EXPECT_NE(item.image(), light);
  {
    hud::ScopedDisplayOptions contrast({false, false, true});
    item.draw();
    // The item keeps the glyph as it was drawn, before it is made square for the icon. The
    // expected image is drawn at the same ratio, as the sizes would differ otherwise.
    EXPECT_EQ(item.image(), status_glyph::attention(true, true, item.image().devicePixelRatio()));
  }
}

}  // namespace
}  // namespace quendrile::desktop
