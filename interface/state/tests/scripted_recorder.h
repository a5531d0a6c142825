// The native recorder as the tests script it, over the scripted native end: a started capture
// writes its chunk files into the run folder it was given, a stop answers the run's length, a
// merge answers a digest of the chunks it was given, and the capture events are sent on demand.
// The transcriber answers windows over `totalSamples` of the joined file, with the digest its
// merge answered, and the diarizer two speakers' turns.
// Holding a method back is the native end's (ScriptedNative::hold).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "interface/state/tests/scripted_native.h"
#include "platform/channel/value.h"

namespace quendrile::ui::state::testing {

class ScriptedRecorder {
 public:
  // Answers the recording methods of `native` from now on.
  explicit ScriptedRecorder(ScriptedNative& native);

  // Chunk files each started capture writes ("chunk-000.m4a", ...).
  int chunksPerRun = 1;
  // The length each stop answers, in seconds.
  double runSeconds = 30;
  // Refusal codes for the next starts, first first (a platform error with that code).
  std::vector<std::string> refusals;
  // The next merge answers this instead of the computed one.
  std::optional<channel::Value> mergeAnswer;
  // Answered to "recordingSupported".
  bool supported = true;

  // Run folders of the captures started, in order.
  std::vector<std::string> runs;
  // The chunk paths of every merge, in order.
  std::vector<std::vector<std::string>> merges;
  // --- Local transcription and speakers ---
  // Answered as "ready" and "available" to the two status requests.
  bool transcriptionReady = true;
  bool diarizationAvailable = true;
  // The joined recording's length in samples at 16,000 Hz, and the samples of one window.
  std::int64_t totalSamples = 1200000;
  std::int64_t windowSamples = 512000;
  // Changes each computed window before it is answered.
  std::function<void(channel::Value::Map& window)> editWindow;
  // Platform error codes for the next window requests and diarizations, first first.
  std::vector<std::string> windowRefusals;
  std::vector<std::string> diarizationRefusals;
  // Changes each computed diarization result before it is answered.
  std::function<void(channel::Value::Map& result)> editDiarization;
  // The digest each merge answered, by its output path.
  std::map<std::string, std::string> digests;

  // The window that begins at `startSample` of the joined file `path`, as the native side
  // answers it.
  channel::Value::Map window(const std::string& path, const std::string& recordingId,
                             std::int64_t startSample, const std::string& language,
                             const std::optional<std::string>& sourceVersion) const;

  // A stop is answered only while a capture runs; else null.
  bool running() const { return running_; }

  // Capture events as the native side sends them.
  void level(double mic, double system);
  void stalled(const std::string& source);
  void writeFailed();
  void playbackEnded(const std::string& id, const std::optional<std::string>& token,
                     const std::string& reason);

 private:
  void answerLocalProcessing();

  ScriptedNative& native_;
  bool running_ = false;
};

}  // namespace quendrile::ui::state::testing
