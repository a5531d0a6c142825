/*
 * Measures how loud a PulseAudio daemon's output gets while a caller-supplied action runs. A tap
 * on the daemon's monitor source folds each buffer's peak into one running maximum and counts
 * buffers. Those two atomics are all the tap shares with the polling loop, which watches the
 * maximum after the action returns. The tap goes in before recording starts, and recording starts
 * before the action, so the beginning of a sound can be caught.
 */
#include "platform/sound/testing/sink_monitor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

#include "platform/audio/linux/pulse_audio_input.h"
#include "platform/audio/linux/pulse_input_devices.h"

namespace quendrile::platform::testing {

Heard listenToSink(const PrivatePulseDaemon& daemon, const std::function<void()>& during,
                   float enough, double seconds) {
  PulseInputDevices devices(daemon.server());
  const auto mic = devices.deviceID(PrivatePulseDaemon::micName);
  if (!mic) throw AudioInputError("the daemon has no monitor source");
  PulseAudioInput input(daemon.server());
  if (!input.setCurrentDevice(*mic)) throw AudioInputError("the monitor source was refused");
  std::atomic<float> loudest{0};
  std::atomic<int> buffers{0};
  input.installTap([&](const AudioBufferView& view) {
    ++buffers;
    // A buffer without data still counts as recorded but adds no level.
    if (view.data == nullptr) return;
    const std::size_t count = std::size_t(view.frames) * view.format.channels;
    float peak = 0;
    if (view.format.sampleType == SampleType::float32) {
      const auto* s = static_cast<const float*>(view.data);
      for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(s[i]));
    } else {
      const auto* s = static_cast<const std::int16_t*>(view.data);
      // Dividing by 32768 puts both formats on one scale: -32768 gives 1.0, 16384 gives 0.5.
      for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(s[i] / 32768.0f));
    }
    float seen = loudest.load();
    // A failed exchange reloads `seen`, so a louder peak stored meanwhile ends the loop instead of
    // being overwritten.
    while (peak > seen && !loudest.compare_exchange_weak(seen, peak)) {
    }
  });
  input.start();
  during();
  // The time limit counts from the return of `during`, however long that took.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (loudest.load() <= enough && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  input.stop();
  return {loudest.load(), buffers.load()};
}

}  // namespace quendrile::platform::testing
