// The helper programs as the application starts them: frames in on standard input, frames out
// on standard output, nothing on standard error, status 0 every way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "helpers/qwen/frames.h"
#include "helpers/qwen/helper_loop.h"
#include "helpers/qwen/scripted_runner.h"
#include "platform/process/child_process.h"

namespace quendrile::qwen {
namespace {

namespace fs = std::filesystem;
using platform::process::Child;
using platform::process::SpawnOptions;

std::string frame(const std::string& payload) { return encodeFrame(payload); }

// Builds a bare header, lowest byte first, so that a case can announce a length its payload does
// not have: 65,537 becomes the bytes 01 00 01 00.
std::string header(std::uint32_t length) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((length >> (8 * i)) & 0xff);
  return bytes;
}

// The same count gives the same samples on every call, so a test can work out the expected
// checksum without keeping what it sent. The values run from 0 to 0.4975 and start over after 200
// samples.
std::vector<float> ramp(std::size_t count) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(i % 200) / 400.0f;
  return samples;
}

std::string bytesOf(const std::vector<float>& samples) {
  return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 4);
}

// Only the JSON is framed; the samples follow as raw bytes. The id does not affect them, so two
// requests of one length have the same checksum.
std::string request(std::uint64_t id, std::size_t samples) {
  return frame(R"({"type":"transcribe","id":)" + std::to_string(id) + R"(,"samples":)" +
               std::to_string(samples) + "}") +
         bytesOf(ramp(samples));
}

struct Outcome {
  std::vector<std::string> frames;  // payloads in order
  std::string trailing;             // bytes that did not make a whole frame
  std::string standardError;
  std::optional<int> status;
};

// Each test gets a folder named after the process and the test, so that runs side by side do not
// share a script. The folder is what the helper receives as its model folder.
class HelperProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);  // as in the application: feeding a gone helper is EPIPE
    folder_ = fs::temp_directory_path() /
              ("qwen-helper-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Opening the stream truncates an earlier script, which lets a table of cases reuse the folder.
  // The temporary stream closes at the end of the statement, so the text is on file before the
  // helper starts.
  void script(const std::string& text) { std::ofstream(folder_ / scriptFileName) << text; }

  // Runs `program` with `arguments`, feeding `input` and then closing it.
  Outcome run(const std::string& program, const std::vector<std::string>& arguments,
              const std::string& input) {
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps the test's own pipe ends out of the child. A child holding the write end of
    // its own input would never see that input end.
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    SpawnOptions options;
    options.argv = {program};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.standardInput = in[0];
    options.standardOutput = out[1];
    options.standardError = err[1];
    // The child's ends are closed here right after the spawn: a write end left open in this
    // process would keep drain waiting for an end that never comes.
    Child child = Child::spawn(options);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // Writing runs beside reading because a pipe holds a limited amount: if the test wrote
    // everything first, it and the helper could each block on a full pipe. Closing the descriptor
    // tells the helper that its input has ended. The input is captured by reference, so the thread
    // must be joined before run returns.
    std::thread writer([fd = in[1], &input] {
      writeAll(fd, input);  // EPIPE when the helper has already gone
      ::close(fd);
    });
    Outcome outcome;
    std::string output = drain(out[0]);
    outcome.standardError = drain(err[0]);
    writer.join();
    ::close(out[0]);
    ::close(err[0]);
    outcome.status = child.wait(std::chrono::seconds(20));
    std::size_t at = 0;
    // Splits the output into payloads and stops at fewer than four bytes, at a length
    // payloadLength refuses, or at a payload cut short; what is left becomes trailing. The ready
    // frame has a 16-byte payload, so it moves the position on by 20.
    while (output.size() - at >= 4) {
      const auto length = payloadLength(reinterpret_cast<const unsigned char*>(&output[at]));
      if (!length || output.size() - at - 4 < *length) break;
      outcome.frames.push_back(output.substr(at + 4, *length));
      at += 4 + *length;
    }
    outcome.trailing = output.substr(at);
    return outcome;
  }

  Outcome runScripted(const std::string& input) {
    return run(QUENDRILE_QWEN_HELPER_SCRIPTED, {folder_.string()}, input);
  }

  static std::string drain(int fd) {
    std::string bytes;
    char buffer[8192];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
    return bytes;
  }

  fs::path folder_;
};

// Payloads are compared as text, so the order of members and the lack of spaces are part of what
// is expected.
const std::string ready = R"({"type":"ready"})";
const std::string badRequest = R"({"type":"error","code":"bad_request"})";
const std::string incomplete = R"({"type":"error","code":"incomplete"})";

// The text is put in without escaping, so it must not contain quotes, backslashes or control
// characters.
std::string result(std::uint64_t id, const std::string& text, const std::string& language = "") {
  return R"({"type":"result","id":)" + std::to_string(id) + R"(,"text":")" + text +
         R"(","language":")" + language + R"("})";
}

// Three kinds of outcome are told apart. Broken framing, or a payload that is no JSON object, ends
// the helper without an error frame. A request with bad members gets bad_request and ends it too,
// so a request sent after it stays unanswered. An incomplete or oversized answer is an error for
// that request alone, and the next one is served.
TEST_F(HelperProgram, ServesAndRefusesAsTheWireSays) {
  const std::string checksum1600 = sampleChecksumText(ramp(1600));
  std::string paddedRequest = R"({"type":"transcribe","id":1,"samples":1600})";
  // JSON allows spaces after the object, so the padding brings the payload to the exact limit
  // without changing the request.
  paddedRequest.append(maxPayloadBytes - paddedRequest.size(), ' ');
  struct Case {
    const char* name;
    std::string script;
    std::string input;
    std::vector<std::string> frames;
  };
  // Several cases sit on either side of a limit. For one second of audio a segment end of 0.95
  // passes, as 0.95 + 0.1 reaches 1.0, while 0.85 + 0.1 does not. 8,191 tokens pass and 8,192 do
  // not. The short header is built with an explicit length of 2, since its second byte is a zero
  // that would otherwise end the string. The printing case prints a line that looks like a ready
  // message; it must show up neither as a frame nor as trailing bytes.
  const std::vector<Case> cases = {
      {"load failure",
       R"({"failLoad":true})",
       request(1, 1600),
       {R"({"type":"error","code":"model_invalid"})"}},
      {"no requests", "{}", "", {ready}},
      {"served twice, checksums of what was sent",
       "{}",
       request(1, 1600) + request(2, 1600),
       {ready, result(1, checksum1600), result(2, checksum1600)}},
      {"text trimmed, language passed on",
       R"({"answers":[{"text":"  hello there \n","language":"English"}]})",
       request(7, 1600),
       {ready, result(7, "hello there", "English")}},
      {"length 0 ends silently", "{}", header(0) + request(1, 1600), {ready}},
      {"length 65,537 ends silently", "{}", header(65'537) + std::string(65'537, ' '), {ready}},
      {"payload of exactly 65,536 bytes is served",
       "{}",
       frame(paddedRequest) + bytesOf(ramp(1600)),
       {ready, result(1, checksum1600)}},
      {"short header ends silently", "{}", std::string("\x05\x00", 2), {ready}},
      {"short payload ends silently", "{}", header(10) + "{}", {ready}},
      {"not JSON ends silently", "{}", frame("{\"type\":"), {ready}},
      {"not an object ends silently", "{}", frame("[1]"), {ready}},
      {"empty object is refused", "{}", frame("{}"), {ready, badRequest}},
      {"wrong type is refused",
       "{}",
       frame(R"({"type":"transcribe2","id":1,"samples":1})") + bytesOf(ramp(1)),
       {ready, badRequest}},
      {"missing type is refused", "{}", frame(R"({"id":1,"samples":1})"), {ready, badRequest}},
      {"id 0 is refused",
       "{}",
       frame(R"({"type":"transcribe","id":0,"samples":1})"),
       {ready, badRequest}},
      {"id 1.0 is no integer",
       "{}",
       frame(R"({"type":"transcribe","id":1.0,"samples":1})"),
       {ready, badRequest}},
      {"id as text is refused",
       "{}",
       frame(R"({"type":"transcribe","id":"1","samples":1})"),
       {ready, badRequest}},
      {"samples 0 is refused without reading audio",
       "{}",
       frame(R"({"type":"transcribe","id":1,"samples":0})") + request(2, 1600),
       {ready, badRequest}},
      {"samples 14,400,001 is refused",
       "{}",
       frame(R"({"type":"transcribe","id":1,"samples":14400001})"),
       {ready, badRequest}},
      {"short audio is refused",
       "{}",
       frame(R"({"type":"transcribe","id":1,"samples":1600})") + std::string(100, '\0'),
       {ready, badRequest}},
      {"extra members are ignored",
       "{}",
       frame(R"({"language":"ko","type":"transcribe","samples":1600,"id":3})") +
           bytesOf(ramp(1600)),
       {ready, result(3, checksum1600)}},
      {"segment end 0.95 covers one second",
       R"({"answers":[{"text":"a","segmentEnd":0.95}]})",
       request(1, 16'000),
       {ready, result(1, "a")}},
      {"segment end 0.85 is incomplete and the next request is served",
       R"({"answers":[{"text":"a","segmentEnd":0.85},{"text":"b"}]})",
       request(1, 16'000) + request(2, 1600),
       {ready, incomplete, result(2, "b")}},
      {"8,192 tokens are incomplete",
       R"({"answers":[{"text":"a","tokens":8192},{"text":"b","tokens":8191}]})",
       request(1, 1600) + request(2, 1600),
       {ready, incomplete, result(2, "b")}},
      {"an answer over 65,536 bytes is an error and the next request is served",
       R"({"answers":[{"text":"x","repeat":70000},{"text":"b"}]})",
       request(1, 1600) + request(2, 1600),
       {ready, R"({"type":"error","code":"oversized"})", result(2, "b")}},
      {"printing while loading leaves the frames intact",
       R"({"printWhileLoading":"loading weights...\n{\"type\":\"ready\"}\n"})",
       request(1, 1600),
       {ready, result(1, checksum1600)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script(c.script);
    const Outcome outcome = runScripted(c.input);
    EXPECT_EQ(outcome.frames, c.frames);
    EXPECT_EQ(outcome.trailing, "");
    EXPECT_EQ(outcome.standardError, "");
    EXPECT_EQ(outcome.status, 0);
  }
}

TEST_F(HelperProgram, AnotherArgumentCountEndsAtOnceWithoutOutput) {
  // The script is a valid one, so that only the number of arguments can be why no ready frame
  // comes.
  script("{}");
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{}, {folder_.string(), folder_.string()}}) {
    for (const char* program : {QUENDRILE_QWEN_HELPER, QUENDRILE_QWEN_HELPER_SCRIPTED}) {
      SCOPED_TRACE(std::string(program) + " with " + std::to_string(arguments.size()));
      const Outcome outcome = run(program, arguments, request(1, 1600));
      EXPECT_TRUE(outcome.frames.empty());
      EXPECT_EQ(outcome.trailing, "");
      EXPECT_EQ(outcome.standardError, "");
      EXPECT_EQ(outcome.status, 0);
    }
  }
}

// The same folder would make the scripted helper ready. Here NoModelRunner::load throws, so the
// error takes the place of the ready frame, the request goes unanswered and the status is still 0.
TEST_F(HelperProgram, TheInstalledHelperHasNoRunnerAndReportsTheModelInvalid) {
  script("{}");
  const Outcome outcome = run(QUENDRILE_QWEN_HELPER, {folder_.string()}, request(1, 1600));
  EXPECT_EQ(outcome.frames, std::vector<std::string>{R"({"type":"error","code":"model_invalid"})"});
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.status, 0);
}

// Calls isComplete directly, without a process, for segment shapes that a script cannot produce,
// such as no segments or an end that is text.
TEST(HelperCompleteness, LastSegmentEndPlusATenthCoversTheAudio) {
  struct Case {
    std::vector<json::Tree> segments;
    int tokens;
    std::size_t samples;
    bool complete;
  };
  // 1600 samples last 0.1 s, just covered by an end of 0 plus the tenth; one sample more is not.
  // An end of 0.9 reaches 1.0 s exactly and passes, so the limit is inclusive. After an end of
  // 2.0, a last end of 0.5 gives 0.6 s and fails. The end of 5.0 covers its audio easily and fails
  // on the token count alone.
  const std::vector<Case> cases = {
      {{}, 1, 1600, true},  // 0.1 s covered by the default
      {{}, 1, 1601, false},
      {{json::Tree::object()}, 1, 1600, true},           // empty last segment: 0.1 s
      {{json::Tree{{"end", "1.0"}}}, 1, 16'000, false},  // not a number
      {{json::Tree{{"end", 2.0}}, json::Tree{{"end", 0.5}}}, 1, 16'000, false},  // the last counts
      {{json::Tree{{"end", 0.9}}}, 1, 16'000, true},
      {{json::Tree{{"end", 5.0}}}, 8'192, 16'000, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    Generation generation;
    generation.segments = cases[i].segments;
    generation.tokenCount = cases[i].tokens;
    EXPECT_EQ(isComplete(generation, cases[i].samples), cases[i].complete);
  }
}

}  // namespace
}  // namespace quendrile::qwen
