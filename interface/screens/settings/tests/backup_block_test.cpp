/*
 * Clicks the backup block's buttons and checks the lines and button states that follow, with a
 * fake in place of the application state. The fake keeps the completion callback of each started
 * action, so a test chooses when an action ends and with what result. Most tests build a block on
 * the fake's callbacks, show it, press a button, call the kept callback and read the block. A
 * callback is there only after a press that really started its action. An empty result carries no
 * reason; a failed import leaves its reason in the fake's error text, which the block reads
 * separately.
 */
#include "interface/screens/settings/backup_block.h"

#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "interface/design/qd_button.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/screens/settings/tests/settings_test_app.h"

namespace quendrile::screens {
namespace {

using design::QdColors;

// The texts are matched to the fields by position, so their order matters. The last one starts
// with a space because it is appended directly to the sentence before it.
const BackupTexts kTexts{
    "Move your settings, dictionary, and snippets to another Mac.",
    "Export to a file…",
    "Import from a file…",
    "Saved.",
    "Could not save the backup file. Try again.",
    "{terms} dictionary entries and {settings} settings came across.",
    " {skipped} were already here.",
};

// Stands in for the application state: holds each started action until the test answers it.
struct FakeBackupState {
  int exports = 0;
  int imports = 0;
  std::function<void(std::optional<bool>)> pendingExport;
  std::function<void(std::optional<BackupImportCounts>)> pendingImport;
  QString error;

  // The callbacks hold a pointer to this object, so it has to outlive the block and stay where it
  // is. The tests declare it before the block, which makes it the last to be destroyed.
  BackupActions actions() {
    return {
        [this](auto done) {
          ++exports;
          pendingExport = std::move(done);
        },
        [this](auto done) {
          ++imports;
          pendingImport = std::move(done);
        },
        [this] { return error; },
        [this] { error.clear(); },
    };
  }
};

class BackupBlockTest : public ::testing::Test {
 protected:
  // Qt widgets need a running application object, so it is set up before the first test creates a
  // block.
  static void SetUpTestSuite() { testing::ensureThemedApp(); }
};

// Aims at the middle of the button's own rectangle. On a disabled button the press has no effect,
// which the test of one action at a time relies on.
void press(design::QdButton* button) {
  QTest::mouseClick(button, Qt::LeftButton, {}, button->buttonRect().center());
}

TEST_F(BackupBlockTest, ImportMessageFillsTheCountsAndAddsTheSkippedSentence) {
  struct Case {
    BackupImportCounts counts;
    const char* message;
  };
  // The counts are settings, terms, skipped, while the sentence names the terms first: {5, 12, 3}
  // reads "12 dictionary entries and 5 settings". With nothing skipped, the second sentence is
  // left out entirely.
  const Case cases[] = {
      {{5, 12, 3}, "12 dictionary entries and 5 settings came across. 3 were already here."},
      {{5, 12, 0}, "12 dictionary entries and 5 settings came across."},
      {{0, 0, 0}, "0 dictionary entries and 0 settings came across."},
      {{1, 0, 7}, "0 dictionary entries and 1 settings came across. 7 were already here."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(backupImportedMessage(kTexts, c.counts).toStdString(), c.message);
  }
  BackupTexts twice = kTexts;
  twice.imported = "{terms}/{terms} {settings}/{settings}";
  twice.importedSkipped = " {skipped}+{skipped}";
  // Only the first occurrence of each placeholder is filled. With {2, 1, 4}, "{terms}/{terms}"
  // becomes "1/{terms}".
  EXPECT_EQ(backupImportedMessage(twice, {2, 1, 4}), "1/{terms} 2/{settings} 4+{skipped}");
}

TEST_F(BackupBlockTest, ExportOutcomeBecomesTheBlocksMessage) {
  struct Case {
    const char* name;
    // True means written, false means failed, and no value means there is nothing to report, so no
    // message appears.
    std::optional<bool> answer;
    std::optional<QString> message;
  };
  const Case cases[] = {
      {"written", true, kTexts.exported},
      {"not written", false, kTexts.exportFailed},
      {"no answer", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBackupState state;
    BackupBlock block(kTexts, state.actions());
    testing::showSized(block, 500, 200);
    press(block.exportButton());
    ASSERT_EQ(state.exports, 1);
    EXPECT_TRUE(block.running());
    state.pendingExport(c.answer);
    EXPECT_FALSE(block.running());
    EXPECT_EQ(block.message(), c.message);
    EXPECT_EQ(block.messageText()->isVisible(), c.message.has_value());
    if (c.message) {
      EXPECT_EQ(block.messageText()->text(), *c.message);
      // The failed export is checked against the muted colour too: it is an ordinary message,
      // unlike an import failure, which has its own line and colour.
      EXPECT_EQ(block.messageText()->resolvedColor().rgba(), QdColors::lightDesktop().textMuted);
    }
  }
}

TEST_F(BackupBlockTest, OneActionRunsAtATime) {
  FakeBackupState state;
  BackupBlock block(kTexts, state.actions());
  testing::showSized(block, 500, 200);
  press(block.exportButton());
  press(block.exportButton());
  press(block.importButton());
  // Three presses, one start: while the export runs, neither a second export nor an import gets
  // through to the state.
  EXPECT_EQ(state.exports, 1);
  EXPECT_EQ(state.imports, 0);
  for (design::QdButton* button : {block.exportButton(), block.importButton()}) {
    EXPECT_TRUE(button->busy());
    EXPECT_FALSE(button->isEnabled());
  }
  state.pendingExport(true);
  for (design::QdButton* button : {block.exportButton(), block.importButton()}) {
    EXPECT_FALSE(button->busy());
    EXPECT_TRUE(button->isEnabled());
  }
  press(block.importButton());
  EXPECT_EQ(state.imports, 1);
}

TEST_F(BackupBlockTest, ImportShowsCountsOrTheFailureInTheNegativeColour) {
  struct Case {
    const char* name;
    std::optional<BackupImportCounts> result;
    QString failure;  // what the state keeps when the import fails
    std::optional<QString> message;
  };
  const Case cases[] = {
      {"imported", BackupImportCounts{5, 12, 3}, "",
       "12 dictionary entries and 5 settings came across. 3 were already here."},
      {"refused", std::nullopt, "This backup was made by a newer version.", std::nullopt},
      {"no file chosen", std::nullopt, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBackupState state;
    BackupBlock block(kTexts, state.actions());
    testing::showSized(block, 500, 200);
    press(block.importButton());
    ASSERT_EQ(state.imports, 1);
    // The error has to be set before the answer, because the block reads it when the result
    // arrives. It is also all that tells a refused file from a cancelled choice, as both answer
    // with no value.
    state.error = c.failure;
    state.pendingImport(c.result);
    EXPECT_EQ(block.message(), c.message);
    EXPECT_EQ(block.errorText()->isVisible(), !c.failure.isEmpty());
    if (!c.failure.isEmpty()) {
      EXPECT_EQ(block.errorText()->text(), c.failure);
      EXPECT_EQ(block.errorText()->resolvedColor().rgba(), QdColors::lightDesktop().negativeText);
    }
  }
}

TEST_F(BackupBlockTest, StartingAnActionClearsTheLastMessageAndFailure) {
  FakeBackupState state;
  BackupBlock block(kTexts, state.actions());
  testing::showSized(block, 500, 200);
  press(block.exportButton());
  state.pendingExport(true);
  ASSERT_TRUE(block.messageText()->isVisible());
  state.error = "Not a Quendrile backup.";
  // An error can also show without an action: refresh() picks up what the state holds.
  block.refresh();
  ASSERT_TRUE(block.errorText()->isVisible());

  // The open panel is cancelled: nothing comes back, and both lines are gone.
  press(block.importButton());
  // Both lines go at the press, before any answer, and the error is cleared in the state as well.
  // Otherwise the next refresh would bring it back.
  EXPECT_FALSE(block.messageText()->isVisible());
  EXPECT_FALSE(block.errorText()->isVisible());
  EXPECT_TRUE(state.error.isEmpty());
  state.pendingImport(std::nullopt);
  EXPECT_FALSE(block.message().has_value());
  EXPECT_FALSE(block.errorText()->isVisible());
}

TEST_F(BackupBlockTest, AResultAfterTheBlockIsGoneIsDropped) {
  FakeBackupState state;
  auto block = std::make_unique<BackupBlock>(kTexts, state.actions());
  testing::showSized(*block, 500, 200);
  press(block->exportButton());
  press(block->importButton());
  ASSERT_TRUE(state.pendingExport);
  // The import press was ignored because the export was still running, so only one callback is
  // left over when the block is removed.
  EXPECT_EQ(state.imports, 0);
  block.reset();
  // Under the address sanitizer a late write into the removed block would fail here.
  state.pendingExport(true);
  BackupBlock next(kTexts, state.actions());
  // A new block on the same state starts idle: the late answer reached neither the old block nor
  // this one.
  EXPECT_FALSE(next.running());
  EXPECT_FALSE(next.message().has_value());
}

TEST_F(BackupBlockTest, AnActionThatAnswersAtOnceLeavesTheBlockIdle) {
  int imports = 0;
  // Only the import is supplied; the block has to get through the presses with the other three
  // callbacks left empty.
  BackupActions actions{
      {},
      [&](auto done) {
        ++imports;
        // The answer arrives inside the start call, before the press returns. A block that marked
        // itself running only after that call would stay busy, and the second press would leave
        // the count at 1.
        done(BackupImportCounts{1, 2, 0});
      },
      {},
      {},
  };
  BackupBlock block(kTexts, actions);
  testing::showSized(block, 500, 200);
  press(block.importButton());
  press(block.importButton());
  EXPECT_EQ(imports, 2);
  EXPECT_FALSE(block.running());
  EXPECT_EQ(block.message(), "2 dictionary entries and 1 settings came across.");
}

}  // namespace
}  // namespace quendrile::screens
