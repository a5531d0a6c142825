/*
 * Captures what the default audio output plays and passes it on as mono blocks, following the
 * output when it changes. start opens the capture on the current output and then listens for
 * changes; each change is handled on the reconfig queue, where the chain is rebuilt and
 * onDeviceChange is then called through the notify queue. running_ is set and read on the reconfig
 * queue, so a change still queued after stop does nothing. Audio takes a shorter way, from the
 * capture's callback through the converter to onAudio.
 */
#include "Quendrile/recording/system_tap.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "Quendrile/recording/capture_error.h"
#include "platform/dispatch/serial_queue.h"

namespace quendrile::recording {

// The tap must be owned by a shared_ptr, because the change listener uses weak_from_this, which is
// empty without one. The environment variable is looked at only when no log was given.
std::shared_ptr<SystemTap> SystemTap::make(std::unique_ptr<platform::OutputCapture> capture,
                                           std::shared_ptr<platform::DefaultOutput> output,
                                           Queues queues,
                                           std::optional<platform::LogSink> diagnostics) {
  if (!diagnostics && std::getenv(kDiagVariable) != nullptr) {
    diagnostics = platform::standardErrorLog();
  }
  return std::shared_ptr<SystemTap>(new SystemTap(std::move(capture), std::move(output),
                                                  std::move(queues), std::move(diagnostics)));
}

SystemTap::SystemTap(std::unique_ptr<platform::OutputCapture> capture,
                     std::shared_ptr<platform::DefaultOutput> output, Queues queues,
                     std::optional<platform::LogSink> diagnostics)
    : capture_(std::move(capture)),
      output_(std::move(output)),
      reconfig_(dispatch::givenOrSerial(std::move(queues.reconfig), kReconfigLabel)),
      notify_(dispatch::givenOrSerial(std::move(queues.notify), kNotifyLabel)),
      diagnostics_(std::move(diagnostics)) {}

SystemTap::~SystemTap() {
  // The listener goes first, so that no further change is announced while the capture is being
  // stopped.
  removeOutputListener();
  rollback();
}

void SystemTap::start() {
  createChain();
  // Set before the listener is installed, since a change arriving while it is false is ignored. If
  // createChain throws, neither step happens.
  reconfig_->sync([this] { running_ = true; });
  installOutputListener();
}

void SystemTap::stop() {
  removeOutputListener();
  // Waits its turn on the queue, so a rebuild under way is finished before the chain is taken
  // down.
  reconfig_->sync([this] {
    running_ = false;
    rollback();
  });
}

void SystemTap::createChain() {
  auto output = output_->current();
  // Noted before anything can fail, so rebuildIfOutputChanged compares with the output last tried,
  // not the last that worked. No output is noted as an empty name.
  anchoredOutputUID_ = output ? output->name : std::string();
  if (!output) throw CaptureError::tapCreate("pa_context_get_server_info: no default sink");
  try {
    // The capture stops (and never calls again) before the tap goes away.
    capture_->start(output->name,
                    [this](const platform::AudioBufferView& block) { deliver(block); });
  } catch (const std::exception& error) {
    rollback();
    throw CaptureError::tapCreate(error.what());
  }
}

void SystemTap::rollback() {
  // Must come before the converter goes, because deliver uses the converter from the capture's
  // callback.
  capture_->stop();
  converter_.reset();
}

void SystemTap::installOutputListener() {
  if (listening_) return;
  listening_ = true;
  // A weak reference, so the listener does not keep the tap alive.
  std::weak_ptr<SystemTap> weak = weak_from_this();
  // Called on the output's own thread: delivered on the reconfig queue.
  output_->setChangeListener([weak, queue = reconfig_] {
    queue->async([weak] {
      if (auto self = weak.lock()) self->rebuildIfOutputChanged();
    });
  });
}

void SystemTap::removeOutputListener() {
  if (!listening_) return;
  output_->setChangeListener(nullptr);
  listening_ = false;
}

void SystemTap::rebuildIfOutputChanged() {
  if (!running_) return;
  auto now = output_->current();
  // A notice that leaves the default's name as it was does not interrupt the capture.
  if ((now ? now->name : std::string()) == anchoredOutputUID_) return;
  rollback();
  try {
    createChain();
  } catch (const CaptureError&) {
    // Silent until the next change of the default output (anchored to it already).
    return;
  }
  std::weak_ptr<SystemTap> weak = weak_from_this();
  // Reached only after a successful rebuild. The handler runs on notify_, so a slow one does not
  // hold up the reconfig block.
  notify_->async([weak] {
    auto self = weak.lock();
    if (self && self->onDeviceChange) self->onDeviceChange();
  });
}

void SystemTap::deliver(const platform::AudioBufferView& block) {
  if (!onAudio) return;
  const long count = ++diagCallbacks_;
  // Only the first three callbacks are logged, including those without data.
  if (diagnostics_ && count <= 3) {
    const bool data = block.data != nullptr;
    (*diagnostics_)(
        "QD_CAPTURE_DIAG: cb#" + std::to_string(count) + " bufs=" + std::to_string(data ? 1 : 0) +
        " ch0=" + std::to_string(data ? block.format.channels : 0) + " bytes0=" +
        std::to_string(data ? std::size_t(block.frames) * block.format.bytesPerFrame() : 0));
  }
  if (block.data == nullptr) return;
  if (!converter_ || !(converter_->input() == block.format)) {
    // Built on the first block and again when the format changes. If none can be made the block is
    // dropped, and the next one tries again.
    converter_ = MonoConverter::make(block.format);
    if (!converter_) return;
  }
  converter_->convert(block, onAudio);
}

}  // namespace quendrile::recording
