// Renders the recording screens in their states, in the light and the dark theme, to PNG
// files for review. The application state runs over the scripted native end and store of the
// state's tests; the recording controller over the scripted recorder and the store facade on a
// temporary database.
//
//   quendrile_recording_gallery [output-folder] [--scale N]
//
// Writes page-<theme>-<state>.png, detail-<theme>-<dialog|panel|reveal-failed>.png,
// start-<theme>.png, consent-<theme>.png, list-<theme>.png and speakers-<theme>-<state>.png.

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <filesystem>
#include <functional>
#include <memory>

#include "interface/design/qd_font_faces.h"
#include "interface/design/qd_still_render.h"
#include "interface/design/qd_theme.h"
#include "interface/native/request_json.h"
#include "interface/native/store_facade.h"
#include "interface/screens/recordings/recording_dialogs.h"
#include "interface/screens/recordings/recording_page.h"
#include "interface/screens/recordings/recording_view.h"
#include "interface/screens/recordings/speaker_sheet.h"
#include "interface/state/account/account_flows.h"
#include "interface/state/app_state.h"
#include "interface/state/recording/recording_controller.h"
#include "interface/state/tests/scripted_native.h"
#include "interface/state/tests/scripted_recorder.h"
#include "interface/state/tests/scripted_state.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/manual_queue.h"
#include "platform/dispatch/qt_main_queue.h"

using namespace quendrile;
using namespace quendrile::design;
using namespace quendrile::screens::recordings;
using channel::Value;

namespace {

// Thirty passes let work that posts further work run through several hops, such as a coroutine
// resumed by a queued call that queues the next. Nothing here blocks, so it returns even when work
// is still pending; callers that need a particular result poll for it in a loop around this.
void settle() {
  for (int round = 0; round < 30; ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
  }
}

// Runs the event loop until the task has finished, then settles, so that what the result set in
// motion, such as listeners and repaints, is delivered before the caller goes on. Must be called
// from outside the task it waits for.
template <class T>
T wait(QCoro::Task<T> task) {
  T value = QCoro::waitFor(std::move(task));
  settle();
  return value;
}
// Separate overload because a void result cannot be held in a variable across settle().
void wait(QCoro::Task<> task) {
  QCoro::waitFor(std::move(task));
  settle();
}

// One controller over the scripted recorder and a fresh database, and a state that holds it.
struct Sample {
  // The order matters: prepare writes its files before the controller exists, so that initialize()
  // finds them, and the store is open before the facade and controller that borrow it.
  explicit Sample(const std::function<void(const std::string& root)>& prepare = {}) {
    root = folder.filePath(QStringLiteral("recordings")).toStdString();
    std::filesystem::create_directories(root);
    if (prepare) prepare(root);
    api = wait(native::NativeQuendrileApi::open(
        folder.filePath(QStringLiteral("quendrile.db")).toStdString()));
    notes = std::make_unique<ui::state::FacadeRecordingStore>(*api);
    ui::state::RecordingControllerServices services;
    // Clock and timers come from the same manual queue, so time for the controller moves only when
    // a scene calls timers.advanceBy(), and a picture does not depend on how long rendering takes.
    services.clock = &timers.clock();
    services.timers = &timers;
    controller = std::make_unique<ui::state::RecordingController>(*notes, diarizer, platform, root,
                                                                  transcriber, services);
    wait(controller->initialize());
    // A build with recording summaries, so that their controls are drawn too.
    controller->summaryRunner = [](Recording, bool) -> QCoro::Task<bool> { co_return false; };
    ui::state::AppStateCompanions companions;
    // The state gets a plain pointer and an empty dispose callback: Sample owns the controller and
    // disposes of it in its own destructor.
    companions.recordings = controller.get();
    companions.disposeRecordingController = [] {};
    scripted = std::make_unique<ui::state::testing::ScriptedState>(std::move(companions));
    // Platform and stored rows are filled in before load(), which is to read them.
    scripted->store.platform = "linux";
    scripted->store.rows = {{"language", "en"}, {"history_retention", "30d"}};
    wait(scripted->state.load());
    flows = std::make_unique<account::AccountFlows>(account::AccountServices{}, scripted->clock);
    flows->attach(scripted->state);
    // The listener keeps a raw pointer to the controller. This holds because the destructor drops
    // the state, and with it the listener, before the controller.
    ui::state::RecordingController* control = controller.get();
    scripted->state.accountChanges().add(
        [control](const std::optional<std::string>& user) { control->setProcessingAccount(user); });
  }
  // Tears down from user to used: first the state that points to the controller, then the
  // controller, with a settle between dispose() and deletion so that queued work still finds it
  // alive, and last the store. The closing future is passed as a parameter, which places it in the
  // coroutine frame rather than in a lambda capture.
  ~Sample() {
    scripted.reset();
    controller->dispose();
    settle();
    controller.reset();
    QCoro::waitFor([](QFuture<void> closed) -> QCoro::Task<> { co_await closed; }(api->dispose()));
  }

  // Sets the session first and announces it afterwards, so that listeners of the announcement see
  // the new user. Calling it again with another id switches the account, which the speaker scenes
  // use.
  void signIn(const std::string& user) {
    account::AuthSession session;
    session.accessToken = "token";
    session.expiresAt = 1772704800 + 3600;
    session.userId = user;
    flows->setSession(session);
    scripted->state.account()->announce();
    settle();
  }

  // Records and saves one recording of the given length, then waits for its stream to stop
  // running. The wait ends at once when there is no stream and gives up after 200 settles, so a
  // stuck stream cannot hang the program. Script the recorder before calling this, as its answers
  // are used during the call.
  void saveOne(double seconds) {
    recorder.runSeconds = seconds;
    wait(controller->start("en", false, std::nullopt, std::nullopt));
    wait(controller->save());
    for (int i = 0; i < 200 && controller->streamFor(*controller->current()) &&
                    controller->streamFor(*controller->current())->running();
         ++i)
      settle();
  }

  ui::state::AppState& state() { return scripted->state; }

  // Declaration order is part of the design: members are destroyed in reverse, so each object goes
  // before those it refers to. The recorder refers to native, the three channel adapters to
  // channel, and the controller to all of the adapters. The folder comes first so that it is
  // removed last, after the database in it.
  QTemporaryDir folder;
  std::string root;
  std::shared_ptr<ui::state::testing::CallLog> log =
      std::make_shared<ui::state::testing::CallLog>();
  std::shared_ptr<channel::Messenger> messenger = channel::Messenger::make();
  ui::state::testing::ScriptedNative native{messenger, log};
  ui::state::testing::ScriptedRecorder recorder{native};
  native::DictationChannel channel{messenger->interface(), "https://relay.example"};
  ui::state::ChannelRecordingPlatform platform{channel};
  ui::state::ChannelLocalRecordingTranscriber transcriber{channel};
  ui::state::ChannelLocalRecordingDiarizer diarizer{channel};
  dispatch::ManualQueue timers;
  std::unique_ptr<native::NativeQuendrileApi> api;
  std::unique_ptr<ui::state::FacadeRecordingStore> notes;
  std::unique_ptr<ui::state::RecordingController> controller;
  std::unique_ptr<ui::state::testing::ScriptedState> scripted;
  std::unique_ptr<account::AccountFlows> flows;
};

// An unfinished recording folder the start-up scan recovers.
void unfinishedFolder(const std::string& root) {
  const std::string folder = root + "/rec-18c0a1b2c3d-a0";
  std::filesystem::create_directories(folder + "/segments/000000");
  // The id repeats the folder name, and nextSegment is 1 because segment 000000 already exists on
  // disk. The 754 seconds are 12 minutes 34 seconds.
  const Value::Map session{{"schema", 1},
                           {"id", "rec-18c0a1b2c3d-a0"},
                           {"createdAt", 1772700000},
                           {"consentAt", 1772700000},
                           {"phase", "recording"},
                           {"seconds", 754.0},
                           {"nextSegment", 1},
                           {"processingSource", "local"}};
  QFile file(QString::fromStdString(folder + "/session.json"));
  if (file.open(QIODevice::WriteOnly))
    file.write(QByteArray::fromStdString(native::toJsonText(Value(session))));
  // Five bytes of text stand in for the audio, so this chunk can be found but not decoded.
  QFile chunk(QString::fromStdString(folder + "/segments/000000/chunk-000.m4a"));
  if (chunk.open(QIODevice::WriteOnly)) chunk.write("audio");
}

// The caller owns the returned frame. Adding the content to the layout makes it a child of the
// frame, so deleting the frame deletes the content too. The size is set before show(), so the
// first layout already has the final width.
QWidget* framed(QWidget* content, int width, int height) {
  auto* frame = new QWidget;
  frame->resize(width, height);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(content);
  frame->show();
  settle();
  return frame;
}

}  // namespace

// Draws the whole set once per theme, with new samples each time so that no state passes from one
// theme to the other. Within a block the scenes build on each other: a picture shows what all
// earlier calls on that sample have left behind, so moving a call changes the later pictures.
int main(int argc, char** argv) {
  const QString folder = qdPrepareStillRendering(argc, argv, QStringLiteral("recording-gallery"));
  QApplication app(argc, argv);
  dispatch::QtMainQueue mainQueue;
  // The queue is a local object behind a global pointer: it is set before the first Sample and
  // cleared before main returns.
  dispatch::setMainQueue(&mainQueue);
  QdFontFaces::registerAll();
  const QDir out(folder);
  bool ok = true;
  for (const QdBrightness brightness : {QdBrightness::light, QdBrightness::dark}) {
    applyQdTheme(app, buildQdTheme(brightness));
    const QString theme = brightness == QdBrightness::light ? "light" : "dark";
    auto save = [&](QWidget& widget, const QString& name) {
      settle();
      // The grab stands left of && so that it runs even after an earlier failure; one failed file
      // makes the exit code 1 but the others are still written. The theme fills %1, so
      // page-%1-empty.png becomes page-light-empty.png.
      ok = qdSaveGrab(widget, out.filePath(name.arg(theme))) && ok;
    };
    // Builds a new view for each picture and deletes it with the frame on return, while the sample
    // and its controller live on to the next one.
    auto page = [&](Sample& sample, const QString& name, int width = 860, int height = 700) {
      auto* view = new RecordingView(sample.state(), true);
      std::unique_ptr<QWidget> frame(framed(view, width, height));
      save(*frame, name);
    };
    {
      Sample sample;
      page(sample, "page-%1-empty.png");
      sample.recorder.runSeconds = 61.9;
      wait(sample.controller->start("en", false, std::nullopt, std::nullopt));
      // Moves the manual clock on by 95 seconds, running the timers due in that span, before the
      // sound level is sent.
      sample.timers.advanceBy(std::chrono::seconds(95));
      sample.recorder.level(0.62, 0.3);
      page(sample, "page-%1-capturing.png");
    }
    {
      Sample sample(unfinishedFolder);
      page(sample, "page-%1-paused-recovered.png");
    }
    {
      Sample sample;
      // The refusal is scripted before start(), so this start meets it and the page shows the
      // resulting problem.
      sample.recorder.refusals = {"mic_permission"};
      wait(sample.controller->start("en", false, std::nullopt, std::nullopt));
      page(sample, "page-%1-problem.png");
    }
    {
      Sample sample;
      sample.saveOne(1834);
      // Each scripted change applies from the next saveOne() on. The first recording (30:34) has
      // the default merge answer; the second (48:40) and third (5:01) have none, and the third
      // also meets the busy refusals. A fourth is started and left paused, so the list mixes saved
      // and unfinished rows.
      sample.recorder.mergeAnswer.reset();
      sample.saveOne(2920);
      sample.recorder.windowRefusals = {"busy", "busy", "busy", "busy", "busy", "busy"};
      sample.saveOne(301);
      wait(sample.controller->start("en", false, std::nullopt, std::nullopt));
      wait(sample.controller->pause());
      page(sample, "page-%1-rows.png");

      // The detail of the first saved recording, as a dialog and as a bottom panel.
      for (const auto& [width, name] : {std::pair{860, QStringLiteral("detail-%1-dialog.png")},
                                        std::pair{560, QStringLiteral("detail-%1-panel.png")}}) {
        auto* view = new RecordingView(sample.state(), true);
        std::unique_ptr<QWidget> frame(framed(view, width, 700));
        Recording saved;
        // There is no break, so the last saved item in the order of visibleItems() is the one
        // kept.
        for (const Recording& item : sample.controller->visibleItems()) {
          if (item->phase == ui::state::RecordingPhase::saved) saved = item;
        }
        auto detail = std::make_unique<RecordingDetail>(*view, saved, frame.get());
        // The unique_ptr owns the dialog, so closing it must not delete it as well. Being declared
        // after the frame, its parent, it is also destroyed first and removes itself from the
        // frame's children.
        detail->setAttribute(Qt::WA_DeleteOnClose, false);
        detail->show();
        if (!detail->bottomPanel()) detail->resize(RecordingDetail::dialogWidth, 560);
        save(*detail, name);
        if (detail->bottomPanel()) continue;
        // Show in folder with nothing on the desktop to show the folder.
        sample.native.answer("revealRecording",
                             [](const Value&) { return channel::Reply::error("reveal_failed"); });
        view->launch(view->reveal(saved), "gallery reveal");
        settle();
        settle();
        save(*detail, QStringLiteral("detail-%1-reveal-failed.png"));
      }

      // The list form.
      auto* screen = new RecordingScreen(sample.state(), [] {});
      std::unique_ptr<QWidget> frame(framed(screen, 640, 900));
      save(*frame, "list-%1.png");
    }
    {
      Sample sample;
      // Set before signing in, so that a load caused by the new account already finds it. Only the
      // first organisation has departments, and the start dialog below selects that one.
      sample.controller->workspaceLoader = [](std::string) -> QCoro::Task<std::vector<Value::Map>> {
        co_return std::vector<Value::Map>{
            Value::Map{
                {"id", Value("org-1")},
                {"name", Value("Product")},
                {"departments", Value::list({Value::map({{"id", "d-1"}, {"name", "Design"}}),
                                             Value::map({{"id", "d-2"}, {"name", "Research"}})})}},
            Value::Map{{"id", Value("org-2")}, {"name", Value("Sales")}}};
      };
      sample.signIn("user-1");
      wait(sample.controller->checkProcessing());
      auto* view = new RecordingView(sample.state(), true);
      std::unique_ptr<QWidget> frame(framed(view, 860, 700));
      StartChoices choices;
      choices.participantConsent = true;
      choices.selectedOrgId = "org-1";
      auto start = std::make_unique<StartDialog>(*view, choices, frame.get());
      start->show();
      save(*start, "start-%1.png");
      start.reset();
      sample.saveOne(600);
      SummaryChoices summary;
      summary.account = "user-1";
      auto consent = std::make_unique<SummaryConsentDialog>(*view, summary, false, frame.get());
      consent->show();
      save(*consent, "consent-%1.png");
      consent.reset();

      // The speaker sheet: ready, identified, too long, and after the account changed.
      const Recording recording = sample.controller->current();
      // Opens a new sheet from the speaker state at this moment, saves it and returns it still
      // open; the caller closes it.
      auto sheet = [&](const QString& name) {
        QDialog* dialog = openLocalSpeakerSheet(
            frame.get(), sample.state(), recording, []() -> QCoro::Task<> { co_return; },
            sample.controller->speakersFor(*recording));
        settle();
        save(*dialog, name);
        return dialog;
      };
      // Polls because the speaker work finishes in the background. After 500 settles it goes on
      // regardless and draws whatever state has been reached.
      for (int i = 0; i < 500 && sample.controller->speakersFor(*recording).status != "ready"; ++i)
        settle();
      sheet("speakers-%1-ready.png")->close();
      wait(sample.controller->identifySpeakers(recording));
      for (int i = 0; i < 500 && !sample.controller->speakersFor(*recording).identified; ++i)
        settle();
      if (const auto& problem = sample.controller->speakersFor(*recording).problem)
        qWarning("speakers: %s", problem->c_str());
      QDialog* identified = sheet("speakers-%1-identified.png");
      // The account changes while the sheet opened for user-1 is still open, and the same sheet is
      // drawn again. Switching back afterwards gives the last sheet its original account.
      sample.signIn("user-2");
      save(*identified, "speakers-%1-expired.png");
      identified->close();
      sample.signIn("user-1");
      // Raises the length from 600 seconds to 2701, which is 45 minutes 1 second, in the object
      // that the sheet is given. It comes last because the change stays in place.
      recording->seconds = 2'701;
      sheet("speakers-%1-too-long.png")->close();
      settle();
    }
  }
  dispatch::setMainQueue(nullptr);
  return ok ? 0 : 1;
}
