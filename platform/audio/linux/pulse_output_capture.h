// OutputCapture over PulseAudio: a record stream named "Quendrile Capture" on the monitor
// source of a sink. The stream is never moved to another source: when the sink goes away the
// stream ends, so it can never record a microphone in the sink's place.
#pragma once

#include <memory>
#include <string>

#include "platform/audio/linux/pulse_record_stream.h"
#include "platform/audio/output_capture.h"

namespace quendrile::platform {

class PulseConnection;

class PulseOutputCapture final : public OutputCapture, private PulseRecordStream::Listener {
 public:
  static constexpr const char* kStreamName = "Quendrile Capture";
  // Blocks of 5 ms: a filter source (a remapped monitor, say) may hand its streams their data a
  // block late, so a microphone recorded beside this stream with blocks as short lines up
  // within about one.
  static constexpr double kFragmentSeconds = 0.005;

  // `server`: a PulseAudio server string; empty for the user's own server.
  explicit PulseOutputCapture(std::string server = {});
  ~PulseOutputCapture() override;
  PulseOutputCapture(const PulseOutputCapture&) = delete;
  PulseOutputCapture& operator=(const PulseOutputCapture&) = delete;

  void start(const std::string& output, AudioInput::Tap tap) override;
  void stop() override;

 private:
  void onBlock(const AudioBufferView& block) override;
  void onStreamChanged() override {}

  std::string server_;
  std::unique_ptr<PulseConnection> connection_;
  std::unique_ptr<PulseRecordStream> stream_;
  AudioInput::Tap tap_;  // changed and called under the loop's lock
};

}  // namespace quendrile::platform
