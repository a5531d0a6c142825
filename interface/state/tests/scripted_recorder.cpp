/*
 * Plays a recorder by registering answers for the recording methods on a ScriptedNative. A start
 * writes chunk files, a merge hashes the chunks it is given and stores the digest under its output
 * path, and the transcription and speaker answers look that digest up by path. A merge therefore
 * has to come before them if their audioSha256 is to match. Public fields are read when a call is
 * answered, so a test can change them between calls. Capture and playback events are sent
 * separately and change none of this state.
 */
#include "interface/state/tests/scripted_recorder.h"

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <cstdio>

namespace quendrile::ui::state::testing {

using channel::Reply;
using channel::Value;

namespace {

// A small chunk file whose bytes name it, so that a merge's digest follows its inputs.
void writeChunk(const std::string& path) {
  QFile file(QString::fromStdString(path));
  // WriteOnly creates the file but not its folder, so the run folder must exist already; otherwise
  // no chunk appears and the merge finds nothing to read there.
  if (file.open(QIODevice::WriteOnly)) file.write(QByteArray::fromStdString("audio:" + path));
}

}  // namespace

// The answers capture this and are stored in the native end, so this object must live as long as
// those methods can still be called.
ScriptedRecorder::ScriptedRecorder(ScriptedNative& native) : native_(native) {
  native_.answer("recordingSupported", [this](const Value&) { return Reply(Value(supported)); });
  native_.answer("startRecording", [this](const Value& arguments) {
    // Refusals are used up one per start, before the arguments are looked at. A refused start adds
    // no run, writes no chunk and leaves running_ as it was.
    if (!refusals.empty()) {
      const std::string code = refusals.front();
      refusals.erase(refusals.begin());
      return Reply::error(code, "capture refused");
    }
    const Value* dir = arguments.find("dir");
    if (!dir || !dir->isText()) return Reply::error("bad_args", "no folder");
    runs.push_back(dir->asText());
    for (int index = 0; index < chunksPerRun; ++index) {
      char name[32];
      // The index is padded to three digits, so 0 gives "/chunk-000.m4a"; the leading slash joins
      // the name to the folder.
      std::snprintf(name, sizeof name, "/chunk-%03d.m4a", index);
      writeChunk(dir->asText() + name);
    }
    running_ = true;
    return Reply(Value(true));
  });
  native_.answer("stopRecording", [this](const Value&) {
    // A stop with no capture running answers null, so a second stop in a row gets no duration.
    if (!running_) return Reply(Value());
    running_ = false;
    return Reply(Value::map({{"durationSeconds", runSeconds}}));
  });
  native_.answer("mergeRecording", [this](const Value& arguments) {
    std::vector<std::string> paths;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    qint64 bytes = 0;
    if (const Value* list = arguments.find("paths"); list && list->isList()) {
      // Chunks are hashed in the order given, so the same chunks in another order give another
      // digest. One that cannot be opened adds no bytes but still counts in paths, and so in the
      // seconds answered.
      for (const Value& path : list->asList()) {
        paths.push_back(path.textValue().value_or(""));
        QFile chunk(QString::fromStdString(paths.back()));
        if (chunk.open(QIODevice::ReadOnly)) {
          const QByteArray data = chunk.readAll();
          digest.addData(data);
          bytes += data.size();
        }
      }
    }
    // Recorded before the answer is chosen, so merges also lists those that get a scripted answer.
    merges.push_back(paths);
    const Value* output = arguments.find("output");
    const std::string outputPath = output && output->isText() ? output->asText() : std::string();
    if (mergeAnswer) {
      // The exchange empties mergeAnswer, so it serves one merge and the next is computed again.
      // No joined file is written on this path.
      const Value answer = *std::exchange(mergeAnswer, std::nullopt);
      if (const Value* sha = answer.find("sha256"); sha && sha->isText()) {
        // The scripted digest is remembered too, so that later windows and speaker turns for this
        // output path report the same one.
        digests[outputPath] = sha->asText();
      }
      return Reply(answer);
    }
    QFile joined(QString::fromStdString(outputPath));
    // The joined file is filler with the combined size of the chunks that were read. The digest
    // below is taken over the chunks' bytes, not over this file.
    if (joined.open(QIODevice::WriteOnly)) joined.write(QByteArray(static_cast<int>(bytes), 'a'));
    digests[outputPath] = digest.result().toHex().toStdString();
    // The length assumes equal runs, one per path: two paths at the default 30 seconds give 60.
    return Reply(Value::map({{"seconds", runSeconds * static_cast<double>(paths.size())},
                             {"sha256", digests[outputPath]},
                             {"bytes", static_cast<std::int64_t>(bytes)},
                             {"skipped", 0}}));
  });
  answerLocalProcessing();
}

namespace {

// A missing key and a value that is not text both give an empty string, so callers need no null
// check.
std::string textArgument(const Value& arguments, const char* key) {
  const Value* value = arguments.find(key);
  return value && value->isText() ? value->asText() : std::string();
}

// A platform error with the first code of `refusals`, taken from it; none when it is empty.
std::optional<Reply> refusal(std::vector<std::string>& refusals) {
  if (refusals.empty()) return std::nullopt;
  const std::string code = refusals.front();
  refusals.erase(refusals.begin());
  return Reply::error(code, "refused");
}

}  // namespace

// Called once, at the end of the constructor. The lambdas read the fields at each call, so later
// changes to readiness, lengths or hooks take effect.
void ScriptedRecorder::answerLocalProcessing() {
  native_.answer("recordingTranscriptionStatus", [this](const Value&) {
    return Reply(Value::map({{"ready", transcriptionReady}}));
  });
  native_.answer("recordingDiarizationStatus", [this](const Value&) {
    return Reply(Value::map({{"available", diarizationAvailable}}));
  });
  native_.answer("transcribeRecordingWindow", [this](const Value& arguments) {
    // A refusal is taken before the window is computed, so editWindow does not run for a refused
    // request.
    if (std::optional<Reply> refused = refusal(windowRefusals)) return *refused;
    const Value* start = arguments.find("startSample");
    const Value* source = arguments.find("sourceVersion");
    // A missing or non-integer start means sample 0, and a missing source version is passed on as
    // none so that window() supplies its default.
    Value::Map answer = window(
        textArgument(arguments, "path"), textArgument(arguments, "recordingId"),
        start && start->isInt() ? start->asInt() : 0, textArgument(arguments, "language"),
        source && source->isText() ? std::optional<std::string>(source->asText()) : std::nullopt);
    if (editWindow) editWindow(answer);
    return Reply(Value(std::move(answer)));
  });
  native_.answer("diarizeRecording", [this](const Value& arguments) {
    if (std::optional<Reply> refused = refusal(diarizationRefusals)) return *refused;
    // At 16,000 Hz a millisecond is 16 samples; adding 15 rounds a partial one up. The default
    // 1,200,000 samples give 75,000 ms, so the two turns meet at 37,500, and one extra sample
    // would give 75,001.
    const std::int64_t lengthMs = (totalSamples + 15) / 16;
    // A path without a recorded merge gives an empty digest instead of an error.
    const auto found = digests.find(textArgument(arguments, "path"));
    Value::Map result{
        {"schema", Value(1)},
        {"recordingId", Value(textArgument(arguments, "recordingId"))},
        {"audioSha256", Value(found == digests.end() ? std::string() : found->second)},
        {"sourceVersion", Value(textArgument(arguments, "sourceVersion"))},
        {"algorithmVersion", Value("turns-1")},
        {"modelVersion", Value("voices-1")},
        {"totalSamples", Value(totalSamples)},
        {"turns",
         Value::list(
             {Value::map({{"startMs", 0}, {"endMs", lengthMs / 2}, {"speaker", "spk-1"}}),
              Value::map(
                  {{"startMs", lengthMs / 2}, {"endMs", lengthMs}, {"speaker", "spk-2"}})})}};
    // Runs on the finished map just before it is sent, so a test can alter or remove any field,
    // including the digest.
    if (editDiarization) editDiarization(result);
    return Reply(Value(std::move(result)));
  });
}

Value::Map ScriptedRecorder::window(const std::string& path, const std::string& recordingId,
                                    std::int64_t startSample, const std::string& language,
                                    const std::optional<std::string>& sourceVersion) const {
  // The last window is cut at the end of the audio. With the defaults the windows start at 0,
  // 512,000 and 1,024,000, and the third ends at 1,200,000 instead of 1,536,000, which sets done.
  const std::int64_t next = std::min(startSample + windowSamples, totalSamples);
  const bool done = next == totalSamples;
  const auto found = digests.find(path);
  // Each window holds one segment spanning all of it, with its id and text built from the start
  // sample. The second default window has id "s512000" and runs from 32,000 to 64,000 ms. Here the
  // division rounds down, unlike the length in the speaker answer.
  return Value::Map{
      {"schema", Value(1)},
      {"recordingId", Value(recordingId)},
      {"audioSha256", Value(found == digests.end() ? std::string() : found->second)},
      {"sourceVersion", Value(sourceVersion.value_or("joined-1"))},
      {"algorithmVersion", Value("windows-1")},
      {"modelVersion", Value("speech-1")},
      {"sampleRate", Value(16000)},
      {"startSample", Value(startSample)},
      {"nextSample", Value(next)},
      {"totalSamples", Value(totalSamples)},
      {"done", Value(done)},
      {"language", Value(language)},
      {"boundary", Value(done ? "end" : "window")},
      {"segments",
       Value::list({Value::map({{"id", "s" + std::to_string(startSample)},
                                {"startMs", startSample / 16},
                                {"endMs", next / 16},
                                {"text", "words from " + std::to_string(startSample)}})})},
      {"diarization", Value(false)}};
}

void ScriptedRecorder::level(double mic, double system) {
  // The events share the method "recording" and are told apart by "kind"; no reply slot is passed,
  // so their replies are not kept.
  native_.sendEvent("recording", Value::map({{"kind", "level"}, {"mic", mic}, {"system", system}}));
}

void ScriptedRecorder::stalled(const std::string& source) {
  native_.sendEvent("recording", Value::map({{"kind", "sourceStalled"}, {"source", source}}));
}

void ScriptedRecorder::writeFailed() {
  native_.sendEvent("recording", Value::map({{"kind", "writeFailed"}}));
}

void ScriptedRecorder::playbackEnded(const std::string& id, const std::optional<std::string>& token,
                                     const std::string& reason) {
  Value::Map event{
      {"kind", Value("playbackEnded")}, {"playbackId", Value(id)}, {"reason", Value(reason)}};
  // Without a token the key is left out altogether, which differs from sending it with a null
  // value.
  if (token) event.emplace("playbackToken", *token);
  native_.sendEvent("recording", Value(std::move(event)));
}

}  // namespace quendrile::ui::state::testing
