// Plays one stored recording: the file is read half a second at a time on the player's own
// queue, every channel folded into one signal through a soft limiter and played on both sides
// of a stream that keeps about a second and a half queued. The end hook runs once, on the
// main thread, for a playback that was under way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quendrile/app/bridge_ports.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/media/audio_files.h"
#include "platform/media/unique_fd.h"
#include "platform/sound/playback_stream.h"

namespace quendrile::app {

// The channels of `frames` frames summed into one signal, limited softly above 0.9 (never
// beyond 1), written to both channels of the interleaved stereo `out`.
void foldToStereo(const platform::media::Planes& channels, std::size_t frames,
                  std::vector<float>& out);

class RecordingPlayer final : public RecordingPlaybackPort,
                              public std::enable_shared_from_this<RecordingPlayer> {
 public:
  static constexpr const char* queueLabel = "app.quendrile.recording-player";
  static constexpr double pieceSeconds = 0.5;
  static constexpr double queuedSeconds = 1.5;
  using EndHook = std::function<void(const std::string& reason)>;

  // Opens the recording through `media`; throws platform::media::MediaError when it cannot be
  // read and std::invalid_argument when its format cannot be played.
  static std::shared_ptr<RecordingPlayer> make(platform::media::MediaFiles& media,
                                               platform::media::UniqueFd file, EndHook onEnd,
                                               platform::PlaybackStreamMaker makeStream);
  ~RecordingPlayer() override;
  RecordingPlayer(const RecordingPlayer&) = delete;
  RecordingPlayer& operator=(const RecordingPlayer&) = delete;

  // Main thread. False when no stream could be made or the file holds no frames.
  bool play() override;
  // Main thread, any number of times; reports "stopped" for a playback under way.
  void stop() override;

 private:
  RecordingPlayer(std::unique_ptr<platform::media::AudioFileReader> reader, EndHook onEnd,
                  platform::PlaybackStreamMaker makeStream);
  // On the queue.
  void fill();
  void finish(const std::string& reason);

  std::unique_ptr<platform::media::AudioFileReader> reader_;
  EndHook onEnd_;
  platform::PlaybackStreamMaker makeStream_;
  std::shared_ptr<dispatch::SerialQueue> queue_;
  std::unique_ptr<platform::PlaybackStream> stream_;
  // On the queue.
  bool stopped_ = false;
  bool reachedEnd_ = false;
  bool readFailed_ = false;
  bool draining_ = false;
  std::int64_t position_ = 0;
  platform::media::Planes planes_;
  std::vector<float> folded_;
};

}  // namespace quendrile::app
