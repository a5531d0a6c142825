/*
 * Runs one model behind a framed request loop: load, announce "ready", then for each request read
 * a JSON frame, check it, read its raw samples, generate and answer. Requests are handled strictly
 * one at a time, since the samples follow their frame on the same input. Any failure to read or
 * accept a request ends the loop, whereas a poor transcription only produces an error frame and
 * the loop goes on.
 */
#include "helpers/qwen/helper_loop.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <vector>

#include "core/json/json.h"
#include "core/unicode/utf8.h"
#include "core/unicode/white_space.h"
#include "helpers/qwen/frames.h"

namespace quendrile::qwen {
namespace {

void send(int output, const json::OrderedTree& object) {
  std::string payload;
  try {
    payload = json::write_compact(object);
  } catch (...) {
    return;  // nothing to send
  }
  // An answer too long for a frame becomes an error frame: dropping it silently would leave
  // the application waiting for its deadline.
  if (payload.size() > maxPayloadBytes) {
    payload = json::write_compact(json::OrderedTree{{"type", "error"}, {"code", "oversized"}});
  }
  writeAll(output, encodeFrame(payload));  // a write error is ignored
}

void sendError(int output, const char* code) {
  send(output, json::OrderedTree{{"type", "error"}, {"code", code}});
}

// The "id" and "samples" of a request that passed every check.
struct Request {
  std::uint64_t id = 0;
  std::uint64_t samples = 0;
};

// The kind must be Unsigned, so a number the parser holds as another kind is refused whatever its
// value.
bool isUnsignedIn(const json::Held* value, std::uint64_t low, std::uint64_t high) {
  return value != nullptr && value->kind == json::Kind::Unsigned && value->unsigned_value >= low &&
         value->unsigned_value <= high;
}

std::optional<Request> checkRequest(const json::Held& object) {
  if (object.members.empty()) return std::nullopt;
  const json::Held* type = object.find("type");
  if (type == nullptr || type->kind != json::Kind::String || type->string != "transcribe") {
    return std::nullopt;
  }
  const json::Held* id = object.find("id");
  if (!isUnsignedIn(id, 1, UINT64_MAX)) return std::nullopt;
  const json::Held* samples = object.find("samples");
  // This bound also limits the buffer sized from it: 14,400,000 floats take 57.6 MB.
  if (!isUnsignedIn(samples, 1, maxSamples)) return std::nullopt;
  return Request{id->unsigned_value, samples->unsigned_value};
}

// Reads one request frame; nullopt ends the helper silently.
std::optional<json::Held> readFrame(int input) {
  unsigned char header[4];
  if (readExactly(input, header, 4) != ReadEnd::complete) return std::nullopt;
  const auto length = payloadLength(header);
  if (!length) return std::nullopt;
  // payloadLength has already capped the length at 65,536, so a header cannot cause a larger
  // allocation.
  std::string payload(*length, '\0');
  if (readExactly(input, payload.data(), payload.size()) != ReadEnd::complete) return std::nullopt;
  try {
    json::Held value = json::parse_held(payload);
    if (value.kind != json::Kind::Object) return std::nullopt;
    return value;
  } catch (const json::Error&) {
    return std::nullopt;
  }
}

void answer(int output, std::uint64_t id, const Generation& generation, std::size_t samples) {
  if (!isComplete(generation, samples)) return sendError(output, "incomplete");
  // The view points into generation.text, which the caller keeps alive; it is copied when the
  // answer is built.
  const std::string_view text = unicode::trim_white_space(generation.text);
  const std::string language = generation.language.value_or("");
  // Text that is not UTF-8 cannot travel in a JSON frame; the application hears why.
  if (!unicode::is_valid_utf8(text) || !unicode::is_valid_utf8(language)) {
    return sendError(output, "unencodable");
  }
  send(output,
       json::OrderedTree{
           {"type", "result"}, {"id", id}, {"text", std::string(text)}, {"language", language}});
}

}  // namespace

bool isComplete(const Generation& generation, std::size_t sampleCount) {
  // Without a numeric "end" in the last segment only 0.1 s counts as covered, so anything above
  // 1,600 samples is incomplete. With an end of 9.95, ten seconds of audio is covered; with 9.8 it
  // is not.
  double coveredEnd = 0.1;
  if (!generation.segments.empty()) {
    const json::Tree& last = generation.segments.back();
    if (last.is_object()) {
      const auto end = last.find("end");
      if (end != last.end() && end->is_number()) coveredEnd = end->get<double>() + 0.1;
    }
  }
  return static_cast<double>(sampleCount) / sampleRate <= coveredEnd &&
         generation.tokenCount < GenerationParameters::maxTokens;
}

int serveHelper(const std::vector<std::string>& arguments, int input, int output,
                ModelRunner& runner) {
  // Anything but exactly one argument, the model folder, ends the helper before a frame is
  // written.
  if (arguments.size() != 1) return 0;
  try {
    runner.load(arguments[0]);
  } catch (...) {
    sendError(output, "model_invalid");
    return 0;
  }
  send(output, json::OrderedTree{{"type", "ready"}});
  std::vector<float> samples;
  for (;;) {
    const auto frame = readFrame(input);
    if (!frame) return 0;
    const auto request = checkRequest(*frame);
    if (!request) {
      // The loop cannot go on after a refused request: without a valid sample count it does not
      // know where the next frame starts.
      sendError(output, "bad_request");
      return 0;
    }
    // The buffer is reused between requests, so the span handed to the runner holds these samples
    // only until the next one.
    samples.resize(request->samples);
    if (readExactly(input, samples.data(), samples.size() * sizeof(float)) != ReadEnd::complete) {
      sendError(output, "bad_request");
      return 0;
    }
    // The wire is little-endian, as is every machine this builds for.
    static_assert(std::endian::native == std::endian::little);
    const Generation generation = runner.generate(samples);
    answer(output, request->id, generation, samples.size());
  }
}

// Ignoring SIGPIPE covers output that is not a socket, where writeAll falls back to write and
// MSG_NOSIGNAL does not apply.
int prepareFrameOutput() {
  ::signal(SIGPIPE, SIG_IGN);
  // The copy must be made before standard output is redirected, or frames would go to the null
  // device too. Asking for 3 or higher keeps it clear of the standard descriptors replaced below.
  const int frames = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
  }
  return frames;
}

int runHelperProgram(int argc, char** argv, ModelRunner& runner) {
  const int frames = prepareFrameOutput();
  if (frames < 0) return 0;
  // With argc 0 both ends of the range are argv, giving an empty list that serveHelper turns away.
  return serveHelper(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), STDIN_FILENO,
                     frames, runner);
}

}  // namespace quendrile::qwen
