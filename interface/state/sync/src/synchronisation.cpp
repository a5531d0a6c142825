/*
 * Runs note and dictionary synchronisation for the signed-in user, from the stored consent through
 * the relay exchange to the refresh of the application state. Hooks placed in the state, the
 * account services and the note actions start detached runs, which report back through changed().
 * The note and dictionary sides each keep a generation counter, raised on an account change, a new
 * choice or disposal; a coroutine remembers the generation it began with and drops its result once
 * the counter has moved on. A request made during a run sets a flag, and the finishing step then
 * starts one further run. attach() supplies the account that session and token reads depend on.
 */
#include "interface/state/sync/synchronisation.h"

#include <chrono>

#include "interface/state/detached_task.h"
#include "platform/dispatch/main_queue.h"

// Values handed to an awaited call are built in named locals first, and members are copied
// before co_return (GCC 12 coroutines).
namespace quendrile::sync {

namespace {

using channel::Value;

// Key of a mark that maps each user id to the whole second at which that user's dictionary switch
// was recorded as turned on.
constexpr const char* kLexiconConsentMark = "lexicon_consent";

// A task that is already complete, for hooks that must return something awaitable even when their
// Synchronisation is gone.
QCoro::Task<> nothing() { co_return; }

}  // namespace

Synchronisation::Synchronisation(native::SyncStore& store, std::string relayBaseUrl,
                                 const dispatch::Clock& clock)
    : store_(store), relayBaseUrl_(std::move(relayBaseUrl)), clock_(clock) {}

Synchronisation::~Synchronisation() {
  // Set before the cancels so that a validity check made while they take effect already fails.
  disposed_ = true;
  invalidateVault();
  invalidateLexicon();
  if (state_) {
    state_->accountChanges().remove(accountListener_);
    // Cleared only while it still points here, so a Synchronisation attached later keeps its
    // place.
    if (state_->synchronisation() == this) state_->attached().synchronisation = nullptr;
  }
}

// --- Joining the state ---

void Synchronisation::fillAccountServices(account::AccountServices& services) {
  // The hooks are kept by another object and may be called after this one is destroyed; the
  // QPointer then reads null and they do nothing.
  QPointer<Synchronisation> self(this);
  services.refreshVaultStatus = [self]() -> QCoro::Task<> {
    return self ? self->refreshVaultStatus() : nothing();
  };
  services.syncLexicon = [self] {
    if (self) self->detach(self->runLexiconSync(), "dictionary synchronisation");
  };
}

void Synchronisation::fillCompanions(ui::state::AppStateCompanions& companions) {
  QPointer<Synchronisation> self(this);
  // May be null, in which case scheduleLexiconSync() uses the main queue.
  timers_ = companions.timers;
  companions.syncVault = [self] {
    if (self) self->detach(self->runVaultSync(), "note synchronisation");
  };
  companions.syncLexicon = [self] {
    if (self) self->detach(self->runLexiconSync(), "dictionary synchronisation");
  };
  companions.scheduleLexiconSync = [self] {
    if (self) self->scheduleLexiconSync();
  };
  companions.newNoteAccount = [self] { return self ? self->newNoteAccount() : std::string(); };
  companions.invalidateSynchronisation = [self] {
    if (self) self->invalidate();
  };
}

// Only the latest listener id is kept for the destructor to remove, so this is meant to be called
// once. Without note actions the two hooks stay unfilled and a pull is not followed by a note
// refresh.
void Synchronisation::attach(ui::state::AppState& state, account::AccountFlows& account,
                             notes::NoteActions* notes) {
  state_ = &state;
  account_ = &account;
  notes_ = notes;
  state.attached().synchronisation = this;
  connect(this, &Synchronisation::changed, &state, &ui::state::AppState::changed);
  QPointer<Synchronisation> self(this);
  accountListener_ = state.accountChanges().add([self](const std::optional<std::string>&) {
    if (self) self->onAccountChange();
  });
  if (notes) {
    notes->hooks().syncVault = [self] {
      if (self) self->detach(self->runVaultSync(), "note synchronisation");
    };
    notes->hooks().newNoteAccount = [self] {
      return self ? self->newNoteAccount() : std::string();
    };
  }
}

// Final, unlike invalidateVault() and invalidateLexicon(), after which new runs may start: nothing
// here sets disposed_ back to false.
void Synchronisation::invalidate() {
  invalidateVault();
  invalidateLexicon();
  disposed_ = true;
}

// --- Shared steps ---

std::optional<account::AuthSession> Synchronisation::session() const {
  if (!account_) return std::nullopt;
  return account_->authSession();
}

std::string Synchronisation::userId() const {
  return account::signedInUserId(account_.data()).value_or(std::string());
}

std::string Synchronisation::accessToken() const {
  const auto held = session();
  return held ? held->accessToken : std::string();
}

void Synchronisation::announce() {
  if (!disposed_ && state_ && !state_->disposed()) Q_EMIT changed();
}

// Callers pass string literals as the label, so the view stays readable however long the task
// runs.
void Synchronisation::detach(QCoro::Task<> task, std::string_view what) {
  ui::state::runDetached(std::move(task), what);
}

// Drops the outcome, since detach() takes only a task without a result.
QCoro::Task<> Synchronisation::runVaultSync() { co_await syncVault(); }

QCoro::Task<> Synchronisation::runLexiconSync() { co_await syncLexicon(); }

// Returns no token: callers read accessToken() afterwards, and check again that they are still
// current, because the account can change during the wait.
QCoro::Task<> Synchronisation::renewSession() {
  if (account_) co_await alive(account_->refreshSessionIfStale());
}

// Clears what was learned for the previous account, so that the next one is not judged by its
// consent or availability. The announcement comes last, when both sides have been reset. Consent
// is then read from the store again on the next refresh or run.
void Synchronisation::onAccountChange() {
  invalidateVault();
  vaultConsentLoaded_ = false;
  vaultConsent_ = false;
  vaultAvailable_ = false;
  vaultChoiceFailed_ = false;
  vaultPendingChoice_.reset();
  invalidateLexicon();
  lexiconConsentLoaded_ = false;
  lexiconSyncEnabled_ = false;
  announce();
}

// --- Note vault ---

bool Synchronisation::canSync() const {
  return vaultAvailable_ && vaultConsentLoaded_ && vaultConsent_ && !userId().empty() &&
         !accessToken().empty();
}

std::string Synchronisation::newNoteAccount() const {
  return vaultConsentLoaded_ && vaultConsent_ ? userId() : std::string();
}

std::shared_ptr<VaultSync> Synchronisation::makeVault(std::string account,
                                                      std::function<bool()> current) {
  auto made = std::make_shared<VaultSync>(store_, relayBaseUrl_, std::move(account),
                                          std::move(current), this);
  if (limits_) made->setLimits(*limits_);
  return made;
}

// The generation rises before the cancels, so a coroutine that resumes because of them already
// finds itself outdated. The running, checking and busy flags must be cleared here, because
// outdated coroutines leave them alone when they end. Consent and availability are left for the
// caller to decide.
void Synchronisation::invalidateVault() {
  ++vaultGeneration_;
  if (vaultRun_) vaultRun_->cancel();
  if (vaultProbe_) vaultProbe_->cancel();
  vaultRun_.reset();
  vaultProbe_.reset();
  vaultSyncing_ = false;
  vaultSyncAgain_ = false;
  vaultChecking_ = false;
  vaultChoiceBusy_ = false;
}

// Renews the session, reads the consent if it is not yet known for this account, then asks the
// relay whether the vault is available. Validity is checked after each wait before any member is
// written.
QCoro::Task<> Synchronisation::refreshVaultStatus() {
  const std::string user = userId();
  if (disposed_ || user.empty()) co_return;
  const std::int64_t generation = vaultGeneration_;
  // The user is compared as well as the generation, so a different signed-in user ends this
  // refresh even if the counter has not moved yet.
  const auto valid = [this, generation, user] {
    return !disposed_ && vaultGeneration_ == generation && userId() == user;
  };
  vaultChecking_ = true;
  announce();
  try {
    // A token about to expire would read as an unavailable vault.
    co_await renewSession();
    if (!valid()) co_return;
    if (!vaultConsentLoaded_) {
      std::string account = user;
      const bool consent = co_await alive(store_.vaultConsent(std::move(account)));
      if (!valid()) co_return;
      vaultConsent_ = consent;
      // Set only after a successful read, so a failed one is repeated by the next refresh.
      vaultConsentLoaded_ = true;
      vaultChoiceFailed_ = false;
    }
    std::shared_ptr<VaultSync> probe = makeVault(user, valid);
    // Two refreshes can overlap within one generation. The later one takes over vaultProbe_, and
    // the comparison below then discards the earlier answer, so a slow reply cannot overwrite a
    // newer one.
    if (vaultProbe_) vaultProbe_->cancel();
    vaultProbe_ = probe;
    std::string token = accessToken();
    const bool available = co_await probe->available(std::move(token));
    if (valid() && vaultProbe_ == probe) vaultAvailable_ = available;
  } catch (const ui::state::Abandoned&) {
    // Must pass by the general handler, which reads members through valid() although this object
    // may be gone.
    throw;
  } catch (...) {
    if (valid()) {
      vaultAvailable_ = false;
      // No pending choice is recorded here, because the user chose nothing; with none held,
      // retryVaultChoice() repeats this refresh instead of writing a consent.
      if (!vaultConsentLoaded_) vaultChoiceFailed_ = true;
    }
  }
  // An outdated refresh leaves the flag alone: invalidateVault() has cleared it, and it may since
  // have been set by a newer refresh.
  if (valid()) {
    vaultChecking_ = false;
    announce();
  }
}

// Calls made during a run are merged: three of them set the same flag and lead to one further run,
// not three. Consent counts as off until refreshVaultStatus() has read it, so an earlier call ends
// without a run.
QCoro::Task<std::optional<SyncOutcome>> Synchronisation::syncVault() {
  if (disposed_ || !vaultConsent_) co_return std::nullopt;
  if (vaultSyncing_) {
    vaultSyncAgain_ = true;
    co_return std::nullopt;
  }
  if (!session()) co_return std::nullopt;
  // There is no wait between the vaultSyncing_ test and its setting below, so two calls cannot
  // both get past the test.
  const std::int64_t generation = vaultGeneration_;
  std::string user = userId();
  // Lives in the coroutine frame, so it can still be tested after this object is destroyed, when
  // no member may be touched.
  const QPointer<Synchronisation> self(this);
  vaultSyncing_ = true;
  announce();
  std::optional<SyncOutcome> outcome;
  try {
    outcome = co_await vaultRunSteps(generation, std::move(user));
  } catch (const ui::state::Abandoned&) {
    // Something the run waited for went away; this object may still be here.
    if (self) finishVaultRun(generation);
    throw;
  } catch (...) {
    finishVaultRun(generation);
    throw;
  }
  finishVaultRun(generation);
  co_return outcome;
}

QCoro::Task<std::optional<SyncOutcome>> Synchronisation::vaultRunSteps(std::int64_t generation,
                                                                       std::string user) {
  const auto valid = [this, generation, user] {
    return !disposed_ && vaultGeneration_ == generation && userId() == user && canSync();
  };
  // Has to come before the first valid(), which includes canSync() and so needs the availability
  // and consent set by this refresh.
  co_await refreshVaultStatus();
  if (!valid()) co_return std::nullopt;
  std::shared_ptr<VaultSync> run = makeVault(user, valid);
  // The member lets invalidateVault() cancel the run; the local pointer keeps the run alive when
  // that call resets the member.
  vaultRun_ = run;
  std::string token = accessToken();
  const SyncOutcome outcome = co_await run->runOnce(std::move(token));
  if (!valid()) co_return std::nullopt;
  // Reloads the notes only when the merge reported something; a run that only pushed cleanly
  // leaves the list as it is.
  if ((outcome.pulled > 0 || outcome.conflicts > 0) && notes_) {
    co_await alive(notes_->refreshNotes());
    if (!valid()) co_return std::nullopt;
  }
  co_return outcome;
}

// An outdated run returns at once, since the flags may belong to its successor. vaultSyncing_ must
// be false before the follow-up is detached: QCoro tasks start immediately, and the new run would
// otherwise just set the again flag and stop.
void Synchronisation::finishVaultRun(std::int64_t generation) {
  if (disposed_ || generation != vaultGeneration_) return;
  vaultSyncing_ = false;
  vaultRun_.reset();
  announce();
  if (vaultSyncAgain_) {
    vaultSyncAgain_ = false;
    detach(runVaultSync(), "note synchronisation");
  }
}

// Turning on needs an available vault and a consent already read; turning off needs neither.
// Returns true only if the write succeeded and the same user and generation still hold, so false
// does not prove that the store is unchanged.
QCoro::Task<bool> Synchronisation::setVaultSync(bool enabled) {
  const std::string user = userId();
  if (disposed_ || user.empty() || vaultChoiceBusy_ ||
      (enabled && (!vaultAvailable_ || !vaultConsentLoaded_))) {
    co_return false;
  }
  // Must precede the reading of the generation, which it raises; the other way round, this choice
  // would take itself for outdated.
  invalidateVault();
  const std::int64_t generation = vaultGeneration_;
  // Consent stays off while the write is under way, so syncVault() refuses to start. If the write
  // fails it remains off, and the wanted value is kept for retryVaultChoice().
  vaultConsent_ = false;
  vaultChoiceBusy_ = true;
  vaultChoiceFailed_ = false;
  announce();
  bool stored = false;
  try {
    std::string account = user;
    co_await alive(store_.setVaultConsent(std::move(account), enabled));
    if (vaultGeneration_ == generation && userId() == user) {
      // Set before the run is detached, because syncVault() checks it straight away.
      vaultConsent_ = enabled;
      vaultPendingChoice_.reset();
      vaultConsentLoaded_ = true;
      if (enabled) detach(runVaultSync(), "note synchronisation");
      stored = true;
    }
  } catch (const ui::state::Abandoned&) {
    throw;
  } catch (...) {
    if (vaultGeneration_ == generation) {
      vaultChoiceFailed_ = true;
      vaultPendingChoice_ = enabled;
    }
  }
  if (vaultGeneration_ == generation) {
    vaultChoiceBusy_ = false;
    announce();
  }
  co_return stored;
}

// Repeats the choice whose write failed: after a failed setVaultSync(true) the held value is true,
// and that is written again. It is held until a choice is stored or the account changes.
QCoro::Task<> Synchronisation::retryVaultChoice() {
  if (!vaultPendingChoice_) {
    co_await refreshVaultStatus();
    co_return;
  }
  const bool choice = *vaultPendingChoice_;
  co_await setVaultSync(choice);
}

// --- Dictionary ---

bool Synchronisation::showsLexiconSync() const { return !userId().empty(); }

bool Synchronisation::lexiconConsentSeen() const {
  const std::string user = userId();
  if (!state_ || user.empty()) return false;
  const auto found = state_->marks().find(kLexiconConsentMark);
  if (found == state_->marks().end() || !found->second.isMap()) return false;
  const auto entry = found->second.asMap().find(user);
  return entry != found->second.asMap().end() && entry->second.isInt();
}

std::shared_ptr<LexiconSync> Synchronisation::makeLexicon(std::string account,
                                                          std::function<bool()> current) {
  auto made = std::make_shared<LexiconSync>(store_, relayBaseUrl_, std::move(account),
                                            std::move(current), this);
  if (limits_) made->setLimits(*limits_);
  return made;
}

// Follows the same order as invalidateVault() and also drops a waiting delayed run, so a change
// made just before a new choice or account does not start one later.
void Synchronisation::invalidateLexicon() {
  ++lexiconGeneration_;
  if (lexiconRun_) lexiconRun_->cancel();
  lexiconRun_.reset();
  if (lexiconTimer_) lexiconTimer_->cancel();
  lexiconTimer_.reset();
  lexiconSyncing_ = false;
  lexiconSyncAgain_ = false;
  lexiconChoiceBusy_ = false;
}

// After a failed read the switch still counts as off, so the current run ends without contacting
// the relay.
QCoro::Task<> Synchronisation::loadLexiconConsent() {
  const std::string user = userId();
  if (lexiconConsentLoaded_ || user.empty()) co_return;
  const std::int64_t generation = lexiconGeneration_;
  try {
    std::string account = user;
    const bool enabled = co_await alive(store_.lexiconConsent(std::move(account)));
    if (generation == lexiconGeneration_ && userId() == user) {
      lexiconSyncEnabled_ = enabled;
      lexiconConsentLoaded_ = true;
    }
  } catch (const ui::state::Abandoned&) {
    throw;
  } catch (...) {
    // Read again by the next run.
  }
}

// Does not test the switch at the start, unlike syncVault(), because the run itself loads the
// consent; this lets the first call after sign-in work.
QCoro::Task<std::optional<LexiconSyncOutcome>> Synchronisation::syncLexicon() {
  std::string user = userId();
  if (disposed_ || user.empty()) co_return std::nullopt;
  if (lexiconSyncing_) {
    lexiconSyncAgain_ = true;
    co_return std::nullopt;
  }
  const std::int64_t generation = lexiconGeneration_;
  const QPointer<Synchronisation> self(this);
  lexiconSyncing_ = true;
  std::optional<LexiconSyncOutcome> outcome;
  try {
    outcome = co_await lexiconRunSteps(generation, std::move(user));
  } catch (const ui::state::Abandoned&) {
    // Something the run waited for went away; this object may still be here.
    if (self) finishLexiconRun(generation);
    throw;
  } catch (...) {
    finishLexiconRun(generation);
    throw;
  }
  finishLexiconRun(generation);
  co_return outcome;
}

QCoro::Task<std::optional<LexiconSyncOutcome>> Synchronisation::lexiconRunSteps(
    std::int64_t generation, std::string user) {
  const auto valid = [this, generation, user] {
    return !disposed_ && lexiconGeneration_ == generation && userId() == user;
  };
  co_await loadLexiconConsent();
  if (!valid() || !lexiconSyncEnabled_ || !showsLexiconSync()) co_return std::nullopt;
  // The dictionary relies on the vault's availability, but asks for it only when it is not already
  // known to be there, whereas a note run asks each time.
  if (!vaultAvailable_) {
    co_await refreshVaultStatus();
    if (!valid() || !vaultAvailable_) co_return std::nullopt;
  }
  // Needed here too, because the refresh above, which also renews the session, may have been
  // skipped.
  co_await renewSession();
  const std::string token = accessToken();
  if (!valid() || token.empty()) co_return std::nullopt;
  std::shared_ptr<LexiconSync> run = makeLexicon(user, valid);
  lexiconRun_ = run;
  QPointer<Synchronisation> self(this);
  // Passed to the run to be called on a merge. The self test comes first because `valid` reads
  // members of this object.
  std::function<QCoro::Task<>()> onMerged = [self, valid]() -> QCoro::Task<> {
    return self ? self->afterMerge(valid) : nothing();
  };
  std::string runToken = token;
  const LexiconSyncOutcome outcome =
      co_await run->runOnce(std::move(runToken), std::move(onMerged));
  if (!valid()) co_return std::nullopt;
  co_return outcome;
}

// Takes the check by value so that it stays usable across the wait, whatever happens to the
// caller's copy. An outdated run does not reload the dictionary.
QCoro::Task<> Synchronisation::afterMerge(std::function<bool()> valid) {
  if (!valid() || !state_) co_return;
  co_await alive(state_->vocabularyPart().reloadDictionary());
  announce();
}

void Synchronisation::finishLexiconRun(std::int64_t generation) {
  if (disposed_ || generation != lexiconGeneration_) return;
  lexiconSyncing_ = false;
  lexiconRun_.reset();
  announce();
  if (lexiconSyncAgain_) {
    lexiconSyncAgain_ = false;
    detach(runLexiconSync(), "dictionary synchronisation");
  }
}

// Each call restarts the delay: changes at 0, 2 and 4 seconds lead to one run at 7 seconds. Until
// the consent has been loaded the switch reads as off and nothing is scheduled.
void Synchronisation::scheduleLexiconSync() {
  if (disposed_ || !lexiconSyncEnabled_ || !showsLexiconSync()) return;
  if (lexiconTimer_) lexiconTimer_->cancel();
  dispatch::Queue& queue = timers_ ? *timers_ : dispatch::mainQueue();
  QPointer<Synchronisation> self(this);
  lexiconTimer_ =
      queue.after(std::chrono::duration_cast<dispatch::Duration>(kLexiconDelay), [self] {
        if (!self || self->disposed_) return;
        // Emptied on firing so that lexiconTimerPending() no longer reports a run that has begun.
        self->lexiconTimer_.reset();
        self->detach(self->runLexiconSync(), "dictionary synchronisation");
      });
}

// Needs no available vault, as the run checks that itself. Unlike setVaultSync(), it leaves the
// switch at its old value during the write and after a failure, and keeps no choice for a retry.
QCoro::Task<bool> Synchronisation::setLexiconSync(bool enabled) {
  const std::string user = userId();
  if (disposed_ || user.empty() || lexiconChoiceBusy_) co_return false;
  invalidateLexicon();
  const std::int64_t generation = lexiconGeneration_;
  lexiconChoiceBusy_ = true;
  announce();
  bool stored = false;
  try {
    std::string account = user;
    co_await alive(store_.setLexiconConsent(std::move(account), enabled));
    if (generation == lexiconGeneration_ && userId() == user) {
      lexiconSyncEnabled_ = enabled;
      lexiconConsentLoaded_ = true;
      // Written once per user. The existing map is copied first so that other users keep their
      // entries: with {a: 100}, user b turning the switch on at 250.9 seconds gives {a: 100, b:
      // 250}.
      if (enabled && !lexiconConsentSeen() && state_) {
        const auto found = state_->marks().find(kLexiconConsentMark);
        Value::Map seen = found != state_->marks().end() && found->second.isMap()
                              ? found->second.asMap()
                              : Value::Map{};
        seen[user] =
            std::chrono::floor<std::chrono::seconds>(clock_.wallNow().time_since_epoch()).count();
        state_->writeMark(kLexiconConsentMark, Value(std::move(seen)));
      }
      if (enabled) detach(runLexiconSync(), "dictionary synchronisation");
      stored = true;
    }
  } catch (const ui::state::Abandoned&) {
    throw;
  } catch (...) {
    // The switch stays as it was.
  }
  if (generation == lexiconGeneration_) {
    lexiconChoiceBusy_ = false;
    announce();
  }
  co_return stored;
}

}  // namespace quendrile::sync
