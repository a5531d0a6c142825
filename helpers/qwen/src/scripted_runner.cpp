/*
 * Plays a JSON script in place of a model, so that tests decide what the helper answers, when, and
 * how it fails. RunnerScript::read parses the script file of a folder into the records described
 * here. ScriptedRunner::load keeps that script and acts out its loading part, so it has to run
 * before generate, which picks one answer per call from it and without a scripted text answers
 * with a checksum of the audio. runRawScript uses no runner: it carries out a list of frame steps
 * directly on two descriptors, including frames whose header does not fit the payload.
 */
#include "helpers/qwen/scripted_runner.h"

#include <signal.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/json/json.h"
#include "core/names/names.h"
#include "helpers/qwen/frames.h"

namespace quendrile::qwen {

// The words a script may write in "step"; readRequest is spelled "read" there.
constexpr auto name_table(names::Of<RawStep::Kind>) {
  return names::table<RawStep::Kind>({{RawStep::Kind::write, "write"},
                                      {RawStep::Kind::readRequest, "read"},
                                      {RawStep::Kind::close, "close"},
                                      {RawStep::Kind::sleep, "sleep"}});
}

const json::Enumeration<RawStep::Kind>& json_enumeration(json::Tag<RawStep::Kind>) {
  static const json::Enumeration<RawStep::Kind> e("RawStep.Kind");
  return e;
}

// text and segmentEnd are optional rather than defaulted because generate works out their values
// from the audio when they are absent. A missing repeat or tokens counts as 1.
const json::Record<ScriptedAnswer>& ScriptedAnswer::json_record() {
  static const auto record = json::Record<ScriptedAnswer>("ScriptedAnswer")
                                 .optional("text", &ScriptedAnswer::text)
                                 .defaulted("repeat", &ScriptedAnswer::repeat, std::size_t{1})
                                 .defaulted("language", &ScriptedAnswer::language)
                                 .optional("segmentEnd", &ScriptedAnswer::segmentEnd)
                                 .defaulted("tokens", &ScriptedAnswer::tokens, 1)
                                 .defaulted("delayMs", &ScriptedAnswer::delayMs)
                                 .defaulted("crash", &ScriptedAnswer::crash);
  return record;
}

const json::Record<RawStep>& RawStep::json_record() {
  static const auto record = json::Record<RawStep>("RawStep")
                                 .required("step", &RawStep::kind)
                                 .optional("length", &RawStep::length)
                                 .defaulted("payload", &RawStep::payload)
                                 .defaulted("ms", &RawStep::sleepMs);
  return record;
}

// raw is tested for presence: a script that has it goes to runRawScript, and the other members
// then play no part.
const json::Record<RunnerScript>& RunnerScript::json_record() {
  static const auto record = json::Record<RunnerScript>("RunnerScript")
                                 .defaulted("loadDelayMs", &RunnerScript::loadDelayMs)
                                 .defaulted("printWhileLoading", &RunnerScript::printWhileLoading)
                                 .defaulted("failLoad", &RunnerScript::failLoad)
                                 .defaulted("ignoreTerm", &RunnerScript::ignoreTerm)
                                 .defaulted("answers", &RunnerScript::answers)
                                 .optional("raw", &RunnerScript::raw);
  return record;
}

namespace {

void pause(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace

// Hashes the bit patterns, not the values, so 0.0 and -0.0 give different texts. An empty span
// still yields a fixed text, from the untouched lanes.
std::string sampleChecksumText(std::span<const float> samples) {
  // FNV-1a over the samples' bits in eight interleaved lanes (sample i in lane i mod 8), the
  // lanes then folded in order: the multiplications of the lanes overlap, so the checksum stays
  // cheap beside moving the bytes.
  constexpr std::uint64_t offset = 0xcbf29ce484222325ull;
  constexpr std::uint64_t prime = 0x100000001b3ull;
  std::uint64_t lanes[8] = {offset, offset, offset, offset, offset, offset, offset, offset};
  for (std::size_t i = 0; i < samples.size(); ++i) {
    std::uint64_t& lane = lanes[i % 8];
    lane = (lane ^ std::bit_cast<std::uint32_t>(samples[i])) * prime;
  }
  std::uint64_t hash = offset;
  for (const std::uint64_t lane : lanes) hash = (hash ^ lane) * prime;
  char text[32];
  std::snprintf(text, sizeof text, "checksum %016llx", static_cast<unsigned long long>(hash));
  return text;
}

RunnerScript RunnerScript::read(const std::string& folder) {
  std::ifstream in(folder + "/" + scriptFileName, std::ios::binary);
  if (!in) throw std::runtime_error("no runner script in " + folder);
  std::stringstream text;
  text << in.rdbuf();
  return json::from_text<RunnerScript>(text.str());
}

void ScriptedRunner::load(const std::string& folder) {
  script_ = RunnerScript::read(folder);
  // Set before the delay below, so that a SIGTERM arriving during a slow load is already ignored.
  if (script_.ignoreTerm) ::signal(SIGTERM, SIG_IGN);
  if (!script_.printWhileLoading.empty()) {
    // What a chatty library prints: the helper must keep it out of the frames.
    std::fputs(script_.printWhileLoading.c_str(), stdout);
    // stdout is buffered when it is not a terminal; without the flush the text would come out
    // later than the load it should disturb.
    std::fflush(stdout);
    std::fputs(script_.printWhileLoading.c_str(), stderr);
  }
  pause(script_.loadDelayMs);
  if (script_.failLoad) throw std::runtime_error("scripted load failure");
}

Generation ScriptedRunner::generate(std::span<const float> samples) {
  ScriptedAnswer answer;
  if (!script_.answers.empty()) {
    // The last answer repeats once the list is used up: with two answers, calls 1, 2 and 3 take
    // indices 0, 1 and 1. The check for an empty list keeps size() - 1 from wrapping around.
    answer = script_.answers[std::min(served_, script_.answers.size() - 1)];
  }
  ++served_;
  pause(answer.delayMs);
  // SIGKILL cannot be caught, so the process ends here without cleanup or an answer frame.
  if (answer.crash) ::kill(::getpid(), SIGKILL);
  Generation generation;
  const std::string text = answer.text.value_or(sampleChecksumText(samples));
  for (std::size_t i = 0; i < answer.repeat; ++i) generation.text += text;
  if (!answer.language.empty()) generation.language = answer.language;
  // By default the segment ends exactly where the audio does: 16,000 samples give 1.0 s.
  const double end = answer.segmentEnd.value_or(static_cast<double>(samples.size()) / sampleRate);
  generation.segments.push_back(json::Tree{{"start", 0.0}, {"end", end}, {"text", text}});
  generation.tokenCount = answer.tokens;
  return generation;
}

int runRawScript(const std::vector<RawStep>& steps, int input, int output) {
  std::string lastId = "0";
  for (const RawStep& step : steps) {
    switch (step.kind) {
      case RawStep::Kind::write: {
        std::string payload = step.payload;
        // Each pass removes one placeholder and inserts only digits, which cannot form a new
        // "{id}", so the search from the start comes to an end.
        for (auto at = payload.find("{id}"); at != std::string::npos; at = payload.find("{id}")) {
          payload.replace(at, 4, lastId);
        }
        std::string frame = encodeFrame(payload);
        // Only the four header bytes are replaced, taken from a frame of that many spaces. With
        // length 10 and payload "{}" the header announces 10 bytes and 2 follow.
        if (step.length) frame.replace(0, 4, encodeFrame(std::string(*step.length, ' ')), 0, 4);
        writeAll(output, frame);
        break;
      }
      case RawStep::Kind::readRequest: {
        unsigned char header[4];
        if (readExactly(input, header, 4) != ReadEnd::complete) return 0;
        const auto length = payloadLength(header);
        if (!length) return 0;
        std::string payload(*length, '\0');
        if (readExactly(input, payload.data(), payload.size()) != ReadEnd::complete) return 0;
        const json::Held request = json::parse_held(payload);
        const json::Held* id = request.find("id");
        const json::Held* samples = request.find("samples");
        if (id != nullptr && id->kind == json::Kind::Unsigned) {
          lastId = std::to_string(id->unsigned_value);
        }
        if (samples != nullptr && samples->kind == json::Kind::Unsigned) {
          // The audio follows its request without a header of its own. It is read and dropped so
          // that the next read starts at a header; 1600 samples are 6400 bytes.
          std::vector<char> audio(samples->unsigned_value * sizeof(float));
          if (readExactly(input, audio.data(), audio.size()) != ReadEnd::complete) return 0;
        }
        break;
      }
      case RawStep::Kind::close:
        return 0;
      case RawStep::Kind::sleep:
        pause(step.sleepMs);
        break;
    }
  }
  // Without a closing step the raw helper stays until its input ends.
  char sink[4096];
  // End of input and a read error both end the loop; requests that arrive after the last step are
  // swallowed unanswered.
  while (::read(input, sink, sizeof sink) > 0) {
  }
  return 0;
}

}  // namespace quendrile::qwen
