/*
 * Opens one record stream, waits until it is ready and then hands its blocks to a Listener with an
 * estimated capture time. The constructor sleeps on the threaded main loop and onState wakes it.
 * recording_ divides the two phases: a failure before it is set is thrown, a later one goes to
 * onStreamChanged(). The callbacks hold a raw pointer to this object, so close() detaches them
 * before it lets the stream go.
 */
#include "platform/audio/linux/pulse_record_stream.h"

#include <time.h>

#include <cmath>

#include "platform/audio/audio_input.h"

namespace quendrile::platform {
namespace {

// Setting the wall clock does not disturb this clock. Its starting point is arbitrary, so values
// only compare with others from the same clock.
double monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

PulseRecordStream::PulseRecordStream(PulseConnection& connection, const Settings& settings,
                                     Listener& listener)
    : connection_(connection), listener_(listener), format_(settings.format) {
  pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(format_.sampleRate),
                      static_cast<std::uint8_t>(format_.channels)};
  pa_channel_map map;
  pa_channel_map_init_auto(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
  stream_ = pa_stream_new(connection_.context(), settings.name.c_str(), &spec, &map);
  if (stream_ == nullptr) connection_.fail("pa_stream_new");
  pa_stream_set_state_callback(stream_, onState, this);
  pa_stream_set_read_callback(stream_, onRead, this);
  pa_stream_set_moved_callback(stream_, onMoved, this);
  pa_stream_set_suspended_callback(stream_, onSuspended, this);
  pa_buffer_attr attr;
  // The value -1 leaves a field to the server. tlength, prebuf and minreq matter only for
  // playback.
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
  // Rounds to whole frames before turning them into bytes, so a fragment never splits a frame:
  // 44100 Hz * 0.005 s = 220.5 becomes 221 frames, or 1768 bytes for stereo float.
  attr.fragsize = static_cast<std::uint32_t>(
      std::lround(format_.sampleRate * settings.fragmentSeconds) * format_.bytesPerFrame());
  // Timing updates let every block carry the time its first frame was captured.
  auto flags = static_cast<pa_stream_flags_t>(
      PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
  if (!settings.followDefault) flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
  const char* device = settings.device.empty() ? nullptr : settings.device.c_str();
  const char* failed = nullptr;
  if (pa_stream_connect_record(stream_, device, &attr, flags) < 0) {
    failed = "pa_stream_connect_record";
  } else {
    // The wait gives up the loop's lock while it sleeps and may wake for unrelated signals, so the
    // state is read anew on each pass.
    for (;;) {
      const pa_stream_state_t state = pa_stream_get_state(stream_);
      if (state == PA_STREAM_READY) break;
      if (!PA_STREAM_IS_GOOD(state)) {
        failed = "pa_stream_connect_record";
        break;
      }
      pa_threaded_mainloop_wait(connection_.loop());
    }
  }
  if (failed != nullptr) {
    // Read before close(), whose calls on the same context could change the error.
    const int error = pa_context_errno(connection_.context());
    // The destructor does not run when a constructor throws, so the stream has to be released by
    // hand.
    close();
    if (error != 0) connection_.fail(failed);
    throw AudioInputError(std::string(failed) + ": the stream was refused");
  }
  recording_ = true;
}

PulseRecordStream::~PulseRecordStream() { close(); }

// Detaching the callbacks first keeps the disconnect from being reported as a failure. A second
// call finds stream_ null and does nothing; a stream that has already failed is only unreferenced.
void PulseRecordStream::close() {
  if (stream_ == nullptr) return;
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_moved_callback(stream_, nullptr, nullptr);
  pa_stream_set_suspended_callback(stream_, nullptr, nullptr);
  if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
}

void PulseRecordStream::onState(pa_stream* stream, void* self) {
  auto* record = static_cast<PulseRecordStream*>(self);
  pa_threaded_mainloop_signal(record->connection_.loop(), 0);
  if (record->recording_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
    // Cleared before the call so that the end of a stream is reported once.
    record->recording_ = false;
    record->listener_.onStreamChanged();
  }
}

void PulseRecordStream::onMoved(pa_stream*, void* self) {
  auto* record = static_cast<PulseRecordStream*>(self);
  if (record->recording_) record->listener_.onStreamChanged();
}

void PulseRecordStream::onSuspended(pa_stream* stream, void* self) {
  auto* record = static_cast<PulseRecordStream*>(self);
  // The callback comes for suspending and resuming alike; 1 means suspended, 0 running, and a
  // negative value is an error.
  if (record->recording_ && pa_stream_is_suspended(stream) == 1) {
    record->listener_.onStreamChanged();
  }
}

// Drains the queue, since one call may cover several fragments. The waiting length is measured
// again on each pass because every drop shortens it.
void PulseRecordStream::onRead(pa_stream* stream, std::size_t, void* self) {
  auto* record = static_cast<PulseRecordStream*>(self);
  const AudioFormat format = record->format_;
  while (pa_stream_readable_size(stream) > 0) {
    // The first frame of the next block was captured this long ago: the source's reported
    // latency plus the length of what waits to be read, this block included. Unknown until
    // the stream's first timing update.
    double hostTime = 0;
    if (const pa_timing_info* timing = pa_stream_get_timing_info(stream)) {
      const double waiting = static_cast<double>(pa_stream_readable_size(stream)) /
                             (format.sampleRate * format.bytesPerFrame());
      // At 100.000 s, with 10 ms of source latency and 240 frames queued at 48000 Hz (5 ms), the
      // block began at 99.985 s. A hostTime of 0 means unknown.
      hostTime = monotonicSeconds() - static_cast<double>(timing->source_usec) / 1e6 - waiting;
    }
    const void* data = nullptr;
    std::size_t bytes = 0;
    // Zero bytes means the queue is empty, and then nothing may be dropped.
    if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) break;
    // A gap in the stream (data null) is dropped like a buffer that cannot be converted.
    if (data != nullptr) {
      record->listener_.onBlock(AudioBufferView{
          data, static_cast<std::uint32_t>(bytes / format.bytesPerFrame()), format, hostTime});
    }
    // Needed for gaps too: without it the next peek would return the same fragment again.
    pa_stream_drop(stream);
  }
}

}  // namespace quendrile::platform
