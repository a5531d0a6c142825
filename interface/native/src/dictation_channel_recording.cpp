// The direct recording calls of the dictation channel: their errors reach the caller, with the
// mappings of startRecording and the required answers of the window and diarization jobs.
#include "interface/native/decode_errors.h"
#include "interface/native/dictation_channel.h"
#include "interface/native/value_reading.h"

namespace quendrile::native {

using channel::Value;

namespace {

// The answer map of a job; a null answer throws StateError(`unavailable`).
Value::Map jobAnswer(const std::string& method, const Value& answer, const char* unavailable) {
  if (answer.isNull()) throw StateError(unavailable);
  return requireMap(answer, method + " answer");
}

}  // namespace

// An empty result means the recording started, and a string is the code of what went wrong. The
// call goes through ChannelCall instead of invokeDirect, so a missing method or an error reply
// becomes a return value here.
QCoro::Task<std::optional<std::string>> DictationChannel::startRecording(std::string dir,
                                                                         double elapsedSeconds) {
  Value arguments =
      Value::map({{"dir", dir}, {"elapsedSeconds", elapsedSeconds}, {"processingPCM", false}});
  const std::string method = "startRecording";
  const channel::Reply reply = co_await ChannelCall(channel_, method, std::move(arguments));
  // Both failing kinds of reply are sorted out before value() is read below. An error reply hands
  // its own code on unchanged.
  if (reply.isNotImplemented()) co_return "unsupported_os";
  if (reply.isError()) co_return reply.errorReply().code;
  // Success takes a boolean true. A false, a null or a value of another kind falls through to
  // "engine_start".
  if (reply.value() == Value(true)) co_return std::nullopt;
  co_return "engine_start";
}

// A null answer gives an empty optional. Any other answer goes to RecordingResult::fromJson, whose
// decoding errors reach the caller.
QCoro::Task<std::optional<RecordingResult>> DictationChannel::stopRecording() {
  const std::string method = "stopRecording";
  const Value answer = co_await invokeDirect(channel_, method);
  if (answer.isNull()) co_return std::nullopt;
  co_return RecordingResult::fromJson(answer);
}

// The chunk paths are sent in the order given. A null answer is rewritten as a map with failure
// set to "merge", so the caller finds a failure in the map and needs no separate null case.
QCoro::Task<Value::Map> DictationChannel::mergeRecording(std::vector<std::string> paths,
                                                         std::string output) {
  Value::List chunks;
  for (const std::string& path : paths) chunks.emplace_back(path);
  Value arguments = Value::map({{"paths", Value(std::move(chunks))}, {"output", output}});
  const std::string method = "mergeRecording";
  const Value answer = co_await invokeDirect(channel_, method, std::move(arguments));
  if (answer.isNull()) co_return Value::Map{{std::string("failure"), Value(std::string("merge"))}};
  co_return requireMap(answer, "mergeRecording answer");
}

QCoro::Task<Value::Map> DictationChannel::transcribeRecordingWindow(
    std::string language, std::string path, std::string recordingId,
    std::optional<std::string> sourceVersion, std::int64_t startSample) {
  Value::Map arguments{{"path", Value(path)},
                       {"recordingId", Value(recordingId)},
                       {"startSample", Value(startSample)},
                       {"language", Value(language)}};
  // Without a version the key is left out of the arguments altogether; it is not sent as null.
  if (sourceVersion) arguments.emplace("sourceVersion", *sourceVersion);
  const std::string method = "transcribeRecordingWindow";
  const Value answer = co_await invokeDirect(channel_, method, Value(std::move(arguments)));
  co_return jobAnswer("transcribeRecordingWindow", answer, "local_recording_unavailable");
}

// Here the source version is required, unlike in transcribeRecordingWindow, and is sent with each
// call.
QCoro::Task<Value::Map> DictationChannel::diarizeRecording(std::string path,
                                                           std::string recordingId,
                                                           std::string sourceVersion) {
  Value arguments =
      Value::map({{"path", path}, {"recordingId", recordingId}, {"sourceVersion", sourceVersion}});
  const std::string method = "diarizeRecording";
  const Value answer = co_await invokeDirect(channel_, method, std::move(arguments));
  co_return jobAnswer("diarizeRecording", answer, "recording_diarization_unavailable");
}

namespace {
// The parameters are taken by value because the two callers below are plain functions passing
// temporaries: the coroutine frame must own its copies while the call is pending. The answer is
// dropped, but an exception from invokeDirect still reaches whoever awaits the task.
QCoro::Task<> tellDirect(channel::MethodChannel channel, std::string method, Value arguments) {
  co_await invokeDirect(channel, method, std::move(arguments));
}
}  // namespace

// This is no coroutine itself; it builds the arguments and hands back the task of tellDirect,
// which refers to nothing of this frame.
QCoro::Task<> DictationChannel::cancelRecordingTranscription(std::string recordingId) {
  return tellDirect(channel_, "cancelRecordingTranscription",
                    Value::map({{"recordingId", recordingId}}));
}

QCoro::Task<> DictationChannel::cancelRecordingDiarization(std::string recordingId) {
  return tellDirect(channel_, "cancelRecordingDiarization",
                    Value::map({{"recordingId", recordingId}}));
}

}  // namespace quendrile::native
