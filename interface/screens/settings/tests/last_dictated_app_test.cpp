/*
 * Drives a settings row that shows either a hint or a drop-down for one app, and checks which of
 * the two exists after each change. An app given to the constructor or to setApp brings up the
 * choice, nullopt brings back the hint, and the accessor of the absent one returns null. A key
 * press on the drop-down leaves through the pick callback, and the row changes only when setApp is
 * called again. A second callback asks for the app; it runs once, after the row is shown and the
 * event loop has turned.
 */
#include "interface/screens/settings/last_dictated_app.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QTest>

#include "interface/design/qd_text.h"
#include "interface/screens/settings/hint_row.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/screens/settings/tests/settings_test_app.h"

namespace quendrile::screens {
namespace {

const LastDictatedAppTexts kTexts{
    "Dictate into an app, then come back — it will show up here so you can set its kind.",
    "The app you just dictated into"};
const settings_rows::ChoiceOptions kKinds{
    {"chat", "Chat"}, {"email", "E-mail"}, {"code", "Code editor"}, {"other", "Other"}};

class LastDictatedAppTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::ensureThemedApp(); }
};

TEST_F(LastDictatedAppTest, ShowsTheHintOrAChoiceForTheUncategorisedApp) {
  int asks = 0;
  std::vector<std::pair<QString, QString>> picks;
  LastDictatedApp row(
      kTexts, kKinds, std::nullopt,
      [&](const QString& id, const QString& kind) { picks.emplace_back(id, kind); },
      [&] { ++asks; });
  testing::showSized(row, 600, 120);
  ASSERT_NE(row.hint(), nullptr);
  EXPECT_EQ(row.choice(), nullptr);
  EXPECT_EQ(row.hint()->textView()->text(), kTexts.none);

  row.setApp(DictatedApp{"com.tinyspeck.slackmacgap", "Slack"});
  QApplication::processEvents();
  EXPECT_EQ(row.hint(), nullptr);
  settings_rows::Choice* choice = row.choice();
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->labelText()->text(), "Slack");
  // The app comes with an id and a name but no kind, and the row then stands on "other", index 3
  // of the four options.
  EXPECT_EQ(choice->value(), "other");
  EXPECT_EQ(choice->selector()->currentText(), "Other");
  ASSERT_EQ(choice->selector()->count(), 4);
  EXPECT_EQ(choice->selector()->itemText(2), "Code editor");
  ASSERT_NE(choice->infoButton(), nullptr);
  EXPECT_EQ(choice->infoButton()->toolTip(), kTexts.info);

  choice->selector()->setFocus(Qt::TabFocusReason);
  // Home moves the drop-down from "other" at index 3 to "chat" at index 0, which is reported as
  // one pick together with the app's id.
  QTest::keyClick(choice->selector(), Qt::Key_Home);
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0], std::make_pair(QString("com.tinyspeck.slackmacgap"), QString("chat")));

  // Stored: the app now has a kind, and the row turns back into the hint.
  row.setApp(std::nullopt);
  EXPECT_EQ(row.choice(), nullptr);
  ASSERT_NE(row.hint(), nullptr);
  EXPECT_TRUE(row.hint()->isVisible());
}

TEST_F(LastDictatedAppTest, APickStoredAtOnceTurnsTheRowBackIntoTheHint) {
  // The callback needs the row that is still being constructed, so it captures this pointer by
  // reference and the address is filled in afterwards. A pick reported from inside the constructor
  // would go through null.
  LastDictatedApp* row = nullptr;
  LastDictatedApp owned(kTexts, kKinds, DictatedApp{"com.apple.mail", "Mail"},
                        [&](const QString&, const QString&) { row->setApp(std::nullopt); }, {});
  row = &owned;
  testing::showSized(owned, 600, 120);
  ASSERT_NE(owned.choice(), nullptr);
  owned.choice()->selector()->setFocus(Qt::TabFocusReason);
  // The callback calls setApp(nullopt) while the drop-down is still delivering this key press, so
  // the row has to replace the very widget whose signal is running.
  QTest::keyClick(owned.choice()->selector(), Qt::Key_Home);
  QApplication::processEvents();
  EXPECT_EQ(owned.choice(), nullptr);
  ASSERT_NE(owned.hint(), nullptr);
  EXPECT_TRUE(owned.hint()->isVisible());
}

TEST_F(LastDictatedAppTest, AsksForTheLastAppOnceAfterItIsFirstShown) {
  int asks = 0;
  LastDictatedApp row(kTexts, kKinds, std::nullopt, {}, [&] { ++asks; });
  EXPECT_EQ(asks, 0);
  row.resize(600, 100);
  row.show();
  EXPECT_EQ(asks, 0);  // not before the first frame
  QApplication::processEvents();
  EXPECT_EQ(asks, 1);
  // Returning to the hint and being shown again are two ways to arrive at a visible hint a second
  // time; neither may ask again.
  row.setApp(DictatedApp{"com.apple.mail", "Mail"});
  row.setApp(std::nullopt);
  row.hide();
  row.show();
  QApplication::processEvents();
  EXPECT_EQ(asks, 1);
}

}  // namespace
}  // namespace quendrile::screens
