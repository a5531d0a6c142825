// A meeting recorded end to end through the interface library on a test desktop, driven as a
// user drives it: past the first sentence, the library's meetings page, consent and start,
// speech played into the sound server while the meters move, Finish and save, the local
// transcript saved by the scripted Whisper model, the note read in its sheet (light, then in
// the dark appearance), and the recording deleted with its folder and its note.
// clang-format off
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <filesystem>
#include <iostream>
#include <sqlite3.h>
#include "Quendrile/app/testing/desktop_harness.h"
#include "interface/app/tests/interface_desktop_suite.h"
#include "Quendrile/dictation/engines/tests/fixtures.h"
#include "platform/audio/testing/private_pulse_daemon.h"
#include "platform/audio/wav_file.h"
#include "platform/desktop/testing/xvfb_display.h"
#include "platform/desktop/testing/xvfb_test.h"
// clang-format on

namespace quendrile::app {
namespace {

namespace fs = std::filesystem;
using app::testing::DesktopHarness;
using app::testing::spinFor;
using app::testing::spinUntil;
using namespace std::chrono_literals;

// The visible widget of that type and object name under `root`, else none.
template <class T = QWidget>
T* shown(const QWidget& root, const QString& name) {
  for (T* widget : root.findChildren<T*>(name)) {
    if (widget->isVisible()) return widget;
  }
  return nullptr;
}

// Waits, at most `limit`, for the visible widget of that type and name.
template <class T = QWidget>
T* waitFor(const QWidget& root, const QString& name, std::chrono::milliseconds limit = 30s) {
  T* found = nullptr;
  spinUntil([&] { return (found = shown<T>(root, name)) != nullptr; }, limit);
  return found;
}

// A button that is shown and enabled (the kit's buttons are enabled once they can act).
QAbstractButton* waitForButton(const QWidget& root, const QString& name,
                               std::chrono::milliseconds limit = 30s) {
  QAbstractButton* found = nullptr;
  spinUntil(
      [&] {
        found = shown<QAbstractButton>(root, name);
        return found != nullptr && found->isEnabled();
      },
      limit);
  return found != nullptr && found->isEnabled() ? found : nullptr;
}

// A stored setting's value (as the settings table holds it), read through a read-only
// connection; nothing when the database or the row cannot be read.
std::optional<std::string> storedSetting(const fs::path& database, const std::string& key) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return std::nullopt;
  }
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* statement = nullptr;
  std::optional<std::string> value;
  if (sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = ?", -1, &statement, nullptr) ==
      SQLITE_OK) {
    sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(statement) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(statement, 0);
      if (text != nullptr) value = reinterpret_cast<const char*>(text);
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

// Chooses the appearance in General as a user does: the category, then the theme's drop-down
// (the one offering "Dark"), stepped with the arrow keys. Each step waits until the choice is
// stored and the drop-down, set again from the state, still shows it, so that a slow round trip
// never meets the next key. Answers what failed, else nothing.
std::optional<std::string> chooseAppearance(QWidget& root, const fs::path& database,
                                            const QString& label) {
  QAbstractButton* general = shown<QAbstractButton>(root, "settings-source-general");
  if (general == nullptr) return "no General in the sidebar";
  general->click();
  QAbstractButton* category = nullptr;
  const bool categoryShown = spinUntil(
      [&] {
        category = shown<QAbstractButton>(root, "settings-category-appearance");
        return category != nullptr;
      },
      10s);
  if (!categoryShown) return "no Appearance category";
  category->click();
  // The settings list builds its rows again when the state changes, so the drop-down is
  // looked up afresh before every key.
  const auto dropDown = [&]() -> QComboBox* {
    for (QComboBox* each : root.findChildren<QComboBox*>()) {
      if (each->isVisible() && each->isEnabled() && each->findText(label) >= 0) return each;
    }
    return nullptr;
  };
  QComboBox* theme = nullptr;
  if (!spinUntil([&] { return (theme = dropDown()) != nullptr; }, 10s)) {
    return "no drop-down offering " + label.toStdString();
  }
  for (int step = 0; step < theme->count() && theme->currentText() != label; ++step) {
    const QString before = theme->currentText();
    const std::optional<std::string> storedBefore = storedSetting(database, "appearance");
    // A key that meets a list being rebuilt is lost: press again until the choice moves.
    const bool moved = spinUntil(
        [&] {
          theme = dropDown();
          if (theme == nullptr) return false;
          if (theme->currentText() == before) {
            theme->setFocus(Qt::TabFocusReason);
            QTest::keyClick(theme, Qt::Key_Down);
          }
          return theme->currentText() != before;
        },
        30s);
    if (!moved) return "the drop-down stays on " + before.toStdString();
    // The choice goes to the store and comes back through the state before the next key.
    const QString chosen = theme->currentText();
    if (!spinUntil([&] { return storedSetting(database, "appearance") != storedBefore; }, 30s)) {
      return "the choice " + chosen.toStdString() + " is not stored (stored: " +
             storedSetting(database, "appearance").value_or("nothing") + ")";
    }
    spinUntil([&] { return (theme = dropDown()) != nullptr && theme->currentText() == chosen; },
              10s);
    if (theme == nullptr) return "the drop-down is gone after choosing " + chosen.toStdString();
  }
  if (theme->currentText() != label)
    return "the drop-down shows " + theme->currentText().toStdString();
  return std::nullopt;
}

// Whether the widget, or a shown part of it, reads `text` to assistive technology.
bool says(const QWidget* widget, const QString& text) {
  if (widget == nullptr) return false;
  if (widget->accessibleName() == text) return true;
  for (const QWidget* inner : widget->findChildren<QWidget*>()) {
    if (inner->isVisible() && inner->accessibleName() == text) return true;
  }
  return false;
}

// The shown widgets of the recordings page and its dialogs with what they say, for failures.
std::string pageState(const QWidget& root) {
  std::string lines;
  for (const QWidget* widget :
       root.findChildren<QWidget*>(QRegularExpression("^(recording|note)-"))) {
    if (!widget->isVisible()) continue;
    QStringList texts;
    for (const QWidget* inner : widget->findChildren<QWidget*>()) {
      if (inner->isVisible() && !inner->accessibleName().isEmpty())
        texts << inner->accessibleName();
    }
    lines += widget->objectName().toStdString() + " [" + widget->accessibleName().toStdString() +
             "] " + texts.join(" | ").left(300).toStdString() + "\n";
  }
  return lines;
}

// The meter's level as assistive technology hears it ("37%"), 0 when not announced yet.
int announcedPercent(const QWidget* meter) {
  if (meter == nullptr) return 0;
  QString described = meter->accessibleDescription();
  described.chop(described.endsWith(QLatin1Char('%')) ? 1 : 0);
  return described.toInt();
}

// Whether the store holds the note as a live one (not missing, not a tombstone), read from the
// database file beside the running application through a read-only connection.
std::optional<bool> noteLive(const fs::path& database, const std::string& id) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return std::nullopt;
  }
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* statement = nullptr;
  std::optional<bool> live;
  if (sqlite3_prepare_v2(db, "SELECT deleted_at IS NULL FROM notes WHERE id = ?", -1, &statement,
                         nullptr) == SQLITE_OK) {
    sqlite3_bind_text(statement, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    const int step = sqlite3_step(statement);
    if (step == SQLITE_ROW) live = sqlite3_column_int(statement, 0) != 0;
    if (step == SQLITE_DONE) live = false;
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return live;
}

void saveRender(QWidget& widget, const std::string& name) {
  const auto png = platform::testing::renderPath("app/" + name);
  EXPECT_TRUE(widget.grab().save(QString::fromStdString(png.string()))) << png;
}

// Speaker separation on offer, as on a prepared machine.
void placeDiarization(DesktopHarness& harness, const fs::path& folder) {
  harness.useStandInDiarization(QUENDRILE_DIARIZATION_STAND_IN, folder);
}

// A tone of its own as the meeting's other side, kept in `folder`: what the default output plays.
fs::path otherSideWav(const fs::path& folder) {
  const platform::AudioFormat format{48000, 1, platform::SampleType::int16};
  platform::WavAudio tone{format,
                          platform::toInt16Bytes(platform::sineWave(48000, 1, 2.0, 660, 0.5F))};
  const fs::path wav = folder / "other-side.wav";
  platform::writeWav(wav, tone);
  return wav;
}

constexpr char meetingFolder[] = "app-meeting";

// The microphone and the output are separate devices, as on a computer with speakers: what the
// participants say reaches only the microphone, what the default output plays only the system
// audio, so the echo canceller (which removes the output from the microphone) leaves the voice.
class DesktopMeeting
    : public testing::InterfaceDesktopSuite<meetingFolder, placeDiarization,
                                            platform::testing::PrivatePulseDaemonOptions{
                                                .outputSink = true}> {
 protected:
  static std::string trace() {
    return pageState(harness->application().window()) +
           ::testing::PrintToString(harness->shellLog());
  }
  static QWidget& window() { return harness->application().window(); }
  static fs::path recordings() {
    return fs::weakly_canonical(harness->home()) / ".quendrile" / "recordings";
  }
  static fs::path database() {
    return fs::weakly_canonical(harness->home()) / ".quendrile" / "quendrile.db";
  }
};

TEST_F(DesktopMeeting, AMeetingIsRecordedSavedTranscribedReadAndDeleted) {
  QWidget& main = window();
  main.resize(1100, 760);
  main.show();

  // Past the first sentence with its Skip.
  QAbstractButton* skip = nullptr;
  ASSERT_TRUE(spinUntil(
      [&] {
        skip = shown<QAbstractButton>(main, "first-sentence-button");
        return skip != nullptr && skip->isEnabled() && skip->text() == "Skip";
      },
      120s))
      << "the first-sentence screen with Skip" << trace();
  skip->click();

  // Library, then its Meetings segment.
  QAbstractButton* library = waitForButton(main, "settings-source-library");
  ASSERT_NE(library, nullptr) << "the desktop shell's library" << trace();
  library->click();
  QAbstractButton* meetings = waitForButton(main, "segment-meetings");
  ASSERT_NE(meetings, nullptr) << "the library's meetings segment";
  EXPECT_EQ(meetings->text(), "Meetings");
  meetings->click();
  ASSERT_NE(waitFor(main, "recording-empty"), nullptr) << "the meetings page, empty";

  // Start: the dialog asks for the participants' consent first.
  QAbstractButton* start = waitForButton(main, "recording-start", 60s);
  ASSERT_NE(start, nullptr) << "an enabled Start button" << trace();
  start->click();
  QDialog* dialog = waitFor<QDialog>(main, "recording-start-dialog");
  ASSERT_NE(dialog, nullptr);
  auto* confirm = dialog->findChild<QAbstractButton*>("recording-start-confirm");
  auto* consent = dialog->findChild<QCheckBox*>("recording-participant-consent");
  ASSERT_NE(confirm, nullptr);
  ASSERT_NE(consent, nullptr);
  EXPECT_FALSE(confirm->isEnabled()) << "Start waits for the consent";
  consent->click();
  ASSERT_TRUE(spinUntil([&] { return confirm->isEnabled(); }, 5s));
  confirm->click();

  // Capturing: the badge reads Recording; speech said into the microphone and a tone played
  // on the default output move the two meters.
  QWidget* badge = nullptr;
  ASSERT_TRUE(spinUntil(
      [&] {
        badge = shown(main, "recording-state");
        return says(badge, "Recording");
      },
      30s))
      << trace();
  const auto spoken = dictation::fixtures::spokenWav(DesktopHarness::cleanText);
  const fs::path otherSide = otherSideWav(harness->pulse().folder());
  auto player = harness->pulse().play(spoken);
  auto output = harness->pulse().play(otherSide, platform::testing::PrivatePulseDaemon::outputName);
  int micPeak = 0;
  int systemPeak = 0;
  bool pictured = false;
  ASSERT_TRUE(spinUntil(
      [&] {
        const int mic = announcedPercent(shown(main, "recording-mic-level"));
        micPeak = std::max(micPeak, mic);
        systemPeak = std::max(systemPeak, announcedPercent(shown(main, "recording-system-level")));
        if (mic >= 5 && !pictured) {
          pictured = true;
          saveRender(main, "meeting-capturing.png");
        }
        // A sound played while the capture streams were still starting is not heard: it is
        // played again, as a speaker says a sentence again.
        if (micPeak == 0 && player->exited()) player = harness->pulse().play(spoken);
        if (systemPeak == 0 && output->exited()) {
          output =
              harness->pulse().play(otherSide, platform::testing::PrivatePulseDaemon::outputName);
        }
        return micPeak > 0 && systemPeak > 0 && player->exited() && output->exited();
      },
      60s))
      << "meter peaks: microphone " << micPeak << "%, system audio " << systemPeak << "%"
      << trace();
  std::cout << "meter peaks: microphone " << micPeak << "%, system audio " << systemPeak << "%\n";
  spinFor(1500ms);  // the last of the speech reaches a chunk

  // Finish and save; the page lists the recording, whose local transcript is then saved.
  QAbstractButton* save = waitForButton(main, "recording-save");
  ASSERT_NE(save, nullptr);
  save->click();
  QWidget* row = nullptr;
  ASSERT_TRUE(spinUntil(
      [&] {
        for (QWidget* each :
             main.findChildren<QWidget*>(QRegularExpression("^recording-row-rec-"))) {
          if (each->isVisible()) row = each;
        }
        return row != nullptr;
      },
      60s))
      << trace();
  const std::string id = row->objectName().mid(int(std::strlen("recording-row-"))).toStdString();
  const QString statusName = QString::fromStdString("recording-status-" + id);
  QWidget* status = nullptr;
  ASSERT_TRUE(spinUntil(
      [&] {
        status = shown(main, statusName);
        return status != nullptr &&
               status->accessibleName() == "Transcript saved on this computer.";
      },
      180s))
      << (status ? status->accessibleName().toStdString() : "no status") << trace();
  EXPECT_EQ(shown(main, "recording-capture"), nullptr) << "the capture section is gone";

  // The recording's folder holds the joined audio and its saved session.
  const fs::path recordingFolder = recordings() / id;
  EXPECT_TRUE(fs::is_regular_file(recordingFolder / "recording.m4a"));
  EXPECT_GT(fs::file_size(recordingFolder / "recording.m4a"), 0u);
  const std::string sessionText = platform::testing::readFile(recordingFolder / "session.json");
  const QJsonDocument session = QJsonDocument::fromJson(QByteArray::fromStdString(sessionText));
  ASSERT_TRUE(session.isObject()) << sessionText;
  EXPECT_EQ(session.object().value("phase").toString(), "saved") << sessionText;
  EXPECT_EQ(noteLive(database(), id), true) << "the meeting's note is stored";

  // The page, the detail and the note, light, then dark (the appearance chosen in General):
  // the note's local transcript holds what the model heard.
  QDialog* detail = nullptr;
  for (const char* theme : {"light", "dark"}) {
    SCOPED_TRACE(theme);
    if (std::string(theme) == "dark") {
      const std::optional<std::string> refused = chooseAppearance(main, database(), "Dark");
      ASSERT_FALSE(refused) << *refused << trace();
      QAbstractButton* back = waitForButton(main, "settings-source-library");
      ASSERT_NE(back, nullptr);
      back->click();
    }
    row = waitFor(main, QString::fromStdString("recording-row-" + id));
    ASSERT_NE(row, nullptr) << "the library opens on its meetings again";
    spinFor(300ms);
    saveRender(main, "meeting-page-" + std::string(theme) + ".png");
    QTest::mouseClick(row, Qt::LeftButton);
    detail = waitFor<QDialog>(main, "recording-detail");
    ASSERT_NE(detail, nullptr);
    QAbstractButton* openNote =
        waitForButton(*detail, QString::fromStdString("recording-note-" + id));
    ASSERT_NE(openNote, nullptr) << "an enabled Open note";
    saveRender(*detail, "meeting-detail-" + std::string(theme) + ".png");
    openNote->click();
    QDialog* note = waitFor<QDialog>(main, "note-dialog");
    ASSERT_NE(note, nullptr);
    // The sheet takes the room of the application's window, not that of the smaller detail
    // it was opened from.
    EXPECT_GE(note->width(), 680);
    EXPECT_EQ(note->height(), 680);
    QAbstractButton* source = waitForButton(*note, "note-recording-source");
    ASSERT_NE(source, nullptr) << "the note's recording source";
    // The source section stays open once opened; a second sheet may show it already.
    QLabel* transcript = shown<QLabel>(*note, "note-local-transcript");
    if (transcript == nullptr) {
      source->click();
      transcript = waitFor<QLabel>(*note, "note-local-transcript");
    }
    ASSERT_NE(transcript, nullptr);
    EXPECT_TRUE(transcript->text().contains("quick brown fox")) << transcript->text().toStdString();
    if (auto* scroll = note->findChild<QScrollArea*>("note-body")) {
      scroll->ensureWidgetVisible(transcript, 0, 40);
    }
    spinFor(500ms);
    saveRender(*note, "meeting-note-sheet-" + std::string(theme) + ".png");
    QAbstractButton* closeNote = waitForButton(*note, "note-close");
    ASSERT_NE(closeNote, nullptr);
    closeNote->click();
    ASSERT_TRUE(spinUntil([&] { return shown<QDialog>(main, "note-dialog") == nullptr; }, 10s));
    if (std::string(theme) == "light") {
      QWidget* close = waitFor(*detail, "recording-detail-close", 10s);
      ASSERT_NE(close, nullptr);
      QTest::mouseClick(close, Qt::LeftButton);
      ASSERT_TRUE(
          spinUntil([&] { return shown<QDialog>(main, "recording-detail") == nullptr; }, 10s));
    }
  }

  // Delete, confirmed: the folder and the note go, the page is empty again.
  ASSERT_NE(shown<QDialog>(main, "recording-detail"), nullptr);
  QAbstractButton* remove = waitForButton(*detail, "recording-delete");
  ASSERT_NE(remove, nullptr);
  remove->click();
  QAbstractButton* yes = waitForButton(main, "recording-delete-dialog-confirm");
  ASSERT_NE(yes, nullptr);
  yes->click();
  EXPECT_TRUE(spinUntil([&] { return !fs::exists(recordingFolder); }, 30s)) << recordingFolder;
  EXPECT_TRUE(spinUntil([&] { return noteLive(database(), id) == false; }, 10s))
      << "the meeting's note is deleted";
  EXPECT_TRUE(spinUntil([&] { return shown<QDialog>(main, "recording-detail") == nullptr; }, 10s));
  EXPECT_NE(waitFor(main, "recording-empty"), nullptr) << "the page is empty again";
  EXPECT_EQ(shown(main, QString::fromStdString("recording-row-" + id)), nullptr);
}

}  // namespace
}  // namespace quendrile::app
