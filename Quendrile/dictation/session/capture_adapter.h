// The microphone capture of the speech engines, seen through the session's capture interface.
#pragma once

#include <memory>

#include "Quendrile/dictation/engines/audio_capture.h"
#include "Quendrile/dictation/session/session_engines.h"

namespace quendrile::dictation {

// Passes the session's capture calls on to one shared AudioCapture and keeps no state beyond that
// pointer, which must not be null because the methods dereference it.
class AudioCaptureAdapter final : public SessionCapture {
 public:
  explicit AudioCaptureAdapter(std::shared_ptr<AudioCapture> capture)
      : capture_(std::move(capture)) {}

  void start() override { capture_->start(); }
  std::vector<float> stop() override { return capture_->stop(); }
  void discard() override { capture_->discard(); }
  SamplesAfter samples(std::int64_t after) const override {
    // The engine's answer is repacked as the session's own type: the samples are moved out of the
    // local, and the position to continue from goes through unchanged.
    auto taken = capture_->samples(after);
    return {std::move(taken.samples), taken.next};
  }
  float level() const override { return capture_->level(); }
  float sessionRms() const override { return capture_->sessionRms(); }
  void setInputDeviceUID(const std::string& uid) override { capture_->setInputDeviceUID(uid); }
  void setInputDeviceFallbacks(const std::vector<std::string>& uids) override {
    capture_->setInputDeviceFallbacks(uids);
  }

  // The reference stays valid only while some owner, such as this adapter, holds the shared
  // pointer.
  AudioCapture& capture() { return *capture_; }

 private:
  std::shared_ptr<AudioCapture> capture_;
};

}  // namespace quendrile::dictation
