// The note vault and dictionary synchronisation of the application state: the consent
// switches, the vault's availability, the runs with their coalescing and the 3-second delayed
// dictionary run, all thrown away when the signed-in account changes. A companion of the
// state: it fills the state's synchronisation companions and the account's after-sign-in and
// start-up hooks; the screens reach it through AppState::synchronisation().
#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "interface/native/sync_store.h"
#include "interface/state/account/account_flows.h"
#include "interface/state/app_state.h"
#include "interface/state/cloud/cloud_http.h"
#include "interface/state/notes/note_actions.h"
#include "interface/state/sync/lexicon_sync.h"
#include "interface/state/sync/vault_sync.h"
#include "platform/dispatch/clock.h"
#include "platform/dispatch/queue.h"

namespace quendrile::sync {

// The delay between the last dictionary change and its synchronisation run.
inline constexpr std::chrono::seconds kLexiconDelay{3};

class Synchronisation : public QObject {
  Q_OBJECT

 public:
  // The store and clock outlive this object. An empty relay address: the vault is never
  // available and nothing is sent.
  Synchronisation(native::SyncStore& store, std::string relayBaseUrl, const dispatch::Clock& clock);
  ~Synchronisation() override;

  // The account's after-sign-in and start-up hooks (vault status, then a dictionary run).
  void fillAccountServices(account::AccountServices& services);
  // The state's companions: the runs, the delayed dictionary run (on `companions.timers`),
  // the new-note account and the invalidation at disposal.
  void fillCompanions(ui::state::AppStateCompanions& companions);
  // Joins the state, its account side and the note actions (whose syncVault and
  // newNoteAccount it fills); registers on the account changes.
  void attach(ui::state::AppState& state, account::AccountFlows& account,
              notes::NoteActions* notes);

  // --- Note vault ---
  std::int64_t vaultGeneration() const { return vaultGeneration_; }
  bool vaultConsentLoaded() const { return vaultConsentLoaded_; }
  bool vaultConsent() const { return vaultConsent_; }
  bool vaultAvailable() const { return vaultAvailable_; }
  bool vaultChecking() const { return vaultChecking_; }
  bool vaultChoiceBusy() const { return vaultChoiceBusy_; }
  bool vaultChoiceFailed() const { return vaultChoiceFailed_; }
  const std::optional<bool>& vaultPendingChoice() const { return vaultPendingChoice_; }
  bool vaultSyncing() const { return vaultSyncing_; }
  // The vault is available, its consent read and on, and a user with a token is signed in.
  bool canSync() const;
  // The signed-in user id while note synchronisation is read and on; else empty.
  std::string newNoteAccount() const;

  QCoro::Task<> refreshVaultStatus();
  // The run's outcome; nothing when no run took place or it stopped being current.
  QCoro::Task<std::optional<SyncOutcome>> syncVault();
  QCoro::Task<bool> setVaultSync(bool enabled);
  QCoro::Task<> retryVaultChoice();

  // --- Dictionary ---
  std::int64_t lexiconGeneration() const { return lexiconGeneration_; }
  bool lexiconConsentLoaded() const { return lexiconConsentLoaded_; }
  bool lexiconSyncEnabled() const { return lexiconSyncEnabled_; }
  bool lexiconChoiceBusy() const { return lexiconChoiceBusy_; }
  bool lexiconSyncing() const { return lexiconSyncing_; }
  bool lexiconTimerPending() const { return lexiconTimer_.has_value(); }
  // A user with a non-empty user id is signed in.
  bool showsLexiconSync() const;
  // The marks' "lexicon_consent" holds a whole number for the signed-in user.
  bool lexiconConsentSeen() const;

  QCoro::Task<std::optional<LexiconSyncOutcome>> syncLexicon();
  QCoro::Task<bool> setLexiconSync(bool enabled);
  // A run 3 seconds after the last call, while the switch is on.
  void scheduleLexiconSync();

  // Stops everything (the state's disposal); nothing runs or announces afterwards.
  void invalidate();
  // Emits changed() while attached and not invalidated.
  void announce();

  // Stands in for the relay's time limits in tests.
  void setRelayLimits(cloud::CloudLimits limits) { limits_ = limits; }

 Q_SIGNALS:
  // The switches, the running flags, the last results or a failure changed.
  void changed();

 private:
  template <class T>
  QCoro::Task<T> alive(QCoro::Task<T> task) {
    return ui::state::whileAlive(this, std::move(task));
  }
  std::optional<account::AuthSession> session() const;
  std::string userId() const;
  std::string accessToken() const;
  void detach(QCoro::Task<> task, std::string_view what);
  QCoro::Task<> renewSession();
  QCoro::Task<> runVaultSync();
  QCoro::Task<> runLexiconSync();
  QCoro::Task<> afterMerge(std::function<bool()> valid);
  void onAccountChange();
  void invalidateVault();
  void invalidateLexicon();
  std::shared_ptr<VaultSync> makeVault(std::string account, std::function<bool()> current);
  std::shared_ptr<LexiconSync> makeLexicon(std::string account, std::function<bool()> current);
  QCoro::Task<std::optional<SyncOutcome>> vaultRunSteps(std::int64_t generation, std::string user);
  void finishVaultRun(std::int64_t generation);
  QCoro::Task<std::optional<LexiconSyncOutcome>> lexiconRunSteps(std::int64_t generation,
                                                                 std::string user);
  void finishLexiconRun(std::int64_t generation);
  QCoro::Task<> loadLexiconConsent();

  native::SyncStore& store_;
  std::string relayBaseUrl_;
  const dispatch::Clock& clock_;
  dispatch::Queue* timers_ = nullptr;
  QPointer<ui::state::AppState> state_;
  QPointer<account::AccountFlows> account_;
  QPointer<notes::NoteActions> notes_;
  std::uint64_t accountListener_ = 0;
  bool disposed_ = false;
  std::optional<cloud::CloudLimits> limits_;

  std::int64_t vaultGeneration_ = 0;
  bool vaultConsentLoaded_ = false;
  bool vaultConsent_ = false;
  bool vaultAvailable_ = false;
  bool vaultChecking_ = false;
  bool vaultChoiceBusy_ = false;
  bool vaultChoiceFailed_ = false;
  std::optional<bool> vaultPendingChoice_;
  bool vaultSyncing_ = false;
  bool vaultSyncAgain_ = false;
  std::shared_ptr<VaultSync> vaultRun_;
  std::shared_ptr<VaultSync> vaultProbe_;

  std::int64_t lexiconGeneration_ = 0;
  bool lexiconConsentLoaded_ = false;
  bool lexiconSyncEnabled_ = false;
  bool lexiconChoiceBusy_ = false;
  bool lexiconSyncing_ = false;
  bool lexiconSyncAgain_ = false;
  std::optional<dispatch::DelayedWork> lexiconTimer_;
  std::shared_ptr<LexiconSync> lexiconRun_;
};

}  // namespace quendrile::sync
