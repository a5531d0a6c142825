// AudioInput over a PulseAudio record stream. Buffers arrive on the connection's own main
// loop thread, in float samples at the chosen source's native rate and channel count.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/audio/audio_input.h"

struct pa_stream;

namespace quendrile::platform {

class PulseConnection;

class PulseAudioInput final : public AudioInput {
 public:
  // `server`: a PulseAudio server string; empty for the user's own server. Nothing is
  // opened until the input is first used.
  explicit PulseAudioInput(std::string server = {});
  ~PulseAudioInput() override;
  PulseAudioInput(const PulseAudioInput&) = delete;
  PulseAudioInput& operator=(const PulseAudioInput&) = delete;

  // Linux has no per-application microphone permission: access is decided by the audio
  // server when the stream opens.
  bool isAuthorized() override { return true; }
  bool supportsDeviceSelection() const override { return true; }
  bool setCurrentDevice(std::uint32_t deviceId) override;
  void useSystemDefault() override;
  std::optional<AudioFormat> inputFormat() override;
  void installTap(Tap tap) override;
  void removeTap() override;
  void start() override;
  void stop() override;

 private:
  PulseConnection& connection();  // connects or reconnects; throws AudioInputError
  static void onRead(pa_stream* stream, std::size_t bytes, void* self);
  static void onState(pa_stream* stream, void* self);
  void stopLocked();

  std::string server_;
  std::unique_ptr<PulseConnection> connection_;
  std::optional<std::string> sourceName_;  // nothing: the server's default source
  std::optional<AudioFormat> format_;      // as last answered by inputFormat()
  AudioFormat streamFormat_;               // of the running stream
  pa_stream* stream_ = nullptr;
  Tap tap_;  // changed and called only under the main loop's lock once connected
};

}  // namespace quendrile::platform
