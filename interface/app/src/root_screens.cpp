#include "interface/app/root_screens.h"

#include "interface/app/src/app_resources.h"
#include "interface/screens/first_sentence/first_sentence_screen.h"
#include "interface/screens/home/desktop_panes.h"
#include "interface/screens/onboarding/onboarding_screen.h"
#include "interface/screens/settings/settings_screen.h"

namespace quendrile::app {

RootScreens standardScreens(native::LicenceRegistry& licences) {
  RootScreens screens;
  screens.onboarding = [](core::AppState& state, std::function<void(QString)> openSettings,
                          std::function<void(native::OnboardingStep)> performStep) -> QWidget* {
    return new screens::onboarding::OnboardingScreen(
        state,
        [openSettings](const std::string& pane) { openSettings(QString::fromStdString(pane)); },
        [performStep](const native::OnboardingStep& step) { performStep(step); });
  };
  screens.firstSentence = [](core::AppState& state) -> QWidget* {
    return new screens::first_sentence::FirstSentenceScreen(state);
  };
  // The home pane's own controls open system settings through the state; the shell's general
  // pane is one click away in the sidebar.
  screens.home = [](core::AppState& state, std::function<void()>) -> QWidget* {
    return new screens::home::HomePane(state);
  };
  screens.library = [](core::AppState& state) -> QWidget* {
    return new screens::home::LibraryPane(state);
  };
  screens.words = [](core::AppState& state) -> QWidget* {
    return new screens::home::WordsPane(state);
  };
  screens.settings = [&licences](core::AppState& state, bool embedded,
                                 std::function<void()> onBack) -> QWidget* {
    screens::SettingsScreenPanes panes;
    panes.licences = &licences;
    if (!embedded) {
      // The stand-alone page is a shell of its own with the library and words panes beside it.
      panes.libraryView = [&state] { return new screens::home::LibraryPane(state); };
      panes.wordsView = [&state] { return new screens::home::WordsPane(state); };
      panes.onBack = std::move(onBack);
    }
    return new screens::SettingsScreen(state, embedded, std::move(panes));
  };
  return screens;
}

RootScreens withStandardScreens(RootScreens screens, native::LicenceRegistry& licences) {
  RootScreens standard = standardScreens(licences);
  if (!screens.onboarding) screens.onboarding = std::move(standard.onboarding);
  if (!screens.firstSentence) screens.firstSentence = std::move(standard.firstSentence);
  if (!screens.home) screens.home = std::move(standard.home);
  if (!screens.library) screens.library = std::move(standard.library);
  if (!screens.words) screens.words = std::move(standard.words);
  if (!screens.settings) screens.settings = std::move(standard.settings);
  return screens;
}

}  // namespace quendrile::app
