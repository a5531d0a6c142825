// A MediaFiles for the mixer's tests: writers that keep what they were given instead of
// encoding it, and writer creations or writes that fail on request.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/media/audio_files.h"

namespace quendrile::recording::testing {

class ScriptedMediaFiles final : public platform::media::MediaFiles {
 public:
  struct Written {
    std::vector<float> interleaved;  // every frame written, two samples each
    bool finished = false;
    std::size_t frames() const { return interleaved.size() / 2; }
  };

  // The next `count` writer creations throw MediaError(message).
  void failOpens(int count, std::string message = "cannot open") {
    openFailures_ = count;
    openMessage_ = std::move(message);
  }
  // The next `count` writes throw MediaError(message).
  void failWrites(int count, std::string message = "Invalid argument") {
    writeFailures_ = count;
    writeMessage_ = std::move(message);
  }

  // One entry per writer created, in order.
  const std::vector<std::shared_ptr<Written>>& files() const { return files_; }
  std::size_t totalFrames() const {
    std::size_t frames = 0;
    for (const auto& file : files_) frames += file->frames();
    return frames;
  }

  std::unique_ptr<platform::media::AudioFileReader> openReader(int) override {
    throw platform::media::MediaError("no reader in this test");
  }
  std::unique_ptr<platform::media::AudioFileWriter> createWriter(
      int, const platform::media::EncoderSettings&) override {
    if (openFailures_ > 0) {
      --openFailures_;
      throw platform::media::MediaError(openMessage_);
    }
    files_.push_back(std::make_shared<Written>());
    return std::make_unique<Writer>(*this, files_.back());
  }
  void joinPackets(std::span<const int>, int, const platform::media::InterruptCheck&) override {
    throw platform::media::MediaError("no join in this test");
  }

 private:
  class Writer final : public platform::media::AudioFileWriter {
   public:
    Writer(ScriptedMediaFiles& owner, std::shared_ptr<Written> file)
        : owner_(owner), file_(std::move(file)) {}
    void write(std::span<const float> interleaved, int, int) override {
      if (owner_.writeFailures_ > 0) {
        --owner_.writeFailures_;
        throw platform::media::MediaError(owner_.writeMessage_);
      }
      file_->interleaved.insert(file_->interleaved.end(), interleaved.begin(), interleaved.end());
    }
    void finish() override { file_->finished = true; }

   private:
    ScriptedMediaFiles& owner_;
    std::shared_ptr<Written> file_;
  };

  std::vector<std::shared_ptr<Written>> files_;
  int openFailures_ = 0;
  int writeFailures_ = 0;
  std::string openMessage_;
  std::string writeMessage_;
};

}  // namespace quendrile::recording::testing
