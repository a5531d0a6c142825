// A MediaFiles for tests that passes every call to another one unless told to fail: a join
// or a writer that fails with a given text, or a join that writes part of its output and
// then waits until it is interrupted.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "platform/media/audio_files.h"

namespace quendrile::platform::media {

class FakeMediaFiles final : public MediaFiles {
 public:
  explicit FakeMediaFiles(MediaFiles& real) : real_(real) {}

  void failJoins(std::string message) { joinFailure_ = std::move(message); }
  void stallJoins() { stallJoins_ = true; }
  void failWriters(std::string message) { writerFailure_ = std::move(message); }

  int joins() const { return joins_; }
  int writers() const { return writers_; }

  std::unique_ptr<AudioFileReader> openReader(int fd) override { return real_.openReader(fd); }
  std::unique_ptr<AudioFileWriter> createWriter(int fd, const EncoderSettings& settings) override;
  void joinPackets(std::span<const int> inputs, int output,
                   const InterruptCheck& interrupted) override;

 private:
  MediaFiles& real_;
  std::optional<std::string> joinFailure_;
  std::optional<std::string> writerFailure_;
  bool stallJoins_ = false;
  std::atomic<int> joins_ = 0;
  std::atomic<int> writers_ = 0;
};

}  // namespace quendrile::platform::media
