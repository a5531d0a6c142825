// The meetings page over a real controller: its state per controller state, the rebuild
// rule under level events, the detail's two forms, its closing on an account switch and its Show in
// folder failure, and the delete confirmation.
#include "interface/screens/recordings/recording_page.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <cmath>

#include "interface/design/qd_badge.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_desktop_page.h"
#include "interface/design/qd_text.h"
#include "interface/screens/recordings/recording_dialogs.h"
#include "interface/screens/recordings/recording_widgets.h"
#include "interface/screens/recordings/tests/screen_fixture.h"
#include "interface/screens/settings/modal_question.h"
#include "interface/state/app_state.h"

namespace quendrile::screens::recordings {
namespace {

using ui::state::testing::run;
using ui::state::testing::settle;
using ui::state::testing::spinUntil;

using design::QdButton;

// Tests build the page through page() and not in SetUp, so they can change the recorder or choose
// a width first. They then drive the controller directly, settle, and read the widgets that
// result.
class RecordingPageTest : public testing::ScreenFixture {
 protected:
  RecordingView& page(int width = 900) {
    // The state is loaded on the first call only. A second call in the same test builds a new view
    // over the same controller, so recordings made before it are still there.
    if (!state) loadedWithRecordings();
    view = new RecordingView(*state, true);
    show(view, width);
    return *view;
  }
  DesktopRecordingBody& body() { return *view->desktop(); }
  // Finds the first widget with this name that has the wanted type and is not hidden inside the
  // window. Null covers a missing widget, a hidden one and one of another type.
  template <class T = QWidget>
  T* named(const QString& name) const {
    for (QWidget* found : window->findChildren<QWidget*>(name)) {
      auto* typed = dynamic_cast<T*>(found);
      if (typed && found->isVisibleTo(window.get())) return typed;
    }
    return nullptr;
  }
  QString word(const char* key) const { return view->word(key); }
  // The page with one recording saved, its detail opened from its row.
  QPointer<RecordingDetail> savedDetail() {
    page();
    run(controller->start("en", false, std::nullopt, std::nullopt));
    run(controller->save());
    settle();
    body().rows().front()->activate();
    settle();
    return openDialog<RecordingDetail>();
  }

  RecordingView* view = nullptr;
};

TEST_F(RecordingPageTest, EmptyPageOffersAnEnabledStart) {
  page();
  EXPECT_EQ(body().page()->titleText()->text(), word("title"));
  ASSERT_NE(body().startButton(), nullptr);
  EXPECT_TRUE(body().startButton()->isVisible());
  EXPECT_TRUE(body().startButton()->isEnabled());
  EXPECT_NE(named("recording-empty"), nullptr);
  EXPECT_EQ(named("recording-problem"), nullptr);
  EXPECT_EQ(named("recording-capture"), nullptr);
  EXPECT_TRUE(body().rows().empty());
}

TEST_F(RecordingPageTest, UnsupportedSystemShowsTheMessageAndKeepsStartDisabled) {
  // Has to come before page(), which loads the state that the view is built from.
  recorder.supported = false;
  page();
  auto* message = named<RecordingMessage>("recording-unsupported");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text()->text(), word("unsupported_os"));
  EXPECT_FALSE(body().startButton()->isEnabled());
}

TEST_F(RecordingPageTest, CapturingShowsMetersAndNoDelete) {
  page();
  run(controller->start("en", false, std::nullopt, std::nullopt));
  settle();
  ASSERT_TRUE(controller->capturing());
  EXPECT_FALSE(body().startButton()->isVisible());
  CaptureSection* capture = body().captureSection();
  ASSERT_NE(capture, nullptr);
  EXPECT_EQ(capture->badge()->labelText()->text(), word("recording"));
  EXPECT_EQ(capture->badge()->tone(), design::QdStatusTone::live);
  EXPECT_NE(capture->micMeter(), nullptr);
  EXPECT_NE(capture->systemMeter(), nullptr);
  EXPECT_EQ(capture->micMeter()->accessibleName(), word("mic"));
  EXPECT_NE(named<QdButton>("recording-pause"), nullptr);
  EXPECT_NE(named<QdButton>("recording-save"), nullptr);
  // Delete is offered in the paused state, not during capture; the next test checks the other half
  // of this rule.
  EXPECT_EQ(named("recording-delete"), nullptr);
  // The unfinished recording is not listed as a row.
  EXPECT_TRUE(body().rows().empty());
  EXPECT_EQ(named("recording-empty"), nullptr);
}

TEST_F(RecordingPageTest, PausedShowsResumeAndDeleteWithoutMeters) {
  page();
  run(controller->start("en", false, std::nullopt, std::nullopt));
  run(controller->pause());
  settle();
  CaptureSection* capture = body().captureSection();
  ASSERT_NE(capture, nullptr);
  EXPECT_EQ(capture->badge()->labelText()->text(), word("paused"));
  // The capture section itself stays while paused; its meter is what goes.
  EXPECT_EQ(capture->micMeter(), nullptr);
  EXPECT_NE(named<QdButton>("recording-resume"), nullptr);
  EXPECT_EQ(named<QdButton>("recording-pause"), nullptr);
  auto* remove = named<IconButton>("recording-delete");
  ASSERT_NE(remove, nullptr);
  EXPECT_TRUE(remove->isEnabled());
  EXPECT_EQ(capture->clock()->text(), QStringLiteral("00:30"));
}

TEST_F(RecordingPageTest, ASavedCurrentRecordingIsListedAndStartReturns) {
  page();
  run(controller->start("en", false, std::nullopt, std::nullopt));
  run(controller->save());
  settle();
  // The saved recording is still the controller's current one, so the page has to decide by phase,
  // not by being current, whether it belongs in the capture section or in the list.
  ASSERT_EQ(controller->current()->phase, ui::state::RecordingPhase::saved);
  EXPECT_TRUE(body().startButton()->isVisible());
  EXPECT_EQ(body().captureSection(), nullptr);
  ASSERT_EQ(body().rows().size(), 1u);
  DesktopRecordingRow* row = body().rows().front();
  EXPECT_EQ(row->objectName().toStdString(), "recording-row-" + controller->current()->id);
  // Without a note title the date stamp is the title, shown once.
  EXPECT_EQ(row->titleText()->text().toStdString(), dateStamp(controller->current()->createdAt));
  EXPECT_EQ(named("recording-empty"), nullptr);
}

TEST_F(RecordingPageTest, ProblemsShowTheirTextAndMicPermissionOffersItsButton) {
  page();
  const struct {
    const char* code;
    const char* shown;
    // The two codes without a text of their own fall back to the general "engine_start" wording.
    // The permission problem keeps its own text and is the one case with a button.
    bool allow;
  } cases[] = {{"mic_permission", "mic_permission", true},
               {"already_recording", "engine_start", false},
               {"bad_path", "engine_start", false}};
  for (const auto& c : cases) {
    recorder.refusals = {c.code};
    run(controller->start("en", false, std::nullopt, std::nullopt));
    settle();
    // The controller keeps the raw code; turning it into a text is left to the screen, so both are
    // checked.
    ASSERT_EQ(controller->problem(), c.code) << c.code;
    auto* message = named<RecordingMessage>("recording-problem");
    ASSERT_NE(message, nullptr) << c.code;
    EXPECT_EQ(message->tone(), RecordingMessage::Tone::error);
    EXPECT_EQ(message->text()->text(), word(c.shown)) << c.code;
    EXPECT_TRUE(message->property("qdLive").toBool());
    EXPECT_EQ(named<QdButton>("recording-allow-mic") != nullptr, c.allow) << c.code;
    // Leave nothing unfinished for the next case.
    if (controller->unfinished()) run(controller->remove(controller->current()));
    settle();
  }
}

TEST_F(RecordingPageTest, AllowingTheMicrophoneAsksThenFallsBackToSettingsAndRefreshes) {
  const struct {
    std::int64_t microphone;
    // With 2, the request is answered with false and the system settings are opened once. With 3,
    // it is answered with true and they stay closed. In both cases the status is read again.
    bool settings;
  } cases[] = {{2, true}, {3, false}};
  page();
  // The refused start is what puts the message with its button on the page; both cases press that
  // same button.
  recorder.refusals = {"mic_permission"};
  run(controller->start("en", false, std::nullopt, std::nullopt));
  settle();
  for (const auto& c : cases) {
    channel::Value::Map status = ui::state::testing::ScriptedNative::defaultStatus();
    status["microphone"] = channel::Value(c.microphone);
    native.answer("status", channel::Value(status));
    native.answer("requestMicrophone", channel::Value(c.microphone == 3));
    // Calls from loading or from the previous case would otherwise end the wait below at once and
    // spoil the counts.
    native.clearCalls();
    ASSERT_TRUE(press(named<QdButton>("recording-allow-mic"))) << c.microphone;
    ASSERT_TRUE(spinUntil([&] { return !native.callsOf("status").empty(); }));
    settle();
    EXPECT_EQ(native.callsOf("requestMicrophone").size(), 1u);
    const auto opened = native.callsOf("openSettings");
    EXPECT_EQ(opened.size(), c.settings ? 1u : 0u) << c.microphone;
    // The recording is not resumed by it.
    EXPECT_FALSE(controller->capturing());
  }
}

TEST_F(RecordingPageTest, LevelEventsRepaintOnlyTheCaptureSection) {
  page();
  run(controller->start("en", false, std::nullopt, std::nullopt));
  settle();
  ASSERT_EQ(body().rows().size(), 0u);
  // A saved recording's row must not rebuild either: save one, then start a new capture.
  run(controller->save());
  // Its transcription ends first: its row follows that, as it should.
  ended(controller->current());
  run(controller->start("en", false, std::nullopt, std::nullopt));
  settle();
  ASSERT_EQ(body().rows().size(), 1u);
  DesktopRecordingRow* row = body().rows().front();
  CaptureSection* capture = body().captureSection();
  ASSERT_NE(capture, nullptr);
  // The counters are read after everything has settled, so any later difference comes from the
  // level events alone.
  const int pageBuilds = body().builds();
  const int rowBuilds = row->builds();
  const int sectionUpdates = capture->updates();
  // Sends 1000 events spaced 100 ms apart on the test timers, 100 seconds in all. The microphone
  // level cycles from 0.0 to 0.9, so it changes with each event, while the system level stays at
  // 0.5.
  for (int i = 0; i < 1000; ++i) {
    timers.advanceBy(std::chrono::milliseconds(100));
    recorder.level((i % 10) / 10.0, 0.5);
    // Lets queued updates run after each event, so they cannot pile up and be merged into one at
    // the end.
    QCoreApplication::processEvents();
  }
  settle();
  EXPECT_EQ(body().builds(), pageBuilds);
  EXPECT_EQ(row->builds(), rowBuilds);
  // The same pointer shows that the section was updated in place and not replaced by a new one.
  EXPECT_EQ(body().captureSection(), capture);
  // Leaves room for up to 100 of the 1000 events to bring no update of their own, but fails if the
  // meters stop following the sound.
  EXPECT_GE(capture->updates() - sectionUpdates, 900);
  EXPECT_DOUBLE_EQ(capture->systemMeter()->level(), 0.5);
}

// A meter built while sound is already coming in (the section rebuilds mid-capture) announces
// its level at once, not only after the next change.
TEST_F(RecordingPageTest, AMeterAnnouncesItsLevelFromTheStart) {
  // The percentage is cut, not rounded: 0.376 reads as 37%. Levels outside the range are bounded,
  // so 2.0 gives 100%, and a level that is not a number counts as silence.
  LevelBar bar(QStringLiteral("Microphone"), 0.376);
  EXPECT_EQ(bar.accessibleName(), "Microphone");
  EXPECT_EQ(bar.accessibleDescription(), "37%");
  bar.setLevel(2.0);
  EXPECT_EQ(bar.accessibleDescription(), "100%");
  bar.setLevel(std::nan(""));
  EXPECT_EQ(bar.accessibleDescription(), "0%");
}

TEST_F(RecordingPageTest, DetailIsADialogFrom600PixelsElseABottomPanel) {
  const struct {
    int width;
    // The two widths sit on either side of the limit: 599 still gives the panel, 600 already gives
    // the dialog.
    bool panel;
  } cases[] = {{599, true}, {600, false}};
  for (const auto& c : cases) {
    page(c.width);
    // The recording made in the first pass is still held by the controller in the second, so
    // making another would break the check for exactly one row.
    if (controller->items().empty()) {
      run(controller->start("en", false, std::nullopt, std::nullopt));
      run(controller->save());
    }
    settle();
    ASSERT_EQ(body().rows().size(), 1u);
    body().rows().front()->activate();
    settle();
    auto* detail = openDialog<RecordingDetail>();
    ASSERT_NE(detail, nullptr) << c.width;
    EXPECT_EQ(detail->bottomPanel(), c.panel) << c.width;
    if (c.panel) {
      EXPECT_EQ(detail->width(), c.width);
      // The panel spans the full width and takes 684 pixels in height, nine tenths of 760.
      EXPECT_EQ(detail->height(), static_cast<int>(760 * 0.9));
    } else {
      EXPECT_EQ(detail->width(), RecordingDetail::dialogWidth);
    }
    closeDialogs();
  }
}

TEST_F(RecordingPageTest, AShowInFolderThatShowsNothingSaysWhereTheFileIs) {
  QPointer<RecordingDetail> detail = savedDetail();
  ASSERT_NE(detail, nullptr);
  // The handler makes the native side refuse, which is the only way the failure line comes up
  // here.
  native.answer("revealRecording",
                [](const channel::Value&) { return channel::Reply::error("reveal_failed"); });
  ASSERT_TRUE(press(shownButton(detail, QStringLiteral("recording-reveal"))));
  // Searches again at each call, since the message appears and goes away during the test and a
  // stored pointer could be out of date.
  const auto failure = [&]() -> RecordingMessage* {
    for (auto* found : detail->findChildren<RecordingMessage*>("recording-reveal-failure")) {
      if (found->isVisibleTo(detail)) return found;
    }
    return nullptr;
  };
  ASSERT_TRUE(spinUntil([&] { return failure() != nullptr; }));
  EXPECT_EQ(failure()->text()->text(), "Could not open the folder. The recording is here:");
  const QString path = QString::fromStdString(controller->filePath(*controller->items().front()));
  EXPECT_EQ(failure()->detail()->text(), path);
  // The path has to be selectable with the mouse, so that the user can copy it when the folder
  // does not open.
  EXPECT_TRUE(failure()->detail()->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(failure()->tone(), RecordingMessage::Tone::error);

  // Shown the next time, the line goes.
  native.answer("revealRecording", channel::Value());
  ASSERT_TRUE(press(shownButton(detail, QStringLiteral("recording-reveal"))));
  ASSERT_TRUE(spinUntil([&] { return failure() == nullptr; }));
  closeDialogs();
}

TEST_F(RecordingPageTest, DetailClosesOnAnAccountSwitch) {
  QPointer<RecordingDetail> detail = savedDetail();
  ASSERT_NE(detail, nullptr);
  EXPECT_NE(shownButton(detail, QStringLiteral("recording-play")), nullptr);
  signIn(std::string("user-1"));
  settle();
  // Either outcome counts as closed: the dialog is already destroyed and the QPointer is null, or
  // it still exists but is hidden.
  EXPECT_TRUE(!detail || !detail->isVisible());
}

TEST_F(RecordingPageTest, DeleteAsksAndDoesNothingAfterAnAccountSwitch) {
  page();
  run(controller->start("en", false, std::nullopt, std::nullopt));
  // Paused first, because the page has no delete button while capturing.
  run(controller->pause());
  settle();
  const std::string id = controller->current()->id;
  // Cancel keeps the recording.
  named<IconButton>("recording-delete")->click();
  settle();
  auto* question = openDialog<ModalQuestion>();
  ASSERT_NE(question, nullptr);
  QTest::keyClick(question, Qt::Key_Escape);
  settle();
  EXPECT_EQ(controller->items().size(), 1u);
  // An account switch while the question is open deletes nothing.
  named<IconButton>("recording-delete")->click();
  settle();
  question = openDialog<ModalQuestion>();
  ASSERT_NE(question, nullptr);
  signIn(std::string("user-2"));
  // The question stays open and its button can still be pressed after the switch. The protection
  // lies in what the answer does: it has no effect once the account differs from the one that was
  // asked.
  ASSERT_TRUE(press(question->yesButton()));
  settle();
  EXPECT_EQ(controller->items().size(), 1u);
  // Signed out again and confirmed, it is deleted.
  signIn(std::nullopt);
  named<IconButton>("recording-delete")->click();
  settle();
  question = openDialog<ModalQuestion>();
  ASSERT_NE(question, nullptr);
  ASSERT_TRUE(press(question->yesButton()));
  // The removal is not finished when the press returns, so the test waits for the list to become
  // empty before looking at the page.
  ASSERT_TRUE(spinUntil([&] { return controller->items().empty(); }));
  settle();
  EXPECT_NE(named("recording-empty"), nullptr);
}

}  // namespace
}  // namespace quendrile::screens::recordings
