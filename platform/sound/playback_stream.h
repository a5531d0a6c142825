// A stream that plays interleaved float frames to the default output for as long as it is
// fed, and tells when what was written has been heard.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace quendrile::platform {

struct PlaybackStreamFormat {
  int sampleRate = 48000;
  int channels = 2;
  // How much the server keeps queued ahead of what is heard.
  double bufferSeconds = 1.5;
};

class PlaybackStream {
 public:
  virtual ~PlaybackStream() = default;
  // Frames the stream takes now without waiting.
  virtual std::size_t writableFrames() = 0;
  // Appends whole frames; false when the stream has failed or was closed.
  virtual bool write(std::span<const float> interleaved) = 0;
  // Calls `done` once, on the stream's own thread: true when everything written has been
  // played, false when the stream failed first. Not called after close().
  virtual void drain(std::function<void(bool played)> done) = 0;
  // Ends the stream at once; no callback runs once it returns. Never from a callback.
  virtual void close() = 0;
};

// Makes a stream; `writable` runs on the stream's own thread whenever room opens (it must
// only hand work elsewhere). Nothing when the sound server cannot be reached.
using PlaybackStreamMaker = std::function<std::unique_ptr<PlaybackStream>(
    const PlaybackStreamFormat& format, std::function<void()> writable)>;

// Streams of the PulseAudio server `server` (empty: the user's own), one connection each,
// with the media role "music".
PlaybackStreamMaker pulsePlaybackStreams(std::string server = {});

}  // namespace quendrile::platform
