// The application state with its timers on a manual queue (so the return to idle can be
// stepped through without waiting) and companions that count what the state asks of the
// synchronisation and notes parts.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "interface/src/core/tests/state_fixture.h"
#include "platform/dispatch/manual_queue.h"

namespace quendrile::core::testing {

class DictationFixture : public StateFixture {
 protected:
  DictationFixture() {
    store.rows = {{"language", "en"},
                  {"launch_at_login_synced", "true"},
                  {"history_retention", "30d"},
                  {"processing_mode", "exact_clean"}};
  }

  AppStateCompanions companions() {
    AppStateCompanions made;
    made.timers = &timers;
    made.syncVault = [this] { ++vaultPasses; };
    made.scheduleLexiconSync = [this] { ++lexiconSchedules; };
    made.newNoteAccount = [this] { return noteAccount; };
    made.notes = [this] { return notes; };
    return made;
  }

  AppState& ready() { return loaded(companions()); }

  // Sends one native "state" event and lets the work it starts run to its end.
  void sendState(channel::Value::Map event) {
    native.sendEvent("state", channel::Value(std::move(event)));
    settle();
    settle();
  }

  // Moves the timers' clock on by `milliseconds`, then lets the work they start finish.
  void advance(int milliseconds) {
    timers.advanceBy(std::chrono::milliseconds(milliseconds));
    settle();
  }

  dispatch::ManualQueue timers{"timers"};
  int vaultPasses = 0;
  int lexiconSchedules = 0;
  std::string noteAccount;
  std::vector<native::NoteSummary> notes;
};

}  // namespace quendrile::core::testing
