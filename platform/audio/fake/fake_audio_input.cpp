/*
 * Acts as a microphone that a test scripts through public fields. Device calls and start() record
 * what was asked and answer from the script, while deliver() cuts bytes into buffers for the
 * installed tap as long as the input runs. The other deliver() overloads and play() end in the
 * byte version, so the rules for cutting and stopping live there. The mutex is held while the tap
 * or handler runs, so neither may call back into a method that locks it.
 */
#include "platform/audio/fake/fake_audio_input.h"

#include <algorithm>
#include <utility>

namespace quendrile::platform {

// Joins first: the player thread uses the members, and destroying a joinable std::thread ends the
// program.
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
  usingEchoCancellingSource = false;
}

bool FakeAudioInput::useEchoCancellingSource() {
  if (!echoCancellingSource) return false;
  currentDevice.reset();
  usingEchoCancellingSource = true;
  return true;
}

void FakeAudioInput::setConfigurationChangeHandler(std::function<void()> handler) {
  // Declared before the lock, so the replaced handler is destroyed after the mutex is released.
  std::function<void()> old;
  std::lock_guard lock(mutex_);
  old = std::exchange(changeHandler_, std::move(handler));
}

bool FakeAudioInput::changeConfiguration() {
  std::lock_guard lock(mutex_);
  if (!changeHandler_) return false;
  changeHandler_();
  return true;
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
  // Counted before the scripted failures, so refused starts count too; accessDenied wins over
  // startError.
  ++startCalls;
  if (accessDenied) throw AudioAccessDenied("Access denied");
  if (startError) throw AudioInputError(*startError);
  std::lock_guard lock(mutex_);
  running_ = true;
}

void FakeAudioInput::stop() {
  std::lock_guard lock(mutex_);
  running_ = false;
}

void FakeAudioInput::deliver(std::span<const std::uint8_t> bytes, std::uint32_t framesPerBuffer,
                             double hostTime) {
  if (!format || framesPerBuffer == 0) return;
  const AudioFormat fmt = *format;
  const std::size_t frameBytes = fmt.bytesPerFrame();
  std::size_t at = 0;
  // 1000 frames at 480 per buffer arrive as 480, 480 and 40; trailing bytes short of a whole frame
  // are dropped.
  while (at + frameBytes <= bytes.size()) {
    auto frames = static_cast<std::uint32_t>(
        std::min<std::size_t>(framesPerBuffer, (bytes.size() - at) / frameBytes));
    // Locked per buffer: stop() or removeTap() waits for a running tap call, then delivery ends
    // before the next one.
    std::lock_guard lock(mutex_);
    if (!running_ || !tap_) return;
    // With hostTime 5.0 at 48000 Hz, a buffer starting at frame 480 carries 5.01.
    const double time =
        hostTime > 0 ? hostTime + static_cast<double>(at / frameBytes) / fmt.sampleRate : 0;
    tap_(AudioBufferView{bytes.data() + at, frames, fmt, time});
    at += frames * frameBytes;
  }
}

void FakeAudioInput::deliver(std::span<const float> samples, std::uint32_t framesPerBuffer,
                             double hostTime) {
  deliver(std::span(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size_bytes()),
          framesPerBuffer, hostTime);
}

void FakeAudioInput::deliver(const WavAudio& audio, std::uint32_t framesPerBuffer) {
  deliver(std::span<const std::uint8_t>(audio.bytes), framesPerBuffer);
}

void FakeAudioInput::play(std::vector<std::uint8_t> bytes, std::uint32_t framesPerBuffer) {
  // Assigning over a joinable thread would end the program, so an earlier playback finishes first.
  waitUntilPlayed();
  player_ = std::thread([this, bytes = std::move(bytes), framesPerBuffer] {
    deliver(std::span<const std::uint8_t>(bytes), framesPerBuffer);
  });
}

void FakeAudioInput::waitUntilPlayed() {
  if (player_.joinable()) player_.join();
}

}  // namespace quendrile::platform
