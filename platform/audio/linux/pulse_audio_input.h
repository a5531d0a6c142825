// AudioInput over a PulseAudio record stream. Buffers arrive on the connection's own main
// loop thread, in float samples at the chosen source's native rate and channel count.
//
// The echo-cancelling source is one the user already has (nothing is loaded into the
// server): a source owned by a module named "module-echo-cancel" (PulseAudio's, and the one
// PipeWire's pulse server offers under that name), or a source that is not a monitor and whose
// name holds "echo-cancel" or "echo_cancel" (PulseAudio's "<master>.echo-cancel", PipeWire's
// "echo-cancel-source"). Of several, the default source itself, then one whose master is the
// default source, then the first in the server's order.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/audio/audio_input.h"
#include "platform/audio/linux/pulse_record_stream.h"

namespace quendrile::platform {

class PulseConnection;

class PulseAudioInput final : public AudioInput, private PulseRecordStream::Listener {
 public:
  // `server`: a PulseAudio server string; empty for the user's own server. `streamName`: the
  // record stream's name as the server lists it; `fragmentSeconds`: the length of its blocks.
  // Nothing is opened until the input is first used.
  explicit PulseAudioInput(std::string server = {}, std::string streamName = "Dictation",
                           double fragmentSeconds = 0.02);
  ~PulseAudioInput() override;
  PulseAudioInput(const PulseAudioInput&) = delete;
  PulseAudioInput& operator=(const PulseAudioInput&) = delete;

  // Linux has no per-application microphone permission: access is decided by the audio
  // server when the stream opens (start throws AudioAccessDenied when it refuses).
  bool isAuthorized() override { return true; }
  bool supportsDeviceSelection() const override { return true; }
  bool setCurrentDevice(std::uint32_t deviceId) override;
  void useSystemDefault() override;
  bool useEchoCancellingSource() override;
  std::optional<AudioFormat> inputFormat() override;
  void installTap(Tap tap) override;
  void removeTap() override;
  void start() override;
  void stop() override;
  void setConfigurationChangeHandler(std::function<void()> handler) override;

 private:
  PulseConnection& connection();  // connects or reconnects; throws AudioInputError
  void onBlock(const AudioBufferView& block) override;
  void onStreamChanged() override;
  void stopLocked();

  std::string server_;
  std::string streamName_;
  double fragmentSeconds_;
  std::unique_ptr<PulseConnection> connection_;
  std::optional<std::string> sourceName_;  // nothing: the server's default source
  std::optional<AudioFormat> format_;      // as last answered by inputFormat()
  std::unique_ptr<PulseRecordStream> stream_;
  std::optional<std::string> defaultSource_;  // while recording: the server's default source
  // Changed and called only under the main loop's lock once connected.
  Tap tap_;
  std::function<void()> changeHandler_;
};

}  // namespace quendrile::platform
