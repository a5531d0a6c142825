// A playback stream on a PulseAudio connection of its own: float frames written as room
// opens, the server keeping the stream's buffer length queued, and its drain telling when the
// last frame was heard.
#include <pulse/pulseaudio.h>

#include <cmath>
#include <string>
#include <utility>

#include "platform/audio/audio_input.h"
#include "platform/audio/linux/pulse_connection.h"
#include "platform/sound/playback_stream.h"

namespace quendrile::platform {
namespace {

// Public methods take the loop's lock; the static callbacks are run by the PulseAudio loop, which
// already holds it. `stream_` is null once closed, and `good` guards the methods that use it.
class PulsePlaybackStream final : public PlaybackStream {
 public:
  // Blocks until the server has accepted the stream, and throws AudioInputError when the format is
  // invalid or the connection fails.
  PulsePlaybackStream(const std::string& server, const PlaybackStreamFormat& format,
                      std::function<void()> writable)
      : connection_(server), writable_(std::move(writable)), channels_(format.channels) {
    PulseLock lock(connection_.loop());
    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(format.sampleRate),
                              static_cast<std::uint8_t>(format.channels)};
    if (!pa_sample_spec_valid(&sampleFormat)) throw AudioInputError("the recording's format cannot play");
    pa_channel_map map;
    pa_channel_map_init_auto(&map, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT);
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, "Quendrile recording");
    stream_ = pa_stream_new_with_proplist(connection_.context(), "recording", &sampleFormat, &map, props);
    pa_proplist_free(props);
    if (!stream_) connection_.fail("pa_stream_new");
    pa_stream_set_state_callback(stream_, onState, this);
    pa_stream_set_write_callback(stream_, onWrite, this);
    pa_buffer_attr attr;
    // The value -1 leaves these limits to the server; only the target length is set here.
    attr.maxlength = attr.prebuf = attr.minreq = attr.fragsize = static_cast<std::uint32_t>(-1);
    // The target is in bytes and a whole number of frames: 48000 Hz stereo for 0.1 s is 4800
    // frames of 8 bytes, so 38400.
    attr.tlength = static_cast<std::uint32_t>(std::lround(format.sampleRate * format.bufferSeconds) *
                                              pa_frame_size(&sampleFormat));
    bool ready = pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_NOFLAGS, nullptr,
                                            nullptr) >= 0;
    // Waiting releases the lock so the loop can progress; `onState` signals at every state change,
    // and the state is then read again.
    while (ready) {
      const pa_stream_state_t state = pa_stream_get_state(stream_);
      if (state == PA_STREAM_READY) break;
      if (!PA_STREAM_IS_GOOD(state)) ready = false;
      if (ready) pa_threaded_mainloop_wait(connection_.loop());
    }
    if (!ready) {
      const std::string reason = connection_.lastError();
      // The destructor does not run when a constructor throws, so the stream must be released by
      // hand. The reason is read before that, ahead of further calls to the library.
      release();
      throw AudioInputError("pa_stream_connect_playback: " + reason);
    }
    frameBytes_ = pa_frame_size(&sampleFormat);
  }

  ~PulsePlaybackStream() override { close(); }

  std::size_t writableFrames() override {
    PulseLock lock(connection_.loop());
    if (!good()) return 0;
    const std::size_t bytes = pa_stream_writable_size(stream_);
    // PulseAudio reports a failed query as the largest size, which must not be taken for room.
    return bytes == static_cast<std::size_t>(-1) ? 0 : bytes / frameBytes_;
  }

  bool write(std::span<const float> interleaved) override {
    PulseLock lock(connection_.loop());
    if (!good()) return false;
    // Only whole frames are written: 7 samples in stereo make 3 frames, and the last sample is
    // left out. An empty write succeeds.
    const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels_);
    if (frames == 0) return true;
    // Without a free callback PulseAudio copies the data, so the span may be reused after the
    // call.
    return pa_stream_write(stream_, interleaved.data(), frames * frameBytes_, nullptr, 0,
                           PA_SEEK_RELATIVE) == 0;
  }

  void drain(std::function<void(bool)> done) override {
    PulseLock lock(connection_.loop());
    if (!good()) {
      // A failed stream answers at once, within this call; a closed one does not call `done` at
      // all.
      if (stream_) done(false);
      return;
    }
    drained_ = std::move(done);
    if (drain_) pa_operation_unref(drain_);
    drain_ = pa_stream_drain(stream_, onDrained, this);
    // `drained_` is emptied before the call, so no later callback can answer the same drain again.
    if (!drain_) std::exchange(drained_, nullptr)(false);
  }

  // Drops a pending drain without calling its `done`. Closing twice is harmless, which the
  // destructor relies on after an explicit close.
  void close() override {
    PulseLock lock(connection_.loop());
    release();
  }

 private:
  bool good() const { return stream_ && PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)); }

  // With the lock held.
  void release() {
    if (drain_) {
      // A cancelled operation no longer calls `onDrained`, which would otherwise reach an object
      // that may be gone.
      pa_operation_cancel(drain_);
      pa_operation_unref(drain_);
      drain_ = nullptr;
    }
    drained_ = nullptr;
    if (!stream_) return;
    // Callbacks are detached before disconnecting, since the state change would call `onState`
    // again.
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }

  // Wakes the constructor's wait and, later, reports a broken stream to a waiting drain.
  static void onState(pa_stream* stream, void* data) {
    auto* self = static_cast<PulsePlaybackStream*>(data);
    pa_threaded_mainloop_signal(self->connection_.loop(), 0);
    // A stream that fails while draining ends the drain.
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) && self->drained_) {
      std::exchange(self->drained_, nullptr)(false);
    }
  }

  static void onWrite(pa_stream*, std::size_t, void* data) {
    auto* self = static_cast<PulsePlaybackStream*>(data);
    if (self->writable_) self->writable_();
  }

  static void onDrained(pa_stream*, int success, void* data) {
    auto* self = static_cast<PulsePlaybackStream*>(data);
    // Empty when `onState` has already reported a failure, so that drain is not answered twice.
    if (self->drained_) std::exchange(self->drained_, nullptr)(success != 0);
  }

  // Declared first and so destroyed last: the loop and context must outlive the stream made on
  // them.
  PulseConnection connection_;
  std::function<void()> writable_;
  int channels_;
  std::size_t frameBytes_ = 0;
  pa_stream* stream_ = nullptr;
  pa_operation* drain_ = nullptr;
  // Set only while a drain awaits its answer.
  std::function<void(bool)> drained_;
};

}  // namespace

// Each call of the returned maker opens a new connection; an AudioInputError while doing so
// becomes a null stream.
PlaybackStreamMaker pulsePlaybackStreams(std::string server) {
  return [server = std::move(server)](const PlaybackStreamFormat& format,
                                      std::function<void()> writable)
             -> std::unique_ptr<PlaybackStream> {
    try {
      return std::make_unique<PulsePlaybackStream>(server, format, std::move(writable));
    } catch (const AudioInputError&) {
      return nullptr;
    }
  };
}

}  // namespace quendrile::platform
