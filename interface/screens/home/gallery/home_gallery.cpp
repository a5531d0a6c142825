// Renders the home screen in its main states, and the desktop panes inside the shell, in the
// light and the dark theme, to PNG files for review. The application state runs over the
// scripted native end and store of the state's tests.
//
//   quendrile_home_gallery [output-folder] [--scale N]
//
// Writes home-<theme>-<state>.png, pane-<theme>-<pane>.png and the history's dialogs as
// dialog-<theme>-<dialog>.png.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <vector>

#include "interface/design/desktop_navigation.h"
#include "interface/design/qd_blocks.h"
#include "interface/design/qd_desktop_page.h"
#include "interface/design/qd_font_faces.h"
#include "interface/design/qd_still_render.h"
#include "interface/design/qd_theme.h"
#include "interface/screens/board/board_view.h"
#include "interface/screens/history/history_dialogs.h"
#include "interface/screens/history/history_view.h"
#include "interface/screens/home/desktop_panes.h"
#include "interface/screens/home/home_screen.h"
#include "interface/screens/settings/info_dialog.h"
#include "interface/screens/settings/settings_shell.h"
#include "interface/screens/words/dictionary_view.h"
#include "interface/screens/words/snippets_view.h"
#include "interface/state/app_state.h"
#include "interface/state/tests/scripted_state.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/qt_main_queue.h"

using namespace quendrile;
using namespace quendrile::design;
using namespace quendrile::screens;
using namespace quendrile::screens::home;
using channel::Value;

namespace {

// Brings the home screen, the desktop panes and a few dialogs into fixed states and saves a
// picture of each, once per theme. For each picture main() makes a fresh Sample, an application
// state over scripted ends, and builds the widgets on it. Pane scenes fill the store, load, open
// the pane and then act on it; home scenes show the screen first and then drive the state by
// events. settle() runs between steps so that queued work is done before a grab. A failed grab
// does not stop the run but makes the exit code 1.
void settle() {
  // Handling one event can queue another, so a single pass is not enough; the fixed number of
  // rounds still ends when something keeps posting.
  for (int round = 0; round < 20; ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
  }
}

class StillCapture final : public CaptureSource {
 public:
  bool capturing() const override { return on; }
  // Setting this emits nothing, so whoever changes it must emit changed() for a screen already
  // shown to notice.
  bool on = false;
};

// One application state over the scripted ends, loaded.
struct Sample : ui::state::testing::ScriptedState {
  // Only prepares the scripted ends. The hotkey has to be in the store before load() reads it, so
  // it comes in as an argument.
  explicit Sample(const std::string& hotkey) {
    store.platform = "linux";  // this system's plan and texts, as the application asks for them
    store.rows = {{"language", "en"}, {"hotkey", hotkey}, {"history_retention", "30d"}};
    native.answer("secureFieldDiagnostics", Value::map({{"app", "Firefox"},
                                                        {"role", "password text"},
                                                        {"subrole", Value()},
                                                        {"secureEventInput", false}}));
  }

  // Kept out of the constructor so that a scene can fill the store first, or leave the state
  // unloaded as "loading" does. waitFor runs the event loop until the load has finished.
  void load() {
    QCoro::waitFor(state.load());
    settle();
  }

  // Delivers an event as the native end would and settles, so a scene can send several in a row
  // and each one is handled before the next.
  void send(const char* event, Value arguments = {}) {
    native.sendEvent(event, std::move(arguments));
    settle();
  }

  StillCapture capture;
};

// Dictations made over the last days, the newest with words the clean-up removed.
void fillHistory(Sample& s, int count) {
  const char* texts[] = {"Hello world, let us start with the numbers.",
                         "Send the draft to Mina before lunch.",
                         "<b>x</b><img src=x> shows as typed.",
                         "Remind me to call the dentist on Thursday.",
                         "The quarterly report is attached; the totals are on page three.",
                         "Mina asked whether the launch moves to May."};
  const std::int64_t now = 1772704800;
  // Ages in seconds, from 20 seconds to over ten days, so that one list shows several forms of the
  // time label.
  const std::int64_t ago[] = {20, 300, 4000, 90000, 400000, 900000};
  for (int i = 0; i < count; ++i) {
    native::HistoryEntry entry;
    // Ids start at 1, so the entry with removed words is the one main() opens with openEntry(1).
    entry.id = i + 1;
    entry.text = texts[i % 6];
    // Each further block of six lies nine days earlier: i = 7 reuses the second text and its 300
    // seconds, plus 777,600 seconds for the block.
    entry.createdAt = now - ago[i % 6] - (i / 6) * 86400 * 9;
    // Marks every fourth entry, i = 3, 7, 11, with another language; its text stays English.
    entry.lang = i % 4 == 3 ? "ko" : "en";
    entry.mode = "exact_clean";
    if (i == 0) {
      entry.raw = "Hello um world, uh let us start with the numbers.";
      // Joined in order, the pieces must give the raw text above, and the blanks around a removed
      // word go with the cut piece.
      entry.diff = {{"same", "Hello"},
                    {"cut", " um "},
                    {"same", "world,"},
                    {"cut", " uh "},
                    {"same", "let us start with the numbers."}};
    }
    s.store.history.push_back(entry);
  }
}

// Terms with readings and heard forms, snippets, and meeting notes whose titles suggest terms.
void fillWords(Sample& s) {
  // The four terms cover each combination: reading and heard forms, neither, a reading only, and
  // heard forms only. Several heard forms are separated by a line break.
  s.store.terms["en"] = {
      {1, "Quendrile", std::string("kwen-dril"), std::string("when drill\nquen drill")},
      {2, "Mina Park", std::nullopt, std::nullopt},
      {3, "Kubernetes", std::string("koo-ber-net-eez"), std::nullopt},
      {4, "<b>x</b><img src=x>", std::nullopt, std::string("bold x")},
  };
  s.store.snippets["en"] = {
      {1, "my address", "12 Harbour Road\nFlat 3\nSpringfield", 4},
      {2, "sign off", "Kind regards,\nMina", 0},
      {3, "zoom link", "https://example.com/j/123456789?pwd=abc", 17},
  };
  // All three words occur in the title of the meeting note below, so the suggestions have a source
  // to point to.
  s.store.candidatesAnswer = {"Tallowmere", "Zembo", "roadmap"};
  native::NoteSummary meeting;
  meeting.id = "n1";
  meeting.origin = "meeting";
  meeting.title = "Tallowmere and Zembo roadmap";
  s.notes = {meeting};
}

// A stand-in for the views that later screens supply, so that the segment shows.
PaneViewBuilder sampleView(const char* title, const char* body) {
  // Captures the bare pointers and reads them only when the view is built, so callers must pass
  // string literals or other text that lives as long.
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
  // Comes before the QApplication, whose constructor already fixes the platform and scaling.
  const QString folder = qdPrepareStillRendering(argc, argv, QStringLiteral("home-gallery"));
  QApplication app(argc, argv);
  dispatch::QtMainQueue mainQueue;
  // Registers a pointer to a local object, which is why it is taken back before main() returns.
  dispatch::setMainQueue(&mainQueue);
  QdFontFaces::registerAll();
  const QDir out(folder);

  // The name ends up in the file name, the hotkey goes to the Sample, and reach takes the unloaded
  // state to the one to be shown.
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
         // Sent while listening, so the picture shows the warning on top of a running dictation.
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
         // Called on the state directly and not through send(), so it needs its own settle().
         s.state.readinessPart().reportUnhandledAction("open_permissions");
         settle();
       }},
      {"fn-shortcut", "Fn", [](Sample& s) { s.load(); }},
      {"recording", "RightAlt",
       [](Sample& s) {
         s.capture.on = true;
         s.load();
         // The flag was set silently above; this signal is what tells the screen, which was
         // already shown before the scene began.
         Q_EMIT s.capture.changed();
         settle();
       }},
  };

  bool ok = true;
  for (const auto brightness : {QdBrightness::light, QdBrightness::dark}) {
    const QString theme = brightness == QdBrightness::light ? "light" : "dark";
    // Applied before any widget of this theme is built, so that none is created with the previous
    // theme's look.
    applyQdTheme(app, buildQdTheme(brightness));
    for (const Scene& scene : scenes) {
      Sample sample(scene.hotkey);
      // Declared after the sample and so destroyed before it; the screen refers to the sample's
      // state and capture source.
      HomeScreen screen(sample.state, &sample.capture);
      screen.resize(640, 420);
      // Shown before reach() runs, so the screen follows the events as it would in use, and
      // "loading" catches it with nothing loaded.
      screen.show();
      settle();
      scene.reach(sample);
      settle();
      // The grab stands left of && so that it still runs after an earlier failure; the other way
      // round, one failed picture would skip all later ones.
      ok = qdSaveGrab(screen, out.filePath(QString("home-%1-%2.png").arg(theme, scene.name))) && ok;
    }

    // The panes in the desktop shell with the history, dictionary and snippets views; the
    // library with stand-in views where later screens supply them.
    struct PaneScene {
      QString name;
      QString pane;
      // Runs before the load, because the state takes what it shows from the store at that point.
      std::function<void(Sample&)> fill = {};
      // Runs after the pane is open, when its views exist and can be found.
      std::function<void(Sample&, SettingsShell&)> act = {};
      int width = 980;
      bool libraryStandIns = false;
    };
    // Six entries use each sample text exactly once.
    const auto sixDictations = [](Sample& s) { fillHistory(s, 6); };
    const std::vector<PaneScene> paneScenes{
        {"home", "overview", sixDictations},
        {"home-history-search", "overview", [](Sample& s) { fillHistory(s, 12); },
         [](Sample&, SettingsShell& shell) {
           // Twelve entries are enough for the search field, which is offered from nine. "mina"
           // occurs in two of the six texts, so four of the twelve entries match.
           auto* view = shell.findChild<history::HistoryView*>();
           view->searchField()->setText("mina");
         }},
        {"home-history-empty", "overview", [](Sample& s) { s.store.history.clear(); }},
        {"home-history-off", "overview",
         [](Sample& s) {
           fillHistory(s, 3);
           // Replaces the "30d" from the constructor. The three entries stay in the store, so the
           // picture shows the notice taking precedence over existing dictations.
           s.store.rows["history_retention"] = "off";
         }},
        {"library", "library"},
        {"library-stand-ins", "library", {}, {}, 980, true},
        {"library-notes", "board", {}, {}, 980, true},
        {"words-dictionary-empty", "dictionary"},
        {"words-dictionary", "dictionary", fillWords},
        {"words-dictionary-editor-wide", "dictionary", fillWords,
         [](Sample& s, SettingsShell& shell) {
           auto* view = shell.findChild<words::DictionaryView*>();
           view->openEditor();
           settle();
           view->termField()->setText("Tallowmere");
           view->readingField()->setText("tal-oh-meer");
           // Set just before add(), so that saving this valid term fails and the editor is caught
           // with its error.
           s.store.failWithCore("dict_add", 1, "database is locked");
           view->add();
         }},
        {"words-dictionary-editor-narrow", "dictionary", fillWords,
         [](Sample&, SettingsShell& shell) {
           // The same editor as in the wide scene, but in a shell 720 wide instead of 980, to show
           // its narrow layout.
           shell.findChild<words::DictionaryView*>()->openEditor();
         },
         720},
        {"words-dictionary-suggestions", "dictionary", fillWords,
         [](Sample& s, SettingsShell& shell) {
           // Fetches the candidates to the end before the section is opened, so the picture does
           // not catch it still empty.
           QCoro::waitFor(s.state.vocabularyPart().refreshDictionaryCandidates());
           settle();
           shell.findChild<words::DictionaryView*>()->setSuggestionsOpen(true);
         }},
        {"words-snippets-empty", "snippets"},
        {"words-snippets", "snippets", fillWords},
        {"words-snippets-editor-error", "snippets", fillWords,
         [](Sample&, SettingsShell& shell) {
           auto* view = shell.findChild<words::SnippetsView*>();
           view->openEditor();
           settle();
           // A trigger of blanks beside a filled body. The store is not told to fail here, so the
           // error has to come from the input itself.
           view->triggerField()->setText("  ");
           view->bodyField()->setPlainText("Kind regards,\nMina Park");
           view->add();
         }},
    };
    for (const PaneScene& scene : paneScenes) {
      Sample sample("RightAlt");
      if (scene.fill) scene.fill(sample);
      sample.load();
      // Declared before the shell, which keeps a pointer to it, and so destroyed after it.
      DesktopNavigationController navigation;
      const auto say = [&](const char* key) {
        // The plan is there only once the sample has loaded, so this must not be called before
        // load().
        return QString::fromStdString(sample.state.readinessPart().plan()->say(key));
      };
      LibraryViews library;
      // Otherwise the library has no builders and the plain "library" scene shows the pane without
      // views.
      if (scene.libraryStandIns) {
        library = {sampleView("Meetings", "Stand-in for the recordings view."),
                   [&sample](QWidget* parent) -> QWidget* {
                     // The notes segment gets the real board; only the meetings and to-dos are
                     // placeholders.
                     return new board::BoardView(sample.state, {}, parent);
                   },
                   sampleView("To-dos", "Stand-in for the to-do list.")};
      }
      // The builders below copy this pointer, which holds for as long as the sample does, to the
      // end of this round.
      ui::state::AppState* state = &sample.state;
      WordsViews words{
          [state](QWidget* parent) -> QWidget* {
            return new words::DictionaryView(state->vocabularyPart(), state->readinessPart(),
                                             state->noteActions(), parent);
          },
          [state](QWidget* parent) -> QWidget* {
            return new words::SnippetsView(state->vocabularyPart(), state->readinessPart(), parent);
          }};
      HomePaneViews homeViews;
      homeViews.capture = &sample.capture;
      // Put together once and copied into both lambdas, so the list and the question before
      // clearing work on the same state.
      const history::HistoryParts historyParts{state->dictationPart(), state->settingsPart(),
                                               state->readinessPart(), state->account(),
                                               state->context().api,   state->context().clock};
      homeViews.history = [historyParts](QWidget* parent) -> QWidget* {
        return new history::HistoryView(historyParts, parent);
      };
      homeViews.confirmClearHistory = [historyParts](ui::state::AppState&, QWidget* context) {
        history::confirmClear(historyParts, context);
      };
      // These builders capture by reference, so library, words and homeViews must outlive the
      // shell; all are declared before it in this round.
      std::vector<SettingsPane> panes = settingsPanes(
          say("nav_library"), [&] { return new LibraryPane(sample.state, library); },
          say("nav_words"), [&] { return new WordsPane(sample.state, words); },
          QStringLiteral("General"), [] { return new QWidget; });
      panes.insert(panes.begin(), homePane(say("nav_home"),
                                           [&] { return new HomePane(sample.state, homeViews); }));
      SettingsShell shell(std::move(panes), &navigation);
      shell.resize(scene.width, 620);
      shell.show();
      settle();
      // Takes the name of a pane, such as "overview", or of a view inside one: "dictionary" and
      // "snippets" both lead to the words pane.
      navigation.open(scene.pane);
      settle();
      if (scene.act) scene.act(sample, shell);
      settle();
      ok = qdSaveGrab(shell, out.filePath(QString("pane-%1-%2.png").arg(theme, scene.name))) && ok;

      // The dictionary's explanation, opened from its ⓘ button.
      if (scene.name == "words-dictionary") {
        auto* info = shell.findChild<QAbstractButton*>(QStringLiteral("dictionary-info"));
        if (info != nullptr) info->click();
        settle();
        auto* dialog = shell.findChild<InfoDialog*>();
        // A missing dialog counts as a failed picture, so a button that stops opening it shows up
        // in the exit code.
        ok = dialog != nullptr &&
             qdSaveGrab(*dialog,
                        out.filePath(QString("dialog-%1-dictionary-info.png").arg(theme))) &&
             ok;
        // Closed before the round ends, so that it does not outstay its picture over the shell.
        if (dialog != nullptr) dialog->close();
        settle();
      }

      // The history's dialogs over the home pane: an entry with removed words, and the question
      // before clearing.
      if (scene.name == "home") {
        auto* view = shell.findChild<history::HistoryView*>();
        view->openEntry(1);
        settle();
        ok = qdSaveGrab(*view->openDialog(),
                        out.filePath(QString("dialog-%1-history-detail.png").arg(theme))) &&
             ok;
        view->openDialog()->close();
        // With the six listed entries this makes 100,000, so the question is pictured with a long
        // number.
        sample.store.historyBeyondList = 100'000 - 6;
        history::confirmClear(historyParts, view);
        // The dialog opens only after the stored count has come back, so looking for it sooner
        // would find none.
        settle();
        auto* confirm = shell.findChild<history::HistoryConfirmDialog*>();
        ok = confirm != nullptr &&
             qdSaveGrab(*confirm,
                        out.filePath(QString("dialog-%1-history-confirm.png").arg(theme))) &&
             ok;
        if (confirm != nullptr) confirm->close();
        settle();
      }
    }
  }
  // The queue is a local of main(), so the pointer is cleared while the object still exists.
  dispatch::setMainQueue(nullptr);
  return ok ? 0 : 1;
}
