/*
 * Counts calls to a real media library and stages failures in them. A writer always comes from the
 * real library; with a failure text set, it is wrapped so that finish() throws that text. A join
 * fails, stalls or passes through, checked in that order. The settings are not atomic, unlike the
 * counters, so make them before other threads call in.
 */
#include "platform/media/fake/fake_media_files.h"

#include <unistd.h>

#include <chrono>
#include <thread>

namespace quendrile::platform::media {
namespace {

// A writer whose output is written but whose completion fails.
class FailingWriter final : public AudioFileWriter {
 public:
  FailingWriter(std::unique_ptr<AudioFileWriter> real, std::string message)
      : real_(std::move(real)), message_(std::move(message)) {}
  void write(std::span<const float> interleaved, int sampleRate, int channels) override {
    real_->write(interleaved, sampleRate, channels);
  }
  // The real writer is never finished, so what it still holds is not completed.
  void finish() override { throw MediaError(message_); }

 private:
  std::unique_ptr<AudioFileWriter> real_;
  std::string message_;
};

}  // namespace

std::unique_ptr<AudioFileWriter> FakeMediaFiles::createWriter(int fd,
                                                              const EncoderSettings& settings) {
  ++writers_;
  auto writer = real_.createWriter(fd, settings);
  if (writerFailure_) return std::make_unique<FailingWriter>(std::move(writer), *writerFailure_);
  return writer;
}

void FakeMediaFiles::joinPackets(std::span<const int> inputs, int output,
                                 const InterruptCheck& interrupted) {
  ++joins_;
  if (joinFailure_) throw MediaError(*joinFailure_);
  if (stallJoins_) {
    static constexpr char kPartial[] = "partial output";
    if (pwrite(output, kPartial, sizeof kPartial, 0) < 0) throw MediaError("cannot write");
    // An empty check never ends this wait.
    while (!(interrupted && interrupted())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    throw MediaInterrupted("the join was interrupted");
  }
  real_.joinPackets(inputs, output, interrupted);
}

}  // namespace quendrile::platform::media
