/*
 * Connects the dictation bridge to what the user sees on the desktop: the status item, the voice
 * bar, the correction panel, the application menu and the main window. User actions go in through
 * the status item's callbacks to the bridge; state, notices and menu texts come back through the
 * hooks handed over at the end of attach. The delegate owns the bridge, while the callbacks and
 * hooks hold both of them weakly, so no ownership cycle forms and a late call finds nothing to act
 * on. The expected order is make, attach, then willTerminate, which shuts the bridge down before
 * letting go of it.
 */
#include "Quendrile/app/app_delegate.h"

#include <QCoreApplication>
#include <stdexcept>

#include "Quendrile/desktop/feedback/menu_strings.h"
#include "Quendrile/desktop/feedback/native_feedback.h"
#include "Quendrile/dictation/engines/whisper_recognizer.h"
#include "platform/dispatch/main_queue.h"

namespace quendrile::app {

using desktop::MenuStrings;
using desktop::NativeFeedback;

namespace {

MenuStrings::Map menuMap(const std::map<std::string, std::string>& copy) {
  return MenuStrings::Map(copy.begin(), copy.end());
}

}  // namespace

// The three parts checked here are later dereferenced without another test. The result is a
// shared_ptr because attach relies on weak_from_this, which gives an empty pointer for an object
// that no shared_ptr owns.
std::shared_ptr<AppDelegate> AppDelegate::make(Parts parts) {
  if (!parts.presenter || !parts.statusIcon || !parts.announcer) {
    throw std::invalid_argument("The application needs a window presenter and a status icon");
  }
  return std::shared_ptr<AppDelegate>(new AppDelegate(std::move(parts)));
}

// Members are initialized in declaration order, not in the order written here, so correctionPanel
// must stay declared ahead of parts_; otherwise windowFocus would be read after parts had been
// moved from.
AppDelegate::AppDelegate(Parts parts)
    : voiceBar(std::make_unique<desktop::VoiceBar>()),
      correctionPanel(std::make_unique<desktop::CorrectionPanel>(parts.windowFocus)),
      parts_(std::move(parts)) {}

AppDelegate::~AppDelegate() = default;

// Needs a non-null bridge whose engines are already set, since both are dereferenced during the
// call. The status item is built before the steps that give it a level source and a readiness.
void AppDelegate::attach(std::shared_ptr<DictationBridge> bridge) {
  dictation = bridge;
  const std::weak_ptr<DictationBridge> weakBridge = bridge;
  const std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
  WindowPresenter* presenter = parts_.presenter;

  // 2. The presenter's dictation test.
  presenter->isDictating = [weakBridge] {
    const auto bridge = weakBridge.lock();
    return bridge && bridge->isDictating();
  };

  // 3. The status item.
  desktop::StatusItemCallbacks callbacks;
  // The presenter is captured as a plain pointer, so it has to outlive the status item and its
  // callbacks.
  callbacks.onOpen = [presenter] { presenter->activateForUser("status-item-open"); };
  callbacks.onOpenSettings = [presenter, weakBridge] {
    // When the window cannot be brought forward, the settings event is not sent either.
    if (!presenter->activateForUser("status-item")) return;
    if (const auto bridge = weakBridge.lock()) bridge->sendEvent("showSettings");
  };
  callbacks.onPasteLast = [weakBridge] {
    if (const auto bridge = weakBridge.lock()) bridge->pasteLastTranscription();
  };
  callbacks.hasLastTranscription = [weakBridge] {
    const auto bridge = weakBridge.lock();
    // An empty last text counts as none.
    return bridge && bridge->lastTranscription() && !bridge->lastTranscription()->empty();
  };
  callbacks.onUndoPolish = [weakBridge] {
    if (const auto bridge = weakBridge.lock()) bridge->undoPolishFromMenu();
  };
  callbacks.canUndoPolish = [weakBridge] {
    const auto bridge = weakBridge.lock();
    return bridge && bridge->session && bridge->session->canUndoCleanup();
  };
  callbacks.onFixWord = [weakSelf, weakBridge] {
    const auto self = weakSelf.lock();
    const auto bridge = weakBridge.lock();
    // Both pointers are locked beforehand, which keeps the delegate and the bridge alive until
    // fixWord returns.
    if (self && bridge) self->fixWord(bridge);
  };
  callbacks.onPickLanguage = [weakBridge](const std::string& code) {
    if (const auto bridge = weakBridge.lock()) bridge->userPickedLanguage(code);
  };
  callbacks.onPickProcessing = [weakBridge](const std::string& mode) {
    if (const auto bridge = weakBridge.lock()) bridge->userPickedProcessing(mode);
  };
  // The quit function is copied into the callback; Qt's own quit is the fallback when none was
  // given.
  callbacks.onQuit = [quit = parts_.quit] {
    if (quit) return quit();
    QCoreApplication::quit();
  };
  statusItem = std::make_unique<desktop::StatusItem>(*parts_.statusIcon, *parts_.announcer,
                                                     std::move(callbacks));

  // 4. The menu texts the interface pushes.
  DesktopHooks hooks;
  hooks.onMenu = [weakSelf](const std::map<std::string, std::string>& copy,
                            const std::vector<std::string>& languages, const std::string& language,
                            const std::string& processing) {
    const auto self = weakSelf.lock();
    if (!self) return;
    const MenuStrings::Map map = menuMap(copy);
    // Replacing the texts of an installed menu installs it again with the same actions.
    if (self->appMenu) self->appMenu->setCopy(map);
    self->voiceBar->setCopy(MenuStrings(map));
    self->voiceBar->refresh(false);
    if (self->statusItem) self->statusItem->apply(map, languages, language, processing);
  };

  // 5. Level and language providers.
  const auto level = [weakBridge] {
    const auto bridge = weakBridge.lock();
    // Without a bridge or a session the level reads as silence, 0.
    return bridge && bridge->session ? bridge->session->audioLevel() : 0.0f;
  };
  voiceBar->level = level;
  if (statusItem) statusItem->level = level;
  // The detected-languages object is fetched once, here, and not through the bridge at each call.
  voiceBar->language = [languages = bridge->ports().engines->detectedLanguages()] {
    return languages->lastDetected();
  };

  // 6. The bridge's hooks. The voice bar follows only while it is switched on (or once the
  // bridge is gone).
  const auto voiceBarOpen = [weakBridge] {
    const auto bridge = weakBridge.lock();
    // The setting is read at each call, so a change takes effect with the next hook that runs.
    return !bridge || bridge->settings().voiceBarEnabled;
  };
  hooks.onStateChange = [weakSelf, voiceBarOpen](const std::string& state,
                                                 const std::optional<std::string>& detail) {
    const auto self = weakSelf.lock();
    if (!self) return;
    // The status item follows each state even while the voice bar is switched off.
    if (self->statusItem) self->statusItem->show(state, detail);
    if (voiceBarOpen()) self->voiceBar->show(state, detail);
  };
  // The hook below reports later changes only, so a session that exists already must be passed on
  // here.
  if (statusItem) statusItem->setReady(bridge->session != nullptr);
  hooks.onReadinessChange = [weakSelf](bool ready) {
    const auto self = weakSelf.lock();
    if (self && self->statusItem) self->statusItem->setReady(ready);
  };
  hooks.onRecordingStateChange = [weakSelf](bool recording, double elapsed) {
    const auto self = weakSelf.lock();
    if (self && self->statusItem) self->statusItem->showRecording(recording, elapsed);
  };
  hooks.onVoiceBarEnabled = [weakSelf](bool on) {
    const auto self = weakSelf.lock();
    // Switching on shows nothing by itself; the bar appears with the next state or notice.
    if (self && !on) self->voiceBar->dismiss(true);
  };
  hooks.voiceBarCancelled = [weakSelf, voiceBarOpen] {
    const auto self = weakSelf.lock();
    if (!self) return;
    if (self->statusItem) self->statusItem->show("cancelled", std::nullopt);
    if (voiceBarOpen()) self->voiceBar->show("cancelled", std::nullopt);
  };
  hooks.voiceBarConfirmCancel = [weakSelf, voiceBarOpen](std::int64_t seconds) {
    const auto self = weakSelf.lock();
    if (!self) return;
    if (self->statusItem) self->statusItem->announceCancelConfirm();
    if (voiceBarOpen()) self->voiceBar->showCancelConfirm(static_cast<int>(seconds));
  };
  hooks.voiceBarCancelKeyTaken = [weakSelf, voiceBarOpen](const std::string& keyName) {
    const auto self = weakSelf.lock();
    if (self && voiceBarOpen()) self->voiceBar->showCancelKeyTaken(keyName);
  };
  hooks.pasteFeedback = [weakSelf, voiceBarOpen](const std::string& outcome) {
    const auto self = weakSelf.lock();
    if (!self) return;
    if (self->statusItem) self->statusItem->announcePaste(outcome);
    if (!voiceBarOpen()) return;
    // An outcome for which select finds no feedback leaves the voice bar as it is, though the
    // status item has announced it.
    if (const auto feedback = NativeFeedback::select("idle", "finished", outcome)) {
      self->voiceBar->present(*feedback);
    }
  };
  hooks.earlierResult = [weakSelf, voiceBarOpen](const std::string& state,
                                                 const std::optional<std::string>& detail) {
    const auto self = weakSelf.lock();
    if (!self) return;
    // A text that landed needs no word beside the live dictation; anything else does.
    const auto feedback = NativeFeedback::select("processing", state, detail);
    // Success and command results return before either surface is touched, as does a state without
    // feedback.
    if (!feedback || feedback->is(NativeFeedback::Kind::success) ||
        feedback->is(NativeFeedback::Kind::command)) {
      return;
    }
    if (self->statusItem) self->statusItem->announceFeedback(*feedback);
    if (voiceBarOpen()) self->voiceBar->showAside(*feedback);
  };
  hooks.busyFeedback = [weakSelf, voiceBarOpen] {
    const auto self = weakSelf.lock();
    if (!self) return;
    if (self->statusItem) self->statusItem->announceNotice("busy");
    if (voiceBarOpen()) self->voiceBar->showAside(NativeFeedback::of(NativeFeedback::Kind::busy));
  };
  hooks.noticeFeedback = [weakSelf, voiceBarOpen](const std::string& text) {
    const auto self = weakSelf.lock();
    if (!self) return;
    if (self->statusItem) self->statusItem->announceNotice(text);
    if (voiceBarOpen()) self->voiceBar->present(NativeFeedback::notice(text));
  };
  // Comes last because the hooks are moved away: one set after this line would never reach the
  // bridge.
  bridge->attachDesktop(std::move(hooks));
}

void AppDelegate::fixWord(const std::shared_ptr<DictationBridge>& bridge) {
  const auto text = bridge->textForCorrection();
  if (!text || text->empty()) return;
  const MenuStrings copy = statusItem ? statusItem->copy() : MenuStrings(MenuStrings::Map{});
  const std::weak_ptr<DictationBridge> weakBridge = bridge;
  // The text shown is kept as `before`, so the correction is applied against what the user edited
  // even if the bridge has a newer text by then.
  correctionPanel->present(*text, copy, [weakBridge, before = *text](const std::string& after) {
    if (const auto bridge = weakBridge.lock()) bridge->applyCorrection(before, after);
  });
}

bool AppDelegate::shouldHandleReopen(bool hasVisibleWindows) {
  // With a window already visible nothing is raised, and the answer is true either way.
  if (!hasVisibleWindows) parts_.presenter->activateForUser("dock-reopen");
  return true;
}

void AppDelegate::open(const std::vector<QUrl>& urls) {
  for (const QUrl& url : urls) {
    // URLs of other schemes are skipped; the first matching one ends the loop, so later ones are
    // ignored.
    if (url.scheme().toLower() != urlScheme) continue;
    if (!parts_.presenter->activateForUser("url-open")) return;
    // "quendrile://settings" (or "quendrile:settings") also opens Settings in the window.
    const QString place = url.host().isEmpty() ? url.path() : url.host();
    if (place.compare(QLatin1String("settings"), Qt::CaseInsensitive) == 0 && dictation) {
      dictation->sendEvent("showSettings");
    }
    return;
  }
}

void AppDelegate::willTerminate() {
  // A second call does nothing, because the pointer is empty after the first.
  if (dictation) dictation->shutdown();
  dictation.reset();
}

}  // namespace quendrile::app
