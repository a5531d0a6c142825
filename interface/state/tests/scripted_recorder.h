// The native recorder as the tests script it, over the scripted native end: a started capture
// writes its chunk files into the run folder it was given, a stop answers the run's length, a
// merge answers a digest of the chunks it was given, and the capture events are sent on demand.
// Holding a method back is the native end's (ScriptedNative::hold).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interface/state/tests/scripted_native.h"
#include "platform/channel/value.h"

namespace quendrile::core::testing {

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
  // A stop is answered only while a capture runs; else null.
  bool running() const { return running_; }

  // Capture events as the native side sends them.
  void level(double mic, double system);
  void stalled(const std::string& source);
  void writeFailed();
  void playbackEnded(const std::string& id, const std::optional<std::string>& token,
                     const std::string& reason);

 private:
  ScriptedNative& native_;
  bool running_ = false;
};

}  // namespace quendrile::core::testing
