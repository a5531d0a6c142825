// An application state over the scripted native end and the scripted store, with a fixed wall
// clock and a marks file in a temporary folder: for the screen galleries, which run without the
// test fixtures.
#pragma once

#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <string>

#include "interface/native/dictation_channel.h"
#include "interface/state/app_state.h"
#include "interface/state/tests/scripted_native.h"
#include "interface/state/tests/scripted_store.h"
#include "platform/channel/messenger.h"
#include "platform/dispatch/clock.h"

namespace quendrile::core::testing {

struct ScriptedState {
  ScriptedState() = default;
  // A state made with what the account, synchronisation and recording parts hand in.
  explicit ScriptedState(AppStateCompanions companions)
      : state{store, channel, std::string("en"), marks, clock, std::move(companions)} {}
  ~ScriptedState() { state.dispose(); }

  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  std::shared_ptr<channel::Messenger> messenger = channel::Messenger::make();
  ScriptedNative native{messenger, log};
  ScriptedStore store{log};
  QTemporaryDir folder;
  FileLocalMarks marks{folder.filePath(QStringLiteral("marks.json"))};
  dispatch::FakeClock clock{dispatch::Duration::zero(),
                            dispatch::WallTime(std::chrono::seconds(1772704800))};
  native::DictationChannel channel{messenger->interface(), "https://relay.example"};
  // The notes the state's dictionary suggestions are drawn from.
  std::vector<native::NoteSummary> notes;
  AppState state{store, channel, std::string("en"), marks, clock, [this] {
                   AppStateCompanions companions;
                   companions.notes = [this] { return notes; };
                   return companions;
                 }()};
};

}  // namespace quendrile::core::testing
