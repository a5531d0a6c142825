// The root's routing table, the settings requests, the readiness step actions, the shortcut
// choice, the theme from the settings (a change cross-fades) and the locale.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QtDebug>

#include "interface/app/boot_copy.h"
#include "interface/app/quendrile_app.h"
#include "interface/app/root_navigator.h"
#include "interface/app/src/app_resources.h"
#include "interface/design/qd_font.h"
#include "interface/design/qd_notice.h"
#include "interface/design/qd_theme.h"
#include "interface/design/qd_theme_fade.h"
#include "interface/screens/hotkey/hotkey_setting.h"
#include "interface/screens/settings/general_rows.h"
#include "interface/screens/settings/settings_shell.h"
#include "interface/state/detached_task.h"
#include "interface/state/settings_copy.h"

namespace quendrile::app {

namespace {

// The length is passed explicitly, so the view needs no terminating null.
QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QWidget* loadingPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("loading-page"));
  auto* column = new QVBoxLayout(page);
  auto* indicator = new QProgressBar(page);
  indicator->setRange(0, 0);  // busy, no amount
  indicator->setTextVisible(false);
  indicator->setFixedWidth(160);
  column->addStretch();
  column->addWidget(indicator, 0, Qt::AlignHCenter);
  column->addStretch();
  return page;
}

// A function-local static is built at its first use, not while the program loads. Until
// rememberSystemPalette fills it, it holds a default palette.
QPalette& systemPalette() {
  static QPalette palette;
  return palette;
}

}  // namespace

// Only the first call copies the application's palette; later calls return at once. It has to run
// before applyTheme first installs a theme, otherwise systemIsDark would judge whatever palette
// the application carries by then.
void rememberSystemPalette() {
  static bool remembered = false;
  if (remembered) return;
  remembered = true;
  systemPalette() = QGuiApplication::palette();
}

// Dark means that the text is lighter than its background: a window lightness of 30 with text at
// 220 is dark, 240 with 20 is light. Equal values count as light.
bool systemIsDark() {
  const QPalette& palette = systemPalette();
  return palette.color(QPalette::Window).lightness() <
         palette.color(QPalette::WindowText).lightness();
}

void QuendrileApp::stateChanged() { rebuild(); }

// Collects the facts, lets routeFor choose the screen and replaces the home page only when the key
// below has changed. Frequent state notifications therefore don't destroy the page in use, while
// locale and theme are checked on each call.
void QuendrileApp::rebuild() {
  if (!navigator_) return;  // released
  ui::state::AppState* state = appState();
  RouteFacts facts;
  facts.bootFailed = bootError_.has_value();
  facts.hasState = state != nullptr;
  std::string message;
  // A boot error takes precedence; the settings error is used only when the load failed and the
  // boot did not.
  if (bootError_) message = *bootError_;
  if (state) {
    facts.loading = state->loadState() == ui::state::LoadState::loading;
    facts.loadFailed = state->loadState() == ui::state::LoadState::failed;
    facts.planReady = state->readinessPart().plan() && state->readinessPart().plan()->ready;
    facts.showsFirstSentence = state->readinessPart().showsFirstSentence();
    if (facts.loadFailed && !bootError_)
      message = state->settingsPart().error().value_or(std::string());
  }
  const RootRoute previous = route_;
  route_ = routeFor(facts);
  if (route_ != previous || !built_) {
    qInfo().noquote() << "[quendrile] screen:" << names::of(route_).data();
  }
  // The home page is rebuilt when the route, the state object or the message differs. A second
  // load failure with another text gets a new screen even though the route stays loadFailed,
  // whereas other state changes leave the page alone.
  const Built key{route_, state, message};
  if (!built_ || !(*built_ == key)) {
    navigator_->setHome(buildRoute(route_));
    // Stored before routed is emitted, so a listener that calls rebuild again finds a matching key
    // and doesn't build the page twice.
    built_ = key;
    Q_EMIT routed(route_);
  }
  const std::string locale(appLocaleFor(state ? state->context().localeTag : currentLocaleTag()));
  // Only the first two letters of the widget's locale are compared, so "de_DE" already satisfies
  // "de". A real difference makes setLocale deliver a LocaleChange, which can re-enter rebuild
  // through changeEvent; by then the new locale is in place and this test stops a further round.
  if (this->locale().name().left(2) != QString::fromStdString(locale)) {
    setLocale(QLocale(QString::fromStdString(locale)));
  }
  applyTheme();
}

// Builds a fresh page for the route, which setHome then takes into the navigator. From loadFailed
// on, the cases dereference state without a check, because routeFor yields those routes only when
// hasState is true.
QWidget* QuendrileApp::buildRoute(RootRoute route) {
  const BootCopy& copy = BootCopy::forTag(currentLocaleTag());
  ui::state::AppState* state = appState();
  switch (route) {
    case RootRoute::bootError: {
      // An unreadable database fails every boot alike: its way out is a new library.
      const bool unreadable = unreadableDatabase_.has_value();
      auto* screen = new design::QdErrorScreen(
          qs(copy.title), qs(bootError_.value_or("")), qs(unreadable ? copy.startNew : copy.retry),
          [this, unreadable] { unreadable ? startWithNewLibrary() : retryBoot(); });
      screen->setObjectName(QStringLiteral("boot-error"));
      return screen;
    }
    case RootRoute::loading:
      return loadingPage();
    case RootRoute::loadFailed: {
      const std::string_view body = loadFailureMessage(state->settingsPart().error(), copy.body);
      // The button can be pressed after the state has been destroyed, so the callback holds a
      // guarded pointer and then does nothing.
      QPointer<ui::state::AppState> target(state);
      auto* screen =
          new design::QdErrorScreen(qs(copy.heading), qs(body), qs(copy.retry), [target] {
            if (target) ui::state::runDetached(target->load(), "load");
          });
      screen->setObjectName(QStringLiteral("load-failed"));
      return screen;
    }
    case RootRoute::onboarding:
      return screens_.onboarding(
          *state, [this](QString pane) { openSystemSettings(pane); },
          [this, state](native::OnboardingStep step) {
            ui::state::runDetached(performStepAction(*state, std::move(step)), "readiness action");
          },
          *navigator_);
    case RootRoute::firstSentence:
      return screens_.firstSentence(*state);
    case RootRoute::shell:
      return buildShell(*state);
  }
  return loadingPage();
}

// Puts the home pane first and appends the panes from settingsPanes. The pane callbacks capture
// the state by reference, so the state must outlive the shell. Titles taken through say are empty
// while there is no plan.
QWidget* QuendrileApp::buildShell(ui::state::AppState& state) {
  const auto say = [&state](std::string_view key) {
    return state.readinessPart().plan()
               ? QString::fromStdString(state.readinessPart().plan()->say(key))
               : QString();
  };
  const native::SettingsCopy& copy = ui::state::settingsCopyOf(state.readinessPart());
  std::vector<screens::SettingsPane> panes{screens::homePane(say("nav_home"), [this, &state] {
    return screens_.home(state, [this] { navigation_->open(QStringLiteral("general")); });
  })};
  for (screens::SettingsPane& pane : screens::settingsPanes(
           say("nav_library"), [this, &state] { return screens_.library(state); }, say("nav_words"),
           [this, &state] { return screens_.words(state); },
           QString::fromStdString(copy.text("pane_general")),
           [this, &state] { return screens_.settings(state, true, {}); })) {
    panes.push_back(std::move(pane));
  }
  auto* shell = new screens::SettingsShell(std::move(panes), navigation_.get());
  shell->setObjectName(QStringLiteral("desktop-shell"));
  return shell;
}

// A missing state, settings not yet loaded and an unknown appearance value all end in "system", so
// the theme follows the system until a choice is known.
const char* QuendrileApp::themeMode() const {
  ui::state::AppState* state = appState();
  const std::string appearance = state && state->settingsPart().settings()
                                     ? state->settingsPart().settings()->appearance
                                     : std::string();
  if (appearance == "light") return "light";
  if (appearance == "dark") return "dark";
  return "system";
}

// Cheap enough to run at each rebuild, because it compares the resulting brightness rather than
// the mode. Going from "system" on a dark system to "dark" gives "dark" both times and returns
// early.
void QuendrileApp::applyTheme() {
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!application) return;
  const std::string mode = themeMode();
  const bool dark = mode == "dark" || (mode == "system" && systemIsDark());
  const std::string chosen = dark ? "dark" : "light";
  if (chosen == themeBuilt_) return;
  const bool first = themeBuilt_.empty();
  // Recorded before the theme is applied, so a nested call during the change sees the choice as
  // already made.
  themeBuilt_ = chosen;
  const auto apply = [application, dark] {
    design::applyQdTheme(*application, design::buildQdTheme(dark ? design::QdBrightness::dark
                                                                 : design::QdBrightness::light));
  };
  // A change the user sees cross-fades; the first theme is simply there.
  if (first) {
    apply();
  } else {
    design::QdThemeFade::crossFade(window(), apply);
  }
}

void QuendrileApp::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::LocaleChange) return;
  if (design::QdFont::resolve(QString::fromStdString(currentLocaleTag()))) {
    // The route, state and message are unchanged by a new font, so the key has to be cleared or
    // rebuild would keep the old page.
    built_.reset();
    rebuild();
  }
}

// Takes one of two ways: the shell's general pane when the desktop shell can be shown, otherwise a
// settings page pushed onto the navigator. With requireReady false, as the sign_in step calls it,
// the page opens even before the settings have loaded.
void QuendrileApp::showSettings(ui::state::AppState& state, bool requireReady) {
  if (!navigator_) return;  // no root navigator
  const bool loaded = state.loadState() == ui::state::LoadState::ready;
  const bool planReady = state.readinessPart().plan() && state.readinessPart().plan()->ready;
  // The menu's Settings… opens them as soon as the settings are loaded, over the readiness
  // steps too (a page with a back button) while the setup is unfinished.
  if (requireReady && !loaded) return;
  if (state.readinessPart().isDesktop() && loaded && planReady) {
    // Pages lying over the home would hide the shell, so they go before the general pane is
    // opened.
    navigator_->popToFirst();
    navigation_->open(QStringLiteral("general"));
    return;
  }
  // A repeated request while the settings page is on top would otherwise stack a second copy.
  if (navigator_->topName() == QStringLiteral("settings")) return;
  QPointer<RootNavigator> navigator(navigator_);
  QWidget* page = screens_.settings(state, false, [navigator] {
    if (navigator) navigator->pop();
  });
  navigator_->push(QStringLiteral("settings"), page);
}

void QuendrileApp::openSystemSettings(const QString& pane) {
  if (ui::state::AppState* state = appState()) {
    ui::state::runDetached(state->readinessPart().openSettings(pane.toStdString()),
                           "opening system settings");
  }
}

// Runs the one action that a readiness step names, then refreshes the readiness from the platform.
// The step is taken by value because the coroutine can outlive the call that started it; the
// guarded pointers cover the state and this widget for the same reason.
QCoro::Task<> QuendrileApp::performStepAction(ui::state::AppState& state,
                                              native::OnboardingStep step) {
  QPointer<ui::state::AppState> alive(&state);
  QPointer<QuendrileApp> self(this);
  const std::string action = step.action;
  bool handled = true;
  if (action == "request_in_app") {
    // Each id other than "input_monitoring" leads to the microphone request.
    if (step.id == "input_monitoring") {
      co_await state.readinessPart().requestInputMonitoring();
    } else {
      co_await state.readinessPart().requestMicrophone();
    }
  } else if (action == "open_settings" || action == "re_add_in_settings") {
    // Without a target nothing is opened, but the action still counts as handled and the refresh
    // below still runs.
    if (step.settingsTarget) {
      std::string target = *step.settingsTarget;
      co_await state.readinessPart().openSettings(std::move(target));
    }
  } else if (action == "download_model" || action == "redownload_model") {
    co_await state.readinessPart().downloadModel();
  } else if (action == "choose_hotkey") {
    if (self) co_await pickHotkey(state);
  } else if (action == "sign_in") {
    if (self) showSettings(state, false);
  } else if (action == "reinstall_app") {
    co_await state.readinessPart().openDownloadPage();
  } else if (action == "wait" || action == "contact_admin" || action == "none") {
  } else {
    handled = false;
  }
  // The state may have gone during an await, so it is checked before the refresh and again after
  // it. Only an action that no branch knows reaches the report.
  if (!alive) co_return;
  co_await state.readinessPart().refreshFromPlatform();
  if (!alive || handled) co_return;
  state.readinessPart().reportUnhandledAction(action);
}

QCoro::Task<> QuendrileApp::pickHotkey(ui::state::AppState& state) {
  if (!navigator_) co_return;
  std::string key(names::of(SettingKey::hotkey));
  co_await screens::hotkey::pickAndSaveHotkey(
      navigator_, {state.settingsPart(), state.readinessPart(), state.context().api},
      std::move(key));
}

}  // namespace quendrile::app
