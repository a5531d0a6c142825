/*
 * Records what a sink plays by looking up its monitor source and opening a PulseRecordStream on
 * it, whose blocks go to the caller's tap. The connection is kept between recordings and dropped
 * by stop() once it is dead. Stream and tap change under the loop's lock, since blocks arrive on
 * the loop's thread.
 */
#include "platform/audio/linux/pulse_output_capture.h"

#include <utility>

#include "platform/audio/linux/pulse_connection.h"

namespace quendrile::platform {
namespace {

struct Monitor {
  pa_threaded_mainloop* loop;
  std::string source;
  AudioFormat format;
};

}  // namespace

PulseOutputCapture::PulseOutputCapture(std::string server) : server_(std::move(server)) {}

PulseOutputCapture::~PulseOutputCapture() { stop(); }

void PulseOutputCapture::start(const std::string& output, AudioInput::Tap tap) {
  // Ends a running capture and also discards a dead connection, so the check below sees either a
  // usable one or none.
  stop();
  if (!connection_) {
    try {
      connection_ = std::make_unique<PulseConnection>(server_);
    } catch (const AudioAccessDenied& error) {
      throw AudioAccessDenied(std::string("pa_context_connect: ") + error.what());
    } catch (const AudioInputError& error) {
      throw AudioInputError(std::string("pa_context_connect: ") + error.what());
    }
  }
  PulseLock lock(connection_->loop());
  Monitor monitor{connection_->loop(), {}, {}};
  connection_->finish(pa_context_get_sink_info_by_name(
      connection_->context(), output.c_str(),
      [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
        auto* monitor = static_cast<Monitor*>(userdata);
        if (eol == 0 && info != nullptr && info->monitor_source_name != nullptr) {
          monitor->source = info->monitor_source_name;
          // Keeps the sink's rate and channel count but asks for float samples: a 48000 Hz sink
          // gets fragments of 48000 * 0.005 = 240 frames.
          monitor->format = {static_cast<double>(info->sample_spec.rate),
                             info->sample_spec.channels, SampleType::float32};
        }
        if (eol != 0) pa_threaded_mainloop_signal(monitor->loop, 0);
      },
      &monitor));
  if (monitor.source.empty()) connection_->fail("pa_context_get_sink_info_by_name");
  if (!monitor.format.valid()) {
    throw AudioInputError("pa_context_get_sink_info_by_name: the sink has no usable format");
  }
  // Set before the stream exists, because the constructor's wait lets the loop run and the first
  // blocks may arrive during it.
  tap_ = std::move(tap);
  try {
    stream_ = std::make_unique<PulseRecordStream>(
        *connection_,
        PulseRecordStream::Settings{kStreamName, monitor.source, monitor.format, false,
                                    kFragmentSeconds},
        static_cast<Listener&>(*this));
  } catch (...) {
    tap_ = nullptr;
    throw;
  }
}

void PulseOutputCapture::stop() {
  if (!connection_) return;
  // Outlives the lock's scope, on the early return too, so the old tap is destroyed without the
  // loop's lock.
  AudioInput::Tap old;
  {
    PulseLock lock(connection_->loop());
    stream_.reset();
    old = std::move(tap_);
    tap_ = nullptr;
    if (connection_->connected()) return;
  }
  // The server went away: the next start connects again.
  connection_.reset();
}

void PulseOutputCapture::onBlock(const AudioBufferView& block) {
  if (tap_) tap_(block);
}

}  // namespace quendrile::platform
