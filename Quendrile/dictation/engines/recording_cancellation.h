// The cancellation flag of one meeting-recording transcription job, read from the
// recogniser's worker threads while a window runs.
#pragma once

#include <mutex>

namespace quendrile::dictation {

class RecordingCancellation {
 public:
  bool isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }
  void cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }

 private:
  mutable std::mutex mutex_;
  bool cancelled_ = false;
};

}  // namespace quendrile::dictation
