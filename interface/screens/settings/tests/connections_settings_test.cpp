// The connections block offscreen: one busy flag for both buttons, the failure line shown and
// cleared at the next press, a throwing open, an answer after the block closed, and which
// buttons show.
#include "interface/screens/settings/connections_settings.h"

#include <gtest/gtest.h>

#include <QPromise>
#include <QTest>
#include <memory>
#include <stdexcept>
#include <vector>

#include "interface/design/qd_button.h"
#include "interface/design/qd_text.h"
#include "interface/native/tests/task_runner.h"
#include "interface/screens/settings/tests/settings_test_app.h"

namespace quendrile::screens {
namespace {

using ui::state::ConnectionDestination;

// The tests read back only `openFailed`; the other texts just fill the block.
const ConnectionsTexts kTexts{"Connections are managed in the web console.",
                              "Manage connections in console", "MCP setup guide",
                              "Could not open the browser. Try again."};
const std::vector<ConnectionDestination> kBoth{ConnectionDestination::console,
                                               ConnectionDestination::mcpGuide};

// Holds every open until the test answers it.
struct PendingOpens {
  // Opens the test left waiting end unopened, so no coroutine is left behind.
  ~PendingOpens() {
    // A coroutine suspended on an unfinished future would stay suspended, so each open still
    // waiting gets the answer false. Finished ones are skipped because they already have their
    // result.
    for (const auto& promise : waiting) {
      if (!promise->future().isFinished()) {
        promise->addResult(false);
        promise->finish();
      }
    }
    // The condition never holds, so the loop runs up to its limit and gives the resumed coroutines
    // turns to reach their end.
    native::testing::spinUntil([] { return false; }, 20);
  }

  std::vector<ConnectionDestination> asked;
  std::vector<std::shared_ptr<QPromise<bool>>> waiting;

  // The returned function keeps a pointer to this object, so the object must outlive every block
  // that may still call it.
  ConnectionsSettings::Open open() {
    return [this](ConnectionDestination destination) -> QCoro::Task<bool> {
      asked.push_back(destination);
      // Shared between the coroutine and `waiting`, so the test can finish it from outside while
      // the coroutine is suspended on its future.
      auto promise = std::make_shared<QPromise<bool>>();
      promise->start();
      waiting.push_back(promise);
      const bool opened = co_await promise->future();
      co_return opened;
    };
  }
  // Answers the newest open, so at least one must have been asked for and not yet answered. The
  // result goes in before finish(), as a finished promise takes no more.
  void answer(bool opened) {
    auto promise = waiting.back();
    promise->addResult(opened);
    promise->finish();
    native::testing::spinUntil([] { return false; }, 20);
  }
};

// Clicks the centre of buttonRect(), which need not be the centre of the whole widget.
void press(design::QdButton* button) {
  QTest::mouseClick(button, Qt::LeftButton, {}, button->buttonRect().center());
  QApplication::processEvents();
}

class ConnectionsSettingsTest : public ::testing::Test {
 protected:
  // No widget can be made before the application object exists.
  static void SetUpTestSuite() { testing::ensureThemedApp(); }

  // Every block made here reports to the same `opens`, so a test can count the requests of both
  // buttons together.
  std::unique_ptr<ConnectionsSettings> block(std::vector<ConnectionDestination> shown = kBoth) {
    auto made = std::make_unique<ConnectionsSettings>(kTexts, std::move(shown), opens.open());
    testing::showSized(*made, 520, 200);
    return made;
  }

  // A member of the fixture, so it is destroyed after the blocks local to a test body; opens left
  // waiting are then ended with their block already gone.
  PendingOpens opens;
};

TEST_F(ConnectionsSettingsTest, BothButtonsShareOneBusyFlag) {
  auto view = block();
  press(view->manageButton());
  ASSERT_EQ(opens.asked, std::vector{ConnectionDestination::console});
  EXPECT_TRUE(view->busy());
  EXPECT_FALSE(view->manageButton()->isEnabled());
  EXPECT_FALSE(view->guideButton()->isEnabled());
  // Neither button may start a second open while the first is unanswered, so the count stays at 1.
  press(view->guideButton());
  press(view->manageButton());
  EXPECT_EQ(opens.asked.size(), 1u);

  opens.answer(true);
  EXPECT_FALSE(view->busy());
  EXPECT_FALSE(view->failed());
  EXPECT_TRUE(view->guideButton()->isEnabled());
  EXPECT_FALSE(view->failureText()->isVisible());
  // This open is left unanswered on purpose; the destructor of PendingOpens ends it.
  press(view->guideButton());
  EXPECT_EQ(opens.asked,
            (std::vector{ConnectionDestination::console, ConnectionDestination::mcpGuide}));
}

TEST_F(ConnectionsSettingsTest, AFailureShowsUntilTheNextPress) {
  auto view = block();
  press(view->guideButton());
  opens.answer(false);
  EXPECT_TRUE(view->failed());
  EXPECT_TRUE(view->failureText()->isVisible());
  EXPECT_EQ(view->failureText()->text(), kTexts.openFailed);
  EXPECT_EQ(view->failureText()->accessibleName(), kTexts.openFailed);

  // The other button is pressed here: the failure belongs to the block, not to one button, and
  // goes at the press, before the new answer is in.
  press(view->manageButton());
  EXPECT_FALSE(view->failureText()->isVisible());
  EXPECT_FALSE(view->failed());
  opens.answer(true);
  EXPECT_FALSE(view->failureText()->isVisible());

  // The line must be able to come back after it has been cleared once.
  press(view->manageButton());
  opens.answer(false);
  EXPECT_TRUE(view->failureText()->isVisible());
}

TEST_F(ConnectionsSettingsTest, AThrowingOpenCountsAsNotOpened) {
  ConnectionsSettings view(kTexts, kBoth, [](ConnectionDestination) -> QCoro::Task<bool> {
    throw std::runtime_error("channel closed");
    // Not reached, but it makes the lambda a coroutine: the exception then ends up in the task and
    // is thrown where the task is awaited, not out of the call itself.
    co_return true;
  });
  testing::showSized(view, 520, 200);
  press(view.manageButton());
  // There is no promise to answer here, so the test waits for the busy flag to fall, up to a
  // limit.
  native::testing::spinUntil([&] { return !view.busy(); }, 2000);
  EXPECT_FALSE(view.busy());
  EXPECT_TRUE(view.failed());
  EXPECT_TRUE(view.failureText()->isVisible());
}

TEST_F(ConnectionsSettingsTest, AnAnswerAfterTheBlockClosedIsDropped) {
  auto view = block();
  press(view->manageButton());
  // Destroys the block while its open is still suspended; the answer below then resumes a
  // coroutine whose block is gone.
  view.reset();
  // Nothing of the block is touched (AddressSanitizer would see it).
  opens.answer(false);
  EXPECT_EQ(opens.asked.size(), 1u);
}

TEST_F(ConnectionsSettingsTest, OnlyTheDestinationsWithAnAddressGetAButton) {
  auto consoleOnly = block({ConnectionDestination::console});
  EXPECT_TRUE(consoleOnly->manageButton()->isVisible());
  EXPECT_FALSE(consoleOnly->guideButton()->isVisible());
  // The new list replaces the old one: the console button goes although nothing hid it by name.
  consoleOnly->setShown({ConnectionDestination::mcpGuide});
  EXPECT_FALSE(consoleOnly->manageButton()->isVisible());
  EXPECT_TRUE(consoleOnly->guideButton()->isVisible());
}

}  // namespace
}  // namespace quendrile::screens
