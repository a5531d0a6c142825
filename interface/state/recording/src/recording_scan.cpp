/*
 * Rebuilds the list of recordings from the folders under the root. Each folder with a session file
 * is loaded through readSession; one that fails to load is skipped and reported as "recovery",
 * while the others still appear. Recordings without finished output come back paused, and the
 * result is sorted newest first.
 */
#include "interface/state/recording/recording_scan.h"

#include <algorithm>
#include <exception>

#include "interface/native/json_values.h"

namespace quendrile::ui::state {

LocalRecording readSession(const std::string& root, const std::string& name,
                           RecordingFiles& files) {
  const std::string text =
      files.readSessionFile(root + "/" + name + "/" + LocalRecording::sessionFileName);
  LocalRecording recording = LocalRecording::fromJson(native::valueFromJsonText(text));
  // The throw makes scanRecordings skip the folder.
  if (recording.id != name) throw SessionFileError("the session file names another folder");
  return recording;
}

RecordingScan scanRecordings(const std::string& root, RecordingFiles& files) {
  RecordingScan scan;
  std::vector<std::string> folders;
  try {
    files.createDirectories(root);
    folders = files.listFolders(root);
  } catch (const std::exception&) {
    scan.problem = "storage";
    return scan;
  }
  for (const std::string& name : folders) {
    const std::string folder = root + "/" + name;
    try {
      if (!files.exists(folder + "/" + LocalRecording::sessionFileName)) continue;
    } catch (const std::exception&) {
      scan.problem = "storage";
      // Ends the scan but keeps the recordings read so far, which are still sorted and returned.
      break;
    }
    try {
      // No merge runs yet: a staged file here is what a killed one left.
      files.removeStagedMerges(folder);
    } catch (const std::exception&) {
    }
    std::shared_ptr<LocalRecording> recording;
    bool complete = false;
    try {
      recording = std::make_shared<LocalRecording>(readSession(root, name, files));
      complete = recording->phase == RecordingPhase::saved &&
                 files.isRegularFile(folder + "/" + LocalRecording::outputFileName);
    } catch (const std::exception&) {
      scan.problem = "recovery";
      continue;
    }
    // A session marked saved whose output file is missing is reopened too; its id goes into
    // reopened.
    if (!complete) {
      recording->phase = RecordingPhase::paused;
      scan.reopened.push_back(recording->id);
    }
    scan.items.push_back(std::move(recording));
  }
  // Stable, so recordings with equal createdAt keep the order of the folder listing.
  std::stable_sort(scan.items.begin(), scan.items.end(),
                   [](const auto& a, const auto& b) { return a->createdAt > b->createdAt; });
  return scan;
}

}  // namespace quendrile::ui::state
