// "Open note" on a saved recording: present on the detail and on the list's card, it opens the
// note sheet of the note whose id is the recording's.
#include <gtest/gtest.h>

#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "interface/design/qd_button.h"
#include "interface/screens/notes/note_sheet.h"
#include "interface/screens/recordings/recording_list.h"
#include "interface/screens/recordings/recording_page.h"
#include "interface/screens/recordings/tests/screen_fixture.h"
#include "interface/state/app_state.h"

namespace quendrile::screens::recordings {
namespace {

using ui::state::testing::run;
using ui::state::testing::settle;
using ui::state::testing::spinUntil;

class OpenNoteTest : public testing::ScreenFixture {
 protected:
  // Saves a picture for people to look at under the build folder's renders.
  static void render(QWidget* widget, const std::string& name) {
    const char* binary = std::getenv("QUENDRILE_BINARY_DIR");
    const std::filesystem::path png = std::filesystem::path(binary ? binary : "/tmp") / "renders" /
                                      "recordings" / (name + ".png");
    std::filesystem::create_directories(png.parent_path());
    EXPECT_TRUE(widget->grab().save(QString::fromStdString(png.string())));
  }
};

TEST_F(OpenNoteTest, OpenNoteOpensTheSheetOfTheRecordingsNote) {
  const struct {
    const char* name;
    bool embedded;
  } cases[] = {{"detail", true}, {"list card", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!state) loadedWithRecordings();
    if (controller->items().empty()) {
      run(controller->start("en", false, std::nullopt, std::nullopt));
      run(controller->save());
      // Saving starts the on-device transcription, which keeps the button disabled.
      const Recording saved = controller->items().front();
      if (const auto stream = controller->streamFor(*saved); stream && stream->running()) {
        controller->stopProcessing(*saved);
      }
      settle();
    }
    auto* view = new RecordingView(*state, c.embedded);
    show(view);
    settle();
    ASSERT_EQ(controller->items().size(), 1u);
    const Recording recording = controller->items().front();
    ASSERT_TRUE(recording->noteSaved);
    QWidget* root = window.get();
    if (c.embedded) {
      ASSERT_EQ(view->desktop()->rows().size(), 1u);
      // The page's rows carry no note button; the detail does.
      EXPECT_EQ(shownButton(root, QStringLiteral("recording-note-") +
                                      QString::fromStdString(recording->id)),
                nullptr);
      view->desktop()->rows().front()->activate();
      settle();
      root = openDialog<RecordingDetail>();
      ASSERT_NE(root, nullptr);
    }
    design::QdButton* button = shownButton(
        root, QStringLiteral("recording-note-") + QString::fromStdString(recording->id));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), view->word("open_note"));
    render(root, std::string("open-note-") + (c.embedded ? "detail" : "card"));
    ASSERT_TRUE(press(button));
    auto* dialog = openDialog<notes::NoteDialog>();
    ASSERT_NE(dialog, nullptr);
    // The sheet is the recording note's (this fixture's state holds no note actions to read
    // it through; the application test reads it).
    EXPECT_EQ(dialog->sheet()->noteId(), recording->id);
    EXPECT_FALSE(dialog->sheet()->readOnly());
    if (c.embedded) render(dialog, "open-note-sheet");
    closeDialogs();
    closeDialogs();
  }
}

TEST_F(OpenNoteTest, AnUnsavedRecordingOffersNoNote) {
  loadedWithRecordings();
  run(controller->start("en", false, std::nullopt, std::nullopt));
  run(controller->pause());
  auto* view = new RecordingView(*state, false);
  show(view);
  settle();
  ASSERT_EQ(controller->items().size(), 1u);
  EXPECT_EQ(shownButton(window.get(), QStringLiteral("recording-note-") +
                                          QString::fromStdString(controller->items().front()->id)),
            nullptr);
  EXPECT_NE(shownButton(window.get(), QStringLiteral("recording-resume")), nullptr);
}

}  // namespace
}  // namespace quendrile::screens::recordings
