/*
 * Plays a recording through an output stream, folded to the same signal on two channels. After
 * play() hands the stream over, a serial queue does the reading and writing: the stream signals
 * that it has room, fill() tops it up, and at the end of the file a drain leads to finish(). The
 * position and the end flags are changed on that queue. The end hook runs on the main queue, and
 * stopped_ makes sure that either finish() or stop() reports the end, not both.
 */
#include "Quendrile/app/recording_player.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/dispatch/main_queue.h"

namespace quendrile::app {

// Adds the channels instead of averaging them, so a mono file keeps its level. Each plane must
// hold at least frames samples.
void foldToStereo(const platform::media::Planes& channels, std::size_t frames,
                  std::vector<float>& out) {
  out.resize(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    double sum = 0;
    for (const auto& channel : channels) sum += channel[i];
    const double magnitude = std::fabs(sum);
    // Sums up to 0.9 pass unchanged; louder ones are bent smoothly towards 1 instead of clipping.
    // Two channels at 0.6 add up to 1.2, which becomes 0.9 + 0.1 * tanh(3), about 0.9995.
    if (magnitude > 0.9) {
      sum = std::copysign(0.9 + 0.1 * std::tanh((magnitude - 0.9) / 0.1), sum);
    }
    out[2 * i] = out[2 * i + 1] = static_cast<float>(sum);
  }
}

std::shared_ptr<RecordingPlayer> RecordingPlayer::make(platform::media::MediaFiles& media,
                                                       platform::media::UniqueFd file,
                                                       EndHook onEnd,
                                                       platform::PlaybackStreamMaker makeStream) {
  auto reader = media.openReader(file.get());
  const auto& format = reader->format();
  if (format.sampleRate <= 0 || format.sampleRate > 384000 || format.channels < 1) {
    throw std::invalid_argument("the recording's format cannot be played");
  }
  // The player has to be owned by a shared_ptr, because play(), fill() and finish() take weak
  // references to it.
  return std::shared_ptr<RecordingPlayer>(
      new RecordingPlayer(std::move(reader), std::move(onEnd), std::move(makeStream)));
}

RecordingPlayer::RecordingPlayer(std::unique_ptr<platform::media::AudioFileReader> reader,
                                 EndHook onEnd, platform::PlaybackStreamMaker makeStream)
    : reader_(std::move(reader)),
      onEnd_(std::move(onEnd)),
      makeStream_(std::move(makeStream)),
      queue_(std::make_shared<dispatch::SerialQueue>(queueLabel,
                                                     dispatch::QualityOfService::userInitiated)) {}

RecordingPlayer::~RecordingPlayer() {
  if (stream_) stream_->close();
}

bool RecordingPlayer::play() {
  // A playback that never got under way ends without a report, also on a later stop().
  auto endUnreported = [this] {
    // With stopped_ set, a later stop() finds nothing to report.
    queue_->sync([this] { stopped_ = true; });
    return false;
  };
  if (reader_->length() <= 0) return endUnreported();
  // Room in the stream asks the queue for more; the player may be gone by then.
  std::weak_ptr<RecordingPlayer> weak = weak_from_this();
  // Refilling is posted to the queue, so it never runs inside the stream's own callback. Weak
  // references keep the stream from prolonging the life of the player or the queue.
  auto writable = [queue = std::weak_ptr<dispatch::SerialQueue>(queue_), weak] {
    if (auto target = queue.lock()) {
      target->async([weak] {
        if (auto player = weak.lock()) player->fill();
      });
    }
  };
  auto made = makeStream_({reader_->format().sampleRate, 2, queuedSeconds}, std::move(writable));
  if (!made) return endUnreported();
  bool queued = false;
  // The stream may ask for frames before it is handed over; the queue owns it from here.
  queue_->sync([&] {
    stream_ = std::move(made);
    fill();
    // The position moves only after a successful write, so zero means nothing was queued: the
    // first read or write failed, or the stream had no room yet.
    queued = position_ > 0;
    if (!queued) stopped_ = true;
  });
  if (!queued) stream_->close();
  return queued;
}

void RecordingPlayer::fill() {
  // Calls can arrive before the stream is handed over, after a stop or after the end; they must do
  // nothing.
  if (!stream_ || stopped_ || reachedEnd_) return;
  const auto piece =
      static_cast<std::int64_t>(std::floor(reader_->format().sampleRate * pieceSeconds));
  for (;;) {
    const std::int64_t left = reader_->length() - position_;
    if (left <= 0) {
      reachedEnd_ = true;
      break;
    }
    const auto room = static_cast<std::int64_t>(stream_->writableFrames());
    // At most half a second per read, and never more than the stream takes now.
    const std::int64_t count = std::min({piece, left, room});
    // The stream is full. The next call for more frames resumes at position_.
    if (count <= 0) return;
    try {
      reader_->read(position_, count, planes_);
    } catch (const std::exception&) {
      // A failure counts as the end, so what is already queued still plays out before "failed" is
      // reported.
      reachedEnd_ = readFailed_ = true;
      break;
    }
    foldToStereo(planes_, static_cast<std::size_t>(count), folded_);
    if (!stream_->write(folded_)) {
      reachedEnd_ = readFailed_ = true;
      break;
    }
    position_ += count;
  }
  // Drains once at most. With nothing written there is no playback to wait for, and play() returns
  // false instead.
  if (draining_ || position_ == 0) return;
  draining_ = true;
  std::weak_ptr<RecordingPlayer> weak = weak_from_this();
  stream_->drain([queue = std::weak_ptr<dispatch::SerialQueue>(queue_), weak](bool played) {
    if (auto target = queue.lock()) {
      target->async([weak, played] {
        auto player = weak.lock();
        if (!player) return;
        player->finish(played && !player->readFailed_ ? "finished" : "failed");
      });
    }
  });
}

void RecordingPlayer::finish(const std::string& reason) {
  if (stopped_) return;
  stopped_ = true;
  std::weak_ptr<RecordingPlayer> weak = weak_from_this();
  // The hook is copied into the task, so the end is reported even if the player is destroyed
  // before the task runs.
  dispatch::mainQueue().async([weak, onEnd = onEnd_, reason] {
    if (auto player = weak.lock(); player && player->stream_) player->stream_->close();
    if (onEnd) onEnd(reason);
  });
}

void RecordingPlayer::stop() {
  bool report = false;
  queue_->sync([&] {
    // Read and set in one step on the queue, so a finish() running at the same time cannot report
    // the end as well.
    report = !stopped_;
    stopped_ = true;
  });
  if (stream_) stream_->close();
  if (report && onEnd_) {
    dispatch::mainQueue().async([onEnd = onEnd_] { onEnd("stopped"); });
  }
}

}  // namespace quendrile::app
