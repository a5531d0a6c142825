#include "interface/state/tests/scripted_recorder.h"

#include <QCryptographicHash>
#include <QFile>
#include <cstdio>

namespace quendrile::core::testing {

using channel::Reply;
using channel::Value;

namespace {

// A small chunk file whose bytes name it, so that a merge's digest follows its inputs.
void writeChunk(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (file.open(QIODevice::WriteOnly)) file.write(QByteArray::fromStdString("audio:" + path));
}

}  // namespace

ScriptedRecorder::ScriptedRecorder(ScriptedNative& native) : native_(native) {
  native_.answer("recordingSupported", [this](const Value&) { return Reply(Value(supported)); });
  native_.answer("startRecording", [this](const Value& arguments) {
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
      std::snprintf(name, sizeof name, "/chunk-%03d.m4a", index);
      writeChunk(dir->asText() + name);
    }
    running_ = true;
    return Reply(Value(true));
  });
  native_.answer("stopRecording", [this](const Value&) {
    if (!running_) return Reply(Value());
    running_ = false;
    return Reply(Value::map({{"durationSeconds", runSeconds}}));
  });
  native_.answer("mergeRecording", [this](const Value& arguments) {
    std::vector<std::string> paths;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    qint64 bytes = 0;
    if (const Value* list = arguments.find("paths"); list && list->isList()) {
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
    merges.push_back(paths);
    if (mergeAnswer) return Reply(*std::exchange(mergeAnswer, std::nullopt));
    if (const Value* output = arguments.find("output"); output && output->isText()) {
      QFile joined(QString::fromStdString(output->asText()));
      if (joined.open(QIODevice::WriteOnly)) joined.write(QByteArray(static_cast<int>(bytes), 'a'));
    }
    return Reply(Value::map({{"seconds", runSeconds * static_cast<double>(paths.size())},
                             {"sha256", digest.result().toHex().toStdString()},
                             {"bytes", static_cast<std::int64_t>(bytes)},
                             {"skipped", 0}}));
  });
}

void ScriptedRecorder::level(double mic, double system) {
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
  if (token) event.emplace("playbackToken", *token);
  native_.sendEvent("recording", Value(std::move(event)));
}

}  // namespace quendrile::core::testing
