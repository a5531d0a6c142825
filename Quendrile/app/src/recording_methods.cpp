// The dictation channel's methods of meeting recordings: capture, joining the chunks,
// window transcription, speaker separation, revealing a file and playback. Every path is
// confined to the recordings folder and what runs afterwards works on the resolved location.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QUrl>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <regex>
#include <system_error>

#include "Quendrile/app/channel_methods.h"
#include "Quendrile/app/dictation_bridge.h"
#include "Quendrile/dictation/engines/whisper_recognizer.h"
#include "Quendrile/recording/chunk_merger.h"
#include "core/note/recording/limits.h"
#include "core/note/recording/sha256.h"
#include "platform/dispatch/main_queue.h"

namespace quendrile::app {

using channel::Reply;
using channel::Result;
using channel::Value;
using Args = ChannelArguments;
using Bridge = DictationBridge;
namespace fs = std::filesystem;

namespace {

// regex_match has to cover the whole text, so a valid part inside a longer string isn't enough.
bool matches(const std::string& text, const char* pattern) {
  return std::regex_match(text, std::regex(pattern));
}

// Six or more digits: "000123" passes, "12345" and "run000123" don't.
constexpr const char* runFolderPattern = "^[0-9]{6,}$";
constexpr const char* sourceVersionPattern = "^sha256:[0-9a-f]{64}$";
// "en" passes and "en-US" doesn't; "auto" has four letters and is let through separately by the
// caller.
constexpr const char* languagePattern = "^[a-z]{2,3}$";
constexpr int chunkSeconds = 60;
// addDigest reads one such piece at a time, so its memory use doesn't grow with the length of the
// recording.
constexpr std::size_t hashPiece = 1'048'576;

// The raw value of a key when the arguments are a map that has it.
const Value* argument(const Args& arguments, std::string_view key) {
  return arguments.raw().isMap() ? arguments.raw().find(key) : nullptr;
}

// Shared gate for transcription and diarization: either job keeps the other out, as do a live
// recording, dictation and a quick note. startRecording doesn't use it, because a new recording
// cancels those jobs instead of waiting for them.
bool recordingWorkBlocked(const Bridge& bridge) {
  return bridge.meetingRecording() || bridge.isDictating() ||
         bridge.ports().shortcuts->quicknoteLive() || bridge.recordingTranscriber->isBusy() ||
         bridge.recordingDiarizer->isBusy();
}

std::string describeErrno(int error) { return std::error_code(error, std::generic_category()).message(); }

// --- Capture ---

void recordingSupported(Bridge&, const Args&, Result result) {
  // Capture needs only the sound server, which a start reports when it is missing.
  result(Value(true));
}

// Starts a capture into a run folder. Arguments and paths are checked first, then competing work
// is stopped, the folder's mode is set and the capture begins. The state hook and the positive
// answer come last, so neither reports a recording that failed to start.
void startRecording(Bridge& bridge, const Args& arguments, Result result) {
  if (bridge.isDictating() || bridge.ports().shortcuts->quicknoteLive()) {
    return result(Reply::error("mic_busy"));
  }
  if (bridge.meetingRecording()) return result(Reply::error("already_recording"));
  const auto dir = arguments.text("dir");
  if (!dir || dir->empty()) return result(Reply::error("bad_args", "dir is required"));
  const RecordingsRoot root = bridge.recordingsRoot();
  const auto run = root.locate(*dir);
  if (!run) return result(Reply::error("bad_path"));
  // The expected shape is <recording id>/segments/<run>, for example a run named 000001. The name,
  // its parent and its grandparent are checked separately.
  if (run->parent_path().filename() != "segments") return result(Reply::error("bad_path"));
  if (!matches(run->filename().string(), runFolderPattern)) {
    return result(Reply::error("bad_path"));
  }
  // The recording folder is two levels above the run. Locating it again confirms that it too lies
  // beneath the root, and not just the run inside it.
  const auto folder = root.locate(run->parent_path().parent_path().string());
  if (!folder) return result(Reply::error("bad_path"));
  if (!note::local_recording::is_recording_id(folder->filename().string())) {
    return result(Reply::error("bad_path"));
  }

  // This comes after the argument checks, so a refused request leaves running jobs alone.
  bridge.cancelRecordingWork();
  bridge.recordingDiarizer->cancelActive();

  // The capture is made on first use and kept on the bridge for later recordings; the event
  // handler is set again on each start.
  if (!bridge.capture()) bridge.setCapture(bridge.ports().makeCapture());
  std::weak_ptr<Bridge> weak = bridge.weak_from_this();
  bridge.capture()->setOnEvent([weak](const recording::CaptureEvent& event) {
    // The event is copied into a main-queue task, and the weak pointer is locked there, so an
    // event that outlives the bridge is dropped.
    dispatch::mainQueue().async([weak, event] {
      if (auto alive = weak.lock()) alive->emitCapture(event);
    });
  });

  bridge.ports().shortcuts->resetGesture();
  // Playback stops before the microphone opens, so it isn't recorded along with the meeting.
  if (bridge.recordingPlayer()) bridge.recordingPlayer()->stop();

  // The folder's mode is set through a descriptor opened beneath the root without links.
  std::error_code error;
  auto descriptor = root.open(*folder, O_RDONLY | O_DIRECTORY, error);
  if (descriptor.get() < 0) return result(Reply::error("engine_start", error.message()));
  // Mode 0700 limits the recording folder to its owner before any audio is written. Changing it
  // through the descriptor affects the folder that was opened, even if the name is replaced
  // meanwhile.
  if (::fchmod(descriptor.get(), 0700) != 0) {
    return result(Reply::error("engine_start", describeErrno(errno)));
  }

  const bool processingPCM = arguments.boolean("processingPCM").value_or(false);
  try {
    bridge.capture()->start(*run, chunkSeconds, processingPCM);
  } catch (const recording::CaptureStartFailure& failure) {
    using Reason = recording::CaptureStartFailure::Reason;
    // The known reasons become stable codes for the caller; a reason outside the list falls
    // through to engine_start with the failure's own text.
    switch (failure.reason()) {
      case Reason::alreadyRecording:
        return result(Reply::error("already_recording"));
      case Reason::microphonePermission:
        return result(Reply::error("mic_permission"));
      case Reason::engineStart:
        return result(Reply::error("engine_start"));
      case Reason::write:
        return result(Reply::error("write"));
    }
    return result(Reply::error("engine_start", failure.what()));
  } catch (const std::exception& failure) {
    return result(Reply::error("engine_start", failure.what()));
  }

  // The starting time shown by the desktop hook. An integer 90 and a double 90.0 both give 90; a
  // missing value, another type, a negative number, NaN or infinity gives 0.
  double elapsed = 0;
  if (const Value* value = argument(arguments, "elapsedSeconds")) {
    if (value->isInt()) elapsed = static_cast<double>(value->asInt());
    if (value->isDouble()) elapsed = value->asDouble();
  }
  elapsed = std::isfinite(elapsed) ? std::max(0.0, elapsed) : 0.0;
  if (const auto& hook = bridge.desktopHooks().onRecordingStateChange) hook(true, elapsed);
  result(Value(true));
}

void stopRecording(Bridge& bridge, const Args&, Result result) {
  // Without a capture, or with one that has nothing to stop, the answer is null and the state hook
  // isn't called.
  if (!bridge.capture()) return result(Value());
  auto stopped = bridge.capture()->stop();
  if (!stopped) return result(Value());
  if (const auto& hook = bridge.desktopHooks().onRecordingStateChange) hook(false, 0);
  Value::List chunks;
  // The chunk entries are moved out of the stopped capture; the duration and echo-cancellation
  // flag are still read from it below.
  for (auto& chunk : stopped->chunks) chunks.emplace_back(std::move(chunk));
  result(Value::map({{"chunks", Value(std::move(chunks))},
                     {"durationSeconds", stopped->durationSeconds},
                     {"aec", stopped->aecEnabled}}));
}

// --- Joining ---

// The digest and size of a joined file, read in pieces; "read_failed" when it cannot be.
void addDigest(const RecordingsRoot& root, const fs::path& output, Value::Map& answer) {
  // Adds sha256 and bytes on success. On a failure it adds the failure code alone, and the
  // caller's skipped and seconds entries stay in the answer.
  std::error_code error;
  auto file = root.openRegularFile(output, error);
  if (file.get() < 0) {
    answer["failure"] = "read_failed";
    return;
  }
  note::local_recording::Sha256Stream digest;
  std::vector<char> piece(hashPiece);
  std::int64_t bytes = 0;
  for (;;) {
    const ssize_t count = ::read(file.get(), piece.data(), piece.size());
    // A signal can interrupt read before any data arrives; that is retried, not reported as a
    // failed read.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      answer["failure"] = "read_failed";
      return;
    }
    if (count == 0) break;
    digest.update(std::string_view(piece.data(), static_cast<std::size_t>(count)));
    bytes += count;
  }
  answer["sha256"] = digest.finish_hex();
  answer["bytes"] = bytes;
}

void mergeRecording(Bridge& bridge, const Args& arguments, Result result) {
  // Joins chunks into one output file. A single path that can't be located refuses the whole
  // request before any work is queued, so the output never silently lacks a chunk the caller named
  // wrongly.
  const std::vector<std::string> paths = arguments.textList("paths");
  if (paths.empty()) return result(Reply::error("bad_path"));
  const RecordingsRoot root = bridge.recordingsRoot();
  std::vector<std::string> chunks;
  for (const auto& path : paths) {
    const auto chunk = root.locate(path);
    if (!chunk) return result(Reply::error("bad_path"));
    chunks.push_back(chunk->string());
  }
  const auto outputText = arguments.text("output");
  const auto output = outputText ? root.locate(*outputText) : std::nullopt;
  if (!output) return result(Reply::error("bad_path"));

  // Joining and hashing can take long, so they run off the main thread. The task owns copies of
  // the paths, the root and the media handle and doesn't touch the bridge, which may be gone by
  // then.
  dispatch::globalQueue().async([media = bridge.ports().media, root, chunks = std::move(chunks),
                                 output = *output, result = std::move(result)]() mutable {
    recording::MergeReport report;
    recording::MergeOptions options;
    // Chunks are read only beneath the root, never through a link.
    options.opener = [root](const std::string& path) -> platform::media::UniqueFd {
      // The path is located again when the chunk is opened, because the folder may have changed
      // since the request was checked. An invalid descriptor tells the merger that the chunk
      // couldn't be opened.
      const auto chunk = root.locate(path);
      if (!chunk) return {};
      std::error_code ignored;
      return root.openRegularFile(*chunk, ignored);
    };
    const auto failure = recording::ChunkMerger::merge(*media, chunks, output.string(), report,
                                                       options);
    // A duration that isn't finite is sent as 0.
    Value::Map answer{{"skipped", report.skipped},
                      {"seconds", std::isfinite(report.seconds) ? report.seconds : 0.0}};
    // The digest is computed after a successful merge alone, so a failed one never carries a
    // checksum of partial output.
    if (failure) {
      answer["failure"] = *failure;
    } else {
      addDigest(root, output, answer);
    }
    // The answer goes back on the main queue, where the request came in.
    dispatch::mainQueue().async([result = std::move(result), answer = std::move(answer)] {
      result(Value(answer));
    });
  });
}

// --- Transcription ---

void transcribeRecordingWindow(Bridge& bridge, const Args& arguments, Result result) {
  // Transcribes one window of a recording with Whisper. The request is checked, a lease on the
  // model is taken, and the transcriber is given three callbacks: one lends it the model, one
  // settles the lease when the window ends, and one answers the caller.
  const auto path = arguments.text("path");
  const auto recordingId = arguments.text("recordingId");
  if (!path || !recordingId) return result(Reply::error("bad_args"));
  const Value* startValue = argument(arguments, "startSample");
  const auto startSample = startValue ? startValue->int64Value() : std::nullopt;
  if (!startSample || *startSample < 0) return result(Reply::error("bad_args"));
  const auto language = arguments.text("language");
  if (!language || (*language != "auto" && !matches(*language, languagePattern))) {
    return result(Reply::error("bad_args"));
  }
  const auto sourceVersion = arguments.text("sourceVersion");
  // A window at sample 0 may omit the version, since it starts the work. A later one, say at
  // 480000, must name the version it continues, so that windows of different files aren't mixed.
  if (*startSample != 0 && !sourceVersion) return result(Reply::error("bad_args"));
  if (sourceVersion && !matches(*sourceVersion, sourceVersionPattern)) {
    return result(Reply::error("bad_args"));
  }
  if (recordingWorkBlocked(bridge)) return result(Reply::error("recording_busy"));
  const fs::path catalogPath = bridge.ports().modelPath(bridge.settings().language);
  std::error_code error;
  if (!fs::exists(catalogPath, error)) return result(Reply::error("model_missing"));
  auto& engine = bridge.engine();
  // A preparation in progress could replace the engine this job is about to borrow.
  if (engine.modelPreparation->isPreparing() || engine.modelPreparation->isStopped()) {
    return result(Reply::error("recording_busy"));
  }

  const bool qwen = bridge.settings().localAsrEngine == LocalAsrEngine::qwen;
  // A recognizer already in use determines the path, so its model is asked for again instead of
  // the one the language setting points to. Without one, the path checked above is used.
  const ModelKey key = ModelKey::whisper(engine.recognizer ? engine.recognizer->modelPath
                                                           : catalogPath.string());
  // With Qwen as the dictation engine, its key is passed to prepare as one to retain, and the
  // lease is told the same.
  Bridge::EngineStore::KeySet retaining;
  if (qwen) retaining.insert(ModelKey::qwen());
  // The token ties finalize to this lease, so settling it can't be confused with a lease begun
  // later.
  const auto token = bridge.recordingModelLease().begin(*recordingId, key, qwen);

  std::weak_ptr<Bridge> weak = bridge.weak_from_this();
  // Lends the Whisper model through the engine store; a job whose bridge or preparation is
  // gone is cancelled, any other failure leaves the transcriber without a model.
  auto provide = [weak, key, retaining](RecordingTranscriberPort::LendRecognizer lend) {
    auto owner = weak.lock();
    if (!owner) return lend(nullptr);
    owner->engine().models->prepare(
        key, retaining, [weak, lend = std::move(lend)](Bridge::EngineStore::Result delivered) {
          auto alive = weak.lock();
          if (!alive || alive->engine().modelPreparation->isStopped()) {
            if (alive) {
              // The job is cancelled before lend reports that there is no model, so it already
              // counts as cancelled when it gets that null.
              if (auto running = alive->recordingTranscriber->active(); running &&
                                                                        running->cancellation) {
                running->cancellation->cancel();
              }
            }
            return lend(nullptr);
          }
          if (!delivered.ok() || !delivered.resource().isWhisper()) return lend(nullptr);
          auto whisper = std::dynamic_pointer_cast<dictation::WhisperRecognizer>(
              delivered.resource().recognizer);
          // The lent model becomes the engine's current recognizer, which is where the next window
          // takes its path from.
          if (whisper) alive->engine().recognizer = delivered.resource();
          lend(std::move(whisper));
        });
  };
  auto finalize = [weak, token](const RecordingJobResult& outcome, std::function<void()> done) {
    // Decides whether the lease ends with this window. A failure is terminal, and so is a map
    // whose done is true. A map with done false, or with no boolean done, means more windows
    // follow.
    bool terminal = true;
    if (const auto* answer = std::get_if<Value>(&outcome)) {
      const Value* finished = answer->isMap() ? answer->find("done") : nullptr;
      terminal = finished && finished->isBool() && finished->asBool();
    }
    auto alive = weak.lock();
    // done is called even when the bridge has gone, because the transcriber waits for it to finish
    // the job.
    if (!alive) return done();
    alive->recordingModelLease().finish(token, terminal, std::move(done));
  };
  auto complete = [result = std::move(result)](RecordingJobResult outcome) {
    if (auto* failure = std::get_if<RecordingJobFailure>(&outcome)) {
      return result(Reply::error(failure->code));
    }
    result(std::get<Value>(std::move(outcome)));
  };
  bridge.recordingTranscriber->start(
      {*path, *recordingId, *startSample, sourceVersion, *language}, std::move(provide),
      std::move(finalize), std::move(complete));
}

void cancelRecordingTranscription(Bridge& bridge, const Args& arguments, Result result) {
  const auto recordingId = arguments.text("recordingId");
  if (!recordingId) return result(Value());
  bridge.recordingTranscriber->cancel(*recordingId);
  // The transcriber is cancelled first, so the lease is told whether a job is still busy after the
  // cancel. A request without an id cancels nothing and still gets null.
  bridge.recordingModelLease().cancel(*recordingId, bridge.recordingTranscriber->isBusy());
  result(Value());
}

void recordingTranscriptionStatus(Bridge& bridge, const Args&, Result result) {
  std::error_code error;
  // Tests the same model path as transcribeRecordingWindow, so a missing file is reported here
  // before a window is tried.
  if (fs::exists(bridge.ports().modelPath(bridge.settings().language), error)) {
    return result(Value::map({{"ready", true}}));
  }
  result(Value::map({{"ready", false}, {"reason", "model_missing"}}));
}

// --- Speakers ---

void diarizeRecording(Bridge& bridge, const Args& arguments, Result result) {
  const auto path = arguments.text("path");
  const auto recordingId = arguments.text("recordingId");
  const auto sourceVersion = arguments.text("sourceVersion");
  // Unlike a window at sample 0, speaker separation always needs a source version, and the
  // recording id must be well formed.
  if (!path || !recordingId || !note::local_recording::is_recording_id(*recordingId) ||
      !sourceVersion || !matches(*sourceVersion, sourceVersionPattern)) {
    return result(Reply::error("bad_args"));
  }
  if (recordingWorkBlocked(bridge)) return result(Reply::error("recording_busy"));
  bridge.recordingDiarizer->start(
      {*path, *recordingId, *sourceVersion}, [result = std::move(result)](RecordingJobResult outcome) {
        if (auto* failure = std::get_if<RecordingJobFailure>(&outcome)) {
          return result(Reply::error(failure->code));
        }
        result(std::get<Value>(std::move(outcome)));
      });
}

void cancelRecordingDiarization(Bridge& bridge, const Args& arguments, Result result) {
  // The id goes to the diarizer, so a cancel names one recording; without an id there is nothing
  // to cancel.
  if (const auto recordingId = arguments.text("recordingId")) {
    bridge.recordingDiarizer->cancel(*recordingId);
  }
  result(Value());
}

void recordingDiarizationStatus(Bridge& bridge, const Args&, Result result) {
  result(Value::map({{"available", bridge.recordingDiarizer->isAvailable()}}));
}

// --- The file manager ---

void revealRecording(Bridge& bridge, const Args& arguments, Result result) {
  const auto path = arguments.text("path");
  const auto location = path ? bridge.recordingURL(*path) : std::nullopt;
  // A path that names nothing inside the recordings folder is refused, as the other methods
  // refuse theirs, so the caller can tell the user that nothing was shown.
  if (!location) return result(Reply::error("bad_path"));
  // Nothing shown at all is an error, so that the caller can say where the file is.
  auto answer = [result = std::move(result)](bool shown) {
    result(shown ? Value() : Reply::error("reveal_failed"));
  };
  // A port that can show the file itself takes over and answers through the callback. Otherwise
  // the parent folder is opened as a URL, and the file isn't selected in it.
  if (bridge.ports().showFile) return bridge.ports().showFile(*location, std::move(answer));
  // Full encoding keeps the address valid for unusual names; a space becomes %20.
  const std::string folder =
      QUrl::fromLocalFile(QString::fromStdString(location->parent_path().string()))
          .toString(QUrl::FullyEncoded)
          .toStdString();
  answer(bridge.ports().shell->urls->open(folder));
}

// --- Playback ---

void playRecording(Bridge& bridge, const Args& arguments, Result result) {
  // Every refusal in this method is answered with false, not an error, and so is a player that
  // can't start.
  if (bridge.meetingRecording()) return result(Value(false));
  const auto id = arguments.text("id");
  const auto token = arguments.text("token");
  const auto path = arguments.text("path");
  if (!id || id->empty() || !token || token->empty() || !path) return result(Value(false));
  const RecordingsRoot root = bridge.recordingsRoot();
  const auto location = root.locate(*path);
  if (!location) return result(Value(false));

  // The new generation is taken before the old player stops. If that stop triggers the old
  // player's end callback, its number no longer matches, so it neither clears the new player nor
  // sends playbackEnded.
  const std::int64_t generation = bridge.nextPlaybackGeneration();
  if (bridge.recordingPlayer()) {
    bridge.recordingPlayer()->stop();
    bridge.setRecordingPlayer(nullptr);
  }
  std::weak_ptr<Bridge> weak = bridge.weak_from_this();
  auto onEnd = [weak, generation, id = *id, token = *token](const std::string& reason) {
    auto alive = weak.lock();
    if (!alive || alive->playbackGeneration() != generation) return;
    alive->setRecordingPlayer(nullptr);
    alive->sendEvent("recording", Value::map({{"kind", "playbackEnded"},
                                              {"playbackId", id},
                                              {"playbackToken", token},
                                              {"reason", reason}}));
  };
  std::error_code error;
  auto file = root.openRegularFile(*location, error);
  std::shared_ptr<RecordingPlaybackPort> player;
  // The opened descriptor is handed to the player, which therefore plays the file that was checked
  // even if the path changes later.
  if (file.get() >= 0) player = bridge.ports().makePlayer(std::move(file), std::move(onEnd));
  if (!player) {
    bridge.setRecordingPlayer(nullptr);
    return result(Value(false));
  }
  bridge.setRecordingPlayer(player);
  const bool playing = player->play();
  // play may already have run the end callback, so the bridge's player is cleared only if it is
  // still this one.
  if (!playing && bridge.recordingPlayer() == player) bridge.setRecordingPlayer(nullptr);
  result(Value(playing));
}

void stopRecordingPlayback(Bridge& bridge, const Args&, Result result) {
  // The local pointer keeps the player alive through stop, even if its end callback clears the
  // bridge's reference. The generation isn't advanced here, so such a callback still sends
  // playbackEnded.
  if (auto player = bridge.recordingPlayer()) player->stop();
  bridge.setRecordingPlayer(nullptr);
  result(Value());
}

// Maps channel method names to their handlers; a new method needs an entry here to be reachable
// through recordingMethods.
constexpr ChannelMethod recordingTable[] = {
    {"recordingSupported", recordingSupported},
    {"startRecording", startRecording},
    {"stopRecording", stopRecording},
    {"mergeRecording", mergeRecording},
    {"transcribeRecordingWindow", transcribeRecordingWindow},
    {"cancelRecordingTranscription", cancelRecordingTranscription},
    {"recordingTranscriptionStatus", recordingTranscriptionStatus},
    {"diarizeRecording", diarizeRecording},
    {"cancelRecordingDiarization", cancelRecordingDiarization},
    {"recordingDiarizationStatus", recordingDiarizationStatus},
    {"revealRecording", revealRecording},
    {"playRecording", playRecording},
    {"stopRecordingPlayback", stopRecordingPlayback},
};

}  // namespace

// The table has static storage, so the returned span stays valid for the whole run.
std::span<const ChannelMethod> recordingMethods() { return recordingTable; }

}  // namespace quendrile::app
