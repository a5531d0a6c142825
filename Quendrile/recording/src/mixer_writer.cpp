/*
 * Mixes microphone and system audio into a series of two-channel chunk files, microphone first.
 * feedMic and feedSys fill one ring each; a repeating timer on the queue drains both, keeps them
 * in step and hands equal lengths to write, which opens, fills and rotates the chunks. An optional
 * PCM recording gets the same frames and can fail without ending the chunks. start comes first;
 * stop cancels the timer, drains the rest on the same queue and closes the last chunk.
 */
#include "Quendrile/recording/mixer_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <system_error>

#include "Quendrile/recording/capture_error.h"
#include "Quendrile/recording/run_folder.h"
#include "platform/dispatch/serial_queue.h"

namespace quendrile::recording {
namespace {

using platform::media::UniqueFd;

// The stall and grace limits count ticks of this length, so changing it changes how long they
// last.
constexpr auto kDrainPeriod = std::chrono::milliseconds(100);

// Sets a source's first host time once; the test without a lock keeps the real-time path to
// one load after the first block.
void noteFirstHost(std::atomic<double>& first, double hostTime) {
  // Zero means that no time was seen yet, so a block with host time 0 leaves the slot open for a
  // later one.
  if (first.load(std::memory_order_acquire) != 0) return;
  double none = 0;
  first.compare_exchange_strong(none, hostTime, std::memory_order_acq_rel);
}

void zeroNonFinite(float* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!std::isfinite(samples[i])) samples[i] = 0;
  }
}

}  // namespace

// The writer works on the descriptor, so it is declared second and thus destroyed first, while the
// file is still open.
struct MixerWriter::OpenChunk {
  UniqueFd fd;
  std::unique_ptr<platform::media::AudioFileWriter> writer;
};

MixerWriter::MixerWriter(platform::media::MediaFiles& media, std::shared_ptr<dispatch::Queue> queue,
                         int chunkFloorSeconds)
    : media_(media),
      chunkFloorSeconds_(std::max(chunkFloorSeconds, 1)),
      queue_(dispatch::givenOrSerial(std::move(queue), kQueueLabel)) {}

MixerWriter::~MixerWriter() {
  if (timer_) {
    timer_->cancel();
    // Once cancelled no tick begins; a tick running on the queue's thread is waited for.
    if (!queue_->isCurrent()) queue_->sync([] {});
  }
}

// timer_ stays set after stop, so one object records once; a start that throws before the timer is
// made leaves it unset. Folder and first chunk are opened here so that their errors reach the
// caller as CaptureError. The timer comes last, so no tick sees a half-made state.
void MixerWriter::start(const std::filesystem::path& dir, int chunkSeconds, bool processingPCM) {
  if (timer_) throw std::logic_error("the mixer was already started");
  dir_ = dir;
  chunkSeconds_ = std::max(chunkFloorSeconds_, chunkSeconds);
  chunkIndex_ = 0;
  framesInChunk_ = 0;
  totalFrames_ = 0;
  framesSinceSync_ = 0;
  chunkPaths_.clear();
  micRing_.clear();
  sysRing_.clear();
  firstMicHost_.store(0);
  firstSysHost_.store(0);
  didAlign_ = false;
  micEmptyTicks_ = sysEmptyTicks_ = drainTicks_ = 0;
  micStalled_ = sysStalled_ = micNotified_ = sysNotified_ = false;
  stopped_ = false;

  try {
    folder_ = run_folder::open(dir_);
  } catch (const std::system_error& error) {
    throw CaptureError::write(error.what());
  }
  openChunk();
  if (processingPCM) {
    try {
      processing_ = std::make_unique<RecordingPCMWriter>(folder_.get());
    } catch (const CaptureError&) {
      throw;
    } catch (const std::exception& error) {
      throw CaptureError::write(error.what());
    }
  }
  timer_ = std::make_unique<dispatch::RepeatingTimer>(
      *queue_, kDrainPeriod, kDrainPeriod, dispatch::Duration::zero(), [this] { drain(false); });
  timer_->start();
}

MixerWriter::StopResult MixerWriter::stop() {
  if (timer_) timer_->cancel();
  StopResult result;
  // Running on the queue, this waits for a tick in progress. stopped_ lets a repeated stop return
  // the same paths and length without closing anything again.
  queue_->sync([&] {
    if (!stopped_) {
      stopped_ = true;
      drain(true);
      closeChunk();
      if (processing_) {
        try {
          processing_->finish();
          processing_.reset();
        } catch (const std::exception&) {
          dropProcessing();
        }
      }
    }
    result = {chunkPaths_, static_cast<double>(totalFrames_) / kSampleRate};
  });
  return result;
}

void MixerWriter::feedMic(const float* samples, long count, double hostTime) {
  noteFirstHost(firstMicHost_, hostTime);
  micRing_.write(samples, count);
}

void MixerWriter::feedSys(const float* samples, long count, double hostTime) {
  noteFirstHost(firstSysHost_, hostTime);
  sysRing_.write(samples, count);
}

void MixerWriter::drain(bool final) {
  if (!didAlign_) align();
  if (!final) detectStalls();
  const bool stalled = micStalled_ || sysStalled_;
  if (!stalled && micEmptyTicks_ == 0 && sysEmptyTicks_ == 0) boundDrift();

  for (;;) {
    const std::size_t mc = micRing_.count();
    const std::size_t sc = sysRing_.count();
    // With 4800 microphone and 4000 system frames waiting, a normal tick goes by 4000 and leaves
    // 800 for later; a stall or the final drain goes by 4800, and the missing 800 become silence.
    // kLargestWrite then caps each pass.
    const std::size_t avail = (final || stalled) ? std::max(mc, sc) : std::min(mc, sc);
    if (avail == 0) break;
    const std::size_t n = std::min(avail, kLargestWrite);
    const std::size_t mn = micRing_.take(micScratch_.data(), n);
    const std::size_t sn = sysRing_.take(sysScratch_.data(), n);
    const std::size_t frames = std::max(mn, sn);
    if (frames == 0) break;
    // The scratch buffers still hold earlier samples; without this fill they would be heard again
    // in the shorter channel.
    std::fill(micScratch_.begin() + static_cast<std::ptrdiff_t>(mn),
              micScratch_.begin() + static_cast<std::ptrdiff_t>(frames), 0.0f);
    std::fill(sysScratch_.begin() + static_cast<std::ptrdiff_t>(sn),
              sysScratch_.begin() + static_cast<std::ptrdiff_t>(frames), 0.0f);
    write(frames);
    if (!final && !stalled) break;
    if (micRing_.count() == 0 && sysRing_.count() == 0) break;
  }
}

void MixerWriter::align() {
  const double mic = firstMicHost_.load(std::memory_order_acquire);
  const double sys = firstSysHost_.load(std::memory_order_acquire);
  if (mic <= 0 || sys <= 0) return;
  didAlign_ = true;
  // The gap is rounded to whole frames. A microphone starting at 10.00 s and system audio at 10.25
  // s give a quarter of kSampleRate, dropped from the microphone ring because it began earlier. A
  // gap under one frame, or of a second or more, is left as it is and not looked at again, since
  // didAlign_ is already set.
  const double offset = std::floor(std::abs(sys - mic) * kSampleRate + 0.5);
  if (offset < 1 || offset >= kSampleRate) return;
  (sys - mic > 0 ? micRing_ : sysRing_).drop(static_cast<std::size_t>(offset));
  if (onDrift) onDrift(offset / kSampleRate);
}

// A source is stalled when its ring was empty for kStallTicks ticks in a row while the other has
// samples. The flags let drain go on with silence at once, but the notice for a source that never
// delivered waits until kStartupGraceTicks have passed.
void MixerWriter::detectStalls() {
  const std::size_t mc = micRing_.count();
  const std::size_t sc = sysRing_.count();
  micEmptyTicks_ = mc > 0 ? 0 : micEmptyTicks_ + 1;
  sysEmptyTicks_ = sc > 0 ? 0 : sysEmptyTicks_ + 1;
  ++drainTicks_;
  const bool micDelivered = firstMicHost_.load(std::memory_order_acquire) > 0;
  const bool sysDelivered = firstSysHost_.load(std::memory_order_acquire) > 0;
  const bool micStall = micEmptyTicks_ >= kStallTicks && sc > 0;
  const bool sysStall = sysEmptyTicks_ >= kStallTicks && mc > 0;
  const bool graceOver = drainTicks_ >= kStartupGraceTicks;
  if (micStall && (micDelivered || graceOver) && !micNotified_) {
    micNotified_ = true;
    if (onStall) onStall("mic");
  }
  if (sysStall && (sysDelivered || graceOver) && !sysNotified_) {
    sysNotified_ = true;
    if (onStall) onStall("sys");
  }
  if (!micStall) micNotified_ = false;
  if (!sysStall) sysNotified_ = false;
  micStalled_ = micStall;
  sysStalled_ = sysStall;
}

// Cuts the lead down to the bound, not to zero: a microphone kDriftBound + 300 frames ahead loses
// 300. drain skips this during a stall or after an empty ring, when the difference need not be
// drift.
void MixerWriter::boundDrift() {
  const auto mc = static_cast<std::int64_t>(micRing_.count());
  const auto sc = static_cast<std::int64_t>(sysRing_.count());
  const std::int64_t d = mc - sc;
  const auto excess =
      static_cast<std::int64_t>(std::llabs(d)) - static_cast<std::int64_t>(kDriftBound);
  if (excess <= 0) return;
  (d > 0 ? micRing_ : sysRing_).drop(static_cast<std::size_t>(excess));
  if (onDrift) onDrift(static_cast<double>(excess) / kSampleRate);
}

void MixerWriter::write(std::size_t n) {
  // No file is open after a rotation or a failed write. If opening fails, this block is lost, as
  // it has already left the rings, and the next block tries again.
  if (!file_) {
    try {
      openChunk();
    } catch (const CaptureError& error) {
      if (onWriteError) onWriteError(std::string("chunk reopen: ") + error.what());
      return;
    }
  }
  // The encoder refuses a frame holding a value that is not finite, which would lose the
  // audio around one bad sample.
  zeroNonFinite(micScratch_.data(), n);
  zeroNonFinite(sysScratch_.data(), n);
  if (writeBuf_.size() < 2 * n) writeBuf_.resize(2 * std::max(n, kLargestWrite));
  for (std::size_t i = 0; i < n; ++i) {
    writeBuf_[2 * i] = micScratch_[i];
    writeBuf_[2 * i + 1] = sysScratch_[i];
  }
  try {
    file_->writer->write(std::span<const float>(writeBuf_.data(), 2 * n), kSampleRate, 2);
  } catch (const std::exception& error) {
    if (onWriteError) onWriteError(std::string("chunk write: ") + error.what());
    // The file keeps its first write error and would refuse every later write: end this
    // chunk as a rotation does, and let the next write open the next one.
    closeChunk(true);
    // Returning here keeps the failed block out of totalFrames_, and so out of the length that
    // stop returns.
    return;
  }
  if (processing_) {
    const float* channels[] = {micScratch_.data(), sysScratch_.data()};
    try {
      processing_->append(kSampleRate, channels, n);
    } catch (const std::exception&) {
      dropProcessing();
    }
  }
  framesInChunk_ += static_cast<std::int64_t>(n);
  totalFrames_ += static_cast<std::int64_t>(n);
  framesSinceSync_ += static_cast<std::int64_t>(n);
  if (framesSinceSync_ >= kSyncFrames) {
    // The fragments written so far survive a crash of the system too; a failure here is the
    // next write's or the chunk's end's to report.
    framesSinceSync_ = 0;
    ::fdatasync(file_->fd.get());
  }
  // The level is the root mean square of each channel: samples 0.5 and -0.5 give sqrt(0.5 / 2) =
  // 0.5.
  float sum0 = 0;
  float sum1 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sum0 += micScratch_[i] * micScratch_[i];
    sum1 += sysScratch_[i] * sysScratch_[i];
  }
  if (onLevel) {
    onLevel(std::sqrt(static_cast<double>(sum0) / static_cast<double>(n)),
            std::sqrt(static_cast<double>(sum1) / static_cast<double>(n)));
  }
  // Checked after the write, so a chunk can run over its length by less than one block.
  if (framesInChunk_ >= static_cast<std::int64_t>(chunkSeconds_) * kSampleRate) closeChunk();
}

std::string MixerWriter::chunkName(int index) const {
  char name[32];
  std::snprintf(name, sizeof name, "chunk-%03d.m4a", index);
  return name;
}

// file_ is set only when both the file and its writer exist, and chunkIndex_ moves on in
// closeChunk, so a retry uses the same name.
void MixerWriter::openChunk() {
  const std::string name = chunkName(chunkIndex_);
  auto chunk = std::make_unique<OpenChunk>();
  try {
    chunk->fd = run_folder::createFile(folder_.get(), name, O_RDWR);
  } catch (const std::system_error& error) {
    throw CaptureError::write(error.what());
  }
  try {
    chunk->writer =
        media_.createWriter(chunk->fd.get(), {kSampleRate, 2, 128000, kFragmentMilliseconds});
  } catch (const std::exception& error) {
    // The file is this run's own, just created: removing it lets the next write try again.
    chunk->fd.reset();
    ::unlinkat(folder_.get(), name.c_str(), 0);
    throw CaptureError::write(name + ": " + error.what());
  }
  file_ = std::move(chunk);
}

// Ends the chunk even if finishing or syncing fails: the path is listed, onChunkDone is called and
// the index moves on, so the next chunk gets a new name. failureReported keeps an error that write
// already passed on from being followed by a second report.
void MixerWriter::closeChunk(bool failureReported) {
  if (!file_) return;
  const std::string path = (dir_ / chunkName(chunkIndex_)).string();
  std::optional<std::string> failure;
  try {
    file_->writer->finish();
    if (::fdatasync(file_->fd.get()) != 0) {
      throw std::system_error(errno, std::generic_category(), chunkName(chunkIndex_));
    }
    run_folder::sync(folder_.get());
  } catch (const std::exception& error) {
    failure = error.what();
  }
  file_.reset();
  framesSinceSync_ = 0;
  chunkPaths_.push_back(path);
  if (failure && !failureReported && onWriteError) onWriteError("chunk write: " + *failure);
  if (onChunkDone) onChunkDone(chunkIndex_, path);
  ++chunkIndex_;
  framesInChunk_ = 0;
}

// With processing_ empty, write skips the PCM for the rest of the recording, and the marker file
// records the failure in the folder.
void MixerWriter::dropProcessing() {
  processing_.reset();
  if (onWriteError) onWriteError("processing write");
  try {
    run_folder::createFile(folder_.get(), "processing.failed", O_WRONLY);
    run_folder::sync(folder_.get());
  } catch (const std::exception&) {
    // The marker is best effort: the chunks are what the recording needs.
  }
}

}  // namespace quendrile::recording
