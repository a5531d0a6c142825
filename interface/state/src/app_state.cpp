// Construction, load and disposal of the application state.
#include "interface/state/app_state.h"

#include <QDebug>
#include <exception>
#include <typeinfo>

#include "interface/native/core_exception.h"
#include "interface/state/detached_task.h"
#include "interface/state/recording/recording_controller.h"

namespace quendrile::core {

namespace {

// The text a failed load shows: the core's message, else the failure's own text.
std::string failureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const native::CoreException& error) {
    return error.message();
  } catch (const std::exception& error) {
    return std::string(error.what());
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

AppState::AppState(StoreApi& api, native::DictationChannel& channel, std::string localeTag,
                   FileLocalMarks& localMarks, const dispatch::Clock& clock,
                   AppStateCompanions companions, native::AppleSignInChannel* appleSignIn,
                   QObject* parent)
    : QObject(parent),
      api_(api),
      channel_(channel),
      localeTag_(std::move(localeTag)),
      localMarks_(localMarks),
      clock_(clock),
      companions_(std::move(companions)),
      appleSignIn_(appleSignIn) {
  // The model download is the state's own unless a companion takes it over.
  if (!companions_.startModelDownload) {
    companions_.startModelDownload = [this] { detach(downloadModel(), "model download"); };
  }
  if (!companions_.downloadRunning) {
    companions_.downloadRunning = [this] { return !download_.isNull(); };
  }
  if (!companions_.cancelModelDownload) {
    companions_.cancelModelDownload = [this] {
      if (download_) download_->cancel();
    };
  }
  // The recordings' controller goes with the state unless its owner brings a step of its own.
  if (companions_.recordings && !companions_.disposeRecordingController) {
    companions_.disposeRecordingController = [recordings = companions_.recordings] {
      recordings->dispose();
    };
  }
  subscribe();
  // A board read before a change of account belongs to the old one; a board never read is
  // not made for it.
  accountChanges_.add([this](const std::optional<std::string>&) {
    if (knowledge_ && !disposed_) knowledge_->invalidateOwnership();
  });
  // The recordings' controller works for the signed-in account.
  if (companions_.recordings) {
    accountChanges_.add([this](const std::optional<std::string>& userId) {
      if (!disposed_) companions_.recordings->setProcessingAccount(userId);
    });
  }
}

AppState::~AppState() {
  channel_.correctionHandler = nullptr;
  for (const auto& connection : subscriptions_) QObject::disconnect(connection);
}

void AppState::subscribe() {
  using native::DictationChannel;
  subscriptions_.push_back(
      connect(&channel_, &DictationChannel::states, this,
              [this](const native::DictationState& state) { onDictationState(state); }));
  channel_.correctionHandler = [this](std::string before, std::string after) {
    return learnCorrection(std::move(before), std::move(after));
  };
  subscriptions_.push_back(connect(&channel_, &DictationChannel::cameBackEvents, this, [this] {
    detach(refreshFromPlatform(), "platform refresh");
    if (companions_.syncVault) companions_.syncVault();
    if (companions_.syncLexicon) companions_.syncLexicon();
  }));
  subscriptions_.push_back(connect(&channel_, &DictationChannel::hotkeyProblems, this,
                                   [this](const std::string& reason) {
                                     hotkeyProblem_ = reason;
                                     notify(area::dictation);
                                   }));
  subscriptions_.push_back(connect(&channel_, &DictationChannel::cancelKeyTaken, this,
                                   [this](const std::string& key, bool taken) {
                                     if (taken) {
                                       cancelKeyTaken_ = key;
                                     } else if (cancelKeyTaken_ == key) {
                                       cancelKeyTaken_.reset();
                                     }
                                     notify(area::settings);
                                   }));
  subscriptions_.push_back(connect(&channel_, &DictationChannel::capWarnings, this, [this] {
    capWarning_ = true;
    notify(area::dictation);
  }));
  subscriptions_.push_back(connect(
      &channel_, &DictationChannel::settingsPicks, this,
      [this](const std::string& key, const std::string& value) { onSettingPick(key, value); }));
  subscriptions_.push_back(connect(&channel_, &DictationChannel::quicknoteEvents, this,
                                   [this](native::QuicknoteEvent event) {
                                     if (companions_.quicknote) companions_.quicknote(event);
                                   }));
}

void AppState::onSettingPick(const std::string& key, const std::string& value) {
  const std::string settingKey(
      names::of(key == "language" ? SettingKey::language : SettingKey::processing_mode));
  detach(updateSetting(settingKey, value), "setting pick");
}

void AppState::notify(unsigned areas) {
  if (disposed_) return;
  if (areas & area::settings) Q_EMIT settingsPart_.changed();
  if (areas & area::readiness) Q_EMIT readinessPart_.changed();
  if (areas & area::dictation) Q_EMIT dictationPart_.changed();
  if (areas & area::vocabulary) Q_EMIT vocabularyPart_.changed();
  Q_EMIT changed();
}

void AppState::writeMark(const std::string& key, std::optional<channel::Value> value) {
  channel::Value::Map next = marks_;
  if (value) {
    next[key] = std::move(*value);
  } else {
    next.erase(key);
  }
  marks_ = std::move(next);
  notify(0);
  if (!localMarks_.write(marks_)) qWarning().noquote() << "[quendrile] marks.json not written";
}

void AppState::detach(QCoro::Task<> task, std::string_view what) {
  runDetached(std::move(task), what);
}

QCoro::Task<> AppState::load() {
  loadState_ = LoadState::loading;
  error_.reset();
  notify(area::all);
  try {
    co_await loadSteps();
  } catch (const Abandoned&) {
    throw;
  } catch (...) {
    error_ = failureText(std::current_exception());
    loadState_ = LoadState::failed;
    notify(area::all);
    co_return;
  }
  loadState_ = LoadState::ready;
  autoPrepareModel();
  if (companions_.loadAccount) companions_.loadAccount();
  notify(area::all);
}

QCoro::Task<> AppState::loadSteps() {
  settings_ = co_await alive(api_.loadSettings());
  co_await resolveFirstRunHotkey();
  co_await pushSettingsToNative();
  capabilities_ = co_await observeCapabilities();
  plan_ = api_.onboardingPlan(capabilities_, localeTag_);
  co_await pushMenu();
  std::string language = requestLanguage();
  terms_ = co_await termsFor(std::move(language));
  co_await pushVocabulary();
  co_await pushKeyboardCopy();
  co_await pruneHistory();
  history_ = co_await alive(api_.listHistory(50));
  marks_ = localMarks_.read();
  co_await refreshInputDevices();
}

KnowledgeController& AppState::knowledge() {
  if (!knowledge_) {
    knowledge_ = std::make_unique<KnowledgeController>(api_, clock_);
    if (disposed_) knowledge_->dispose();
  }
  return *knowledge_;
}

native::LocalAsrController& AppState::localAsr() {
  if (!localAsr_) {
    const auto engine = settings_ ? native::storedLocalAsrEngine(settings_->localAsrEngine)
                                  : native::LocalAsrEngine::whisper;
    localAsr_ = std::make_unique<native::LocalAsrController>(
        channel_, engine,
        [this](native::LocalAsrEngine chosen) { return persistLocalEngine(chosen); });
    if (disposed_) localAsr_->dispose();
  }
  return *localAsr_;
}

void AppState::dispose() {
  if (disposed_) return;
  if (knowledge_) knowledge_->dispose();
  if (companions_.invalidateSynchronisation) companions_.invalidateSynchronisation();
  for (const auto& connection : subscriptions_) QObject::disconnect(connection);
  subscriptions_.clear();
  channel_.correctionHandler = nullptr;
  if (companions_.cancelModelDownload) companions_.cancelModelDownload();
  disposed_ = true;
  if (localAsr_) localAsr_->dispose();
  if (companions_.disposeLocalEngine) companions_.disposeLocalEngine();
  if (companions_.disposeRecordingController) companions_.disposeRecordingController();
  channel_.dispose();
  // The notifier's end: disposed_ keeps notify() silent from here on.
}

}  // namespace quendrile::core
