// An application state over the scripted native end and the scripted store, with a fixed wall
// clock and a marks file in a temporary folder: for the screen galleries, which run without the
// test fixtures.
#pragma once

#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "interface/native/dictation_channel.h"
#include "interface/state/app_state.h"
#include "interface/state/tests/scripted_native.h"
#include "interface/state/tests/scripted_store.h"
#include "platform/channel/messenger.h"
#include "platform/dispatch/clock.h"

namespace quendrile::ui::state::testing {

// The interface language of a gallery's pictures: QUENDRILE_GALLERY_LOCALE (its --locale), else
// English.
inline std::string galleryLocale() {
  const char* tag = std::getenv("QUENDRILE_GALLERY_LOCALE");
  return tag != nullptr && *tag != '\0' ? std::string(tag) : std::string("en");
}

struct ScriptedState {
  ScriptedState() = default;
  // A state made with what the account, synchronisation and recording parts hand in.
  explicit ScriptedState(AppStateCompanions companions)
      : state{store, channel, galleryLocale(), marks, clock, std::move(companions)} {}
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
  AppState state{store, channel, galleryLocale(), marks, clock, [this] {
                   AppStateCompanions companions;
                   companions.notes = [this] { return notes; };
                   return companions;
                 }()};
};

}  // namespace quendrile::ui::state::testing
