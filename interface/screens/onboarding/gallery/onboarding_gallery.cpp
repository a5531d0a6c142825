// Renders the onboarding screen in its main states, light and dark, to PNG files for review.
// The application state runs over the scripted native end and store of the state's tests; a
// model server on 127.0.0.1 holds a download part way; two scenes show the local library's
// entry below the steps.
//
//   quendrile_onboarding_gallery [output-folder] [--scale N]
//
// Writes onboarding-<theme>-<state>.png.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <vector>

#include "interface/design/qd_font_faces.h"
#include "interface/design/qd_still_render.h"
#include "interface/design/qd_theme.h"
#include "interface/native/tests/loopback_model_server.h"
#include "interface/screens/library/local_library.h"
#include "interface/screens/onboarding/onboarding_screen.h"
#include "interface/screens/onboarding/testing/native_statuses.h"
#include "interface/state/detached_task.h"
#include "interface/state/tests/scripted_state.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/qt_main_queue.h"

using namespace quendrile;
using namespace quendrile::design;
using namespace quendrile::screens::onboarding;
using namespace quendrile::screens::onboarding::testing;
using channel::Value;

namespace {

// Draws every onboarding scene once per theme: a scripted status and hotkey feed a fresh
// application state, an OnboardingScreen is shown over it, and a grab of it is saved. main first
// prepares the statuses and a model server that stalls, then walks the scene list; a scene's hooks
// change the plan before the load or the state once the screen is up. main never enters the
// application's own event loop, so these helpers pump events between the steps to let pending work
// and redraws finish. A failed save turns the exit code to 1 but does not stop the remaining
// scenes.
void settle() {
  // One handled event can post another, such as a layout request after a rebuild, so a single pass
  // is not enough. The fixed count keeps a repeating timer from holding the loop for ever.
  for (int round = 0; round < 20; ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
  }
}

// Gives up after 500 rounds of about 10 ms at most, so a condition that is never met cannot hang
// the run. The condition is tested once more after settling, and that last answer is returned.
bool settleUntil(const std::function<bool()>& done) {
  for (int round = 0; round < 500 && !done(); ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  settle();
  return done();
}

// One application state over the scripted ends.
struct Sample : ui::state::testing::ScriptedState {
  Sample(Value::Map status, std::string hotkey) {
    store.platform = "linux";  // this system's plans, as the application asks for them
    // Without a hotkey, the settings record is cleared as well as the stored row, so the two
    // agree. The test has to come before `hotkey` is moved into the rows below.
    if (hotkey.empty()) {
      store.adjustSettings = [](native::AppSettings& settings) { settings.hotkey.clear(); };
    }
    store.rows = {{"language", "en"}, {"hotkey", std::move(hotkey)}};
    native.answer("status", Value(std::move(status)));
  }

  void load() {
    // Blocks until the load's coroutine has finished; the settling afterwards delivers what it
    // posted.
    QCoro::waitFor(state.load());
    settle();
  }
};

struct Scene {
  // Ends the file name, so it must be unique or a later scene overwrites an earlier picture. main
  // also compares it with "no-plan" to skip the load.
  QString name;
  Value::Map status;
  std::string hotkey;
  // Before the load (plan adjustments) and after it (state changes).
  std::function<void(Sample&)> before;
  // Runs once the screen is shown, so the picture comes from a live change and not from a first
  // build.
  std::function<void(Sample&)> after;
  // The local library's entry below the steps, with notes to offer.
  bool libraryEntry = false;
};

}  // namespace

int main(int argc, char** argv) {
  const QString folder = qdPrepareStillRendering(argc, argv, QStringLiteral("onboarding-gallery"));
  QApplication app(argc, argv);
  dispatch::QtMainQueue mainQueue;
  dispatch::setMainQueue(&mainQueue);
  QdFontFaces::registerAll();
  const QDir out(folder);

  QTemporaryDir models;
  native::testing::LoopbackModelServer server;
  // The body has 1000 bytes and stalls after 426, so the download's fraction stops at 426 / 1000 =
  // 0.426, the value the "downloading" scene waits for. Its label rounds 42.6 to 43 percent.
  auto route = native::testing::modelRoute(200, QByteArray(1000, 'w'));
  route.chunkSize = 100;
  route.stallAfter = 426;
  server.route("/model", route);

  Value::Map restricted = freshStatus();
  restricted["microphone"] = 1;
  Value::Map halfway = freshStatus();
  halfway["microphone"] = 3;
  Value::Map served = withoutModel(grantedStatus());
  served["modelsDirectory"] = models.filePath("models").toStdString();
  served["model"] = "model.bin";
  served["modelSizeMB"] = 0;
  served["modelURL"] = server.url("/model");
  Value::Map unregistered = grantedStatus();
  unregistered["hotkeyRegistered"] = false;
  // This system's four states: no sound server, a Wayland session (no X11 input), no
  // accessibility bus, everything present.
  Value::Map noSoundServer = grantedStatus();
  noSoundServer["microphone"] = 2;
  Value::Map wayland = grantedStatus();
  wayland["accessibility"] = "notGranted";
  wayland["inputMonitoring"] = "denied";
  wayland["hotkeyRegistered"] = false;
  Value::Map noBus = grantedStatus();
  noBus["passwordFieldCheck"] = false;

  // An empty pair of braces in a hook's place makes an empty function, which main tests for before
  // calling. An entry that leaves out the last field gets no library entry.
  const std::vector<Scene> scenes{
      {"no-plan", freshStatus(), "RightAlt", {}, {}},
      {"fresh", freshStatus(), "RightAlt", {}, {}},
      {"permissions-missing", halfway, "RightAlt", {}, {}},
      {"downloading",
       served,
       "RightAlt",
       {},
       [](Sample& sample) {
         // The user asked for the download; the server stops part way.
         ui::state::runDetached(sample.state.readinessPart().downloadModel(), "download");
         // The stalled download does not finish, so waiting for its task would block here. It is
         // started detached, and its progress is polled instead.
         if (!settleUntil([&] {
               return sample.state.readinessPart().downloadProgress() &&
                      *sample.state.readinessPart().downloadProgress() >= 0.426;
             })) {
           // A miss only warns: the picture is still saved and the exit code does not change.
           qWarning("the download did not reach 42.6 %%: %s",
                    sample.state.readinessPart().downloadProgress()
                        ? std::to_string(*sample.state.readinessPart().downloadProgress()).c_str()
                        : "no fraction");
         }
       }},
      {"downloading-planned",
       withoutModel(grantedStatus()),
       "RightAlt",
       [](Sample& sample) {
         // Here the 42 percent comes from the plan's own step with no download running, the other
         // source of the bar's value. The hook must be set before the load that builds the plan.
         sample.store.adjustPlan = [](native::OnboardingPlan& plan) {
           for (auto& step : plan.steps) {
             if (step.id != "model") continue;
             step.status = "in_progress";
             step.action = "wait";
             step.progress = 42;
           }
         };
       },
       {}},
      {"download-failed",
       [] {
         // The lambda is called on the spot, so the scene holds the altered copy of the map and
         // not a function.
         Value::Map status = withoutModel(grantedStatus());
         status["modelURL"] = "";
         return status;
       }(),
       "RightAlt",
       {},
       [](Sample& sample) { QCoro::waitFor(sample.state.readinessPart().downloadModel()); }},
      {"model-damaged",
       [] {
         Value::Map status = grantedStatus();
         status["modelLoads"] = false;
         return status;
       }(),
       "RightAlt",
       {},
       {}},
      {"model-copy", withoutModel(grantedStatus()), "RightAlt", {}, {}},
      {"locked", restricted, "RightAlt", {}, {}},
      {"relaunch", unregistered, "RightAlt",
       [](Sample& sample) { sample.native.answer("retryHotkey", Value(false)); },
       [](Sample& sample) { QCoro::waitFor(sample.state.readinessPart().refreshFromPlatform()); }},
      {"failure",
       halfway,
       "RightAlt",
       {},
       [](Sample& sample) { sample.state.readinessPart().reportUnhandledAction("teleport"); }},
      {"ready-but-hotkey", grantedStatus(), "", {}, {}},
      {"linux-no-sound-server", noSoundServer, "RightAlt", {}, {}},
      {"linux-wayland", wayland, "RightAlt", {}, {}},
      {"linux-no-accessibility-bus", noBus, "RightAlt", {}, {}},
      {"linux-all-present", grantedStatus(), "RightAlt", {}, {}},
      {"library-entry", freshStatus(), "RightAlt", {}, {}, true},
      {"library-entry-failure",
       halfway,
       "RightAlt",
       {},
       [](Sample& sample) { sample.state.readinessPart().reportUnhandledAction("teleport"); },
       true},
      // Another platform's keyboard step, for the card's settings path and keyboard probe.
      {"keyboard-card",
       grantedStatus(),
       "RightAlt",
       [](Sample& sample) {
         sample.store.adjustPlan = [](native::OnboardingPlan& plan) {
           native::OnboardingStep full;
           full.id = "full_access";
           full.status = "todo";
           full.action = "open_settings";
           full.title = "Full Access for the keyboard";
           full.why =
               "The Quendrile keyboard needs Full Access to reach your dictionary and "
               "settings. Nothing is sent to a server.";
           full.actionLabel = "Open settings";
           full.settingsTarget = "keyboard_full_access";
           full.settingsPath = "Settings › General › Keyboard › Keyboards › Quendrile";
           plan.steps.push_back(full);
           // The plan's summary has to match the added step: `blocking` repeats its id, and
           // `ready` cannot stay true while it is still to do.
           plan.blocking = "full_access";
           plan.ready = false;
         };
       },
       {}},
  };

  bool ok = true;
  for (const auto brightness : {QdBrightness::light, QdBrightness::dark}) {
    const QString theme = brightness == QdBrightness::light ? "light" : "dark";
    applyQdTheme(app, buildQdTheme(brightness));
    for (const Scene& scene : scenes) {
      Sample sample(scene.status, scene.hotkey);
      if (scene.before) scene.before(sample);
      // Left unloaded, the state has no plan and the screen shows its spinner alone.
      if (scene.name != "no-plan") sample.load();
      // Declared after `sample` and so destroyed before it, because the state must outlive the
      // screen. The callbacks do nothing, as no scene presses a button.
      OnboardingScreen screen(
          sample.state, [](const std::string&) {}, [](const native::OnboardingStep&) {});
      if (scene.libraryEntry) {
        // Set before the entry is created, so that its checks find an existing library from the
        // start. The screen owns the entry once it is handed over.
        sample.store.adjustKnowledge = [](const std::string& op, Value::Map& answer) {
          if (op == "knowledge_exists") answer.insert_or_assign("exists", true);
        };
        screen.setLibraryEntry(new screens::library::LocalLibraryEntry(
            sample.state, [] {}, &screen));
      }
      screen.resize(760, 760);
      screen.show();
      settle();
      if (scene.after) scene.after(sample);
      settle();
      // The save stands before `&& ok` on purpose: the other way round, one failure would
      // short-circuit and skip every later picture.
      ok = qdSaveGrab(screen,
                      out.filePath(QString("onboarding-%1-%2.png").arg(theme, scene.name))) &&
           ok;
    }
  }
  // The queue is a local of main registered by pointer, so it is unregistered before it is
  // destroyed.
  dispatch::setMainQueue(nullptr);
  return ok ? 0 : 1;
}
