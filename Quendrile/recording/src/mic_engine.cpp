/*
 * Carries microphone audio to the owner: the input's tap gives blocks, a converter makes them
 * mono, an echo canceller treats them when one is in place, and onAudio receives the result. The
 * canceller also takes the system audio from feedReference and can be swapped while audio flows.
 * Once the engine runs, a new output, a changed device or a canceller failure is handled on the
 * reconfig queue, and notices to the owner go out on the notify queue. Asynchronous tasks hold
 * weak pointers, so they do nothing once the engine is gone.
 */
#include "Quendrile/recording/mic_engine.h"

#include <charconv>
#include <string>
#include <utility>

#include "Quendrile/recording/capture_error.h"
#include "platform/dispatch/serial_queue.h"

namespace quendrile::recording {
namespace {

// A rate as a decimal with a fractional part: 44100.0, 44100.5.
std::string rateText(double rate) {
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, rate);
  std::string answer(text, ec == std::errc() ? end : text);
  if (answer.find_first_of(".e") == std::string::npos) answer += ".0";
  return answer;
}

std::string describe(const std::optional<platform::AudioFormat>& format) {
  if (!format) return "(none)";
  return "<" + rateText(format->sampleRate) + " Hz, " + std::to_string(format->channels) + " ch>";
}

}  // namespace

// The queued tasks rely on weak_from_this, which gives a usable pointer only when a shared_ptr
// owns the engine.
std::shared_ptr<MicEngine> MicEngine::make(std::unique_ptr<platform::AudioInput> input,
                                           std::shared_ptr<platform::DefaultOutput> output,
                                           Queues queues, CancellerFactory canceller) {
  return std::shared_ptr<MicEngine>(
      new MicEngine(std::move(input), std::move(output), std::move(queues), std::move(canceller)));
}

MicEngine::MicEngine(std::unique_ptr<platform::AudioInput> input,
                     std::shared_ptr<platform::DefaultOutput> output, Queues queues,
                     CancellerFactory canceller)
    : input_(std::move(input)),
      output_(std::move(output)),
      reconfig_(dispatch::givenOrSerial(std::move(queues.reconfig), kReconfigLabel)),
      notify_(dispatch::givenOrSerial(std::move(queues.notify), kNotifyLabel)),
      cancellerFactory_(std::move(canceller)),
      toOwner_([this](const float* samples, long count, double hostTime) {
        if (onAudio) onAudio(samples, count, hostTime);
      }) {}

// The handler goes first so that no further change is queued; resetInput then still hands samples
// held by the canceller to onAudio.
MicEngine::~MicEngine() {
  input_->setConfigurationChangeHandler(nullptr);
  resetInput();
}

bool MicEngine::shouldEnableAEC(const std::optional<platform::OutputDevice>& output) {
  if (!output) return true;
  switch (output->kind) {
    case platform::OutputKind::bluetooth:
    case platform::OutputKind::headphones:
    case platform::OutputKind::headset:
      return false;
    case platform::OutputKind::other:
      return true;
  }
  return true;
}

bool MicEngine::shouldEnableAEC() { return shouldEnableAEC(output_->current()); }

bool MicEngine::isAuthorized() { return input_->isAuthorized(); }

// A failed attempt with cancellation is cleared and repeated without it, and aecEnabled_ records
// which one worked. running_ is set and the observer installed only after success, so a change
// during the first attempt starts no reconfiguration.
void MicEngine::start(bool preferAEC) {
  if (!input_->isAuthorized()) throw CaptureError::micPermission();
  try {
    startOnce(preferAEC);
    aecEnabled_ = preferAEC;
  } catch (const CaptureError&) {
    if (!preferAEC) throw;
    resetInput();
    startOnce(false);  // its failure is the one reported
    aecEnabled_ = false;
  }
  reconfig_->sync([this] { running_ = true; });
  installObserver();
}

// Canceller, format and converter are settled before anything is installed, so a failure there
// leaves no tap or canceller behind. The canceller goes in ahead of the tap, so the first block
// already passes through it.
void MicEngine::startOnce(bool aec) {
  input_->useSystemDefault();
  std::shared_ptr<TimedEchoCanceller> canceller;
  if (aec) {
    std::string why;
    canceller = makeCanceller(why);
    if (!canceller) throw CaptureError::engineStart("configure: " + why);
  }
  std::optional<platform::AudioFormat> format;
  try {
    format = input_->inputFormat();
  } catch (const platform::AudioInputError& error) {
    throw CaptureError::engineStart(std::string("configure: ") + error.what());
  }
  if (!format || !format->valid()) {
    throw CaptureError::engineStart("invalid input format " + describe(format));
  }
  std::shared_ptr<MonoConverter> converter = MonoConverter::make(*format);
  if (!converter) {
    throw CaptureError::engineStart("converter build failed @" + rateText(format->sampleRate));
  }
  useCanceller(std::move(canceller));
  // The tap is removed (and never runs again) before this engine goes away, so it may hold
  // the engine by address; it keeps this attempt's converter.
  input_->installTap([this, converter](const platform::AudioBufferView& block) {
    if (onAudio) {
      converter->convert(block, [this](const float* samples, long count, double hostTime) {
        deliver(samples, count, hostTime);
      });
    }
  });
  try {
    input_->start();
  } catch (const platform::AudioAccessDenied&) {
    resetInput();
    throw CaptureError::micPermission();
  } catch (const platform::AudioInputError& error) {
    resetInput();
    throw CaptureError::engineStart(std::string("engine.start: ") + error.what());
  }
}

std::shared_ptr<TimedEchoCanceller> MicEngine::makeCanceller(std::string& why) {
  if (!cancellerFactory_) {
    why = "no echo canceller";
    return nullptr;
  }
  try {
    auto made = cancellerFactory_();
    if (!made) {
      why = "no echo canceller";
      return nullptr;
    }
    auto canceller = std::make_shared<TimedEchoCanceller>(std::move(made));
    std::weak_ptr<MicEngine> weak = weak_from_this();
    // The report goes through the queue because cancellerFailed takes echoMutex_, which deliver
    // holds while it calls the canceller; handling it in place could lock the mutex twice on one
    // thread.
    canceller->onFailure = [weak, queue = reconfig_] {
      queue->async([weak] {
        if (auto self = weak.lock()) self->cancellerFailed();
      });
    };
    return canceller;
  } catch (const platform::EchoCancellerError& error) {
    why = error.what();
    return nullptr;
  }
}

// Null turns cancellation off. The microphone side switches first, then the reference side under
// its own mutex. The local old keeps the replaced canceller alive until both locks are released.
void MicEngine::useCanceller(std::shared_ptr<TimedEchoCanceller> canceller) {
  std::shared_ptr<TimedEchoCanceller> old;
  {
    std::lock_guard lock(echoMutex_);
    old = std::exchange(echo_, canceller);
    // What the old one holds goes on before anything of the new one: no sample is lost or
    // moved, so the microphone stays in step with the system audio.
    if (old) old->flush(toOwner_);
  }
  std::lock_guard lock(referenceMutex_);
  referenceEcho_ = std::move(canceller);
}

// The mutex is held for the whole block, so a swap waits until the block is through. onAudio
// therefore runs under echoMutex_ and must not call stop, which needs that mutex to take the
// canceller out.
void MicEngine::deliver(const float* samples, long count, double hostTime) {
  std::lock_guard lock(echoMutex_);
  if (echo_) {
    echo_->microphone(samples, count, hostTime, toOwner_);
  } else {
    toOwner_(samples, count, hostTime);
  }
}

// Only the pointer is copied under the lock, so a long reference call does not hold up a swap, and
// the copy keeps a canceller alive that is replaced meanwhile.
void MicEngine::feedReference(const float* samples, long count, double hostTime) {
  std::shared_ptr<TimedEchoCanceller> echo;
  {
    std::lock_guard lock(referenceMutex_);
    echo = referenceEcho_;
  }
  if (echo) echo->reference(samples, count, hostTime);
}

// Losing the reference takes the canceller out at once. Getting it back only sets the flag; the
// next output or configuration change decides whether cancellation returns.
void MicEngine::setReferenceAvailable(bool available) {
  reconfig_->sync([this, available] {
    referenceAvailable_ = available;
    if (available || !aecEnabled_) return;
    useCanceller(nullptr);
    aecEnabled_ = false;
  });
}

void MicEngine::outputChanged() {
  {
    // The tap records another output now: its times start afresh.
    std::lock_guard lock(referenceMutex_);
    if (referenceEcho_) referenceEcho_->restartReference();
  }
  std::weak_ptr<MicEngine> weak = weak_from_this();
  reconfig_->async([weak] {
    auto self = weak.lock();
    if (!self || !self->running_) return;
    // Going from an output of kind other to headphones makes want false while aecEnabled_ is true,
    // so the canceller is taken out and emitAEC gets false.
    const bool want = self->referenceAvailable_ && self->shouldEnableAEC();
    if (want == self->aecEnabled_) return;
    if (want) {
      std::string why;
      auto canceller = self->makeCanceller(why);
      if (!canceller) return;  // stays off, as it was
      self->useCanceller(std::move(canceller));
    } else {
      self->useCanceller(nullptr);
    }
    self->aecEnabled_ = want;
    self->notifyAEC();
  });
}

void MicEngine::cancellerFailed() {
  {
    std::lock_guard lock(echoMutex_);
    // By the time the queue gets here the failed canceller may have been replaced; its successor
    // is left alone unless it failed too.
    if (!echo_ || !echo_->failed()) return;
  }
  useCanceller(nullptr);
  aecEnabled_ = false;
  notifyAEC();
}

void MicEngine::notifyAEC() {
  std::weak_ptr<MicEngine> weak = weak_from_this();
  notify_->async([weak, enabled = aecEnabled_.load()] {
    auto self = weak.lock();
    if (self && self->emitAEC) self->emitAEC(enabled);
  });
}

// With the tap gone first, no new block comes in behind the samples that useCanceller flushes to
// onAudio.
void MicEngine::resetInput() {
  input_->removeTap();
  input_->stop();
  useCanceller(nullptr);
}

void MicEngine::installObserver() {
  if (observing_) return;
  observing_ = true;
  std::weak_ptr<MicEngine> weak = weak_from_this();
  // Called on the input's own thread: move to the reconfig queue at once.
  input_->setConfigurationChangeHandler([weak, queue = reconfig_] {
    queue->async([weak] {
      if (auto self = weak.lock()) self->configurationChanged();
    });
  });
}

// Waits for a burst of changes to settle: if three raise reconfigGen_ to 5, 6 and 7 within the
// delay, the tasks for 5 and 6 find 7 and do nothing, and one restart follows.
void MicEngine::configurationChanged() {
  const int generation = ++reconfigGen_;
  std::weak_ptr<MicEngine> weak = weak_from_this();
  reconfig_->after(kSettleDelay, [weak, generation] {
    auto self = weak.lock();
    if (self && self->running_ && self->reconfigGen_ == generation) self->reconfigure();
  });
}

void MicEngine::reconfigure() {
  resetInput();
  bool failed = false;
  const bool aec = referenceAvailable_ && shouldEnableAEC();
  try {
    startOnce(aec);
    // Set only after success, so the retry below still finds the earlier setting.
    aecEnabled_ = aec;
  } catch (const CaptureError&) {
    resetInput();
    try {
      startOnce(aecEnabled_);  // the setting that worked before
    } catch (const CaptureError&) {
      resetInput();
      failed = true;
    }
  }
  // Echo cancellation that cannot be set up again must not keep the microphone silent.
  if (failed && aecEnabled_) {
    try {
      startOnce(false);
      aecEnabled_ = false;
      failed = false;
    } catch (const CaptureError&) {
      resetInput();
    }
  }
  // running_ stays true even when the attempts failed, so the next configuration change tries
  // again. One task carries the notices, which keeps their order, with a failure last.
  std::weak_ptr<MicEngine> weak = weak_from_this();
  notify_->async([weak, failed] {
    auto self = weak.lock();
    if (!self) return;
    if (self->emitAEC) self->emitAEC(self->aecEnabled_.load());
    if (self->onDeviceChange) self->onDeviceChange();
    if (failed && self->onReconfigureFailed) self->onReconfigureFailed();
  });
}

void MicEngine::stop() {
  // Everything that touches the input after the start runs on the reconfig queue, the
  // removal of the handler too; a change reported meanwhile finds the engine not running.
  reconfig_->sync([this] {
    if (observing_) {
      input_->setConfigurationChangeHandler(nullptr);
      observing_ = false;
    }
    running_ = false;
    // A restart still waiting for its delay holds an older number, so it has no effect even if
    // start sets running_ again before it fires.
    ++reconfigGen_;
    resetInput();
  });
}

}  // namespace quendrile::recording
