// Reveal and deletion of recordings: a recording goes with its background work, its note and
// every row of it in the store, its publication records and its folder, which must resolve to
// itself inside the recordings folder before anything is removed.
#include <algorithm>
#include <optional>
#include <system_error>

#include "interface/state/recording/recording_controller.h"

namespace quendrile::ui::state {

QCoro::Task<> RecordingController::reveal(Recording recording) {
  if (!recording) co_return;
  if (!visibleTo(*recording)) {
    setProblem("processing_account");
    co_return;
  }
  co_await live(platform_.reveal(filePath(*recording)));
}

QCoro::Task<> RecordingController::remove(Recording recording) {
  if (busy_ || capturing() || !listed(recording)) co_return;
  if (!visibleTo(*recording)) {
    setProblem("processing_account");
    co_return;
  }
  busy_ = true;
  co_await cancelSpeakerIdentification(recording);
  problem_.reset();
  notify();
  bool failed = false;
  try {
    co_await removeSteps(recording);
  } catch (const std::exception&) {
    failed = true;
  }
  if (failed) problem_ = "storage";
  busy_ = false;
  notify();
}

QCoro::Task<> RecordingController::removeSteps(Recording recording) {
  const std::string id = recording->id;
  co_await stopPlayback();
  // The folder must be the recordings folder's own entry of that name: a folder that is, or
  // passes through, a link elsewhere stops the deletion before anything is removed. A folder
  // that is already gone leaves the rest to delete (a dangling link still exists and is refused).
  const std::string path = directory(*recording);
  std::optional<std::string> folder;
  if (files_->exists(path)) {
    folder = files_->resolvedPath(path);
    if (*folder != files_->resolvedPath(root_) + "/" + id) {
      throw std::system_error(std::make_error_code(std::errc::not_a_directory), "recording path");
    }
  }
  if (const auto run = runs_.extract(id)) co_await live(run.mapped()->cancel());
  speakerSnapshots_.erase(id);
  summaryRequested_.erase(id);
  summaryInFlight_.erase(id);
  summaryRefreshOnly_.erase(id);
  co_await live(api_.deleteRecording(id));
  if (recordingDeleted) co_await live(recordingDeleted(*recording));
  if (folder) files_->removeAll(*folder);
  std::erase(items_, recording);
  interrupted_.erase(id);
  if (notice_ == "recovered" && interrupted_.empty()) notice_.reset();
  if (current_ == recording) current_.reset();
}

}  // namespace quendrile::ui::state
