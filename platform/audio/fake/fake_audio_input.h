// A scriptable AudioInput for tests: fixed authorisation, devices and format, and buffers fed
// from generated samples or a WAV file, on the caller's thread or on a thread of its own.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_input.h"
#include "platform/audio/wav_file.h"

namespace quendrile::platform {

class FakeAudioInput final : public AudioInput {
 public:
  FakeAudioInput() = default;
  ~FakeAudioInput() override;
  FakeAudioInput(const FakeAudioInput&) = delete;
  FakeAudioInput& operator=(const FakeAudioInput&) = delete;

  // Script, set before use.
  bool authorized = true;
  bool deviceSelection = true;
  std::set<std::uint32_t> usableDevices;  // devices setCurrentDevice accepts
  std::optional<AudioFormat> format = AudioFormat{48000, 1, SampleType::float32};
  std::optional<std::string> startError;  // start() throws it once set
  bool accessDenied = false;              // start() throws AudioAccessDenied
  bool echoCancellingSource = false;      // useEchoCancellingSource finds one

  // What was done to it.
  std::vector<std::uint32_t> deviceAttempts;   // every setCurrentDevice call, in order
  std::optional<std::uint32_t> currentDevice;  // nothing: the system default
  int systemDefaultCalls = 0;
  bool usingEchoCancellingSource = false;  // chosen by the last device call
  int startCalls = 0;
  bool running() const;
  bool hasTap() const;

  bool isAuthorized() override { return authorized; }
  bool supportsDeviceSelection() const override { return deviceSelection; }
  bool setCurrentDevice(std::uint32_t deviceId) override;
  void useSystemDefault() override;
  std::optional<AudioFormat> inputFormat() override { return format; }
  void installTap(Tap tap) override;
  void removeTap() override;
  bool useEchoCancellingSource() override;
  void start() override;
  void stop() override;
  void setConfigurationChangeHandler(std::function<void()> handler) override;

  // Calls the configuration-change handler on the calling thread, as the engine's thread
  // would; answers whether there was one.
  bool changeConfiguration();

  // Delivers interleaved bytes in `format` to the tap, `framesPerBuffer` frames at a time,
  // on the calling thread; does nothing when stopped or without a tap. With a `hostTime`,
  // buffers carry it advanced by the frames before them; without one, 0 (unknown).
  void deliver(std::span<const std::uint8_t> bytes, std::uint32_t framesPerBuffer,
               double hostTime = 0);
  void deliver(std::span<const float> samples, std::uint32_t framesPerBuffer, double hostTime = 0);
  void deliver(const WavAudio& audio, std::uint32_t framesPerBuffer);

  // Delivers from a thread of its own, as a device does; waitUntilPlayed joins it.
  void play(std::vector<std::uint8_t> bytes, std::uint32_t framesPerBuffer);
  void waitUntilPlayed();

 private:
  mutable std::mutex mutex_;  // guards the tap, the handler and `running_`; held while they run
  Tap tap_;
  std::function<void()> changeHandler_;
  bool running_ = false;
  std::thread player_;
};

}  // namespace quendrile::platform
