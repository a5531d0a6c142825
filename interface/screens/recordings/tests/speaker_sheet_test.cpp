// The speaker row and sheet over a real controller: read-only without buttons, the length
// bound, Retry after a cancelled analysis, and the account-changed form that stays after a
// sign-out.
#include "interface/screens/recordings/speaker_sheet.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>

#include "interface/design/qd_button.h"
#include "interface/design/qd_text.h"
#include "interface/screens/recordings/tests/screen_fixture.h"
#include "interface/state/app_state.h"

namespace quendrile::screens::recordings {
namespace {

using ui::state::testing::run;
using ui::state::testing::settle;
using ui::state::testing::spinUntil;

// The tests put a plain host widget in the fixture's window, and most of them then record and save
// through the real controller and open the sheet as a dialog over that host. What the sheet or row
// shows is compared with the controller's speaker snapshot and with texts from the loaded plan, so
// no expected wording is written out here. The row is also built directly from a snapshot, without
// a dialog.
class SpeakerSheetTest : public testing::ScreenFixture {
 protected:
  // The state has to be loaded first, since the helpers below use both it and the controller.
  // show() makes the fixture's window the parent of the host, so the window deletes it and the raw
  // pointer needs no clean-up.
  void SetUp() override {
    loadedWithRecordings();
    host = new QWidget;
    show(host);
  }
  // Waits for the "ready" speaker status so that a sheet opened next starts from a settled
  // snapshot. The checks are EXPECT_ because ASSERT_ cannot be used in a function that returns a
  // value.
  Recording transcribed() {
    run(controller->start("en", false, std::nullopt, std::nullopt));
    run(controller->save());
    const Recording recording = controller->current();
    EXPECT_EQ(ended(recording), "processing_complete");
    EXPECT_TRUE(spinUntil([&] { return controller->speakersFor(*recording).status == "ready"; }));
    return recording;
  }
  // The snapshot is read at the moment of opening, so anything a test wants in the first view must
  // be done before this call.
  LocalSpeakerSheet* open(const Recording& recording, bool readOnly = false,
                          SheetAction summarise = {}) {
    QDialog* dialog = openLocalSpeakerSheet(host, *state, recording, std::move(summarise),
                                            controller->speakersFor(*recording), readOnly);
    settle();
    for (QWidget* child : dialog->findChildren<QWidget*>(QStringLiteral("speakers-sheet"))) {
      if (auto* sheet = dynamic_cast<LocalSpeakerSheet*>(child)) return sheet;
    }
    return nullptr;
  }
  QString word(const char* key) const {
    return QString::fromStdString(sheetWord(state->readinessPart().plan()->recording, key));
  }
  QWidget* host = nullptr;
};

TEST_F(SpeakerSheetTest, ReadOnlyShowsTheStateWithoutButtons) {
  const Recording recording = transcribed();
  run(controller->identifySpeakers(recording));
  ASSERT_TRUE(controller->speakersFor(*recording).identified);
  bool summarised = false;
  // A summary action is passed so that the missing summary button below comes from read-only mode
  // and not from having no action.
  LocalSpeakerSheet* sheet = open(recording, true, [&]() -> QCoro::Task<> {
    summarised = true;
    co_return;
  });
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->identifyButton(), nullptr);
  EXPECT_EQ(sheet->cancelButton(), nullptr);
  EXPECT_EQ(sheet->summaryButton(), nullptr);
  EXPECT_FALSE(sheet->bodyTexts().contains(word("speakers_limit")));
  const auto snapshot = controller->speakersFor(*recording);
  EXPECT_EQ(sheet->statusText()->text().toStdString(),
            sheetCount(state->readinessPart().plan()->recording, "speakers_count",
                       snapshot.speakerCount));
  // Speaker labels count from one, so the first speaker's label has "1" in place of the
  // placeholder.
  QString first = word("speakers_label");
  first.replace(QStringLiteral("{number}"), QStringLiteral("1"));
  EXPECT_TRUE(sheet->bodyTexts().contains(first));
  EXPECT_FALSE(summarised);
}

TEST_F(SpeakerSheetTest, ARecordingOverTheBoundCannotBeIdentified) {
  const Recording recording = transcribed();
  // The bound is inclusive: 2,700 seconds can still be identified, 2,701 cannot.
  const struct {
    double seconds;
    bool identifiable;
  } cases[] = {{2'701, false}, {2'700, true}};
  for (const auto& c : cases) {
    // The handle is const but the recording behind it is not, so the new length is seen by
    // whatever shares it. It must be set before the sheet opens.
    recording->seconds = c.seconds;
    LocalSpeakerSheet* sheet = open(recording);
    ASSERT_NE(sheet, nullptr);
    // Over the bound the button is still there, only disabled.
    ASSERT_NE(sheet->identifyButton(), nullptr);
    EXPECT_EQ(sheet->identifyButton()->isEnabled(), c.identifiable) << c.seconds;
    EXPECT_EQ(sheet->statusText()->text() == word("speakers_too_long"), !c.identifiable);
    // The row bounds its status line the same way.
    LocalSpeakerRow row(
        controller->speakersFor(*recording), state->readinessPart().plan()->recording, [] {},
        c.seconds);
    EXPECT_EQ(row.statusText()->text() == word("speakers_too_long"), !c.identifiable);
    EXPECT_EQ(row.openButton()->label(), word("speakers_identify"));
    closeDialogs();
  }
}

TEST_F(SpeakerSheetTest, WithoutTheSpeakerHelperTheRowSaysWhyAndOffersNothing) {
  struct Case {
    const char* status;
    bool identified;
    bool offered;
  };
  const Case cases[] = {{"ready", false, true},
                        {"unavailable", false, false},
                        // Speakers found before the helper went away can still be viewed.
                        {"unavailable", true, true}};
  // No recording is needed: the row is built from a handmade snapshot, and 60 seconds keeps the
  // length bound out of the result.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.status) + (c.identified ? " identified" : ""));
    ui::state::SpeakerSnapshot snapshot;
    snapshot.status = c.status;
    snapshot.identified = c.identified;
    LocalSpeakerRow row(
        snapshot, state->readinessPart().plan()->recording, [] {}, 60.0);
    // A row that offers nothing has no button at all, not a disabled one.
    EXPECT_EQ(row.openButton() != nullptr, c.offered);
    if (!c.identified && !c.offered) {
      EXPECT_EQ(row.statusText()->text(), word("speakers_unavailable"));
    }
  }
}

TEST_F(SpeakerSheetTest, ACancelledAnalysisOffersRetry) {
  const Recording recording = transcribed();
  LocalSpeakerSheet* sheet = open(recording);
  ASSERT_NE(sheet->identifyButton(), nullptr);
  EXPECT_EQ(sheet->identifyButton()->label(), word("speakers_identify"));
  // Holding the native call keeps the analysis unfinished, so the sheet can be checked while it is
  // acting.
  native.hold("diarizeRecording");
  ASSERT_TRUE(press(sheet->identifyButton()));
  ASSERT_TRUE(spinUntil([&] { return native.heldCount() == 1; }));
  settle();
  EXPECT_TRUE(sheet->acting());
  ASSERT_NE(sheet->cancelButton(), nullptr);
  EXPECT_EQ(sheet->statusText()->text(), word("speakers_processing"));
  ASSERT_TRUE(press(sheet->cancelButton()));
  ASSERT_TRUE(spinUntil([&] { return !sheet->cancelling(); }));
  // The held call is answered only after cancelling has ended; the late answer must not turn the
  // cancelled analysis into an identified one.
  native.answerHeld();
  ASSERT_TRUE(spinUntil([&] { return !sheet->acting(); }));
  settle();
  ASSERT_NE(sheet->identifyButton(), nullptr);
  EXPECT_EQ(sheet->identifyButton()->label(), word("speakers_retry"));
  EXPECT_TRUE(sheet->identifyButton()->isEnabled());
  EXPECT_EQ(sheet->statusText()->text(), word("speakers_cancelled"));
  // Retry identifies.
  ASSERT_TRUE(press(sheet->identifyButton()));
  ASSERT_TRUE(spinUntil([&] { return controller->speakersFor(*recording).identified; }));
  settle();
  EXPECT_EQ(sheet->identifyButton(), nullptr);
}

TEST_F(SpeakerSheetTest, SigningOutExpiresTheSheetForGood) {
  // Signing in comes before the sheet opens, so the later sign-out is a change of account for it.
  signIn(std::string("user-1"));
  const Recording recording = transcribed();
  LocalSpeakerSheet* sheet = open(recording);
  ASSERT_NE(sheet->identifyButton(), nullptr);
  EXPECT_FALSE(sheet->expired());
  signIn(std::nullopt);
  EXPECT_TRUE(sheet->expired());
  EXPECT_EQ(sheet->identifyButton(), nullptr);
  EXPECT_EQ(sheet->bodyTexts(), QStringList{word("share_account_changed")});
  // Even the same user coming back does not revive the sheet: once expired, it keeps the
  // account-changed text as its only body text.
  signIn(std::string("user-1"));
  EXPECT_TRUE(sheet->expired());
  EXPECT_EQ(sheet->bodyTexts(), QStringList{word("share_account_changed")});
}

}  // namespace
}  // namespace quendrile::screens::recordings
