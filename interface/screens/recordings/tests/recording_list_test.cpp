// The stand-alone list form over a real controller: the empty list with Start, the capture
// block while recording, and a saved recording's card whose playback waits for the capture.
#include "interface/screens/recordings/recording_list.h"

#include <gtest/gtest.h>

#include "interface/design/qd_button.h"
#include "interface/design/qd_text.h"
#include "interface/screens/recordings/recording_widgets.h"
#include "interface/screens/recordings/tests/screen_fixture.h"
#include "interface/state/app_state.h"

namespace quendrile::screens::recordings {
namespace {

using design::QdButton;
using ui::state::testing::run;
using ui::state::testing::settle;

// Shows the stand-alone screen in a 640 by 900 window and finds widgets by object name. Because
// the lookups skip hidden widgets and give null when nothing matches, a test can check presence
// and absence with the same call.
class RecordingListTest : public testing::ScreenFixture {
 protected:
  void SetUp() override {
    loadedWithRecordings();
    screen = new RecordingScreen(*state, [this] { ++backs; });
    show(screen, 640, 900);
  }
  QWidget* shown(const QString& name) const {
    for (QWidget* found : window->findChildren<QWidget*>(name)) {
      if (found->isVisible()) return found;
    }
    return nullptr;
  }
  // Also null when the visible widget of that name is not a QdButton.
  QdButton* button(const QString& name) const { return dynamic_cast<QdButton*>(shown(name)); }

  RecordingScreen* screen = nullptr;
  int backs = 0;
};

TEST_F(RecordingListTest, TheListFollowsTheCaptureAndTheSavedRecordings) {
  EXPECT_FALSE(screen->view()->embedded());
  ASSERT_NE(screen->view()->list(), nullptr);
  ASSERT_NE(button("recording-start"), nullptr);
  EXPECT_TRUE(button("recording-start")->isEnabled());
  EXPECT_NE(shown("recording-empty"), nullptr);

  run(controller->start("en", false, std::nullopt, std::nullopt));
  settle();
  // While capturing, Start gives way to the level meter and Pause. Delete is missing too, since a
  // running capture cannot be deleted from here.
  EXPECT_EQ(button("recording-start"), nullptr);
  EXPECT_NE(shown("recording-mic-level"), nullptr);
  EXPECT_NE(button("recording-pause"), nullptr);
  EXPECT_EQ(button("recording-delete"), nullptr);
  // The capturing recording is no card of its own.
  EXPECT_EQ(shown(QString::fromStdString("recording-card-" + controller->current()->id)), nullptr);

  run(controller->save());
  const Recording saved = controller->current();
  // Called for its wait alone: the transcription has to end before the saved card is examined.
  ended(saved);
  settle();
  QWidget* card = shown(QString::fromStdString("recording-card-" + saved->id));
  ASSERT_NE(card, nullptr);
  auto* play = dynamic_cast<QdButton*>(card->findChild<QWidget*>("recording-play"));
  ASSERT_NE(play, nullptr);
  EXPECT_TRUE(play->isEnabled());

  // A new capture locks playback of the saved one; Show in folder stays.
  run(controller->start("en", false, std::nullopt, std::nullopt));
  settle();
  // The card is looked up again because the list may have been rebuilt when the new capture began;
  // the earlier pointer must not be used after that.
  card = shown(QString::fromStdString("recording-card-" + saved->id));
  ASSERT_NE(card, nullptr);
  QdButton* locked = nullptr;
  QdButton* reveal = nullptr;
  // Collects both buttons from the same card, so the lock on playback and the free folder button
  // are compared within one recording.
  for (QWidget* child : card->findChildren<QWidget*>()) {
    if (child->objectName() == "recording-play") locked = dynamic_cast<QdButton*>(child);
    if (child->objectName() == "recording-reveal") reveal = dynamic_cast<QdButton*>(child);
  }
  ASSERT_NE(locked, nullptr);
  ASSERT_NE(reveal, nullptr);
  EXPECT_FALSE(locked->isEnabled());
  EXPECT_TRUE(reveal->isEnabled());
  EXPECT_EQ(shown("recording-empty"), nullptr);
}

}  // namespace
}  // namespace quendrile::screens::recordings
