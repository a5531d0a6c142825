// Renders the first-sentence screen in the light and the dark theme, before a sentence was
// heard, after it, and without a shortcut, to PNG files for review. The application state runs
// over the scripted native end and store of the state's tests.
//
//   quendrile_first_sentence_gallery [output-folder] [--scale N]
//
// Writes first-sentence-<theme>-<state>.png.

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <functional>
#include <vector>

#include "interface/design/qd_font_faces.h"
#include "interface/design/qd_still_render.h"
#include "interface/design/qd_theme.h"
#include "interface/screens/first_sentence/first_sentence_screen.h"
#include "interface/state/tests/scripted_state.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/qt_main_queue.h"

using namespace quendrile;
using namespace quendrile::design;
using namespace quendrile::screens::first_sentence;

namespace {

void settle() {
  for (int round = 0; round < 20; ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
  }
}

// One application state over the scripted ends, loaded.
struct Sample : ui::state::testing::ScriptedState {
  explicit Sample(const std::string& hotkey) {
    store.platform = "linux";  // this system's plan and texts, as the application asks for them
    store.rows = {{"language", "en"}, {"first_run_pending", "true"}, {"hotkey", hotkey}};
    QCoro::waitFor(state.load());
    settle();
  }

  void dictate(const char* text) {
    native.sendEvent("state", channel::Value::map({{"state", "finished"}, {"text", text}}));
    settle();
  }
};

}  // namespace

int main(int argc, char** argv) {
  const QString folder =
      qdPrepareStillRendering(argc, argv, QStringLiteral("first-sentence-gallery"));
  QApplication app(argc, argv);
  dispatch::QtMainQueue mainQueue;
  dispatch::setMainQueue(&mainQueue);
  QdFontFaces::registerAll();
  const QDir out(folder);

  struct Scene {
    QString name;
    std::string hotkey;
    std::function<void(Sample&, FirstSentenceScreen&)> reach;
  };
  const std::vector<Scene> scenes{
      {"before", "RightAlt", [](Sample&, FirstSentenceScreen&) {}},
      {"typed-not-heard", "Meta+Shift+Space",
       [](Sample&, FirstSentenceScreen& screen) {
         screen.field()->setPlainText("Typed by hand, nothing dictated yet.");
         screen.field()->moveCursor(QTextCursor::End);
       }},
      {"heard", "RightAlt",
       [](Sample& sample, FirstSentenceScreen& screen) {
         screen.field()->setPlainText("This is my first sentence with Quendrile.");
         screen.field()->moveCursor(QTextCursor::End);
         sample.dictate("This is my first sentence with Quendrile.");
       }},
  };

  bool ok = true;
  for (const auto brightness : {QdBrightness::light, QdBrightness::dark}) {
    const QString theme = brightness == QdBrightness::light ? "light" : "dark";
    applyQdTheme(app, buildQdTheme(brightness));
    for (const Scene& scene : scenes) {
      Sample sample(scene.hotkey);
      FirstSentenceScreen screen(sample.state.dictationPart(), sample.state.readinessPart(),
                                 sample.state.settingsPart());
      screen.resize(720, 520);
      screen.show();
      settle();
      scene.reach(sample, screen);
      settle();
      ok = qdSaveGrab(screen,
                      out.filePath(QString("first-sentence-%1-%2.png").arg(theme, scene.name))) &&
           ok;
    }
  }
  dispatch::setMainQueue(nullptr);
  return ok ? 0 : 1;
}
