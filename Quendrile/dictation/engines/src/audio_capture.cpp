/*
 * Records input audio into memory as mono float samples. start() chooses a device, builds a
 * converter and installs a tap; each device buffer then passes from the tap through the converter
 * into Storage, while a timer on the keeper queue keeps empty buffers ready. stop() ends delivery
 * before it takes the samples, and discard() does the same but drops them. The read methods lock
 * the same Storage and can be called during a capture. The engine, keeper and converter members
 * have no lock of their own, so calls to start(), stop() and discard() must not overlap.
 */
#include "Quendrile/dictation/engines/audio_capture.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/dispatch/serial_queue.h"

namespace quendrile::dictation {

using CaptureError = AudioCapture::CaptureError;
using platform::AudioBufferView;
using platform::AudioFormat;

// Everything the delivery thread and the keeper touch, behind one lock. They hold it weakly:
// once the capture is gone they do nothing.
struct AudioCapture::Storage {
  mutable std::mutex lock;
  // Full buffers, each holding exactly `bufferSamples` samples; samples() relies on that to find a
  // position by division.
  std::vector<std::vector<float>> filled;
  // The buffer being written; its reserved room lets store() append without reallocating.
  std::vector<float> current;
  std::vector<std::vector<float>> spares;
  std::int64_t totalCount = 0;
  // False once drained, which keeps a late keeper tick from refilling a closed storage.
  bool capturing = false;
  float lastPeak = 0;
  // Kept in double, because a float sum over a long session would lose the small squares.
  double sumOfSquares = 0;

  static std::vector<float> newBuffer() {
    std::vector<float> buffer;
    buffer.reserve(bufferSamples);
    return buffer;
  }

  // Delivery thread: places `n` converted samples, swapping in a spare when `current` is full.
  void store(const float* samples, std::size_t n, float peak, double energy) {
    if (n == 0) return;
    std::lock_guard guard(lock);
    std::size_t placed = 0;
    while (placed < n) {
      // With 100 samples of room left and n = 256, the first pass places 100, the second swaps the
      // buffer and the third places 156.
      if (current.size() < bufferSamples) {
        std::size_t take = std::min(bufferSamples - current.size(), n - placed);
        current.insert(current.end(), samples + placed, samples + placed + take);
        placed += take;
      } else {
        filled.push_back(std::move(current));
        if (!spares.empty()) {
          current = std::move(spares.back());
          spares.pop_back();
        } else {
          current = newBuffer();  // the keeper fell behind
        }
      }
    }
    // Raised under the same lock as the samples, so a reader sees a total that matches the
    // buffers.
    totalCount += static_cast<std::int64_t>(n);
    lastPeak = peak;
    sumOfSquares += energy;
  }

  // Keeper: keeps room in `filled` and two spares ready, allocating outside the lock.
  void topUp() {
    std::size_t have;
    {
      std::lock_guard guard(lock);
      if (!capturing) return;
      have = spares.size();
      // Growing `filled` relocates it and so needs the lock, but only the vector headers move, not
      // the samples.
      if (filled.capacity() - filled.size() < filledMinimumFree) {
        filled.reserve(filled.capacity() + filledReserve);
      }
    }
    if (have >= spareBuffers) return;
    std::vector<std::vector<float>> fresh;
    for (std::size_t i = have; i < spareBuffers; ++i) fresh.push_back(newBuffer());
    // The storage was unlocked while the buffers were made, so whether a capture still runs has to
    // be asked again.
    std::lock_guard guard(lock);
    if (!capturing) return;  // `fresh` is freed after the lock is released
    for (auto& buffer : fresh) spares.push_back(std::move(buffer));
  }

  // Under the lock: every sample in order; closes the storage.
  std::vector<float> drain() {
    std::vector<float> all;
    all.reserve(static_cast<std::size_t>(totalCount));
    for (const auto& buffer : filled) all.insert(all.end(), buffer.begin(), buffer.end());
    all.insert(all.end(), current.begin(), current.end());
    // clear() keeps the capacity, which is why start() reserves only when there is too little.
    filled.clear();
    spares.clear();
    current = {};
    totalCount = 0;
    capturing = false;
    lastPeak = 0;
    sumOfSquares = 0;
    return all;
  }
};

CaptureError CaptureError::engineFailed(const std::string& message) {
  return CaptureError(Kind::engineFailed, "engineFailed(\"" + message + "\")", message);
}
CaptureError CaptureError::notAuthorized() {
  return CaptureError(Kind::notAuthorized, "notAuthorized", {});
}
CaptureError CaptureError::noInput() { return CaptureError(Kind::noInput, "noInput", {}); }
CaptureError CaptureError::converterUnavailable() {
  return CaptureError(Kind::converterUnavailable, "converterUnavailable", {});
}

AudioCapture::AudioCapture(std::shared_ptr<platform::AudioInput> input,
                           std::shared_ptr<const platform::InputDevices> devices,
                           ConverterFactory makeConverter,
                           std::shared_ptr<dispatch::Queue> keeperQueue)
    : engine_(std::move(input)),
      devices_(std::move(devices)),
      makeConverter_(std::move(makeConverter)),
      storage_(std::make_shared<Storage>()),
      keeperQueue_(dispatch::givenOrSerial(std::move(keeperQueue),
                                           "com.zembo.quendrile.capture-reserve",
                                           dispatch::QualityOfService::userInitiated)) {}

// Ends a running capture first, so that the tap and the timer are gone before the members are.
AudioCapture::~AudioCapture() { discard(); }

void AudioCapture::start() {
  // Asked before the running test, so a repeated start() still reports a missing permission.
  if (!engine_->isAuthorized()) throw CaptureError::notAuthorized();
  // A second start() changes nothing and keeps what is already recorded.
  if (isRunning_) return;

  // Storage is prepared here, so the delivery thread never allocates a buffer at the start.
  std::vector<float> first = Storage::newBuffer();
  std::vector<std::vector<float>> spares;
  for (std::size_t i = 0; i < spareBuffers; ++i) spares.push_back(Storage::newBuffer());
  // Takes the old spares out of the locked block, so their memory is freed without holding up
  // other users of the lock.
  std::vector<std::vector<float>> oldSpares;
  {
    std::lock_guard guard(storage_->lock);
    storage_->filled.clear();
    if (storage_->filled.capacity() < filledReserve) storage_->filled.reserve(filledReserve);
    storage_->current = std::move(first);
    oldSpares = std::exchange(storage_->spares, std::move(spares));
    storage_->totalCount = 0;
    storage_->capturing = true;
    storage_->lastPeak = 0;
    storage_->sumOfSquares = 0;
  }

  // The device is chosen before its format is read, since the converter must fit the device that
  // will deliver.
  activeDeviceUID_ = pinDevice();

  std::optional<AudioFormat> format;
  try {
    format = engine_->inputFormat();
  } catch (const platform::AudioInputError& e) {
    throw CaptureError::engineFailed(e.what());
  }
  const AudioFormat target{sampleRate, 1, platform::SampleType::float32};
  std::shared_ptr<platform::AudioConverter> converter;
  // A missing or invalid format never reaches the factory and ends as converterUnavailable, like a
  // factory that answers null.
  if (format && format->valid()) converter = makeConverter_(*format, target);
  if (!converter) throw CaptureError::converterUnavailable();
  converter_ = converter;

  // The tap owns its converter and a scratch buffer for one second of output, grown only
  // for an unusually long device buffer.
  std::weak_ptr<Storage> weakStorage = storage_;
  // Held by pointer because the lambda's own captures are const, while the vector behind the
  // pointer can still grow.
  auto scratch = std::make_shared<std::vector<float>>(static_cast<std::size_t>(sampleRate) + 64);
  engine_->installTap([weakStorage, converter, scratch](const AudioBufferView& view) {
    auto storage = weakStorage.lock();
    if (!storage || view.frames == 0 || view.data == nullptr) return;
    // Room for the converted frames plus 64 spare: at a sampleRate of 16000, 4800 frames from a
    // 48000 Hz device give 1600, so the capacity is 1664.
    const auto capacity = static_cast<std::size_t>(
        std::ceil(static_cast<double>(view.frames) * sampleRate / view.format.sampleRate) + 64);
    if (scratch->size() < capacity) scratch->resize(capacity);
    const long produced = converter->convert(view, scratch->data(), capacity);
    if (produced <= 0) return;  // failed (dropped) or nothing yet
    const float* samples = scratch->data();
    const auto n = static_cast<std::size_t>(produced);
    // The peak covers this delivery alone and replaces the last one; the sum is added to the
    // session's.
    float peak = 0;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
      peak = std::max(peak, std::fabs(samples[i]));
      sum += static_cast<double>(samples[i]) * samples[i];
    }
    storage->store(samples, n, peak, sum);
  });

  try {
    engine_->start();
  } catch (const platform::AudioInputError& e) {
    // isRunning_ is still false here, so a later stop() would not remove the tap.
    engine_->removeTap();
    throw CaptureError::engineFailed(e.what());
  }
  isRunning_ = true;
  // Created only once the engine runs, so a failed start leaves no timer behind.
  keeper_ = std::make_unique<dispatch::RepeatingTimer>(*keeperQueue_, dispatch::seconds(1),
                                                       dispatch::seconds(1), dispatch::seconds(1),
                                                       [weakStorage] {
                                                         if (auto storage = weakStorage.lock())
                                                           storage->topUp();
                                                       });
  keeper_->start();
}

// Returns the UID of the device that really accepted, not the one wished for. With choice "A" and
// fallbacks "B" and "C", "B" is returned when A is not found and B accepts.
std::string AudioCapture::pinDevice() {
  const std::string system(platform::InputDevices::systemDefault);
  // A capture pinned earlier must not stay on that device once the choice is the default.
  if (inputDeviceUID_ == system || !engine_->supportsDeviceSelection()) {
    if (engine_->supportsDeviceSelection()) engine_->useSystemDefault();
    return system;
  }
  std::vector<std::string> candidates{inputDeviceUID_};
  candidates.insert(candidates.end(), inputDeviceFallbacks_.begin(), inputDeviceFallbacks_.end());
  for (const auto& uid : candidates) {
    // The default is not a device to pin; skipping it lets later fallbacks have their turn before
    // it is used.
    if (uid == system) continue;
    auto id = devices_->deviceID(uid);
    if (id && engine_->setCurrentDevice(*id)) return uid;
  }
  engine_->useSystemDefault();
  return system;
}

// Leaves the storage alone, so the caller decides whether the samples are returned or dropped.
void AudioCapture::teardown() {
  if (keeper_) keeper_->cancel();
  keeper_.reset();
  engine_->removeTap();
  engine_->stop();
  isRunning_ = false;
  converter_.reset();
}

std::vector<float> AudioCapture::stop() {
  if (!isRunning_) return {};
  // Delivery ends before the drain; a buffer stored afterwards would land in a storage already
  // emptied.
  teardown();
  std::vector<float> all;
  {
    std::lock_guard guard(storage_->lock);
    all = storage_->drain();
  }
  // Thrown only for a capture that ran and got no samples; stop() without a capture returns an
  // empty vector.
  if (all.empty()) throw CaptureError::noInput();
  return all;
}

void AudioCapture::discard() {
  if (isRunning_) teardown();
  // Declared outside the locked block, so the samples are freed after the lock is released.
  std::vector<float> dropped;
  {
    std::lock_guard guard(storage_->lock);
    dropped = storage_->drain();
  }
}

// Copies the samples from position `after` on; passing the returned `next` to the following call
// yields only what came since.
AudioCapture::SamplesAfter AudioCapture::samples(std::int64_t after) const {
  std::lock_guard guard(storage_->lock);
  const std::int64_t total = storage_->totalCount;
  // A position past the end is pulled back to the total.
  if (after >= total) return {{}, total};
  std::int64_t position = std::max<std::int64_t>(after, 0);
  SamplesAfter answer;
  answer.samples.reserve(static_cast<std::size_t>(total - position));
  const auto buffers = static_cast<std::int64_t>(storage_->filled.size());
  while (position < total) {
    // With buffers of 1000 samples, three of them full, position 2500 is index 2, offset 500; the
    // next pass starts at 3000, which is index 3 and so `current`.
    const std::int64_t index = position / static_cast<std::int64_t>(bufferSamples);
    const auto offset =
        static_cast<std::size_t>(position % static_cast<std::int64_t>(bufferSamples));
    const std::vector<float>& buffer =
        index < buffers ? storage_->filled[static_cast<std::size_t>(index)] : storage_->current;
    // Stops before reading outside a buffer; `next` then names only what was really copied.
    if (index > buffers || offset >= buffer.size()) break;
    answer.samples.insert(answer.samples.end(),
                          buffer.begin() + static_cast<std::ptrdiff_t>(offset), buffer.end());
    position += static_cast<std::int64_t>(buffer.size() - offset);
  }
  answer.next = position;
  return answer;
}

AudioCapture::StorageStats AudioCapture::storageStats() const {
  std::lock_guard guard(storage_->lock);
  return {storage_->filled.size(), storage_->current.size(), storage_->spares.size(),
          storage_->filled.capacity(), storage_->capturing};
}

float AudioCapture::level() const {
  std::lock_guard guard(storage_->lock);
  return storage_->lastPeak;
}

float AudioCapture::sessionRms() const {
  std::lock_guard guard(storage_->lock);
  // Avoids dividing by zero before the first sample. Four samples of 0.5 sum to 1.0 in squares,
  // and the root of 1.0 / 4 gives 0.5.
  if (storage_->totalCount == 0) return 0;
  return static_cast<float>(
      std::sqrt(storage_->sumOfSquares / static_cast<double>(storage_->totalCount)));
}

double AudioCapture::duration() const {
  std::lock_guard guard(storage_->lock);
  return static_cast<double>(storage_->totalCount) / sampleRate;
}

}  // namespace quendrile::dictation
