#include "platform/audio/linux/pulse_audio_input.h"

#include <cmath>

#include "platform/audio/linux/pulse_connection.h"
#include "platform/audio/linux/pulse_sources.h"

namespace quendrile::platform {
namespace {

constexpr const char* kDefaultSource = "@DEFAULT_SOURCE@";
constexpr double kFragmentSeconds = 0.02;

}  // namespace

PulseAudioInput::PulseAudioInput(std::string server) : server_(std::move(server)) {}

PulseAudioInput::~PulseAudioInput() {
  if (connection_) {
    PulseLock lock(connection_->loop());
    stopLocked();
    tap_ = nullptr;
  }
  connection_.reset();
}

PulseConnection& PulseAudioInput::connection() {
  if (connection_) {
    bool alive;
    {
      PulseLock lock(connection_->loop());
      alive = connection_->connected();
      if (!alive) stopLocked();
    }
    if (alive) return *connection_;
    // The server went away: keep the tap for the new connection.
    Tap tap;
    {
      PulseLock lock(connection_->loop());
      tap = std::move(tap_);
    }
    connection_.reset();
    tap_ = std::move(tap);
  }
  connection_ = std::make_unique<PulseConnection>(server_);
  return *connection_;
}

bool PulseAudioInput::setCurrentDevice(std::uint32_t deviceId) {
  try {
    PulseConnection& pulse = connection();
    PulseLock lock(pulse.loop());
    auto source = findPulseSource(pulse, deviceId);
    if (!source || source->name.empty()) return false;
    sourceName_ = source->name;
    return true;
  } catch (const AudioInputError&) {
    return false;
  }
}

void PulseAudioInput::useSystemDefault() { sourceName_.reset(); }

std::optional<AudioFormat> PulseAudioInput::inputFormat() {
  PulseConnection& pulse = connection();
  PulseLock lock(pulse.loop());
  format_.reset();
  auto source = findPulseSource(pulse, sourceName_.value_or(kDefaultSource));
  if (!source) return std::nullopt;
  AudioFormat format{static_cast<double>(source->rate), source->channels, SampleType::float32};
  if (!format.valid() || source->channels > PA_CHANNELS_MAX) return std::nullopt;
  format_ = format;
  return format;
}

void PulseAudioInput::installTap(Tap tap) {
  if (!connection_) {
    tap_ = std::move(tap);
    return;
  }
  PulseLock lock(connection_->loop());
  tap_ = std::move(tap);
}

void PulseAudioInput::removeTap() {
  if (!connection_) {
    tap_ = nullptr;
    return;
  }
  Tap old;
  {
    PulseLock lock(connection_->loop());
    old = std::move(tap_);
    tap_ = nullptr;
  }
  // The old tap is destroyed outside the loop's lock: it may own resources of its caller.
}

void PulseAudioInput::start() {
  PulseConnection& pulse = connection();
  if (!format_) {
    if (!inputFormat()) throw AudioInputError("The input device has no usable format");
  }
  PulseLock lock(pulse.loop());
  if (stream_ != nullptr) return;
  pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(format_->sampleRate),
                              static_cast<std::uint8_t>(format_->channels)};
  pa_channel_map map;
  pa_channel_map_init_auto(&map, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT);
  streamFormat_ = *format_;
  stream_ = pa_stream_new(pulse.context(), "Dictation", &sampleFormat, &map);
  if (stream_ == nullptr) throw AudioInputError("PulseAudio stream failed: " + pulse.lastError());
  pa_stream_set_state_callback(stream_, onState, this);
  pa_stream_set_read_callback(stream_, onRead, this);
  pa_buffer_attr attr;
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
  attr.fragsize = static_cast<std::uint32_t>(std::lround(format_->sampleRate * kFragmentSeconds) *
                                             format_->bytesPerFrame());
  const char* device = sourceName_ ? sourceName_->c_str() : nullptr;
  std::string error;
  if (pa_stream_connect_record(stream_, device, &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
    error = pulse.lastError();
  } else {
    for (;;) {
      pa_stream_state_t state = pa_stream_get_state(stream_);
      if (state == PA_STREAM_READY) break;
      if (!PA_STREAM_IS_GOOD(state)) {
        error = pulse.lastError();
        break;
      }
      pa_threaded_mainloop_wait(pulse.loop());
    }
  }
  if (!error.empty()) {
    stopLocked();
    throw AudioInputError("PulseAudio recording failed: " + error);
  }
}

void PulseAudioInput::stop() {
  if (!connection_) return;
  PulseLock lock(connection_->loop());
  stopLocked();
}

void PulseAudioInput::stopLocked() {
  if (stream_ == nullptr) return;
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
}

void PulseAudioInput::onState(pa_stream*, void* self) {
  auto* input = static_cast<PulseAudioInput*>(self);
  pa_threaded_mainloop_signal(input->connection_->loop(), 0);
}

void PulseAudioInput::onRead(pa_stream* stream, std::size_t, void* self) {
  auto* input = static_cast<PulseAudioInput*>(self);
  const AudioFormat format = input->streamFormat_;
  while (pa_stream_readable_size(stream) > 0) {
    const void* data = nullptr;
    std::size_t bytes = 0;
    if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) break;
    // A gap in the stream (data null) is dropped like a buffer that cannot be converted.
    if (data != nullptr && input->tap_) {
      AudioBufferView view{data, static_cast<std::uint32_t>(bytes / format.bytesPerFrame()),
                           format};
      input->tap_(view);
    }
    pa_stream_drop(stream);
  }
}

}  // namespace quendrile::platform
