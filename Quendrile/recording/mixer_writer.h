// The mixer of a meeting capture: two sample rings fed by the microphone and the system audio
// on their real-time threads, drained every 100 ms on its own queue into stereo AAC chunk
// files (microphone left, system right) and, on request, the processing copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quendrile/recording/recording_pcm_writer.h"
#include "Quendrile/recording/ring_buffer.h"
#include "platform/dispatch/queue.h"
#include "platform/dispatch/timer.h"
#include "platform/media/audio_files.h"
#include "platform/media/unique_fd.h"

namespace quendrile::recording {

class MixerWriter {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr std::size_t kRingCapacity = 1'440'000;
  static constexpr std::size_t kLargestWrite = 48000;
  static constexpr std::size_t kDriftBound = 4800;
  static constexpr int kStallTicks = 10;
  static constexpr int kStartupGraceTicks = 50;
  static constexpr char kQueueLabel[] = "app.tallowmere.mixer";
  // Chunks are written in fragments of this length, so a capture killed mid-chunk keeps all
  // but its last fragment or so; the open chunk's data is synced every kSyncFrames frames.
  static constexpr int kFragmentMilliseconds = 1000;
  static constexpr std::int64_t kSyncFrames = 5 * 48000;

  // `queue` runs the drain timer and the final flush (none: a serial queue of its own named
  // kQueueLabel). `chunkFloorSeconds` is the shortest chunk `start` accepts.
  explicit MixerWriter(platform::media::MediaFiles& media,
                       std::shared_ptr<dispatch::Queue> queue = nullptr,
                       int chunkFloorSeconds = 60);
  // Stops the timer and waits for a tick in progress; an open chunk is left as it is.
  ~MixerWriter();
  MixerWriter(const MixerWriter&) = delete;
  MixerWriter& operator=(const MixerWriter&) = delete;

  // Called on the mixer's queue; set them before `start`.
  std::function<void(int index, const std::string& path)> onChunkDone;
  std::function<void(double seconds)> onDrift;
  std::function<void(double mic, double sys)> onLevel;
  std::function<void(const std::string& message)> onWriteError;
  std::function<void(const std::string& source)> onStall;  // "mic" or "sys"

  // Prepares the folder, opens chunk 0 and starts the drain timer. Throws CaptureError::write
  // (the folder, chunk 0 or the processing copy cannot be made). Called once.
  void start(const std::filesystem::path& dir, int chunkSeconds, bool processingPCM);

  struct StopResult {
    std::vector<std::string> chunks;
    double durationSec = 0;
  };
  // Flushes both rings, closes the last chunk and finishes the processing copy. A second call
  // writes nothing and answers the same. Not to be called from a tick of the mixer's queue.
  StopResult stop();

  // The feeders, one real-time thread each: a block of 48 kHz mono samples whose first sample
  // has the monotonic host time `hostTime` in seconds.
  void feedMic(const float* samples, long count, double hostTime);
  void feedSys(const float* samples, long count, double hostTime);

  RingBuffer& micRing() { return micRing_; }
  RingBuffer& sysRing() { return sysRing_; }
  dispatch::Queue& queue() { return *queue_; }
  // The chunk length in force: 600 s before `start`, then the larger of the floor and the
  // requested length.
  int chunkSeconds() const { return chunkSeconds_; }

 private:
  struct OpenChunk;

  void drain(bool final);
  void align();
  void detectStalls();
  void boundDrift();
  void write(std::size_t frames);
  void openChunk();
  // Completes the open chunk (trailer, file and folder synced), lists it and reports it.
  // A failure to complete it is reported unless `failureReported`.
  void closeChunk(bool failureReported = false);
  void dropProcessing();
  std::string chunkName(int index) const;

  platform::media::MediaFiles& media_;
  const int chunkFloorSeconds_;
  RingBuffer micRing_{kRingCapacity};
  RingBuffer sysRing_{kRingCapacity};
  std::shared_ptr<dispatch::Queue> queue_;
  std::unique_ptr<dispatch::RepeatingTimer> timer_;
  std::filesystem::path dir_;
  platform::media::UniqueFd folder_;
  int chunkSeconds_ = 600;
  std::unique_ptr<OpenChunk> file_;
  std::unique_ptr<RecordingPCMWriter> processing_;
  int chunkIndex_ = 0;
  std::int64_t framesInChunk_ = 0;
  std::int64_t framesSinceSync_ = 0;
  std::int64_t totalFrames_ = 0;
  std::vector<std::string> chunkPaths_;
  // Set once by the feeders (0 means none yet), read by the drain.
  std::atomic<double> firstMicHost_{0};
  std::atomic<double> firstSysHost_{0};
  bool didAlign_ = false;
  std::vector<float> micScratch_ = std::vector<float>(kLargestWrite);
  std::vector<float> sysScratch_ = std::vector<float>(kLargestWrite);
  std::vector<float> writeBuf_;
  int micEmptyTicks_ = 0;
  int sysEmptyTicks_ = 0;
  bool micStalled_ = false;
  bool sysStalled_ = false;
  int drainTicks_ = 0;
  bool micNotified_ = false;
  bool sysNotified_ = false;
  bool stopped_ = false;
};

}  // namespace quendrile::recording
