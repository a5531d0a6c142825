// The root of the state: its parts made and linked, the load in its fixed order, disposal.
#include "interface/state/app_state.h"

#include <QDebug>
#include <exception>
#include <typeinfo>

#include "interface/native/core_exception.h"
#include "interface/state/detached_task.h"
#include "interface/state/recording/recording_controller.h"

namespace quendrile::ui::state {

namespace {

// The text a failed load shows: the core's message, else the failure's own text.
std::string failureText(const std::exception_ptr& failure) {
  // Rethrows to choose the text by the exception's type, so `failure` must hold an exception.
  // CoreException is caught first, so that its own message is used rather than what().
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

void StatePart::detach(QCoro::Task<> task, std::string_view what) {
  runDetached(std::move(task), what);
}

// parts_ takes the addresses of the four parts before they are constructed, so a part's
// constructor may keep the links but must not call another part through them. The members are
// initialised in the order the class declares them, not in the order of this list.
AppState::AppState(StoreApi& api, native::DictationChannel& channel, std::string localeTag,
                   FileLocalMarks& localMarks, const dispatch::Clock& clock,
                   AppStateCompanions companions, native::AppleSignInChannel* appleSignIn,
                   QObject* parent)
    : QObject(parent),
      context_{api,        channel, std::move(localeTag), localMarks, clock, std::move(companions),
               appleSignIn},
      parts_{&settings_, &readiness_, &dictation_, &vocabulary_},
      settings_(context_, parts_),
      readiness_(context_, parts_),
      dictation_(context_, parts_),
      vocabulary_(context_, parts_) {
  // The parameter has been moved from, so the companions are read from the context from here on.
  AppStateCompanions& held = context_.companions;
  // The recordings' controller goes with the state unless its owner brings a step of its own.
  if (held.recordings && !held.disposeRecordingController) {
    held.disposeRecordingController = [recordings = held.recordings] { recordings->dispose(); };
  }
  for (StatePart* part :
       {static_cast<StatePart*>(&settings_), static_cast<StatePart*>(&readiness_),
        static_cast<StatePart*>(&dictation_), static_cast<StatePart*>(&vocabulary_)}) {
    connect(part, &StatePart::changed, this, &AppState::announce);
  }
  connect(templateRuns_.get(), &templates::TemplateRuns::changed, this, &AppState::announce);
  // Qt drops this connection together with the state; the flag covers the time between dispose()
  // and destruction.
  connect(&channel, &native::DictationChannel::quicknoteEvents, this,
          [this](native::QuicknoteEvent event) {
            if (!disposed_ && context_.companions.quicknote) context_.companions.quicknote(event);
          });
  // A board read before a change of account belongs to the old one; a board never read is
  // not made for it.
  accountChanges_.add([this](const std::optional<std::string>&) {
    if (knowledge_ && !disposed_) knowledge_->invalidateOwnership();
  });
  // The recordings' controller works for the signed-in account.
  if (held.recordings) {
    // An empty user id is passed on as well, so signing out also takes the account from the
    // controller.
    accountChanges_.add([this](const std::optional<std::string>& userId) {
      if (!disposed_) context_.companions.recordings->setProcessingAccount(userId);
    });
  }
}

// Destruction alone does not run the ordered shutdown; that happens through dispose().
AppState::~AppState() = default;

void AppState::announce() {
  if (!disposed_) Q_EMIT changed();
}

// Sets the mark, or removes it when `value` is empty. Memory changes and listeners hear of it
// before the file is written; a failed write is only logged, so the mark then holds until the
// marks are next read from the file.
void AppState::writeMark(const std::string& key, std::optional<channel::Value> value) {
  channel::Value::Map next = marks_;
  if (value) {
    next[key] = std::move(*value);
  } else {
    next.erase(key);
  }
  marks_ = std::move(next);
  if (!disposed_) Q_EMIT marksChanged();
  announce();
  if (!context_.localMarks.write(marks_)) {
    qWarning().noquote() << "[quendrile] marks.json not written";
  }
}

// Moves from loading to ready or failed and announces both ends. A failure becomes the settings'
// error() and is not thrown on to the caller.
QCoro::Task<> AppState::load() {
  loadState_ = LoadState::loading;
  settings_.recordFailure(std::nullopt);
  announceParts();
  try {
    co_await loadSteps();
  } catch (const Abandoned&) {
    // An abandoned load is not a failure to show: it passes through without setting an error, a
    // final state or an announcement.
    throw;
  } catch (...) {
    // recordFailure() does not announce by itself, so the announcement follows once the state is
    // set too.
    settings_.recordFailure(failureText(std::current_exception()));
    loadState_ = LoadState::failed;
    announceParts();
    co_return;
  }
  loadState_ = LoadState::ready;
  // Reached only after every step succeeded, so a failed load starts neither the model's
  // preparation nor the account's load.
  readiness_.autoPrepareModel();
  if (context_.companions.loadAccount) context_.companions.loadAccount();
  announceParts();
}

// The load touches every part: each announces, and the root after each.
void AppState::announceParts() {
  settings_.announce();
  readiness_.announce();
  dictation_.announce();
  vocabulary_.announce();
}

// The order matters: the menu needs both the settings and the plan, the terms need the stored
// language, and the vocabulary is pushed after its terms are read. A step that throws skips all
// the later ones.
QCoro::Task<> AppState::loadSteps() {
  co_await settings_.load();
  co_await readiness_.load();
  co_await settings_.pushMenu();
  // Before settings_.load() this would be "en", whatever language is stored.
  std::string language = settings_.requestLanguage();
  co_await vocabulary_.loadTerms(std::move(language));
  co_await vocabulary_.pushVocabulary();
  co_await settings_.pushKeyboardCopy();
  co_await dictation_.load();
  // Replaces the marks in memory without marksChanged(); listeners learn of it through the
  // changed() that load() raises at its end.
  marks_ = context_.localMarks.read();
  co_await readiness_.refreshInputDevices();
}

// Made at the first call. After dispose() a caller still gets a valid reference, but to a
// controller that is disposed at once.
KnowledgeController& AppState::knowledge() {
  if (!knowledge_) {
    knowledge_ = std::make_unique<KnowledgeController>(context_.api, context_.clock);
    if (disposed_) knowledge_->dispose();
  }
  return *knowledge_;
}

// Made at the first call with the stored engine, or with whisper while no settings are read.
// followEngine() then lets the settings' full push bring it to the stored engine, so an early call
// is corrected by the later load.
native::LocalAsrController& AppState::localAsr() {
  if (!localAsr_) {
    const auto& settings = settings_.settings();
    const auto engine = settings ? native::storedLocalAsrEngine(settings->localAsrEngine)
                                 : native::LocalAsrEngine::whisper;
    localAsr_ = std::make_unique<native::LocalAsrController>(
        context_.channel, engine,
        [this](native::LocalAsrEngine chosen) { return settings_.persistLocalEngine(chosen); });
    if (disposed_) localAsr_->dispose();
    settings_.followEngine(localAsr_.get());
  }
  return *localAsr_;
}

void AppState::dispose() {
  // A second call does nothing, so the companions' steps run once.
  if (disposed_) return;
  if (knowledge_) knowledge_->dispose();
  if (context_.companions.invalidateSynchronisation) {
    context_.companions.invalidateSynchronisation();
  }
  // Cleared before the parts are disposed, so a late correction finds no handler.
  context_.channel.correctionHandler = nullptr;
  if (context_.companions.cancelModelDownload) context_.companions.cancelModelDownload();
  // The parts stop listening and fall silent; so does the root.
  for (StatePart* part :
       {static_cast<StatePart*>(&settings_), static_cast<StatePart*>(&readiness_),
        static_cast<StatePart*>(&dictation_), static_cast<StatePart*>(&vocabulary_)}) {
    part->dispose();
  }
  templateRuns_->silence();
  // Set after the parts and the template runs are silent. From here on announce() emits nothing,
  // and controllers made later are disposed at once.
  disposed_ = true;
  if (localAsr_) localAsr_->dispose();
  if (context_.companions.disposeLocalEngine) context_.companions.disposeLocalEngine();
  if (context_.companions.disposeRecordingController) {
    context_.companions.disposeRecordingController();
  }
  // Last, because the local engine controller disposed above was made with this channel.
  context_.channel.dispose();
}

}  // namespace quendrile::ui::state
