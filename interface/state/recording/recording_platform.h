// What the recording controller asks of the native side, in three small interfaces, each
// implemented over the dictation channel by an adapter that forwards every operation to one
// channel method.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>
#include <vector>

#include "interface/native/dictation_channel.h"
#include "interface/native/dictation_records.h"
#include "platform/channel/value.h"

namespace quendrile::ui::state {

// Capture stop, merge, playback, reveal and the capability. Capture itself starts on the
// channel directly, and the channel's recording events reach the controller.
class RecordingPlatform {
 public:
  virtual ~RecordingPlatform() = default;
  virtual native::DictationChannel& channel() = 0;
  // False when the native side answers nothing.
  virtual QCoro::Task<bool> supported() = 0;
  // Nothing when the native side answered null; its failures reach the caller.
  virtual QCoro::Task<std::optional<native::RecordingResult>> stop() = 0;
  // The answer map ({"failure": "merge"} for a null answer); failures reach the caller.
  virtual QCoro::Task<channel::Value::Map> merge(std::vector<std::string> paths,
                                                 std::string output) = 0;
  virtual QCoro::Task<bool> play(std::string path, std::string id, std::string token) = 0;
  virtual QCoro::Task<> stopPlayback() = 0;
  virtual QCoro::Task<> reveal(std::string path) = 0;
};

class LocalRecordingTranscriber {
 public:
  virtual ~LocalRecordingTranscriber() = default;
  virtual QCoro::Task<bool> ready() = 0;
  virtual QCoro::Task<> cancel(std::string recordingId) = 0;
};

class LocalRecordingDiarizer {
 public:
  virtual ~LocalRecordingDiarizer() = default;
  virtual QCoro::Task<bool> ready() = 0;
  virtual QCoro::Task<channel::Value::Map> diarize(std::string path, std::string recordingId,
                                                   std::string sourceVersion) = 0;
  virtual QCoro::Task<> cancel(std::string recordingId) = 0;
};

// The channel must outlive each adapter.
class ChannelRecordingPlatform final : public RecordingPlatform {
 public:
  explicit ChannelRecordingPlatform(native::DictationChannel& channel) : channel_(channel) {}
  native::DictationChannel& channel() override { return channel_; }
  QCoro::Task<bool> supported() override { return channel_.recordingSupported(); }
  QCoro::Task<std::optional<native::RecordingResult>> stop() override {
    return channel_.stopRecording();
  }
  QCoro::Task<channel::Value::Map> merge(std::vector<std::string> paths,
                                         std::string output) override {
    return channel_.mergeRecording(std::move(paths), std::move(output));
  }
  QCoro::Task<bool> play(std::string path, std::string id, std::string token) override {
    return channel_.playRecording(std::move(path), std::move(id), std::move(token));
  }
  QCoro::Task<> stopPlayback() override { return channel_.stopRecordingPlayback(); }
  QCoro::Task<> reveal(std::string path) override {
    return channel_.revealRecording(std::move(path));
  }

 private:
  native::DictationChannel& channel_;
};

class ChannelLocalRecordingTranscriber final : public LocalRecordingTranscriber {
 public:
  explicit ChannelLocalRecordingTranscriber(native::DictationChannel& channel)
      : channel_(channel) {}
  QCoro::Task<bool> ready() override { return channel_.localRecordingTranscriptionReady(); }
  QCoro::Task<> cancel(std::string recordingId) override {
    return channel_.cancelRecordingTranscription(std::move(recordingId));
  }

 private:
  native::DictationChannel& channel_;
};

class ChannelLocalRecordingDiarizer final : public LocalRecordingDiarizer {
 public:
  explicit ChannelLocalRecordingDiarizer(native::DictationChannel& channel) : channel_(channel) {}
  QCoro::Task<bool> ready() override { return channel_.recordingDiarizationReady(); }
  QCoro::Task<channel::Value::Map> diarize(std::string path, std::string recordingId,
                                           std::string sourceVersion) override {
    return channel_.diarizeRecording(std::move(path), std::move(recordingId),
                                     std::move(sourceVersion));
  }
  QCoro::Task<> cancel(std::string recordingId) override {
    return channel_.cancelRecordingDiarization(std::move(recordingId));
  }

 private:
  native::DictationChannel& channel_;
};

}  // namespace quendrile::ui::state
