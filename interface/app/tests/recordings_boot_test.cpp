// The recordings' controller in the boot: made and initialised over the data folder's
// recordings folder before the state, none without a data folder, disposed with the state or
// by a root closed while it initialises; the home pane's recording notice while a capture
// runs, and a recording left by a crash with the length it had reached, rendered for people to
// look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <cstdlib>
#include <filesystem>

#include "core/note/note.h"
#include "core/storage/store.h"
#include "interface/app/quendrile_app.h"
#include "interface/app/root_navigator.h"
#include "interface/app/tests/root_fixture.h"
#include "interface/design/desktop_navigation.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_notice.h"
#include "interface/design/qd_text.h"
#include "interface/native/json_values.h"
#include "interface/screens/board/board_view.h"
#include "interface/screens/home/desktop_panes.h"
#include "interface/screens/library/local_library.h"
#include "interface/screens/notes/note_sheet.h"
#include "interface/screens/onboarding/onboarding_screen.h"
#include "interface/screens/recordings/recording_text.h"
#include "interface/screens/recordings/recording_view.h"
#include "interface/screens/recordings/recording_widgets.h"
#include "interface/screens/recordings/speaker_sheet.h"
#include "interface/screens/settings/settings_shell.h"
#include "interface/state/app_state.h"
#include "interface/state/notes/note_actions.h"
#include "interface/state/publication/summary_publications.h"
#include "interface/state/recording/recording_controller.h"
#include "interface/state/templates/cloud_templates.h"
#include "interface/state/tests/scripted_recorder.h"

namespace quendrile::app {
namespace {

using channel::Value;
using ui::state::testing::run;
using ui::state::testing::settle;
using ui::state::testing::spinUntil;

// The widgets application object is made by quendrile_app_test.cpp of this program.

class RecordingsBootTest : public testing::RootFixture {
 protected:
  ui::state::AppState& state() { return *root->appState(); }
  std::size_t position(const std::string& line) const {
    return static_cast<std::size_t>(std::find(log->lines.begin(), log->lines.end(), line) -
                                    log->lines.begin());
  }

  // Boots past the first run and saves one short recording through the controller; the
  // saved recording, or none when the boot or the save failed.
  screens::recordings::Recording bootWithSavedRecording() {
    start();
    if (!booted()) return nullptr;
    run(state().readinessPart().finishFirstRun());
    settle();
    ui::state::RecordingController& recordings = *root->recordings();
    run(recordings.start("en", false, std::nullopt, std::nullopt));
    run(recordings.save());
    settle();
    return recordings.current();
  }

  ui::state::testing::ScriptedRecorder recorder{*native};
};

TEST_F(RecordingsBootTest, ADataFolderGivesAnInitialisedControllerBeforeTheState) {
  start();
  ASSERT_TRUE(booted());
  ui::state::RecordingController* recordings = root->recordings();
  ASSERT_NE(recordings, nullptr);
  EXPECT_TRUE(recordings->ready());
  EXPECT_TRUE(recordings->supported());
  EXPECT_EQ(recordings->root(), folder() + "/recordings");
  EXPECT_TRUE(QFileInfo(QString::fromStdString(folder() + "/recordings")).isDir());
  EXPECT_EQ(state().recordings(), recordings);
  // The scan asked the native side before the state's load began.
  EXPECT_LT(position("native:recordingSupported"), position("native:activate"));

  state().dispose();
  EXPECT_TRUE(recordings->disposed());
}

TEST_F(RecordingsBootTest, OnlyASummaryAddressWithASignInInstallsTheSummaryRuns) {
  struct Case {
    std::string address;
    bool signIn;
  };
  for (const Case& c : {Case{"", false}, Case{"https://summary.example", false}, Case{"", true},
                        Case{"https://summary.example", true}}) {
    const std::string& address = c.address;
    SCOPED_TRACE(address + (c.signIn ? " with sign-in" : ""));
    summaryBaseUrl = address;
    accountBaseUrl = c.signIn ? "https://account.example" : "";
    accountApiKey = c.signIn ? "public-key" : "";
    start();
    ASSERT_TRUE(booted());
    ui::state::RecordingController* recordings = root->recordings();
    ASSERT_NE(recordings, nullptr);
    ASSERT_NE(state().templates(), nullptr);
    const bool installed = !address.empty() && c.signIn;
    EXPECT_EQ(recordings->summariesBuiltIn(), installed);
    EXPECT_EQ(static_cast<bool>(recordings->summaryRunner), installed);
    EXPECT_EQ(static_cast<bool>(recordings->workspaceLoader), installed);
    EXPECT_EQ(static_cast<bool>(state().templates()->hooks().recordingSummary), installed);
    // Without the loader the controller never offers a summary.
    if (!installed) {
      EXPECT_FALSE(recordings->summaryAvailable());
    }
    // The publications come with every controller, so their records always go with a deleted
    // recording, note or account; without an address they send nothing.
    publication::SummaryPublications* publications = state().publications();
    ASSERT_NE(publications, nullptr);
    EXPECT_EQ(publications->client().records().root(), recordings->root());
    EXPECT_EQ(publications->client().baseUrl(), address);
    EXPECT_TRUE(static_cast<bool>(recordings->recordingDeleted));
    ASSERT_NE(state().noteActions(), nullptr);
    EXPECT_TRUE(static_cast<bool>(state().noteActions()->hooks().removePublicationRecords));
    close();
  }
}

TEST_F(RecordingsBootTest, WithoutADataFolderThereAreNoRecordings) {
  const QByteArray oldHome = qgetenv("HOME");
  qputenv("HOME", dir.filePath("home").toUtf8());
  native->answer("dataDirectory", Value());
  start();
  ASSERT_TRUE(booted());
  qputenv("HOME", oldHome);
  EXPECT_EQ(root->recordings(), nullptr);
  EXPECT_EQ(state().recordings(), nullptr);
  EXPECT_EQ(state().publications(), nullptr);
  EXPECT_TRUE(native->callsOf("recordingSupported").empty());
  EXPECT_EQ(state().loadState(), ui::state::LoadState::ready);
}

TEST_F(RecordingsBootTest, ARootClosedWhileTheControllerInitialisesMakesNoState) {
  native->hold("recordingSupported");
  start();
  ASSERT_TRUE(spinUntil([&] { return native->heldCount() == 1; }));
  QPointer<ui::state::RecordingController> recordings = root->recordings();
  ASSERT_FALSE(recordings.isNull());
  EXPECT_FALSE(recordings->ready());
  root.reset();
  settle();
  EXPECT_TRUE(released.empty());
  native->answerHeld();
  ASSERT_TRUE(spinUntil([&] { return !released.empty() && released.back() == "store"; }));
  EXPECT_EQ(released, (std::vector<std::string>{"settings-requests", "store"}));
  EXPECT_TRUE(recordings.isNull());
  EXPECT_TRUE(native->callsOf("activate").empty());
}

TEST_F(RecordingsBootTest, TheHomePaneShowsTheRecordingNoticeWhileACaptureRuns) {
  start();
  ASSERT_TRUE(booted());
  run(state().readinessPart().finishFirstRun());
  settle();
  ASSERT_EQ(root->route(), RootRoute::shell);
  auto* shell = dynamic_cast<screens::SettingsShell*>(root->navigator()->home());
  ASSERT_NE(shell, nullptr);
  auto* pane = dynamic_cast<screens::home::HomePane*>(shell->paneView("overview"));
  ASSERT_NE(pane, nullptr);
  const auto notice = [&] {
    return pane->findChild<design::QdNotice*>(QStringLiteral("home-recording"));
  };
  EXPECT_EQ(notice(), nullptr);

  ui::state::RecordingController& recordings = *root->recordings();
  run(recordings.start("en", false, std::nullopt, std::nullopt));
  settle();
  ASSERT_TRUE(recordings.capturing());
  ASSERT_NE(notice(), nullptr);
  EXPECT_EQ(notice()->titleText()->text().toStdString(),
            state().readinessPart().plan()->recording.at("recording"));

  const char* binary = std::getenv("QUENDRILE_BINARY_DIR");
  const std::filesystem::path png = std::filesystem::path(binary ? binary : "/tmp") / "renders" /
                                    "app" / "home-recording-notice.png";
  std::filesystem::create_directories(png.parent_path());
  EXPECT_TRUE(root->grab().save(QString::fromStdString(png.string())));

  run(recordings.pause());
  settle();
  EXPECT_EQ(notice(), nullptr);
}

TEST_F(RecordingsBootTest, TheLibraryShowsTheMeetingsPageOnlyWithAController) {
  for (const bool withFolder : {true, false}) {
    const QByteArray oldHome = qgetenv("HOME");
    if (!withFolder) {
      qputenv("HOME", dir.filePath("home").toUtf8());
      native->answer("dataDirectory", Value());
    }
    start();
    ASSERT_TRUE(booted());
    qputenv("HOME", oldHome);
    run(state().readinessPart().finishFirstRun());
    settle();
    auto* shell = dynamic_cast<screens::SettingsShell*>(root->navigator()->home());
    ASSERT_NE(shell, nullptr);
    auto* library = dynamic_cast<screens::home::LibraryPane*>(shell->paneView("library"));
    ASSERT_NE(library, nullptr);
    const std::vector<QString> keys = library->pane()->viewKeys();
    const bool meetings =
        std::find(keys.begin(), keys.end(), QStringLiteral("meetings")) != keys.end();
    EXPECT_EQ(meetings, withFolder);
    if (meetings) {
      auto* view = dynamic_cast<screens::recordings::RecordingView*>(
          library->pane()->view(QStringLiteral("meetings")));
      ASSERT_NE(view, nullptr);
      EXPECT_TRUE(view->embedded());
    }
    close();
  }
}

TEST_F(RecordingsBootTest, TheReadinessStepsOpenTheLibraryOfARecordingOnDisk) {
  const screens::recordings::Recording saved = bootWithSavedRecording();
  ASSERT_NE(saved, nullptr);
  ASSERT_FALSE(saved->ownerAccount.has_value());
  const std::string id = saved->id;
  close();

  // The next start finds the recording on disk while setup is unfinished.
  withholdMicrophone();
  start();
  ASSERT_TRUE(booted());
  settle();
  ASSERT_EQ(root->route(), RootRoute::onboarding);
  RootNavigator& navigator = *root->navigator();
  auto* steps = dynamic_cast<screens::onboarding::OnboardingScreen*>(navigator.home());
  ASSERT_NE(steps, nullptr);
  root->resize(760, 760);
  root->show();
  settle();
  // Below the steps, before any notice that may follow them.
  const QStringList blocks = steps->blocks();
  const qsizetype entryAt = blocks.indexOf("local-library-entry");
  ASSERT_GE(entryAt, 0) << blocks.join(", ").toStdString();
  EXPECT_GT(entryAt, blocks.indexOf("permission-group"));
  auto* open = steps->findChild<design::QdButton*>(QStringLiteral("open-local-library"));
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(open->isVisibleTo(root.get()));
  EXPECT_EQ(open->label(), "Open Library");
  EXPECT_TRUE(open->hasLeadingIcon());

  const char* binary = std::getenv("QUENDRILE_BINARY_DIR");
  const std::filesystem::path png = std::filesystem::path(binary ? binary : "/tmp") / "renders" /
                                    "app" / "readiness-library-entry.png";
  std::filesystem::create_directories(png.parent_path());
  EXPECT_TRUE(root->grab().save(QString::fromStdString(png.string())));

  open->click();
  settle();
  ASSERT_EQ(navigator.depth(), 2);
  EXPECT_EQ(navigator.topName(), "library");
  auto* library = dynamic_cast<screens::library::LocalLibraryScreen*>(navigator.currentWidget());
  ASSERT_NE(library, nullptr);
  const auto shown = library->recordingsShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.front()->id, id);
  // A second press while the page is up opens no second page.
  open->click();
  settle();
  EXPECT_EQ(navigator.depth(), 2);

  auto* back = library->findChild<screens::recordings::IconButton*>(QStringLiteral("library-back"));
  ASSERT_NE(back, nullptr);
  back->click();
  settle();
  EXPECT_EQ(navigator.depth(), 1);
  EXPECT_EQ(navigator.currentWidget(), steps);
  EXPECT_EQ(root->route(), RootRoute::onboarding);
}

// The meetings page of the running application: the library's "meetings" view.
screens::recordings::RecordingView* meetingsOf(QuendrileApp& root) {
  auto* shell = dynamic_cast<screens::SettingsShell*>(root.navigator()->home());
  if (!shell) return nullptr;
  auto* library = dynamic_cast<screens::home::LibraryPane*>(shell->paneView("library"));
  if (!library) return nullptr;
  return dynamic_cast<screens::recordings::RecordingView*>(
      library->pane()->view(QStringLiteral("meetings")));
}

// The notes board of the running application: the library's "notes" view.
screens::board::BoardView* boardOf(QuendrileApp& root) {
  auto* shell = dynamic_cast<screens::SettingsShell*>(root.navigator()->home());
  if (!shell) return nullptr;
  auto* library = dynamic_cast<screens::home::LibraryPane*>(shell->paneView("library"));
  if (!library) return nullptr;
  return dynamic_cast<screens::board::BoardView*>(library->pane()->view(QStringLiteral("notes")));
}

TEST_F(RecordingsBootTest, TheMeetingsPageRedoesSummariesThroughTheRecordingSummaries) {
  for (const std::string address : {"", "https://summary.example"}) {
    SCOPED_TRACE(address);
    summaryBaseUrl = address;
    // Summaries go to a signed-in account's workspace: a build with them has a sign-in.
    accountBaseUrl = address.empty() ? "" : "https://account.example";
    accountApiKey = address.empty() ? "" : "public-key";
    start();
    ASSERT_TRUE(booted());
    run(state().readinessPart().finishFirstRun());
    settle();
    ui::state::RecordingController& recordings = *root->recordings();
    run(recordings.start("en", false, std::nullopt, std::nullopt));
    run(recordings.save());
    settle();
    screens::recordings::RecordingView* view = meetingsOf(*root);
    ASSERT_NE(view, nullptr);
    const bool installed = !address.empty();
    EXPECT_EQ(static_cast<bool>(view->hooks().refreshSummary), installed);
    if (installed) {
      // Signed out, the summaries' refresh reaches the controller, which refuses the consent.
      ASSERT_NE(recordings.current(), nullptr);
      EXPECT_FALSE(recordings.problem().has_value());
      const auto refreshed =
          run(view->hooks().refreshSummary(recordings.current(), std::nullopt, "workspace-1"));
      ASSERT_TRUE(refreshed.ok()) << refreshed.failure();
      EXPECT_EQ(refreshed.value, std::optional<bool>(false));
      EXPECT_EQ(recordings.problem(), std::optional<std::string>("summary_account"));
    }
    close();
  }
}

TEST_F(RecordingsBootTest, NoteSheetsOfTheApplicationReachTheRecordingScreens) {
  const screens::recordings::Recording recording = bootWithSavedRecording();
  ASSERT_NE(recording, nullptr);

  const screens::notes::NoteSheetServices services = screens::notes::noteSheetServices(state());
  EXPECT_TRUE(services.openRecordings);
  EXPECT_TRUE(services.summaryConsent);
  EXPECT_TRUE(services.openSpeakers);
  EXPECT_TRUE(services.shareSummary);

  // Opened from the meetings page, the sheet shows its recordings button, which lays the
  // recordings list over the sheet; the list's back button leaves it.
  screens::recordings::RecordingView* view = meetingsOf(*root);
  ASSERT_NE(view, nullptr);
  view->openNote(recording, view);
  settle();
  screens::notes::NoteDialog* dialog = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* found = dynamic_cast<screens::notes::NoteDialog*>(top); found && found->isVisible())
        dialog = found;
    }
    return dialog && !dialog->sheet()->loading();
  }));
  // The sheet made its recordings button, which it makes only with the opener; the header's
  // new buttons show once the event loop has run.
  settle();
  auto* recordingsButton = dialog->findChild<QWidget*>(QStringLiteral("note-recordings"));
  ASSERT_NE(recordingsButton, nullptr);
  EXPECT_TRUE(recordingsButton->isVisible());
  {
    const char* binary = std::getenv("QUENDRILE_BINARY_DIR");
    const std::filesystem::path png = std::filesystem::path(binary ? binary : "/tmp") / "renders" /
                                      "app" / "note-sheet-from-meetings.png";
    std::filesystem::create_directories(png.parent_path());
    EXPECT_TRUE(dialog->grab().save(QString::fromStdString(png.string())));
  }
  services.openRecordings(dialog->sheet());
  settle();
  QPointer<QWidget> page = dialog->findChild<QWidget*>(QStringLiteral("note-recordings-page"));
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isVisible());
  EXPECT_EQ(page->size(), dialog->size());
  auto* back =
      page->findChild<screens::recordings::IconButton*>(QStringLiteral("recording-screen-back"));
  ASSERT_NE(back, nullptr);
  back->click();
  settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(page.isNull());

  // The speaker opener shows the recording's speaker sheet.
  const auto before = QApplication::topLevelWidgets().size();
  services.openSpeakers(dialog->sheet(), recording->id, ui::state::SpeakerSnapshot{}, true, {});
  settle();
  EXPECT_GT(QApplication::topLevelWidgets().size(), before);
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* other = qobject_cast<QDialog*>(top); other && other != dialog && other->isVisible())
      other->reject();
  }
  settle();
  dialog->reject();
  settle();
  close();
}

TEST_F(RecordingsBootTest, TheNotesBoardShowsEveryNoteWhenItFirstShowsAndAfterARecording) {
  // A library of thirteen notes from an earlier run.
  {
    storage::Store store = storage::Store::open(folder() + "/quendrile.db");
    for (int i = 0; i < 13; ++i) {
      note::Note made;
      made.id = "note-" + std::to_string(100 + i);
      made.origin = note::Origin::Quicknote;
      made.created_at = 1772704800 - i;
      made.updated_at = made.created_at;
      made.text = "note number " + std::to_string(i);
      store.save_note_with_local_only(made, true, std::nullopt);
    }
  }
  start();
  ASSERT_TRUE(booted());
  run(state().readinessPart().finishFirstRun());
  settle();
  root->resize(1180, 760);
  screens::board::BoardView* board = boardOf(*root);
  ASSERT_NE(board, nullptr);
  // A meeting recorded meanwhile, while the library was out of sight.
  ui::state::RecordingController& recordings = *root->recordings();
  run(recordings.start("en", false, std::nullopt, std::nullopt));
  run(recordings.save());
  settle();
  // The library opens at its meetings; the notes are its second view.
  auto* library = dynamic_cast<screens::home::LibraryPane*>(
      dynamic_cast<screens::SettingsShell*>(root->navigator()->home())->paneView("library"));
  library->pane()->controller()->open(QStringLiteral("library"), QStringLiteral("notes"));
  settle();
  ASSERT_TRUE(board->isVisible());
  ASSERT_TRUE(spinUntil([&] { return board->model().rowCount() == 14; }))
      << board->model().rowCount();
  EXPECT_EQ(board->countLine()->text(), "14 notes");
  close();
}

TEST_F(RecordingsBootTest, ACardOfTheNotesBoardOpensItsNoteSheet) {
  const screens::recordings::Recording recording = bootWithSavedRecording();
  ASSERT_NE(recording, nullptr);
  const std::string noteId = recording->id;

  screens::board::BoardView* board = boardOf(*root);
  ASSERT_NE(board, nullptr);
  run(state().knowledge().refresh());
  int row = -1;
  ASSERT_TRUE(spinUntil([&] {
    for (int i = 0; i < board->model().rowCount(); ++i) {
      if (board->model().card(i).id == noteId) row = i;
    }
    return row >= 0;
  }));
  emit board->list()->openRequested(row);
  screens::notes::NoteDialog* dialog = nullptr;
  ASSERT_TRUE(spinUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* found = dynamic_cast<screens::notes::NoteDialog*>(top); found && found->isVisible())
        dialog = found;
    }
    return dialog != nullptr;
  }));
  EXPECT_EQ(dialog->sheet()->noteId(), noteId);
  // Above the main window and modal to it, so that the window never covers it.
  EXPECT_EQ(dialog->window()->windowModality(), Qt::WindowModal);
  ASSERT_NE(dialog->windowHandle(), nullptr);
  EXPECT_EQ(dialog->windowHandle()->transientParent(), root->window()->windowHandle());
  dialog->reject();
  settle();
  close();
}

// The application killed while a meeting is captured: the next start finds the session file
// as the capture clock last wrote it, and the recovered recording shows the length reached in
// its section of the meetings page, under the recovered notice, ready to be saved.
TEST_F(RecordingsBootTest, ARecordingLeftByACrashShowsTheLengthItHadReached) {
  start();
  ASSERT_TRUE(booted());
  run(state().readinessPart().finishFirstRun());
  settle();
  ui::state::RecordingController& capturing = *root->recordings();
  run(capturing.start("en", false, std::nullopt, std::nullopt));
  settle();
  ASSERT_TRUE(capturing.capturing());
  const std::string id = capturing.current()->id;
  const QString session = QString::fromStdString(folder() + "/recordings/" + id + "/session.json");
  const auto fileSeconds = [&] {
    QFile file(session);
    if (!file.open(QIODevice::ReadOnly)) return -1.0;
    const Value members = native::valueFromJsonText(file.readAll().toStdString());
    const Value* seconds = members.find("seconds");
    return seconds && seconds->isDouble() ? seconds->asDouble() : -1.0;
  };
  // Three ticks of the capture clock, each writing the file.
  ASSERT_TRUE(spinUntil([&] { return fileSeconds() >= 3.0; }, 10000)) << fileSeconds();
  QByteArray atTheCrash;
  {
    QFile file(session);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    atTheCrash = file.readAll();
  }
  const double reached = fileSeconds();
  EXPECT_LT(reached, 5.0);
  // The process ends here as far as the disk knows: what a close still writes is undone.
  close();
  {
    QFile file(session);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(atTheCrash);
  }

  start();
  ASSERT_TRUE(booted());
  settle();
  ui::state::RecordingController& recovered = *root->recordings();
  ASSERT_TRUE(recovered.current());
  EXPECT_EQ(recovered.current()->id, id);
  EXPECT_EQ(recovered.current()->phase, ui::state::RecordingPhase::paused);
  EXPECT_EQ(recovered.current()->seconds, reached);
  EXPECT_EQ(recovered.notice(), "recovered");
  EXPECT_TRUE(recovered.interrupted().contains(id));

  root->resize(1000, 760);
  root->show();
  auto* shell = dynamic_cast<screens::SettingsShell*>(root->navigator()->home());
  ASSERT_NE(shell, nullptr);
  shell->select(QStringLiteral("library"));
  settle();
  QAbstractButton* segment = nullptr;
  for (QAbstractButton* each :
       root->findChildren<QAbstractButton*>(QStringLiteral("segment-meetings"))) {
    if (each->isVisible()) segment = each;
  }
  ASSERT_NE(segment, nullptr);
  segment->click();
  settle();
  screens::recordings::RecordingView* meetings = meetingsOf(*root);
  ASSERT_NE(meetings, nullptr);
  EXPECT_TRUE(meetings->isVisible());
  const QString length = QString::fromStdString(screens::recordings::clockText(reached));
  EXPECT_EQ(length, QStringLiteral("00:0") + QString::number(static_cast<int>(reached)));
  auto* clock = meetings->findChild<design::QdText*>(QStringLiteral("recording-clock"));
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->text(), length);
  // The recovered recording is the current one: its section says so above the length.
  EXPECT_NE(meetings->findChild<QWidget*>(QStringLiteral("recording-notice")), nullptr);
  EXPECT_NE(meetings->findChild<QWidget*>(QStringLiteral("recording-save")), nullptr);
  const char* binary = std::getenv("QUENDRILE_BINARY_DIR");
  const std::filesystem::path png = std::filesystem::path(binary ? binary : "/tmp") / "renders" /
                                    "app" / "meeting-recovered-after-crash.png";
  std::filesystem::create_directories(png.parent_path());
  EXPECT_TRUE(root->grab().save(QString::fromStdString(png.string())));
}

}  // namespace
}  // namespace quendrile::app
