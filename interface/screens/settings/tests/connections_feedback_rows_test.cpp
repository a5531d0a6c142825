// The connections and feedback rows of the general pane over a real application state: shown
// only with a page address or an account configuration on the desktop, in their places, and the
// feedback row's sheet sending through the state.
#include "interface/screens/settings/connections_feedback_rows.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPromise>

#include "interface/design/qd_button.h"
#include "interface/screens/settings/connections_settings.h"
#include "interface/screens/settings/feedback_sheet.h"
#include "interface/screens/settings/general_rows.h"
#include "interface/screens/settings/nav_row.h"
#include "interface/screens/settings/tests/pane_fixture.h"
#include "interface/state/settings_copy.h"

namespace quendrile::screens {
namespace {

using feedback::FeedbackKind;

// Each test picks its addresses and account through openWith() before a state exists, because the
// choices travel in the companions that loaded() consumes.
class ConnectionsFeedbackRowsTest : public testing::PaneFixture {
 protected:
  // Opens the pane over a state made with the build's page addresses and, when `account`, an
  // account configuration whose sending the test answers.
  void openWith(std::string console, std::string website, bool account) {
    // The fixture's own companions are the starting point, so only the fields set below differ
    // from the other pane tests.
    ui::state::AppStateCompanions made = companions();
    made.consoleBaseUrl = std::move(console);
    made.websiteBaseUrl = std::move(website);
    if (account) {
      made.accountPath = true;
      // It accepts at once and waits for nothing. Kind, message and language tag are joined by
      // spaces into one string, so a single comparison covers all three.
      made.sendFeedback = [this](FeedbackKind kind, std::string message,
                                 std::string localeTag) -> QCoro::Task<bool> {
        sent.push_back(std::string(names::of(kind)) + " " + message + " " + localeTag);
        co_return true;
      };
    }
    loaded(std::move(made));
    open();
  }
  QStringList tail() const {
    const QStringList all = rows();
    // Rows before `appearance` are cut off, so the cases below need not know the dictation and
    // text rows.
    return all.mid(all.indexOf("appearance"));
  }

  std::vector<std::string> sent;
};

// The connections rows belong between the appearance and backup rows, the feedback rows after the
// backup. "the console only" therefore gives appearance, the connections caption and block, the
// device caption and backup, and nothing more.
TEST_F(ConnectionsFeedbackRowsTest, EachBlockShowsOnlyWhenItCanDoSomething) {
  struct Case {
    const char* name;
    std::string console;
    std::string website;
    bool account;
    bool connections;
    bool feedback;
  };
  const Case cases[] = {
      {"nothing configured", "", "", false, false, false},
      {"the console only", "https://console.example", "", false, true, false},
      {"the guide only", "", "https://site.example", false, true, false},
      {"both and an account", "https://console.example", "https://site.example", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The page is built on a reference to the state, so it has to go first.
    page.reset();
    state.reset();
    openWith(c.console, c.website, c.account);
    const native::SettingsCopy& copy = settingsCopyOf(state->readinessPart());
    // Builds a caption row's key the way rows() reports it: the sign, the translated title, a
    // slash and the category.
    const auto section = [&copy](const char* key, const char* category) {
      return "§" + QString::fromStdString(copy.text(key)) + "/" + category;
    };
    QStringList expected{"appearance"};
    if (c.connections) expected << section("connections_title", "connections") << "connections";
    expected << section("section_backup", "device") << "backup";
    if (c.feedback) expected << section("feedback_section", "account") << "feedback";
    EXPECT_EQ(tail(), expected) << rows().join(" | ").toStdString();
    // Without the block there are no buttons to look at.
    if (!c.connections) continue;
    auto* block = widget<ConnectionsSettings>("connections", SettingsCategory::connections);
    ASSERT_NE(block, nullptr);
    // One address is enough for the block to show, so each button is checked against its own
    // address.
    EXPECT_EQ(block->manageButton()->isVisible(), !c.console.empty());
    EXPECT_EQ(block->guideButton()->isVisible(), !c.website.empty());
  }
}

TEST_F(ConnectionsFeedbackRowsTest, NotOnAPlanWithoutADesktop) {
  // Set before the state is loaded, since the plan is made from it. Both addresses and the account
  // are given, so that only the platform can keep the rows away.
  store.platform = "ios";
  openWith("https://console.example", "https://site.example", true);
  EXPECT_FALSE(state->readinessPart().isDesktop());
  EXPECT_FALSE(hasRow("connections"));
  EXPECT_FALSE(hasRow("feedback"));
}

TEST_F(ConnectionsFeedbackRowsTest, TheFeedbackRowOpensTheSheetThatSendsThroughTheState) {
  openWith("", "", true);
  auto* row = widget<settings_rows::NavRow>("feedback", SettingsCategory::account);
  ASSERT_NE(row, nullptr);
  row->click();
  QApplication::processEvents();
  FeedbackSheet* sheet = nullptr;
  // The sheet is a window of its own and not a child of the row, so it is looked up among the
  // top-level widgets. Hidden sheets are passed over.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* found = dynamic_cast<FeedbackSheet*>(top); found && found->isVisible()) sheet = found;
  }
  ASSERT_NE(sheet, nullptr);
  QTest::keyClicks(sheet->messageField(), "Works well");
  sheet->sendButton()->click();
  ui::state::testing::settle();
  // "bug" is the kind a fresh sheet starts with. The sheet hands over only kind and message, so
  // "en" was added on the way through the state.
  EXPECT_EQ(sent, std::vector<std::string>{"bug Works well en"});
  EXPECT_TRUE(sheet->sent());
  // Closes the sheet, so no visible one is left for a later search of the top-level widgets.
  sheet->doneButton()->click();
  QApplication::processEvents();
}

}  // namespace
}  // namespace quendrile::screens
