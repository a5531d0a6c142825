/*
 * Keeps one copy running per instance name, then builds that copy's parts and takes them down
 * again. start() waits for a relaunching parent, claims the name, and either hands its request to
 * the running copy or calls startUp(). startUp() makes the backends in Services first, then the
 * delegate, the window, the bridge over its ports, and last the wiring between them. Several parts
 * get raw pointers or references to others, so the destructor resets the delegate first and the
 * backends last. Requests from later starts reach handleRequest(); shutdown() does its work once,
 * at quit or at destruction.
 */
#include "Quendrile/app/application.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QUrl>

#include "Quendrile/app/chime_cues.h"
#include "Quendrile/app/dictation_bridge.h"
#include "Quendrile/app/local_engine.h"
#include "Quendrile/app/login_item_launch.h"
#include "Quendrile/app/qwen_models.h"
#include "Quendrile/app/file_manager.h"
#include "Quendrile/app/recording_jobs.h"
#include "Quendrile/app/recording_player.h"
#include "Quendrile/app/shortcut_driving.h"
#include "Quendrile/app/single_instance.h"
#include "Quendrile/app/standard_session.h"
#include "Quendrile/desktop/correction/correction_panel.h"
#include "Quendrile/desktop/cues/chime.h"
#include "Quendrile/desktop/insertion/text_insertion.h"
#include "Quendrile/desktop/status/tray_status_icon.h"
#include "Quendrile/dictation/cloud/polish_client.h"
#include "Quendrile/dictation/cloud/relay_address.h"
#include "Quendrile/dictation/cloud/stt_stream_client.h"
#include "Quendrile/dictation/engines/model_catalog.h"
#include "platform/audio/linux/pulse_audio_input.h"
#include "platform/audio/linux/pulse_input_devices.h"
#include "platform/desktop/linux/atspi_focus.h"
#include "platform/desktop/linux/proc_input_keyboards.h"
#include "platform/desktop/linux/x11_clipboard.h"
#include "platform/desktop/linux/x11_desktop_access.h"
#include "platform/desktop/linux/x11_key_synth.h"
#include "platform/desktop/linux/x11_key_tap.h"
#include "platform/desktop/linux/x11_window_focus.h"
#include "platform/desktop/qt/qt_own_focus.h"
#include "platform/desktop/synthetic_keys.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/qt_work_thread.h"
#include "platform/login_item/linux/qsettings_defaults.h"
#include "platform/login_item/linux/xdg_autostart.h"
#include "platform/services/linux/x11_front_app.h"
#include "platform/shell/linux/process_relauncher.h"
#include "platform/shell/linux/qt_shell_services.h"
#include "platform/shell/relaunch.h"
#include "platform/signin/linux/unavailable_authorization.h"
#include "platform/sound/linux/pulse_sound_player.h"
#include "platform/sound/playback_stream.h"

namespace quendrile::app {

namespace {

// The application becoming active, as Qt reports its state.
class QtAppActivation final : public AppActivationPort {
 public:
  // The connection uses qApp as both sender and context, so it lasts as long as the Qt application
  // and the callback cannot be taken back. Whatever onActive captures must cope with that, which
  // is why the bridge passes a weak pointer.
  void observe(std::function<void()> onActive) override {
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp,
                     [onActive = std::move(onActive)](Qt::ApplicationState state) {
                       // Qt also reports inactive, hidden and suspended here. Going from active to
                       // inactive and back calls onActive once, on the way back.
                       if (state == Qt::ApplicationActive) onActive();
                     });
  }
};

// The cue sounds installed with the application, else the ones this build generated.
std::filesystem::path soundFolder() {
  const auto installed = dictation::ModelCatalog::resourcesFolder() / "sounds";
  // With an error code, a folder that is missing or cannot be examined counts as not installed
  // instead of throwing, and the built sounds are used.
  std::error_code error;
  return std::filesystem::is_directory(installed, error) ? installed : desktop::builtSoundFolder();
}

}  // namespace

// The desktop backends the bridge and the desktop parts are built over.
struct Application::Services {
  // Either the store given in StartOptions or a QSettings one. The window is built over a
  // reference to it, so it must outlast the window.
  std::shared_ptr<platform::UserDefaults> defaults;
  // One record shared by the key synthesiser and the key tap. Both must be given this same object,
  // or the tap would not see what the synthesiser records.
  std::shared_ptr<platform::SyntheticKeyRecord> syntheticKeys =
      std::make_shared<platform::SyntheticKeyRecord>();
  std::shared_ptr<platform::X11Clipboard> clipboard;
  std::shared_ptr<platform::X11KeySynth> keys;
  std::shared_ptr<platform::AtspiFocus> focus;
  std::shared_ptr<desktop::TextInsertion> inserter;
  std::shared_ptr<platform::X11Permissions> permissions;
  std::shared_ptr<platform::X11SystemShortcuts> systemShortcuts;
  // The delegate gets a raw pointer to this, so the delegate has to be destroyed before the
  // services.
  std::unique_ptr<platform::X11WindowFocus> windowFocus;
  std::shared_ptr<platform::FrontAppProvider> frontApp;  // null: unknown
  std::shared_ptr<platform::PulseAudioInput> audioInput;
  std::shared_ptr<platform::PulseInputDevices> inputDevices;
  // Declared before chime, which is built over a reference to it. Members are destroyed in reverse
  // order, so the player outlasts this struct's hold on the chime.
  std::unique_ptr<platform::PulseSoundPlayer> soundPlayer;
  std::shared_ptr<desktop::Chime> chime;
  // One work thread for the polish clients, the speech stream clients and the Qwen model
  // installer; each of them is handed a shared pointer to it.
  std::shared_ptr<dispatch::QtWorkThread> network;
  std::shared_ptr<ShortcutDriver> shortcuts;
  std::weak_ptr<DictationBridge> bridge;  // set once the bridge exists
  // Held by value and passed by reference to the sign-in part that the delegate owns, so it too
  // must outlast the delegate.
  platform::UnavailableAuthorization signIn;
};

// Does nothing but settle the log, so start() can make the object before it knows whether this
// copy will run. From here on options_.log can be called without a check.
Application::Application(StartOptions options) : options_(std::move(options)) {
  if (!options_.log) options_.log = platform::standardErrorLog();
}

// Ends in one of three ways: handedOver is set because another copy took the request, failure
// holds a reason, or application holds the running copy. In the first two cases the Application
// made here is destroyed without startUp() having run, so its destructor has to cope with empty
// members.
Application::Started Application::start(StartOptions options) {
  Started started;
  // A relaunched copy waits for the copy that started it before it claims the socket.
  if (const auto pid = platform::afterPid(options.arguments)) {
    // The wait is bounded by handOverLimit; after it the claim is tried whatever the result.
    platform::waitForProcessEnd(*pid, options.handOverLimit);
  }
  // The name and the request are read from options before it is moved into the Application below;
  // afterwards options no longer holds them.
  const QString name =
      options.instanceName.isEmpty() ? SingleInstance::defaultName() : options.instanceName;
  const SingleInstance::Request request = SingleInstance::requestOf(options.arguments);
  std::unique_ptr<Application> application(new Application(std::move(options)));
  Application* self = application.get();
  // The callback holds a plain pointer to the application. The claim is declared after the
  // application, so on an early return it is destroyed first and the pointer does not dangle.
  auto claim = SingleInstance::claim(
      name, SingleInstance::lockPathFor(name), request,
      [self](const SingleInstance::Request& url) { self->handleRequest(url); });
  if (claim.handedOver) {
    started.handedOver = true;
    return started;
  }
  if (!claim.failure.empty()) {
    started.failure = claim.failure;
    return started;
  }
  for (const auto& note : claim.notes) application->options_.log(note);
  // The lock and the instance move into the application so that the claim on the name lasts beyond
  // this function.
  application->instanceLock_ = std::move(claim.lock);
  application->instance_ = std::move(claim.instance);
  application->startUp();
  // This copy's own request waits until startUp() has made the delegate that opens it.
  if (request) application->delegate_->open({QUrl(QString::fromStdString(*request))});
  started.application = std::move(application);
  return started;
}

// Builds everything in dependency order. Lambdas below capture s by reference, which holds because
// services_ is not replaced and is reset last in the destructor.
void Application::startUp() {
  const StartOptions& o = options_;
  messenger_ = channel::Messenger::make();
  services_ = std::make_unique<Services>();
  Services& s = *services_;
  s.defaults = o.defaults ? o.defaults : std::make_shared<platform::QSettingsDefaults>();
  const platform::LogSink log = o.log;

  // The desktop backends.
  s.clipboard = std::make_shared<platform::X11Clipboard>(
      platform::X11Clipboard::Options{o.display, std::chrono::milliseconds(500), log});
  s.keys = std::make_shared<platform::X11KeySynth>(
      platform::X11KeySynth::Options{o.display, s.syntheticKeys});
  s.focus = std::make_shared<platform::AtspiFocus>(platform::AtspiFocus::Options{
      o.display, std::chrono::milliseconds(250), platform::qtOwnFocus()});
  // Built after focus, clipboard and keys because it takes all three; the bridge's shell later
  // gets the same inserter, focus and clipboard.
  s.inserter = std::make_shared<desktop::TextInsertion>(
      desktop::TextInsertion::Services{s.focus, s.clipboard, s.keys, nullptr, {}});
  // The last option asks the focus backend at call time whether its bus is available, so the
  // answer can change while the application runs.
  s.permissions = std::make_shared<platform::X11Permissions>(
      platform::X11Permissions::Options{o.display, platform::pulseAudioAnswers(o.soundServer), log,
                                        [focus = s.focus] { return focus->busAvailable(); }});
  s.systemShortcuts = std::make_shared<platform::X11SystemShortcuts>(o.display);
  s.windowFocus = std::make_unique<platform::X11WindowFocus>(o.display);
  // The application in front, for the dictation's context: read from the X server's windows.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    // frontApp stays null in this case, and the dictation context below is built from that null.
    log("[quendrile] the front application stays unknown: no windows on an X server (offscreen)");
  } else {
    s.frontApp = platform::connectX11FrontApp(o.display, log);
  }
  s.audioInput = std::make_shared<platform::PulseAudioInput>(o.soundServer);
  s.inputDevices = std::make_shared<platform::PulseInputDevices>(o.soundServer);
  s.soundPlayer = std::make_unique<platform::PulseSoundPlayer>(o.soundServer);
  s.chime = std::make_shared<desktop::Chime>(*s.soundPlayer, soundFolder());
  s.network = std::make_shared<dispatch::QtWorkThread>(dictation::cloud::networkThreadName);
  // This function makes the hotkey's services when the driver calls it. It reads s.bridge at that
  // moment, so it must run after the bridge has been stored there for the lost-connection report
  // to reach anyone.
  s.shortcuts = std::make_shared<ShortcutDriver>([&s, o]() {
    platform::X11KeyTap::Options tap;
    tap.display = o.display;
    tap.syntheticKeys = s.syntheticKeys;
    tap.log = o.log;
    // A broken X connection makes the shortcut unavailable until the tap connects again.
    tap.lost = [weak = s.bridge](const std::string& reason) {
      // The event is sent from the main queue, whichever thread reports the loss. The bridge is
      // locked only when the block runs, so a bridge that has gone by then simply gets no event.
      dispatch::mainQueue().async([weak, reason] {
        if (const auto alive = weak.lock()) {
          alive->sendEvent(
              "hotkeyUnavailable",
              channel::Value::map({{"reason", "x_connection_lost"}, {"detail", reason}}));
        }
      });
    };
    return desktop::Hotkey::Services{
        std::make_shared<platform::X11KeyTap>(std::move(tap)), s.permissions, {}, o.log};
  });

  // The delegate comes first, with the voice bar and the correction panel.
  presenter_ = std::make_unique<WindowPresenter>(log);
  statusIcon_ = o.statusIcon ? o.statusIcon() : std::make_unique<desktop::TrayStatusIcon>();
  announcer_ = std::make_unique<desktop::AccessibleAnnouncer>();
  // The delegate is given raw pointers to parts owned by this object. They must stay in place
  // until delegate_ is reset.
  delegate_ = AppDelegate::make(
      {presenter_.get(), statusIcon_.get(), announcer_.get(), s.windowFocus.get(), {}});

  // 1. The window and its content.
  window_ = std::make_unique<MainWindow>(*s.defaults);
  RootWidgetFactory factory = o.rootWidget;
  // A factory from the options wins; otherwise one is loaded from the interface library. If
  // loading fails the reason is logged and start-up goes on with an empty window.
  if (!factory) {
    std::string why;
    factory = loadRootWidgetFactory(interfaceLibraryPath(), why);
    if (!factory) log("[quendrile] the main window stays empty: " + why);
  }
  if (factory) {
    // A factory may return null, in which case nothing is hosted and the window stays empty
    // without a log line.
    if (QWidget* root = factory(messenger_->interface(), window_.get())) window_->host(root);
  }
  // 2.-4. Appearance, frame, autosave.
  window_->applyAppearance();
  window_->restoreFrame();
  window_->autosaveFrame();

  // 5. The bridge.
  auto shell = std::make_shared<ShellServices>();
  shell->inserter = s.inserter;
  shell->pasteboard = s.clipboard;
  shell->inputDevices = s.inputDevices;
  shell->permissions = s.permissions;
  shell->systemShortcuts = s.systemShortcuts;
  shell->keyboards = std::make_shared<platform::KeyboardCache>(
      std::make_shared<platform::ProcInputKeyboards>(), dispatch::SystemClock::shared());
  // The lambda keeps its own share of the focus backend, so the shell can read it without reaching
  // back into Services.
  shell->focus = [focus = s.focus] { return focus->read(); };
  shell->urls = std::make_shared<platform::QtUrlOpener>();
  shell->panels = std::make_shared<platform::QtFilePanels>();
  shell->relauncher = std::make_shared<platform::ProcessRelauncher>(o.arguments);
  shell->launchAtLogin = std::make_shared<LoginItemLaunch>(
      std::make_shared<platform::XdgAutostart>(platform::XdgAutostart::standard()), s.defaults,
      platform::runningCopy(), log);
  shell->terminate = [] {
    // Quitting is queued instead of done at once, so the call that asked for it returns before the
    // event loop handles the quit.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  };
  shell->bringToFront = [window = window_.get()] {
    // A hidden window is left hidden: this raises and activates what is already shown and does not
    // open anything.
    if (!window->isVisible()) return;
    window->raise();
    window->activateWindow();
  };
  // Each call makes a new client for the given address, token and preset. The context is shared,
  // not copied, so the client can read what the bridge updates later.
  shell->makePolishClient = [network = s.network](
                                const std::string& url, const std::string& token,
                                const std::string& preset,
                                std::shared_ptr<const dictation::SharedDictationContext> context) {
    return std::shared_ptr<dictation::PolishClient>(dictation::cloud::PolishClient::make(
        url, token, preset, {}, dictation::cloud::PolishClient::frontAppContext(std::move(context)),
        network));
  };
  shell->makeSttClient = [network = s.network](const std::string& url, const std::string& token) {
    return std::shared_ptr<dictation::SttStreaming>(
        dictation::cloud::SttStreamClient::make(url, token, {}, network));
  };
  shell->ownWindowHasFocus = desktop::ownWindowHasFocus;
  shell->log = [log](const std::string& line) { log(line); };

  BridgePorts ports;
  // A helper given in the options replaces the installed one; the installed one is looked up for
  // the standard Qwen catalog.
  ports.engines = std::make_shared<StandardLocalEngines>(
      o.qwenHelper
          ? o.qwenHelper
          : StandardLocalEngines::installedQwenHelper(dictation::QwenModelCatalog::standard()));
  if (o.recognitionLimits) ports.engines->setRecognitionLimits(*o.recognitionLimits);
  ports.makeSession =
      standardSessionMaker({s.audioInput, s.inputDevices, {s.focus, s.permissions, s.inserter}});
  // Taken from the shell's home before shell is moved into the ports. The bridge works out its
  // recordings root from the same home, so transcriber, diariser and bridge agree on one folder.
  const auto recordings = recordingsFolder(shell->home);
  ports.transcriber = std::make_shared<RecordingTranscription>(
      std::make_unique<recording::RecordingTranscriber>(recordings));
  // Helper and models fall back separately: giving only a helper path still uses the installed
  // models.
  ports.diarizer =
      std::make_shared<RecordingDiarization>(std::make_unique<recording::RecordingDiarizer>(
          recordings,
          o.diarizationHelper.empty() ? installedDiarizationHelper() : o.diarizationHelper,
          o.diarizationModels.empty() ? installedDiarizationModels() : o.diarizationModels));
  // Meeting recordings: a capture on the sound server, joins and playback through FFmpeg,
  // playback on its own stream, and the file manager over the session bus.
  auto media = std::shared_ptr<platform::media::MediaFiles>(platform::media::makeMediaFiles());
  // The bridge and the player factory share this media object. Each meeting capture makes one of
  // its own instead.
  ports.media = media;
  ports.makeCapture = [server = o.soundServer]() -> std::shared_ptr<MeetingCapturePort> {
    return std::make_shared<MeetingCapture>(platform::media::makeMediaFiles(),
                                            recording::pulseCaptureDevices(server));
  };
  // The factory holds a share of media because players are made over a reference to it. An
  // exception while making a player becomes a log line and a null result, so callers must check
  // for null.
  ports.makePlayer = [media, streams = platform::pulsePlaybackStreams(o.soundServer), log](
                         platform::media::UniqueFd file,
                         std::function<void(const std::string&)> onEnd)
      -> std::shared_ptr<RecordingPlaybackPort> {
    try {
      return RecordingPlayer::make(*media, std::move(file), std::move(onEnd), streams);
    } catch (const std::exception& error) {
      log(std::string("[quendrile] a recording cannot be played: ") + error.what());
      return nullptr;
    }
  };
  ports.showFile = [](const std::filesystem::path& file, std::function<void(bool)> done) {
    revealFile(file, std::move(done));
  };
  ports.qwenModels =
      std::make_shared<InstallerQwenModels>(std::make_shared<dictation::QwenModelInstaller>(
          dictation::QwenModelCatalog::standard(), s.network,
          dictation::QwenModelInstaller::Options{}));
  ports.shortcuts = s.shortcuts;
  ports.cues = std::make_shared<ChimeCues>(s.chime);
  ports.activation = std::make_shared<QtAppActivation>();
  // shell is empty after this move. Later code reaches it through bridge->ports().shell.
  ports.shell = std::move(shell);
  const auto bridge = DictationBridge::make(messenger_->shell(), std::move(ports));
  // Stored before the shortcuts are attached, so that a key tap made from then on finds a bridge
  // to report to.
  s.bridge = bridge;
  // Replaces the context's whole frontApp, so it has to come before the update that sets
  // frontApp.window; the other way round the window reader would be lost.
  bridge->dictationContext().update([&s](dictation::DictationContext& context) {
    context.frontApp = dictation::FrontApp::of(s.frontApp);
  });
  // The focused window, so that a dictation's text lands only in the window it began in.
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    // The closure shares ownership of its own X11WindowFocus, since the one in Services has a
    // single owner and the context may be read for as long as the bridge lives.
    bridge->dictationContext().update([focus = std::make_shared<platform::X11WindowFocus>(
                                           o.display)](dictation::DictationContext& context) {
      context.frontApp.window = [focus]() -> std::optional<std::uint64_t> {
        return focus->focusedWindow();
      };
    });
  }
  s.shortcuts->attach(bridge);

  // 6. The sign-in channel.
  delegate_->appleSignIn = std::make_unique<desktop::AppleSignIn>(messenger_->shell(), s.signIn);

  // 7. The application menu; there is no updater on this platform.
  desktop::AppMenu::Options menuOptions;
  menuOptions.openUrl = [urls = bridge->ports().shell->urls](const QUrl& url) {
    urls->open(url.toString().toStdString());
  };
  // Unlike the shell's terminate, the menu quits directly.
  menuOptions.quit = [] { QCoreApplication::quit(); };
  appMenu_ = std::make_unique<desktop::AppMenu>(*window_->menuBar(), std::move(menuOptions));
  const std::weak_ptr<DictationBridge> weakBridge = bridge;
  // The settings event goes out only if the presenter agreed to come forward and the bridge still
  // exists. The weak pointer keeps the menu from holding the bridge alive.
  appMenu_->install(std::nullopt, [presenter = presenter_.get(), weakBridge] {
    if (!presenter->activateForUser("menu")) return;
    if (const auto alive = weakBridge.lock()) alive->sendEvent("showSettings");
  });
  // A plain pointer; the destructor resets the delegate before the menu for this reason.
  delegate_->appMenu = appMenu_.get();

  // 8. The model-state probe: only looks for the model file.
  ActivationRequest probe;
  probe.registerHotkeys = false;
  // The result is ignored because the probe is run for its effect on the bridge, with hotkeys left
  // unregistered.
  bridge->activate(probe, [](bool) {});

  // 9. The desktop wiring; the delegate holds the bridge from here on.
  delegate_->attach(bridge);
  // 10. The presenter adopts the window.
  presenter_->adopt(window_.get());

  // The window is the connection's context, so Qt drops the connection when the window is
  // destroyed and the captured this is not used after that.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, window_.get(), [this] { shutdown(); });
  if (o.showWindow) window_->show();
}

// Called for a later start of the program. With an address it opens it; without one it asks the
// delegate to handle a reopen.
void Application::handleRequest(const std::optional<std::string>& url) {
  // A request that arrives before startUp() has made the delegate is dropped.
  if (!delegate_) return;
  if (url) return delegate_->open({QUrl(QString::fromStdString(*url))});
  // The flag is true for a window the user can already see. A minimised window counts as visible
  // to Qt, so it is excluded explicitly: minimised gives false, just like hidden.
  delegate_->shouldHandleReopen(window_ && window_->isVisible() && !window_->isMinimized());
}

// Reached from aboutToQuit and from the destructor; the flag makes the second call do nothing. The
// null checks serve a copy that never started up.
void Application::shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  // An ending copy takes no more requests: a start from now on waits for it to end and then
  // runs itself.
  if (instance_) instance_->close();
  // Runs while window, menu and backends all still exist, since nothing is reset before this
  // point.
  if (delegate_) delegate_->willTerminate();
}

Application::~Application() {
  // Covers an application destroyed without a quit signal; after a normal quit it returns at once.
  shutdown();
  // Its callback points at this object, so it goes before the parts that handleRequest() uses.
  // instanceLock_ is left to member destruction, so the name stays locked until the teardown below
  // is done.
  instance_.reset();
  // The desktop parts go before the backends they were built over.
  delegate_.reset();
  appMenu_.reset();
  window_.reset();
  announcer_.reset();
  statusIcon_.reset();
  presenter_.reset();
  services_.reset();
}

}  // namespace quendrile::app
