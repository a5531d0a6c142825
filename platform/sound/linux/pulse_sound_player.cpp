#include "platform/sound/linux/pulse_sound_player.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

#include "platform/audio/audio_input.h"
#include "platform/audio/linux/pulse_connection.h"

namespace quendrile::platform {

// One clip on its stream; lives until the stream has drained (or failed) or the player ends,
// under the loop.
struct PulseSoundPlayer::Playback {
  std::set<Playback*>* playing;  // the player's, which this one is in until it finishes
  std::shared_ptr<const SoundClip> clip;
  std::size_t written = 0;  // bytes
  pa_stream* stream = nullptr;
  pa_operation* drain = nullptr;  // the drain asked for once every byte is written, while pending
};

namespace {

using Playback = PulseSoundPlayer::Playback;

void finish(Playback* playback) {
  // A drain still pending must not call back into the playback freed here.
  if (playback->drain != nullptr) {
    pa_operation_cancel(playback->drain);
    pa_operation_unref(playback->drain);
  }
  pa_stream_set_write_callback(playback->stream, nullptr, nullptr);
  pa_stream_set_state_callback(playback->stream, nullptr, nullptr);
  pa_stream_disconnect(playback->stream);
  pa_stream_unref(playback->stream);
  playback->playing->erase(playback);
  delete playback;
}

void drained(pa_stream*, int, void* data) {
  auto* playback = static_cast<Playback*>(data);
  pa_operation_unref(playback->drain);
  playback->drain = nullptr;
  finish(playback);
}

void writeMore(pa_stream* stream, std::size_t room, void* data) {
  auto* playback = static_cast<Playback*>(data);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(playback->clip->samples.data());
  const std::size_t total = playback->clip->samples.size() * sizeof(std::int16_t);
  const std::size_t count = std::min(room, total - playback->written);
  if (count > 0) {
    pa_stream_write(stream, bytes + playback->written, count, nullptr, 0, PA_SEEK_RELATIVE);
    playback->written += count;
  }
  if (playback->written >= total && playback->drain == nullptr) {
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    playback->drain = pa_stream_drain(stream, drained, playback);
    if (playback->drain == nullptr) finish(playback);
  }
}

void stateChanged(pa_stream* stream, void* data) {
  const pa_stream_state_t state = pa_stream_get_state(stream);
  if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
    auto* playback = static_cast<Playback*>(data);
    if (playback->drain == nullptr) finish(playback);  // else the drain's reply finishes it
  }
}

}  // namespace

PulseSoundPlayer::PulseSoundPlayer(std::string server) : server_(std::move(server)) {}

PulseSoundPlayer::~PulseSoundPlayer() {
  if (!connection_) return;
  // What still plays stops here: an application that ends does not wait for its cues.
  PulseLock lock(connection_->loop());
  stopAll();
}

void PulseSoundPlayer::stopAll() {
  while (!playing_.empty()) finish(*playing_.begin());
}

void PulseSoundPlayer::play(std::shared_ptr<const SoundClip> clip) {
  if (!clip || clip->samples.empty() || clip->channels == 0 || clip->channels > PA_CHANNELS_MAX) {
    return;
  }
  if (connection_) {
    bool connected = false;
    {
      PulseLock lock(connection_->loop());
      connected = connection_->connected();
      if (!connected) stopAll();
    }
    if (!connected) connection_.reset();
  }
  if (!connection_) {
    try {
      connection_ = std::make_unique<PulseConnection>(server_);
    } catch (const AudioInputError&) {
      return;
    }
  }
  PulseLock lock(connection_->loop());
  const pa_sample_spec format{PA_SAMPLE_S16LE, clip->sampleRate,
                              static_cast<std::uint8_t>(clip->channels)};
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "event");
  pa_proplist_sets(props, PA_PROP_MEDIA_NAME, "Quendrile cue");
  pa_stream* stream =
      pa_stream_new_with_proplist(connection_->context(), "cue", &format, nullptr, props);
  pa_proplist_free(props);
  if (!stream) return;
  auto* playback = new Playback{&playing_, std::move(clip), 0, stream};
  playing_.insert(playback);
  pa_stream_set_state_callback(stream, stateChanged, playback);
  pa_stream_set_write_callback(stream, writeMore, playback);
  if (pa_stream_connect_playback(stream, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) <
      0) {
    finish(playback);
  }
}

}  // namespace quendrile::platform
