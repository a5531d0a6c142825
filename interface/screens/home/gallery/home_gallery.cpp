// Renders the home screen in its main states, and the desktop panes inside the shell, in the
// light and the dark theme, to PNG files for review. The application state runs over the
// scripted native end and store of the state's tests.
//
//   quendrile_home_gallery [output-folder] [--scale N]
//
// Writes home-<theme>-<state>.png and pane-<theme>-<pane>.png.

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <vector>

#include "interface/state/app_state.h"
#include "interface/state/tests/scripted_state.h"
#include "interface/design/desktop_navigation.h"
#include "interface/design/qd_blocks.h"
#include "interface/design/qd_desktop_page.h"
#include "interface/design/qd_font_faces.h"
#include "interface/design/qd_still_render.h"
#include "interface/design/qd_theme.h"
#include "interface/screens/home/desktop_panes.h"
#include "interface/screens/home/home_screen.h"
#include "interface/screens/settings/settings_shell.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/qt_main_queue.h"

using namespace quendrile;
using namespace quendrile::design;
using namespace quendrile::screens;
using namespace quendrile::screens::home;
using channel::Value;

namespace {

void settle() {
  for (int round = 0; round < 20; ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
  }
}

class StillCapture final : public CaptureSource {
 public:
  bool capturing() const override { return on; }
  bool on = false;
};

// One application state over the scripted ends, loaded.
struct Sample : core::testing::ScriptedState {
  explicit Sample(const std::string& hotkey, bool withHistory = false) {
    store.platform = "linux";  // this system's plan and texts, as the application asks for them
    store.rows = {{"language", "en"}, {"hotkey", hotkey}, {"history_retention", "30d"}};
    native.answer("secureFieldDiagnostics", Value::map({{"app", "Firefox"},
                                                        {"role", "password text"},
                                                        {"subrole", Value()},
                                                        {"secureEventInput", false}}));
    if (withHistory) {
      native::HistoryEntry entry;
      entry.id = 1;
      entry.text = "Send the draft to Mina before lunch.";
      entry.createdAt = 1772704800;
      entry.lang = "en";
      entry.mode = "exact_clean";
      store.history.push_back(entry);
    }
  }

  void load() {
    QCoro::waitFor(state.load());
    settle();
  }

  void send(const char* event, Value arguments = {}) {
    native.sendEvent(event, std::move(arguments));
    settle();
  }

  StillCapture capture;
};

// A stand-in for the views that later screens supply, so that the segment shows.
PaneViewBuilder sampleView(const char* title, const char* body) {
  return [title, body](QWidget* parent) -> QWidget* {
    auto* area = new QWidget;
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* centre = new QVBoxLayout(area);
    centre->addWidget(new QdEmptyState(QString::fromLatin1(title), QString::fromLatin1(body)), 0,
                      Qt::AlignCenter);
    return new QdDesktopPage(QString::fromLatin1(title), {}, area, parent);
  };
}

}  // namespace

int main(int argc, char** argv) {
  const QString folder = qdPrepareStillRendering(argc, argv, QStringLiteral("home-gallery"));
  QApplication app(argc, argv);
  dispatch::QtMainQueue mainQueue;
  dispatch::setMainQueue(&mainQueue);
  QdFontFaces::registerAll();
  const QDir out(folder);

  struct Scene {
    QString name;
    std::string hotkey;
    std::function<void(Sample&)> reach;
  };
  const std::vector<Scene> scenes{
      {"loading", "RightAlt", [](Sample&) {}},
      {"ready", "RightAlt", [](Sample& s) { s.load(); }},
      {"listening", "Control+Alt+Space",
       [](Sample& s) {
         s.load();
         s.send("state", Value::map({{"state", "listening"}}));
         s.send("capWarning");
       }},
      {"processing", "RightAlt",
       [](Sample& s) {
         s.load();
         s.send("state", Value::map({{"state", "processing"}}));
       }},
      {"inserted-undo", "RightAlt",
       [](Sample& s) {
         s.load();
         s.send("state", Value::map({{"state", "finished"},
                                     {"outcome", "inserted"},
                                     {"text", "Hello there."},
                                     {"undoable", true}}));
       }},
      {"failed", "RightAlt",
       [](Sample& s) {
         s.load();
         s.send("state",
                Value::map({{"state", "failed"},
                            {"message", "whisper: the model file could not be read (errno 5)"},
                            {"can_retry", true}}));
       }},
      {"refused-secure-field", "RightAlt",
       [](Sample& s) {
         s.load();
         s.send("state", Value::map({{"state", "refused"}, {"reason", "secure_field"}}));
       }},
      {"needs-attention", "RightAlt",
       [](Sample& s) {
         s.load();
         s.send("hotkeyUnavailable", Value::map({{"reason", "grantedButNotWorking"}}));
         s.send("state", Value::map({{"state", "failed"}, {"message", "no microphone input"}}));
         s.state.reportUnhandledAction("open_permissions");
         settle();
       }},
      {"fn-shortcut", "Fn", [](Sample& s) { s.load(); }},
      {"recording", "RightAlt",
       [](Sample& s) {
         s.capture.on = true;
         s.load();
         Q_EMIT s.capture.changed();
         settle();
       }},
  };

  bool ok = true;
  for (const auto brightness : {QdBrightness::light, QdBrightness::dark}) {
    const QString theme = brightness == QdBrightness::light ? "light" : "dark";
    applyQdTheme(app, buildQdTheme(brightness));
    for (const Scene& scene : scenes) {
      Sample sample(scene.hotkey);
      HomeScreen screen(sample.state, &sample.capture);
      screen.resize(640, 420);
      screen.show();
      settle();
      scene.reach(sample);
      settle();
      ok = qdSaveGrab(screen, out.filePath(QString("home-%1-%2.png").arg(theme, scene.name))) && ok;
    }

    // The panes in the desktop shell: as they stand (no later views yet), and with stand-in
    // views where a pane holds several.
    struct PaneScene {
      QString name;
      QString pane;
      bool standIns;
    };
    const std::vector<PaneScene> paneScenes{{"home", "overview", false},
                                            {"library", "library", false},
                                            {"words", "words", false},
                                            {"library-stand-ins", "library", true},
                                            {"words-stand-ins", "snippets", true}};
    for (const PaneScene& scene : paneScenes) {
      Sample sample("RightAlt", true);
      sample.load();
      sample.send("state", Value::map({{"state", "finished"},
                                       {"outcome", "inserted"},
                                       {"text", "Send the draft to Mina before lunch."}}));
      DesktopNavigationController navigation;
      const auto say = [&](const char* key) {
        return QString::fromStdString(sample.state.plan()->say(key));
      };
      LibraryViews library;
      WordsViews words;
      if (scene.standIns) {
        library = {sampleView("Meetings", "Stand-in for the recordings view."),
                   sampleView("Notes", "Stand-in for the notes board."),
                   sampleView("To-dos", "Stand-in for the to-do list.")};
        words = {sampleView("Dictionary", "Stand-in for the dictionary view."),
                 sampleView("Snippets", "Stand-in for the snippets view.")};
      }
      HomePaneViews homeViews;
      homeViews.capture = &sample.capture;
      homeViews.confirmClearHistory = [](core::AppState&, QWidget*) {};
      std::vector<SettingsPane> panes = settingsPanes(
          say("nav_library"), [&] { return new LibraryPane(sample.state, library); },
          say("nav_words"), [&] { return new WordsPane(sample.state, words); },
          QStringLiteral("General"), [] { return new QWidget; });
      panes.insert(panes.begin(), homePane(say("nav_home"),
                                           [&] { return new HomePane(sample.state, homeViews); }));
      SettingsShell shell(std::move(panes), &navigation);
      shell.resize(980, 620);
      shell.show();
      settle();
      navigation.open(scene.pane);
      settle();
      ok = qdSaveGrab(shell, out.filePath(QString("pane-%1-%2.png").arg(theme, scene.name))) && ok;
    }
  }
  dispatch::setMainQueue(nullptr);
  return ok ? 0 : 1;
}
