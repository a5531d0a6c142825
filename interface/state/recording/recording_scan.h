// The start-up scan of the recordings folder: every folder directly inside it that holds a
// session file is read strictly; valid ones are kept (interrupted ones turned back to
// "paused" in memory), invalid ones are reported and left exactly as they are.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/state/recording/local_recording.h"
#include "interface/state/recording/recording_files.h"

namespace quendrile::ui::state {

struct RecordingScan {
  // Newest createdAt first; equal times keep the folders' name order.
  std::vector<std::shared_ptr<LocalRecording>> items;
  // Recordings reopened as "paused", in the folders' name order.
  std::vector<std::string> reopened;
  // "recovery" when a folder failed a test, "storage" when the folder could not be created or
  // listed (the recordings accepted until then stay).
  std::optional<std::string> problem;
};

RecordingScan scanRecordings(const std::string& root, RecordingFiles& files);

// One recording folder's session file read by the scan's rules; SessionFileError,
// std::system_error or a decoding failure when it is refused.
LocalRecording readSession(const std::string& root, const std::string& name, RecordingFiles& files);

}  // namespace quendrile::ui::state
