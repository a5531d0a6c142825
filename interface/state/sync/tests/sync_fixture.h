// Devices for the synchronisation tests: each one an application state over the real store (a
// database file in its own temporary folder, through the facade and its worker), with its own
// scripted native end, account side, note actions and synchronisation, signed in against one
// loopback relay that also answers the account backend's session renewal.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>

#include "interface/native/core_exception.h"
#include "interface/native/store_facade.h"
#include "interface/state/account/account_flows.h"
#include "interface/state/account/auth_api.h"
#include "interface/state/notes/note_actions.h"
#include "interface/state/sync/synchronisation.h"
#include "interface/state/sync/testing/loopback_relay.h"
#include "interface/state/tests/event_loop.h"
#include "interface/state/tests/scripted_native.h"
#include "interface/state/tests/value_printing.h"
#include "platform/channel/messenger.h"
#include "platform/dispatch/clock.h"
#include "platform/dispatch/manual_queue.h"
#include "platform/shell/fake/fake_shell_services.h"

namespace quendrile::sync::testing {

using channel::Value;
using ui::state::testing::run;
using ui::state::testing::settle;
using ui::state::testing::spinUntil;

// Also the starting wall time of each device's clock, so times can be compared exactly until a
// test advances it.
inline constexpr std::int64_t kNow = 1772704800;  // 2026-03-05 10:00:00 UTC
inline constexpr const char* kUser = "user-1";

// A token answer of the backend's renewal for `userId`.
inline QByteArray renewedTokens(const std::string& userId, const std::string& access) {
  // The refresh token is derived from the access token: "t2" gives "r-t2". Both arguments are
  // pasted in without escaping, so they must not contain quotes or backslashes.
  return QByteArray::fromStdString(
      R"({"access_token":")" + access + R"(","refresh_token":"r-)" + access +
      R"(","expires_in":3600,"user":{"id":")" + userId +
      R"(","email":"ada@example.com","app_metadata":{"provider":"email"}}})");
}

// A task failing as the store reports a failure.
template <class T>
struct StoreFailure {
  // The co_return, though never reached, makes this a coroutine. The exception is therefore stored
  // in the task and surfaces when it is awaited, as with a real store call; in a plain function it
  // would be thrown at the call itself.
  static QCoro::Task<T> make() {
    throw native::CoreException("disk I/O error");
    co_return T{};
  }
};
template <>
struct StoreFailure<void> {
  // A separate version because void has no value to return.
  static QCoro::Task<void> make() {
    throw native::CoreException("disk I/O error");
    co_return;
  }
};

// A store whose chosen operations fail as the store would report a failure; the rest go to the
// real store.
class FailingStore : public native::SyncStore {
 public:
  // Only a reference is kept, so the real store has to outlive this one.
  explicit FailingStore(native::SyncStore& real) : real_(real) {}
  // Operation names spelled exactly as the methods are; a name that matches none has no effect and
  // raises no error.
  std::set<std::string> failing;

// Each override compares its own name, turned into text, with the set at the moment of the call,
// so a test can change the set between calls. The parameter and argument lists are parenthesised
// because they contain commas; a Result type with a comma of its own outside parentheses would
// split into two macro arguments.
#define QUENDRILE_PASS(name, Result, params, args)                    \
  QCoro::Task<Result> name params override {                          \
    if (failing.contains(#name)) return StoreFailure<Result>::make(); \
    return real_.name args;                                           \
  }
  QUENDRILE_PASS(listNotes, std::vector<native::NoteSummary>, (std::int64_t fade, std::int64_t now),
                 (fade, now))
  QUENDRILE_PASS(getNote, std::optional<Value::Map>, (std::string id), (std::move(id)))
  QUENDRILE_PASS(saveNote, std::string, (Value::Map note, std::optional<std::string> account),
                 (std::move(note), std::move(account)))
  QUENDRILE_PASS(saveLocalNote, std::string, (Value::Map note), (std::move(note)))
  QUENDRILE_PASS(deleteNote, bool, (std::string id), (std::move(id)))
  QUENDRILE_PASS(resolveNoteConflict, bool, (std::string id, bool keep), (std::move(id), keep))
  QUENDRILE_PASS(vaultConsent, bool, (std::string account), (std::move(account)))
  QUENDRILE_PASS(setVaultConsent, void, (std::string account, bool on), (std::move(account), on))
  QUENDRILE_PASS(pendingNoteIds, std::vector<std::string>, (std::optional<std::string> a),
                 (std::move(a)))
  QUENDRILE_PASS(markNoteSynced, bool,
                 (std::string id, std::int64_t at, std::int64_t rev, std::optional<std::string> a),
                 (std::move(id), at, rev, std::move(a)))
  QUENDRILE_PASS(syncCursor, std::int64_t, (std::optional<std::string> a), (std::move(a)))
  QUENDRILE_PASS(setSyncCursor, void, (std::int64_t c, std::optional<std::string> a),
                 (c, std::move(a)))
  QUENDRILE_PASS(mergeRemoteNote, std::string,
                 (Value::Map remote, std::int64_t rev, std::optional<std::string> a),
                 (std::move(remote), rev, std::move(a)))
  QUENDRILE_PASS(lexiconConsent, bool, (std::string account), (std::move(account)))
  QUENDRILE_PASS(setLexiconConsent, void, (std::string account, bool on), (std::move(account), on))
  QUENDRILE_PASS(claimLexicon, bool, (std::string account), (std::move(account)))
  QUENDRILE_PASS(lexiconExport, Value::Map, (), ())
  QUENDRILE_PASS(lexiconMerge, native::LexiconMergeReport, (Value::Map remote), (std::move(remote)))
#undef QUENDRILE_PASS

 private:
  native::SyncStore& real_;
};

// One device.
struct Device {
  // `relayBase` stands in for the relay's address (the empty text: no relay configured).
  explicit Device(LoopbackRelay& relay, dispatch::Queue* timers = nullptr,
                  std::optional<std::string> relayBase = std::nullopt) {
    // The override reaches the synchronisation alone. The account side and the application state
    // below still get the relay's real address.
    const std::string base = relayBase.value_or(relay.base());
    // The calls to run() below need an event loop, so this comes before the first of them.
    ui::state::testing::ensureEventLoop();
    auto opened = run(native::NativeQuendrileApi::open(
        folder.filePath(QStringLiteral("quendrile.db")).toStdString()));
    EXPECT_TRUE(opened.value.has_value()) << opened.failure();
    facade = std::move(*opened.value);
    // The note actions and the synchronisation work through this wrapper while the application
    // state gets the real store, so injected failures do not touch the state's own loading and
    // saving.
    failing = std::make_unique<FailingStore>(*facade);
    api = std::make_unique<account::AuthApi>(
        *account::AuthConfig::fromBuild(relay.base(), "anon", "https://site.example"), browser,
        clock);
    // Construction runs in two rounds. The synchronisation adds its part to the services before
    // the account flows take them, and all three add theirs to the companions before the state
    // takes those. Only then does the state exist for them to attach to.
    account::AccountServices services;
    services.authApi = api.get();
    services.relayBaseUrl = relay.base();
    notes = std::make_unique<notes::NoteActions>(*failing, channel, clock);
    sync = std::make_unique<Synchronisation>(*failing, base, clock);
    sync->fillAccountServices(services);
    flows = std::make_unique<account::AccountFlows>(std::move(services), clock);
    ui::state::AppStateCompanions companions;
    companions.relayBaseUrl = relay.base();
    companions.timers = timers;
    flows->fillCompanions(companions);
    notes->fillCompanions(companions);
    sync->fillCompanions(companions);
    state = std::make_unique<ui::state::AppState>(*facade, channel, "en", marks, clock,
                                                  std::move(companions));
    // Connected before the attaching and loading, which may count as well, so tests compare
    // against a value taken later and not against zero.
    QObject::connect(state.get(), &ui::state::AppState::changed, [this] { ++notifications; });
    flows->attach(*state);
    notes->attach(*state);
    // Last, because it is also given the account flows and the note actions, both attached by now.
    sync->attach(*state, *flows, notes.get());
    run(state->load());
    EXPECT_EQ(state->loadState(), ui::state::LoadState::ready)
        << state->settingsPart().error().value_or("");
  }
  ~Device() {
    // Lets queued work finish while everything it may use still exists. The state goes first, then
    // the objects that were attached to it, and the store is closed last because they work on it.
    settle();
    if (state) state->dispose();
    state.reset();
    sync.reset();
    notes.reset();
    flows.reset();
    // Waits until the store has really closed. The temporary folder with the database file is
    // declared before the facade and so is removed after it.
    run([](QFuture<void> closed) -> QCoro::Task<> { co_await closed; }(facade->dispose()));
  }

  // Signs in as `user` with a session `secondsLeft` from expiry.
  void signIn(const std::string& user = kUser, std::int64_t secondsLeft = 3600,
              const std::string& token = "token-1") {
    account::AuthSession session;
    session.userId = user;
    session.accessToken = token;
    session.refreshToken = "refresh-" + token;
    // Counted from kNow and not from the device clock: after advancing the clock by 60 seconds, a
    // session made with 3600 has 3540 left. Zero or less gives a session that has already expired.
    session.expiresAt = kNow + secondsLeft;
    session.email = "ada@example.com";
    flows->setSession(session);
  }
  // Signed in, the vault status read and note synchronisation switched on (its first run
  // waited for).
  void signInWithVault(const std::string& user = kUser) {
    signIn(user);
    // The availability checked next comes from this answer, so it must precede the switch. As in
    // any helper, a failed ASSERT leaves this function only.
    run(sync->refreshVaultStatus());
    ASSERT_TRUE(sync->vaultAvailable());
    ASSERT_TRUE(run(sync->setVaultSync(true)).value.value_or(false));
    idle();
  }
  // Turns the loop until no note or dictionary run is going on.
  void idle() {
    // Watches runs in progress only. A dictionary run still waiting for its delay is not one, so
    // advance the timer queue before calling this.
    spinUntil([this] { return !sync->vaultSyncing() && !sync->lexiconSyncing(); });
    settle();
  }

  // Members are initialised in this order, and several depend on earlier ones: the native end
  // needs the messenger and the log, the channel needs the messenger, and the marks file needs the
  // folder.
  std::shared_ptr<ui::state::testing::CallLog> log =
      std::make_shared<ui::state::testing::CallLog>();
  std::shared_ptr<channel::Messenger> messenger = channel::Messenger::make();
  ui::state::testing::ScriptedNative native{messenger, log};
  native::DictationChannel channel{messenger->interface(), "https://relay.example"};
  QTemporaryDir folder;
  ui::state::FileLocalMarks marks{folder.filePath(QStringLiteral("marks.json"))};
  // The first value is the elapsed time, starting at zero; the second is the wall time that notes
  // and sessions are stamped against.
  dispatch::FakeClock clock{dispatch::Duration::zero(),
                            dispatch::WallTime(std::chrono::seconds(kNow))};
  platform::fake::FakeUrlOpener browser;
  // Declared before the wrapper that refers to it, so the wrapper is destroyed first.
  std::unique_ptr<native::NativeQuendrileApi> facade;
  std::unique_ptr<FailingStore> failing;
  std::unique_ptr<account::AuthApi> api;
  std::unique_ptr<account::AccountFlows> flows;
  std::unique_ptr<notes::NoteActions> notes;
  std::unique_ptr<Synchronisation> sync;
  std::unique_ptr<ui::state::AppState> state;
  int notifications = 0;
};

}  // namespace quendrile::sync::testing
