#include "interface/app/root_screens.h"

#include <QPointer>
#include <memory>

#include "interface/app/root_navigator.h"
#include "interface/app/src/app_resources.h"
#include "interface/app/src/recording_wiring.h"
#include "interface/screens/board/board_view.h"
#include "interface/screens/first_sentence/first_sentence_screen.h"
#include "interface/screens/history/history_view.h"
#include "interface/screens/home/desktop_panes.h"
#include "interface/screens/library/local_library.h"
#include "interface/screens/notes/note_sheet.h"
#include "interface/screens/notes/todos_view.h"
#include "interface/screens/onboarding/onboarding_screen.h"
#include "interface/screens/recordings/recording_view.h"
#include "interface/screens/settings/settings_screen.h"
#include "interface/screens/words/dictionary_view.h"
#include "interface/screens/words/snippets_view.h"
#include "interface/state/app_state.h"
#include "interface/state/detached_task.h"
#include "interface/state/recording/recording_controller.h"

namespace quendrile::app {

namespace {

// The name of the local library's page on the root's navigator.
const QString kLibraryPage = QStringLiteral("library");

// The home screen's view of the recordings' controller: whether a capture runs, announced only
// when that changes (the controller also announces every level and clock tick).
class RecordingCapture final : public screens::home::CaptureSource {
 public:
  explicit RecordingCapture(ui::state::RecordingController& recordings)
      : recordings_(&recordings), capturing_(recordings.capturing()) {
    connect(&recordings, &ui::state::RecordingController::changed, this, [this] {
      const bool now = capturing();
      if (now == capturing_) return;
      capturing_ = now;
      Q_EMIT changed();
    });
  }
  bool capturing() const override { return recordings_ && recordings_->capturing(); }

 private:
  QPointer<ui::state::RecordingController> recordings_;
  bool capturing_;
};

// What the history's view and dialogs read and act on.
screens::history::HistoryParts historyPartsOf(ui::state::AppState& state) {
  return {state.dictationPart(), state.settingsPart(), state.readinessPart(),
          state.account(),       state.context().api,  state.context().clock};
}

// The dictionary and the snippets, for the words pane of the shell and of the stand-alone
// settings page.
screens::home::WordsViews wordsViewsFor(ui::state::AppState& state) {
  ui::state::AppState* shared = &state;
  return {[shared](QWidget* parent) -> QWidget* {
            return new screens::words::DictionaryView(
                shared->vocabularyPart(), shared->readinessPart(), shared->noteActions(), parent);
          },
          [shared](QWidget* parent) -> QWidget* {
            return new screens::words::SnippetsView(shared->vocabularyPart(),
                                                    shared->readinessPart(), parent);
          }};
}

// The library's views: the notes board and the to-dos always, the meetings page only where a
// recording controller exists.
screens::home::LibraryViews libraryViewsFor(ui::state::AppState& state,
                                            const SummariesSource& summaries) {
  screens::home::LibraryViews views;
  ui::state::AppState* shared = &state;
  views.notes = [shared](QWidget* parent) -> QWidget* {
    // A card opens its note's sheet over the board, in the board's scope.
    auto board = std::make_shared<QPointer<QWidget>>();
    screens::board::BoardServices services;
    services.openNote = [shared, board](const std::string& noteId,
                                        const ui::state::KnowledgeScope& scope) {
      if (!*board) return;
      ui::state::runDetached(screens::notes::showNoteSheet(*board, *shared, noteId, false, scope),
                             "board note sheet");
    };
    auto* view = new screens::board::BoardView(*shared, std::move(services), parent);
    *board = view;
    return view;
  };
  if (state.recordings()) {
    views.meetings = [shared, summaries](QWidget* parent) -> QWidget* {
      return new screens::recordings::RecordingView(*shared, true, recordingHooks(summaries),
                                                    parent);
    };
  }
  views.todos = [shared](QWidget* parent) -> QWidget* {
    return new screens::notes::TodosView(*shared, {}, parent);
  };
  return views;
}

}  // namespace

screens::home::CaptureSource* captureSourceFor(ui::state::AppState& state) {
  return state.recordings() ? new RecordingCapture(*state.recordings()) : nullptr;
}

RootScreens standardScreens(native::LicenceRegistry& licences, SummariesSource summaries) {
  RootScreens screens;
  screens.onboarding = [](ui::state::AppState& state, std::function<void(QString)> openSettings,
                          std::function<void(native::OnboardingStep)> performStep,
                          RootNavigator& navigator) -> QWidget* {
    auto* screen = new screens::onboarding::OnboardingScreen(
        state,
        [openSettings](const std::string& pane) { openSettings(QString::fromStdString(pane)); },
        [performStep](const native::OnboardingStep& step) { performStep(step); });
    // Below the steps: the library of what this computer already holds, as a page over them
    // whose back button returns to them.
    QPointer<RootNavigator> root(&navigator);
    ui::state::AppState* shared = &state;
    const auto open = [root, shared] {
      if (!root || root->topName() == kLibraryPage) return;
      root->push(kLibraryPage, new screens::library::LocalLibraryScreen(*shared, [root] {
                   if (root) root->pop();
                 }));
    };
    // Made inside the screen, so that it never shows as a window of its own.
    screen->setLibraryEntry(new screens::library::LocalLibraryEntry(state, open, screen));
    return screen;
  };
  screens.firstSentence = [](ui::state::AppState& state) -> QWidget* {
    return new screens::first_sentence::FirstSentenceScreen(
        state.dictationPart(), state.readinessPart(), state.settingsPart());
  };
  // The home pane's own controls open system settings through the state; the shell's general
  // pane is one click away in the sidebar.
  screens.home = [](ui::state::AppState& state, std::function<void()>) -> QWidget* {
    screens::home::HomePaneViews views;
    views.capture = captureSourceFor(state);
    views.history = [&state](QWidget* parent) -> QWidget* {
      return new screens::history::HistoryView(historyPartsOf(state), parent);
    };
    views.confirmClearHistory = [](ui::state::AppState& asking, QWidget* context) {
      screens::history::confirmClear(historyPartsOf(asking), context);
    };
    auto* pane = new screens::home::HomePane(state, views);
    // The capture view lives as long as the pane that reads it.
    if (views.capture) views.capture->setParent(pane);
    return pane;
  };
  screens.library = [summaries](ui::state::AppState& state) -> QWidget* {
    return new screens::home::LibraryPane(state, libraryViewsFor(state, summaries));
  };
  screens.words = [](ui::state::AppState& state) -> QWidget* {
    return new screens::home::WordsPane(state, wordsViewsFor(state));
  };
  screens.settings = [&licences, summaries](ui::state::AppState& state, bool embedded,
                                            std::function<void()> onBack) -> QWidget* {
    screens::SettingsScreenPanes panes;
    panes.licences = &licences;
    if (!embedded) {
      // The stand-alone page is a shell of its own with the library and words panes beside it.
      panes.libraryView = [&state, summaries] {
        return new screens::home::LibraryPane(state, libraryViewsFor(state, summaries));
      };
      panes.wordsView = [&state] {
        return new screens::home::WordsPane(state, wordsViewsFor(state));
      };
      panes.onBack = std::move(onBack);
    }
    return new screens::SettingsScreen(state, embedded, std::move(panes));
  };
  return screens;
}

RootScreens withStandardScreens(RootScreens screens, native::LicenceRegistry& licences,
                                SummariesSource summaries) {
  RootScreens standard = standardScreens(licences, std::move(summaries));
  if (!screens.onboarding) screens.onboarding = std::move(standard.onboarding);
  if (!screens.firstSentence) screens.firstSentence = std::move(standard.firstSentence);
  if (!screens.home) screens.home = std::move(standard.home);
  if (!screens.library) screens.library = std::move(standard.library);
  if (!screens.words) screens.words = std::move(standard.words);
  if (!screens.settings) screens.settings = std::move(standard.settings);
  return screens;
}

}  // namespace quendrile::app
