// Microphone capture for one dictation at a time: the chosen input device converted to 16 kHz
// mono float samples, kept in memory in ten-second buffers, with its level and loudness.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/audio/audio_converter.h"
#include "platform/audio/audio_input.h"
#include "platform/audio/input_devices.h"
#include "platform/dispatch/queue.h"
#include "platform/dispatch/timer.h"

namespace quendrile::dictation {

class AudioCapture {
 public:
  class CaptureError : public std::runtime_error {
   public:
    enum class Kind { engineFailed, notAuthorized, noInput, converterUnavailable };

    static CaptureError engineFailed(const std::string& message);
    static CaptureError notAuthorized();
    static CaptureError noInput();
    static CaptureError converterUnavailable();

    Kind kind() const { return kind_; }
    // The engine's own description for engineFailed, empty otherwise.
    const std::string& message() const { return message_; }

   private:
    CaptureError(Kind kind, const std::string& description, std::string message)
        : std::runtime_error(description), kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
  };

  struct SamplesAfter {
    std::vector<float> samples;
    std::int64_t next = 0;
  };

  using ConverterFactory = std::function<std::unique_ptr<platform::AudioConverter>(
      const platform::AudioFormat& input, const platform::AudioFormat& output)>;

  static constexpr double sampleRate = 16000.0;
  static constexpr std::size_t bufferSamples = 160'000;  // ten seconds
  static constexpr std::size_t spareBuffers = 2;
  static constexpr std::size_t filledReserve = 4096;
  static constexpr std::size_t filledMinimumFree = 64;

  // `keeperQueue`: where the spare-buffer keeper runs; nothing gives the capture its own
  // serial queue. Nothing is opened here.
  AudioCapture(std::shared_ptr<platform::AudioInput> input,
               std::shared_ptr<const platform::InputDevices> devices,
               ConverterFactory makeConverter = platform::makeAudioConverter,
               std::shared_ptr<dispatch::Queue> keeperQueue = nullptr);
  // Stops and drops whatever is running.
  ~AudioCapture();
  AudioCapture(const AudioCapture&) = delete;
  AudioCapture& operator=(const AudioCapture&) = delete;

  // Main thread. Throws CaptureError. Does nothing while running.
  void start();
  // Main thread. Every sample since start, in order; empty when not running. Throws noInput
  // when it ran but captured nothing.
  std::vector<float> stop();
  // Main thread. Stops and drops all samples; never fails.
  void discard();

  // Any thread. The samples stored from `position` on, and the position after them.
  SamplesAfter samples(std::int64_t after) const;
  // Any thread. Peak of the latest converted buffer.
  float level() const;
  // Any thread. Root mean square of every sample since start (0 before any).
  float sessionRms() const;
  // Any thread. Seconds captured since start.
  double duration() const;

  // Main thread. The device choice takes effect at the next start.
  const std::string& activeDeviceUID() const { return activeDeviceUID_; }
  const std::string& inputDeviceUID() const { return inputDeviceUID_; }
  void setInputDeviceUID(std::string uid) { inputDeviceUID_ = std::move(uid); }
  const std::vector<std::string>& inputDeviceFallbacks() const { return inputDeviceFallbacks_; }
  void setInputDeviceFallbacks(std::vector<std::string> uids) {
    inputDeviceFallbacks_ = std::move(uids);
  }

  bool isRunning() const { return isRunning_; }

  // Any thread. How the stored samples are laid out, for diagnostics.
  struct StorageStats {
    std::size_t filledBuffers = 0;
    std::size_t currentSamples = 0;
    std::size_t spareBuffers = 0;
    std::size_t filledSlots = 0;  // room reserved in the list of full buffers
    bool capturing = false;
  };
  StorageStats storageStats() const;

  struct Storage;  // shared with the delivery thread and the keeper

 private:
  std::string pinDevice();
  void teardown();

  std::shared_ptr<platform::AudioInput> engine_;
  std::shared_ptr<const platform::InputDevices> devices_;
  ConverterFactory makeConverter_;
  std::shared_ptr<platform::AudioConverter> converter_;
  std::string inputDeviceUID_{platform::InputDevices::systemDefault};
  std::vector<std::string> inputDeviceFallbacks_;
  std::string activeDeviceUID_{platform::InputDevices::systemDefault};
  std::shared_ptr<Storage> storage_;
  std::shared_ptr<dispatch::Queue> keeperQueue_;
  std::unique_ptr<dispatch::RepeatingTimer> keeper_;
  bool isRunning_ = false;
};

}  // namespace quendrile::dictation
