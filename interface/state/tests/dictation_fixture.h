// The application state with its timers on a manual queue (so the return to idle can be
// stepped through without waiting) and companions that count what the state asks of the
// synchronisation and notes parts.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "interface/state/tests/state_fixture.h"
#include "platform/dispatch/manual_queue.h"

namespace quendrile::ui::state::testing {

// `Base` is the state fixture underneath: the scripted store, or the store facade.
template <class Base = StateFixture>
class DictationFixtureOn : public Base {
 protected:
  DictationFixtureOn() {
    this->store.rows = {{"language", "en"},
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

  AppState& ready() { return this->loaded(companions()); }

  // Sends one native "state" event and lets the work it starts run to its end.
  void sendState(channel::Value::Map event) {
    this->native.sendEvent("state", channel::Value(std::move(event)));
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

using DictationFixture = DictationFixtureOn<>;

}  // namespace quendrile::ui::state::testing
