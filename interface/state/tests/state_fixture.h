// One application state over the scripted native end and the scripted store, with a fixed
// wall clock (5 March 2026, 10:00 UTC) and a marks file in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <ostream>

#include "interface/native/dictation_channel.h"
#include "interface/state/app_state.h"
#include "interface/state/tests/event_loop.h"
#include "interface/state/tests/scripted_native.h"
#include "interface/state/tests/scripted_store.h"
#include "interface/state/tests/value_printing.h"
#include "platform/channel/messenger.h"
#include "platform/dispatch/clock.h"

namespace quendrile::ui::state::testing {

inline constexpr std::int64_t kFixedNow = 1772704800;  // 2026-03-05 10:00:00 UTC
inline constexpr const char* kRelayBase = "https://relay.example";

class StateFixture : public ::testing::Test {
 protected:
  StateFixture() { ensureEventLoop(); }
  ~StateFixture() override {
    if (state) {
      settle();
      state.reset();
    }
  }

  // Makes the state (once per test) with the given companions.
  AppState& make(AppStateCompanions companions = {}) {
    if (companions.relayBaseUrl.empty() && !withoutRelay) {
      companions.relayBaseUrl = std::string(kRelayBase);
    }
    state = std::make_unique<AppState>(store, channel, std::string("en"), marks, clock,
                                       std::move(companions));
    QObject::connect(state.get(), &AppState::changed, [this] { ++notifications; });
    return *state;
  }

  // Makes the state when needed and runs one load to its end.
  AppState& loaded(AppStateCompanions companions = {}) {
    if (!state) make(std::move(companions));
    const auto outcome = run(state->load());
    EXPECT_TRUE(outcome.settled);
    EXPECT_EQ(state->loadState(), LoadState::ready)
        << state->settingsPart().error().value_or(std::string());
    return *state;
  }

  // Runs a task of the state and waits for its end.
  template <class T>
  auto await(QCoro::Task<T>&& task) {
    auto outcome = run(std::move(task));
    EXPECT_TRUE(outcome.settled);
    return outcome;
  }

  void forgetCalls() {
    log->lines.clear();
    native.clearCalls();
    store.writes.clear();
  }

  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  std::shared_ptr<channel::Messenger> messenger = channel::Messenger::make();
  ScriptedNative native{messenger, log};
  ScriptedStore store{log};
  QTemporaryDir folder;
  FileLocalMarks marks{folder.filePath(QStringLiteral("marks.json"))};
  dispatch::FakeClock clock{dispatch::Duration::zero(),
                            dispatch::WallTime(std::chrono::seconds(kFixedNow))};
  native::DictationChannel channel{messenger->interface(), kRelayBase};
  std::unique_ptr<AppState> state;
  int notifications = 0;
  // Makes the state as a build with no relay address does.
  bool withoutRelay = false;
};

}  // namespace quendrile::ui::state::testing
