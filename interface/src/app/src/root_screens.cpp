/*
 * Supplies the root with factories that build its screens on demand. The standard set builds a
 * real widget for the first sentence and empty named panes for the rest. A caller can bring its
 * own set, in which just the missing factories are replaced by standard ones.
 */
#include "interface/src/app/root_screens.h"

#include <QVBoxLayout>

#include "interface/src/app/src/app_resources.h"
#include "interface/src/screens/first_sentence/first_sentence_screen.h"

namespace quendrile::app {

namespace {

// A pane whose screen this build does not have yet.
QWidget* emptyPane(const char* name) {
  // The pane has no parent yet, so its lifetime is up to whoever calls the factory.
  auto* pane = new QWidget;
  pane->setObjectName(QString::fromLatin1(name));
  return pane;
}

}  // namespace

RootScreens standardScreens() {
  RootScreens screens;
  screens.onboarding = [](core::AppState&, std::function<void(QString)>,
                          std::function<void(native::OnboardingStep)>) {
    return emptyPane("onboarding");
  };
  screens.firstSentence = [](core::AppState& state) -> QWidget* {
    return new screens::first_sentence::FirstSentenceScreen(state);
  };
  screens.home = [](core::AppState&, std::function<void()>) { return emptyPane("home"); };
  screens.library = [](core::AppState&) { return emptyPane("library"); };
  screens.words = [](core::AppState&) { return emptyPane("words"); };
  screens.settings = [](core::AppState&, bool, std::function<void()>) {
    return emptyPane("settings");
  };
  return screens;
}

// An empty std::function tests false, so a supplied factory is never overwritten; the local
// standard set can be moved from because it is discarded on return.
RootScreens withStandardScreens(RootScreens screens) {
  RootScreens standard = standardScreens();
  if (!screens.onboarding) screens.onboarding = std::move(standard.onboarding);
  if (!screens.firstSentence) screens.firstSentence = std::move(standard.firstSentence);
  if (!screens.home) screens.home = std::move(standard.home);
  if (!screens.library) screens.library = std::move(standard.library);
  if (!screens.words) screens.words = std::move(standard.words);
  if (!screens.settings) screens.settings = std::move(standard.settings);
  return screens;
}

}  // namespace quendrile::app
