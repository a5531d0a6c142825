// The one observable state of the user interface: settings, readiness plan, lists and live
// dictation state, with the actions the screens call. Every change ends with the signal of
// each area it touched (state_part.h) and then changed().
#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/names/names.h"
#include "core/settings/setting_key.h"
#include "interface/native/dictation_channel.h"
#include "interface/native/dictation_records.h"
#include "interface/native/local_asr_controller.h"
#include "interface/native/model_download.h"
#include "interface/native/onboarding_plan.h"
#include "interface/native/store_api.h"
#include "interface/native/store_records.h"
#include "interface/state/account_changes.h"
#include "interface/state/feedback/feedback_kind.h"
#include "interface/state/knowledge/knowledge_controller.h"
#include "interface/state/local_marks.h"
#include "interface/state/owner_guard.h"
#include "interface/state/state_part.h"
#include "platform/channel/value.h"
#include "platform/dispatch/clock.h"
#include "platform/dispatch/queue.h"

namespace quendrile::native {
class AppleSignInChannel;
}
namespace quendrile::account {
class AccountFlows;
}
namespace quendrile::core {
class RecordingController;
}
namespace quendrile::notes {
class NoteActions;
}
namespace quendrile::sync {
class Synchronisation;
}
namespace quendrile::templates {
class CloudTemplates;
}
namespace quendrile::publication {
class SummaryPublications;
}

namespace quendrile::core {

using native::StoreApi;

enum class LoadState { loading, ready, failed };

// Where the integrations page sends the user.
enum class ConnectionDestination { console, mcpGuide };

// What the account, synchronisation, knowledge, recording and engine parts give the state.
// Each member may stay empty: the state then behaves as for a signed-out user with no
// recordings, no knowledge board, no local engine controller and no model downloader.
struct AppStateCompanions {
  // The relay service's base address (a build setting), sent with cloud dictation.
  std::string relayBaseUrl;
  // The relay credential that the polish and cloud-dictation pushes carry; empty when none.
  // It goes to the native shell only: never into a settings row or a log line.
  std::function<std::string()> relayCredential;
  // A signed-in session exists.
  std::function<bool()> signedIn;
  // The account client exists (the build carries an account configuration).
  bool accountPath = false;

  // The product web site's and the web console's base addresses (build settings); the pages
  // under an empty one are not opened.
  std::string websiteBaseUrl;
  std::string consoleBaseUrl;
  // Waits between the rounds of a permission watch; a Qt timer when empty.
  std::function<QCoro::Task<>(std::chrono::milliseconds)> pause;

  // The speech model is fetched as soon as the plan asks for it, without the user pressing
  // Download. Off by default: without a network such a download only fails, and a user may
  // rather copy the file into the models folder.
  bool downloadsModelUnasked = false;
  // Started without waiting: the automatic model download, the account load after a load,
  // and note and dictionary synchronisation when the window comes back. When empty, the model
  // download is the state's own downloadModel.
  std::function<void()> startModelDownload;
  // A model download is running (the automatic preparation then does not start one); the
  // state's own download when empty.
  std::function<bool()> downloadRunning;
  std::function<void()> loadAccount;
  std::function<void()> syncVault;
  std::function<void()> syncLexicon;
  // The account new notes and dictations are saved for: the signed-in user id while note
  // synchronisation is on, else empty (the device).
  std::function<std::string()> newNoteAccount;
  // Asks for a dictionary synchronisation pass a few seconds after the last change.
  std::function<void()> scheduleLexiconSync;
  // The notes list as the notes part holds it, newest first; meeting titles feed the
  // dictionary suggestions.
  std::function<std::vector<native::NoteSummary>()> notes;
  // Where the state's own timers run (the return to idle after a dictation); the main queue
  // when empty.
  dispatch::Queue* timers = nullptr;
  // The quick-note events of the dictation channel.
  std::function<void(native::QuicknoteEvent)> quicknote;

  // Feedback: sends one report to the account backend and answers whether it was accepted
  // (trimming, facts and session are the sender's). Empty without an account configuration.
  std::function<QCoro::Task<bool>(feedback::FeedbackKind kind, std::string message,
                                  std::string localeTag)>
      sendFeedback;

  // Disposal steps of what the state owns, called in the state's disposal order.
  std::function<void()> invalidateSynchronisation;
  // Cancels the state's own download when empty.
  std::function<void()> cancelModelDownload;
  std::function<void()> disposeLocalEngine;
  std::function<void()> disposeRecordingController;

  // Meeting recordings: the controller the boot made over the data folder's recordings folder
  // and initialised, none without a data folder. It must outlive the state; the state's
  // disposal disposes it (through disposeRecordingController when that is set).
  RecordingController* recordings = nullptr;
};

class AppState : public QObject {
  Q_OBJECT

 public:
  // The store, channel and marks belong to the caller and must outlive the state. `clock`
  // gives the wall time of backup names and history pruning.
  AppState(StoreApi& api, native::DictationChannel& channel, std::string localeTag,
           FileLocalMarks& localMarks, const dispatch::Clock& clock,
           AppStateCompanions companions = {}, native::AppleSignInChannel* appleSignIn = nullptr,
           QObject* parent = nullptr);
  ~AppState() override;

  // Loads settings, pushes them, reads the plan and the lists; never fails outwards (a
  // failure leaves loadState failed with error). May run again after a failure.
  QCoro::Task<> load();
  // Releases what the state owns; nothing is announced afterwards.
  void dispose();

  // --- Settings writes and pushes ---
  QCoro::Task<> updateSetting(std::string key, std::string value);
  QCoro::Task<> setTone(std::string category, std::string tone);
  QCoro::Task<> setAppCategory(std::string bundleId, std::string category);
  // "system" for the system default.
  QCoro::Task<> pickInputDevice(std::string device);
  // The import's counts, or nothing when cancelled or failed (backupError tells which).
  QCoro::Task<std::optional<native::BackupImport>> importBackupFromFile();
  // Forgets the last import failure (a new backup action is starting).
  void clearBackupError();
  // True when saved, false when cancelled or the export failed, nothing when unanswered.
  QCoro::Task<std::optional<bool>> exportBackupToFile();
  // Stores the chosen local engine; fails with a StateError "local_engine_not_saved" when the
  // settings read back name another engine.
  QCoro::Task<> persistLocalEngine(native::LocalAsrEngine engine);

  // --- Dictation, history and corrections ---
  // Empties the stored history; a store failure reaches the caller.
  QCoro::Task<> clearHistory();
  // Teaches the dictionary a correction made in the native panel; the number of pairs
  // learned, 0 on any failure.
  QCoro::Task<std::int64_t> learnCorrection(std::string before, std::string after);
  // Puts the local text back in place of the polished one; the native answer.
  QCoro::Task<bool> undoPolish();
  // Recognises the kept audio of the last failed dictation again; the native answer.
  QCoro::Task<bool> retryLast();
  void dismissFailure();
  // Reads why the native side refused a secure field into secureFieldDetail.
  QCoro::Task<> refreshSecureFieldDetail();

  // --- Dictionary and snippets ---
  // Store failures reach the caller; nothing changes before the store write succeeded.
  // `language` names the language to store for while dictation detects the language.
  QCoro::Task<> addTerm(std::string term, std::optional<std::string> reading = std::nullopt,
                        std::optional<std::string> language = std::nullopt,
                        std::optional<std::string> replaces = std::nullopt);
  QCoro::Task<> removeTerm(std::int64_t id);
  QCoro::Task<> addSnippet(std::string trigger, std::string body);
  QCoro::Task<> removeSnippet(std::int64_t id);

  // --- Platform and readiness ---
  QCoro::Task<> refreshFromPlatform();
  QCoro::Task<> refreshReadiness(native::Capabilities capabilities);
  QCoro::Task<> refreshInputDevices();
  QCoro::Task<> refreshLastDictationApp();
  bool isDesktop() const;
  // Downloads the speech model the native status names, then has the native side load it;
  // failures land in downloadError. Always ends with a platform refresh.
  QCoro::Task<> downloadModel();
  // Takes a model file put into the models folder by hand: the native side loads the model
  // again (a damaged file then reads as damaged), the last download failure is forgotten and
  // the platform is re-read. Nothing while a download runs.
  QCoro::Task<> checkModel();
  // The model file the native side has and cannot load (present, not loading, not the copy
  // installed with the application): its path; nothing otherwise.
  std::optional<std::string> damagedModelPath() const;
  // The system's microphone prompt, then a platform refresh.
  QCoro::Task<> requestMicrophone();
  // The system's Input Monitoring request, then a watch for the grant.
  QCoro::Task<> requestInputMonitoring();
  // The first-sentence trial shows: the plan is ready on macOS and the first run is pending.
  bool showsFirstSentence() const;
  // Ends the first-sentence trial for good.
  QCoro::Task<> finishFirstRun();
  // The last dictation's application when no app-context row categorises it yet.
  std::optional<native::LastDictationApp> uncategorizedLastApp() const;
  // The system settings pane of a permission (the native side picks the pane).
  QCoro::Task<> openSettings(std::string pane);
  QCoro::Task<> relaunch();
  // Pages of the product web site.
  QCoro::Task<> openDownloadPage();
  QCoro::Task<> openPrivacy();
  QCoro::Task<> openTerms();
  // True when the native side opened the page.
  QCoro::Task<bool> openConnectionDestination(ConnectionDestination destination);
  // Opens `path` (with its query) under the web console's address; false when not opened or
  // the build has no console address.
  QCoro::Task<bool> openConsolePage(std::string path);
  void reportUnhandledAction(const std::string& action);
  // The build holds an address for the destination (an empty one is never opened).
  bool hasConnectionDestination(ConnectionDestination destination) const;

  // --- Feedback ---
  // The settings offer feedback: on the desktop, with an account configuration.
  bool showsFeedbackSurface() const;
  // True when the backend accepted the report; false without an account configuration and on
  // every failure (nothing is thrown).
  QCoro::Task<bool> sendFeedback(feedback::FeedbackKind kind, std::string message);

  // --- Account ---
  // The account side (sign-in, session, deletion); nothing until the boot attaches it.
  account::AccountFlows* account() const { return account_; }
  void attachAccount(account::AccountFlows* account) { account_ = account; }
  // The listeners of a change of the signed-in account (synchronisation, recordings,
  // knowledge): `accountChanges().add(listener)` registers one.
  AccountChangeListeners& accountChanges() { return accountChanges_; }
  // Announces a change of the account side through changed().
  void announceAccount() { notify(0); }
  // Pushes the relay credential to the native shell again when polish or cloud dictation uses
  // it (the account's access token changed).
  QCoro::Task<> pushRelayCredential();
  // The one marks writer: a copy of the marks with `key` set to `value` (removed when
  // nothing), announced, then written whole. A failed write keeps the changed marks.
  void writeMark(const std::string& key, std::optional<channel::Value> value);

  // --- Recordings ---
  // The meeting recordings' controller; none without a data folder.
  RecordingController* recordings() const { return companions_.recordings; }

  // --- Notes and synchronisation (the companions of notes/ and sync/) ---
  // The note actions and the note and dictionary synchronisation; nothing until the boot
  // attaches them.
  notes::NoteActions* noteActions() const { return noteActions_; }
  void attachNoteActions(notes::NoteActions* actions) { noteActions_ = actions; }
  sync::Synchronisation* synchronisation() const { return synchronisation_; }
  void attachSynchronisation(sync::Synchronisation* part) { synchronisation_ = part; }
  // Announces a change of a companion's fields through changed().
  void announceCompanion() { notify(0); }

  // --- Shared meeting summaries ---
  // The summary publication operations (publication/); nothing until the boot attaches them,
  // which it does whenever there is a recording controller.
  publication::SummaryPublications* publications() const { return publications_; }
  void attachPublications(publication::SummaryPublications* part) { publications_ = part; }

  // --- Cloud templates and recording summaries (one bookkeeping, see templates/) ---
  // The cloud templates companion; nothing until the boot attaches it.
  templates::CloudTemplates* templates() const { return templates_; }
  void attachTemplates(templates::CloudTemplates* part) { templates_ = part; }
  // "<note id>:<template name>" of every template or recording-summary run in progress (a
  // recording summary runs under the name "summary").
  const std::set<std::string>& runningTemplates() const { return runningTemplates_; }
  // Per note id, the failure code of its last failed template or recording-summary run.
  const std::map<std::string, std::string>& templateFailures() const { return templateFailures_; }
  bool isTemplateRunning(const std::string& noteId, const std::string& templateName) const;
  // Takes the run's key, clears the note's failure and announces; false, changing nothing,
  // while a run of the same key is in progress.
  bool beginTemplateRun(const std::string& noteId, const std::string& templateName);
  // Records the note's failure without announcing (the end of the run or the caller does).
  void recordTemplateFailure(const std::string& noteId, std::string code);
  // Gives the run's key back and announces.
  void endTemplateRun(const std::string& noteId, const std::string& templateName);
  // The wall clock of the state (consent stamps, backup names, the history's relative times).
  const dispatch::Clock& clock() const { return clock_; }
  // After a dictionary merge: reloads the terms of the current language, pushes the vocabulary
  // to the native shell and announces the dictionary.
  QCoro::Task<> reloadDictionary();
  // After a notes refresh: draws the dictionary suggestions from the notes again and announces
  // them.
  QCoro::Task<> refreshDictionaryCandidates();

  // --- Fields ---
  // The store and the core's synchronous checks (the shortcut check of the picker).
  StoreApi& api() const { return api_; }
  // The one knowledge board controller, created over the store on the first read and kept
  // until disposal (a controller first read after disposal is born disposed).
  KnowledgeController& knowledge();
  // The controller when a read created it, else nothing; creates nothing.
  KnowledgeController* existingKnowledge() const { return knowledge_.get(); }
  // The one local engine controller, created on the first read with the engine of the
  // settings and persistLocalEngine as its persistence, kept until disposal (one first read
  // after disposal is born disposed). The full push refreshes it only once it exists.
  native::LocalAsrController& localAsr();
  // The controller when a read created it, else nothing; creates nothing.
  native::LocalAsrController* existingLocalAsr() const { return localAsr_.get(); }
  LoadState loadState() const { return loadState_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::optional<native::OnboardingPlan>& plan() const { return plan_; }
  const std::optional<native::AppSettings>& settings() const { return settings_; }
  const std::vector<native::DictionaryEntry>& terms() const { return terms_; }
  const std::vector<native::SnippetEntry>& snippets() const { return snippets_; }
  const std::vector<native::HistoryEntry>& history() const { return history_; }
  const std::vector<std::string>& termCandidates() const { return termCandidates_; }
  const std::vector<std::string>& inputDevices() const { return inputDevices_; }
  const native::Capabilities& capabilities() const { return capabilities_; }
  const std::optional<native::NativeStatus>& nativeStatus() const { return nativeStatus_; }
  const native::DictationState& dictation() const { return dictation_; }
  // How many dictation states the native side has sent; tells a fresh state from a repeat.
  std::uint64_t dictationEvents() const { return dictationEvents_; }
  const std::optional<std::string>& hotkeyProblem() const { return hotkeyProblem_; }
  // The cancel key (its setting word) that another application keeps, as the native side
  // last said; nothing while it is free.
  const std::optional<std::string>& cancelKeyTaken() const { return cancelKeyTaken_; }
  bool hotkeyRetryFailed() const { return hotkeyRetryFailed_; }
  const std::optional<native::LastDictationApp>& lastDictationApp() const {
    return lastDictationApp_;
  }
  const std::optional<std::string>& backupError() const { return backupError_; }
  const channel::Value::Map& marks() const { return marks_; }
  bool polishReady() const { return polishReady_; }
  // Cloud dictation as it acts: the stored switch, and never without a relay address.
  bool cloudDictation() const { return cloudDictation_; }
  // The build carries a relay address; without one cloud dictation and polish stay off.
  bool relayBuiltIn() const { return !companions_.relayBaseUrl.empty(); }
  bool cloudSttReady() const { return cloudSttReady_; }
  bool capWarning() const { return capWarning_; }
  bool polishUndone() const { return polishUndone_; }
  const std::optional<std::string>& secureFieldDetail() const { return secureFieldDetail_; }
  bool autoPrepareStarted() const { return autoPrepareStarted_; }
  // The model download in progress, its progress (nothing while the size is unknown) and the
  // failure text of the last one.
  native::ModelDownload* download() const { return download_; }
  const std::optional<double>& downloadProgress() const { return downloadProgress_; }
  const std::optional<std::string>& downloadError() const { return downloadError_; }
  bool firstRunFinished() const { return firstRunFinished_; }
  bool disposed() const { return disposed_; }
  const std::string& localeTag() const { return localeTag_; }
  FileLocalMarks& localMarks() const { return localMarks_; }
  native::AppleSignInChannel* appleSignIn() const { return appleSignIn_; }

  // --- Areas ---
  // The signal of each area; a screen listens to the areas it shows.
  StatePart& settingsPart() { return settingsPart_; }
  StatePart& readinessPart() { return readinessPart_; }
  StatePart& dictationPart() { return dictationPart_; }
  StatePart& vocabularyPart() { return vocabularyPart_; }

 Q_SIGNALS:
  // Something the screens show changed (after the signals of the areas it touched).
  void changed();

 private:
  // Announces a change of the given areas (area::...), then changed().
  void notify(unsigned areas);
  // `task` awaited only while this state lives: once it is gone, the awaiting coroutine
  // unwinds with Abandoned (owner_guard.h) instead of touching it.
  template <class T>
  QCoro::Task<T> alive(QCoro::Task<T> task) {
    return whileAlive(this, std::move(task));
  }
  // Runs a task without waiting; a failure leaves one log line naming `what`.
  void detach(QCoro::Task<> task, std::string_view what);
  void subscribe();

  // Load steps.
  QCoro::Task<> loadSteps();

  // Settings pushes.
  QCoro::Task<> updateOverride(std::string settingKey,
                               std::vector<std::pair<std::string, std::string>> pairs,
                               std::string key, std::string value);
  QCoro::Task<> pushSettingsToNative(std::optional<SettingKey> changed = std::nullopt);
  QCoro::Task<> pushChangedKey(SettingKey key);
  QCoro::Task<> pushProcessing();
  QCoro::Task<> pushInputDevice();
  QCoro::Task<> storeLaunchAtLogin(bool enabled);
  QCoro::Task<> pushPolish();
  QCoro::Task<> pushStt();
  void adoptStt(const native::AppSettings& settings);
  QCoro::Task<> pushMenu();
  QCoro::Task<> pushKeyboardCopy();
  QCoro::Task<> resolveFirstRunHotkey();
  QCoro::Task<> reconcileLaunchAtLogin(bool requested);
  std::vector<std::string> recentInputDevices() const;
  std::string relayCredential() const;

  // Platform.
  QCoro::Task<native::Capabilities> observeCapabilities();
  std::string hotkeyState();
  void autoPrepareModel();
  // Refreshes until `granted` holds after a refresh, at most 40 rounds half a second apart.
  QCoro::Task<> watchForGrant(std::function<bool()> granted);
  // Opens `path` under a base address through the native side; false when not opened.
  QCoro::Task<bool> openPage(const std::string& base, std::string path);

  // Dictionary, snippets, vocabulary and history.
  std::string requestLanguage() const;
  QCoro::Task<std::vector<native::DictionaryEntry>> termsFor(std::string language);
  QCoro::Task<std::vector<native::SnippetEntry>> snippetsFor(std::string language);
  std::vector<std::string> planLanguageCodes() const;
  QCoro::Task<> pushVocabulary();
  QCoro::Task<> pruneHistory();

  // Dictation bookkeeping.
  QCoro::Task<> recordHistory(std::string text, std::optional<std::string> raw);
  QCoro::Task<> recordHistorySteps(std::string text, std::optional<std::string> raw);
  QCoro::Task<> recordSnippetFires(std::vector<std::int64_t> ids);
  void acknowledgeLater(std::string stateName, std::chrono::seconds delay);
  // How long an end state stays on show before it is acknowledged.
  static std::chrono::seconds shownFor(const native::DictationState& state);
  QCoro::Task<> refreshTermCandidates();
  QCoro::Task<> afterDictionaryChange(bool reloadTerms, std::string language);
  void scheduleLexiconSync();

  // Events of the dictation channel.
  void onDictationState(const native::DictationState& state);
  void onSettingPick(const std::string& key, const std::string& value);

  StoreApi& api_;
  native::DictationChannel& channel_;
  std::string localeTag_;
  FileLocalMarks& localMarks_;
  const dispatch::Clock& clock_;
  AppStateCompanions companions_;
  native::AppleSignInChannel* appleSignIn_;
  account::AccountFlows* account_ = nullptr;
  AccountChangeListeners accountChanges_;
  notes::NoteActions* noteActions_ = nullptr;
  sync::Synchronisation* synchronisation_ = nullptr;
  templates::CloudTemplates* templates_ = nullptr;
  publication::SummaryPublications* publications_ = nullptr;
  std::set<std::string> runningTemplates_;
  std::map<std::string, std::string> templateFailures_;

  std::vector<QMetaObject::Connection> subscriptions_;
  std::unique_ptr<KnowledgeController> knowledge_;
  std::unique_ptr<native::LocalAsrController> localAsr_;
  StatePart settingsPart_;
  StatePart readinessPart_;
  StatePart dictationPart_;
  StatePart vocabularyPart_;

  bool disposed_ = false;
  LoadState loadState_ = LoadState::loading;
  std::optional<std::string> error_;
  std::optional<native::OnboardingPlan> plan_;
  std::optional<native::AppSettings> settings_;
  std::vector<native::DictionaryEntry> terms_;
  std::vector<native::SnippetEntry> snippets_;
  std::vector<native::HistoryEntry> history_;
  bool polishReady_ = false;
  std::vector<std::string> inputDevices_;
  std::optional<std::string> backupError_;
  std::optional<std::string> secureFieldDetail_;
  std::optional<native::LastDictationApp> lastDictationApp_;
  native::Capabilities capabilities_;
  native::DictationState dictation_;
  std::uint64_t dictationEvents_ = 0;
  std::optional<std::string> hotkeyProblem_;
  std::optional<std::string> cancelKeyTaken_;
  bool hotkeyRetryFailed_ = false;
  std::optional<native::NativeStatus> nativeStatus_;
  bool autoPrepareStarted_ = false;
  QPointer<native::ModelDownload> download_;  // owned by the running downloadModel
  std::optional<double> downloadProgress_;
  std::optional<std::string> downloadError_;
  bool firstRunFinished_ = false;
  bool cloudDictation_ = false;
  bool cloudSttReady_ = false;
  bool polishUndone_ = false;
  bool capWarning_ = false;
  channel::Value::Map marks_;
  std::vector<std::string> termCandidates_;

  // Delayed work of this state, cancelled when the state goes away.
  struct PendingTimers {
    std::vector<dispatch::DelayedWork> work;
    PendingTimers() = default;
    PendingTimers(const PendingTimers&) = delete;
    PendingTimers& operator=(const PendingTimers&) = delete;
    ~PendingTimers() {
      for (const auto& each : work) each.cancel();
    }
  };
  PendingTimers timers_;
};

}  // namespace quendrile::core
