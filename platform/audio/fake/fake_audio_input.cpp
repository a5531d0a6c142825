#include "platform/audio/fake/fake_audio_input.h"

#include <algorithm>

namespace quendrile::platform {

FakeAudioInput::~FakeAudioInput() { waitUntilPlayed(); }

bool FakeAudioInput::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

bool FakeAudioInput::hasTap() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(tap_);
}

bool FakeAudioInput::setCurrentDevice(std::uint32_t deviceId) {
  deviceAttempts.push_back(deviceId);
  if (!usableDevices.contains(deviceId)) return false;
  currentDevice = deviceId;
  return true;
}

void FakeAudioInput::useSystemDefault() {
  ++systemDefaultCalls;
  currentDevice.reset();
}

void FakeAudioInput::installTap(Tap tap) {
  std::lock_guard lock(mutex_);
  tap_ = std::move(tap);
}

void FakeAudioInput::removeTap() {
  Tap old;
  std::lock_guard lock(mutex_);
  old = std::move(tap_);
  tap_ = nullptr;
}

void FakeAudioInput::start() {
  ++startCalls;
  if (startError) throw AudioInputError(*startError);
  std::lock_guard lock(mutex_);
  running_ = true;
}

void FakeAudioInput::stop() {
  std::lock_guard lock(mutex_);
  running_ = false;
}

void FakeAudioInput::deliver(std::span<const std::uint8_t> bytes, std::uint32_t framesPerBuffer) {
  if (!format || framesPerBuffer == 0) return;
  const AudioFormat fmt = *format;
  const std::size_t frameBytes = fmt.bytesPerFrame();
  std::size_t at = 0;
  while (at + frameBytes <= bytes.size()) {
    auto frames = static_cast<std::uint32_t>(
        std::min<std::size_t>(framesPerBuffer, (bytes.size() - at) / frameBytes));
    std::lock_guard lock(mutex_);
    if (!running_ || !tap_) return;
    tap_(AudioBufferView{bytes.data() + at, frames, fmt});
    at += frames * frameBytes;
  }
}

void FakeAudioInput::deliver(std::span<const float> samples, std::uint32_t framesPerBuffer) {
  deliver(std::span(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size_bytes()),
          framesPerBuffer);
}

void FakeAudioInput::deliver(const WavAudio& audio, std::uint32_t framesPerBuffer) {
  deliver(std::span<const std::uint8_t>(audio.bytes), framesPerBuffer);
}

void FakeAudioInput::play(std::vector<std::uint8_t> bytes, std::uint32_t framesPerBuffer) {
  waitUntilPlayed();
  player_ = std::thread([this, bytes = std::move(bytes), framesPerBuffer] {
    deliver(std::span<const std::uint8_t>(bytes), framesPerBuffer);
  });
}

void FakeAudioInput::waitUntilPlayed() {
  if (player_.joinable()) player_.join();
}

}  // namespace quendrile::platform
