// The helper as a process: its command line, the samples file on standard input, the pinned
// models, its answers over a scripted diarizer, its end when the parent ends, and a two-tone
// recording through real sherpa-onnx with the generated test models.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/media/testing/media_fixtures.h"
#include "platform/process/child_process.h"

namespace quendrile::helpers::diarization {
namespace {

namespace fs = std::filesystem;
using platform::media::testing::TemporaryFolder;
using platform::process::Child;

const fs::path kModels = QUENDRILE_TEST_MODELS;

// A status of -1 stands for a run whose wait gave no exit status.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads until the end of the pipe and closes it. The end comes only when every copy of the write
// end is closed, so the caller must close its own first.
std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// Runs a helper program against files in a temporary folder. Sample descriptors are kept in fds_
// and closed in TearDown, so one file can serve several runs of a test.
class DiarizationHelperProcess : public ::testing::Test {
 protected:
  // A samples file of `samples`, with `mode`, open for reading.
  int samplesFile(const std::vector<float>& samples, mode_t mode = 0600) {
    // Numbering starts at 0 for each test, as each has its own fixture; the test that cuts its
    // file counts on the first being samples-0.pcm.
    const fs::path path = folder_ / ("samples-" + std::to_string(files_++) + ".pcm");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * sizeof(float)));
    ::chmod(path.c_str(), mode);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    fds_.push_back(fd);
    return fd;
  }

  // Replaces the earlier script. The scripted helper finds it through the variable that run sets,
  // so it must be written before the run.
  void script(const std::string& text) { std::ofstream(folder_ / "script.txt") << text; }

  Outcome run(const std::string& program, const std::vector<std::string>& arguments, int input) {
    int out[2];
    int err[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    platform::process::SpawnOptions options;
    options.argv = {program};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.environment = {"QUENDRILE_DIARIZATION_SCRIPT=" + (folder_ / "script.txt").string()};
    // A sanitizer build of the helper reads its suppressions like the test does.
    if (const char* tsan = std::getenv("TSAN_OPTIONS")) {
      options.environment.push_back(std::string("TSAN_OPTIONS=") + tsan);
    }
    options.standardInput = input;
    options.standardOutput = out[1];
    options.standardError = err[1];
    Child child = Child::spawn(options);
    ::close(out[1]);
    ::close(err[1]);
    Outcome outcome;
    // Standard output is read to its end before standard error is touched. That suits a helper
    // whose error text fits in a pipe, since more would block it before it could finish.
    outcome.out = drain(out[0]);
    outcome.err = drain(err[0]);
    outcome.status = child.wait(std::chrono::seconds(120)).value_or(-1);
    return outcome;
  }
  Outcome scripted(const std::string& count, int input) {
    return run(QUENDRILE_SCRIPTED_HELPER, {"--models", kModels.string(), count}, input);
  }

  void TearDown() override {
    for (int fd : fds_) ::close(fd);
  }

  TemporaryFolder folder_;
  std::vector<int> fds_;
  int files_ = 0;
};

// The exact text renderTurns gives, so the tests compare whole answers, spacing and key order
// included.
std::string answer(const std::string& turns, std::int64_t count = 160000) {
  return "{\"schema\":1,\"sampleRate\":16000,\"totalSamples\":" + std::to_string(count) +
         ",\"turns\":[" + turns + "]}";
}

// Each refused case must end with status 1 and leave both streams empty, as these checks come
// before any diarizing and print no word.
TEST_F(DiarizationHelperProcess, CommandLineAndSamplesFile) {
  script("");
  const int ten = samplesFile(std::vector<float>(160000, 0.0f));
  const std::string models = kModels.string();
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int input;
  };
  // Both ends are kept until TearDown. The read end is a valid descriptor but no regular file,
  // which is what acceptableSamplesInput refuses.
  const int pipeInput = [&] {
    int p[2];
    EXPECT_EQ(::pipe2(p, O_CLOEXEC), 0);
    fds_.push_back(p[0]);
    fds_.push_back(p[1]);
    return p[0];
  }();
  // `ten` holds 160000 samples in 640000 bytes, so 159999 asks for 639996 and is refused. 43200001
  // is one above the largest count and fails in parseCount. The folder without models passes the
  // sample checks and fails at the pinning.
  for (const Case& c : {
           Case{"no arguments", {}, ten},
           Case{"four arguments", {"--models", models, "160000", "x"}, ten},
           Case{"another flag", {"--model", models, "160000"}, ten},
           Case{"count 0", {"--models", models, "0"}, ten},
           Case{"count over 45 minutes", {"--models", models, "43200001"}, ten},
           Case{"trailing letters", {"--models", models, "160000x"}, ten},
           Case{"no digits", {"--models", models, "abc"}, ten},
           Case{"size not 4 x N", {"--models", models, "159999"}, ten},
           Case{"mode 0644", {"--models", models, "160000"}, samplesFile({0, 0, 0}, 0644)},
           Case{"a pipe", {"--models", models, "3"}, pipeInput},
           Case{"no input", {"--models", models, "3"}, -1},
           Case{"no models", {"--models", (folder_ / "none").string(), "160000"}, ten},
       }) {
    SCOPED_TRACE(c.name);
    const Outcome o = run(QUENDRILE_SCRIPTED_HELPER, c.arguments, c.input);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
  }
  // The largest count, with its 172,800,000-byte file.
  const fs::path large = folder_ / "large.pcm";
  {
    std::ofstream(large).close();
    // Growing the file this way fills it with zeros without writing them: 4 × 43,200,000 bytes.
    fs::resize_file(large, 172'800'000);
    ::chmod(large.c_str(), 0600);
  }
  const int largeInput = ::open(large.c_str(), O_RDONLY | O_CLOEXEC);
  fds_.push_back(largeInput);
  const Outcome largest = scripted("43200000", largeInput);
  // The empty script gives no segments, so success here means an answer with an empty list of
  // turns.
  EXPECT_EQ(largest.status, 0);
  EXPECT_EQ(largest.out, answer("", 43'200'000));
}

TEST_F(DiarizationHelperProcess, LinkedModelRefused) {
  const fs::path models = folder_ / "models";
  fs::create_directory(models);
  fs::copy_file(kModels / "segmentation.onnx", models / "segmentation.onnx");
  // The target has the right size and digest, so the link itself is the only reason to refuse.
  fs::create_symlink(kModels / "embedding.onnx", models / "embedding.onnx");
  script("");
  const int input = samplesFile(std::vector<float>(16000, 0.0f));
  const Outcome linked =
      run(QUENDRILE_SCRIPTED_HELPER, {"--models", models.string(), "16000"}, input);
  EXPECT_EQ(linked.status, 1);
  EXPECT_EQ(linked.out, "");
  // The same file copied in its place is accepted.
  fs::remove(models / "embedding.onnx");
  fs::copy_file(kModels / "embedding.onnx", models / "embedding.onnx");
  EXPECT_EQ(run(QUENDRILE_SCRIPTED_HELPER, {"--models", models.string(), "16000"}, input).status,
            0);
}

// A script line is one segment: start and end in seconds, speaker, confidence. The recording has
// 160000 samples, so it lasts 10000 ms and an end may reach 10100 ms before it is refused.
TEST_F(DiarizationHelperProcess, AnswersOverAScriptedDiarizer) {
  const int ten = samplesFile(std::vector<float>(160000, 0.0f));
  struct Case {
    const char* name;
    std::string script;
    int status;
    std::string out;
    std::string err;
  };
  auto turn = [](int start, int end, int label) {
    return "{\"startMs\":" + std::to_string(start) + ",\"endMs\":" + std::to_string(end) +
           ",\"speaker\":\"spk-" + std::to_string(label) + "\"}";
  };
  // Library speakers 5, 2, 5, 7 come out as spk-1, spk-2, spk-1, spk-3. An end of 10.05 s is cut
  // to 10000 ms. In "low confidence" the first segment is dropped without using up a label, so
  // speaker 1 becomes spk-1. A failed processing prints no word, because renderTurns is never
  // reached.
  for (const Case& c : {
           Case{"labels", "0 1 5 1\n1 2 2 1\n2 3 5 1\n3 4 7 1\n", 0,
                answer(turn(0, 1000, 1) + "," + turn(1000, 2000, 2) + "," + turn(2000, 3000, 1) +
                       "," + turn(3000, 4000, 3)),
                ""},
           Case{"clamped end", "9 10.05 0 1\n", 0, answer(turn(9000, 10000, 1)), ""},
           Case{"end past the limit", "9 10.2 0 1\n", 1, "", "diarization_invalid_segments\n"},
           Case{"start at the end", "10 10.05 0 1\n", 1, "", "diarization_invalid_segments\n"},
           Case{"low confidence", "0 1 0 0\n1 2 1 1\n", 0, answer(turn(1000, 2000, 1)), ""},
           Case{"no segments", "", 0, answer(""), ""},
           Case{"processing fails", "fail", 1, "", ""},
       }) {
    SCOPED_TRACE(c.name);
    script(c.script);
    const Outcome o = scripted("160000", ten);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
  }
}

// The samples file shrinks while the helper reads it (its writer is the application, which
// never does this; a damaged disk or another program could): the helper ends with status 1
// and says why, where it would otherwise die of SIGBUS.
TEST_F(DiarizationHelperProcess, ASamplesFileCutWhileItIsReadIsAnErrorExit) {
  // The two sides meet through files: the cutter waits for "go.waiting", shortens the samples,
  // then creates "go" to let the read begin.
  const fs::path go = folder_ / "go";
  script("read " + go.string() + "\n");
  const int input = samplesFile(std::vector<float>(160000, 0.25f));
  const fs::path samples = folder_ / "samples-0.pcm";
  std::thread cutter([&] {
    // Waits at most 6000 × 10 ms, a minute, then goes on, so that a helper that never signals
    // can't hang the test.
    for (int i = 0; i < 6000 && !fs::exists(go.string() + ".waiting"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The cut must come before "go" is created; otherwise the helper could read every page while
    // the file is still whole.
    fs::resize_file(samples, 0);
    std::ofstream(go).close();
  });
  // This call blocks until the helper ends, which is why the cutting needs its own thread.
  const Outcome o = scripted("160000", input);
  cutter.join();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "diarization_samples_truncated\n");
  // Read whole, the same file answers.
  script("read " + go.string() + "\n");
  // "go" still exists from the first run, so no cutter is needed. This file is a new one, as the
  // first is now empty.
  EXPECT_EQ(scripted("160000", samplesFile(std::vector<float>(160000, 0.25f))).status, 0);
}

// The helper's parent is a shell that started it; the test process adopts orphans so that it
// can reap the helper once the shell is killed.
TEST_F(DiarizationHelperProcess, EndsWithStatusTwoWhenItsParentEnds) {
  // waitpid below works only on children of this process; without this the orphan would go
  // elsewhere and the wait would fail.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  script("sleep");
  const int input = samplesFile(std::vector<float>(16000, 0.0f));
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  platform::process::SpawnOptions options;
  // A shell gives a background command /dev/null as its input, so the samples travel through
  // descriptor 3. The helper's own output is discarded, leaving only its process id on the pipe.
  // The last exec turns the shell into sleep under the same process id, so killing that process
  // ends the helper's parent.
  options.argv = {
      "/bin/sh", "-c",
      "exec 3<&0; \"$0\" --models \"$1\" 16000 <&3 >/dev/null 2>&1 & echo $!; exec sleep 600",
      QUENDRILE_SCRIPTED_HELPER, kModels.string()};
  options.environment = {"QUENDRILE_DIARIZATION_SCRIPT=" + (folder_ / "script.txt").string()};
  options.standardInput = input;
  options.standardOutput = out[1];
  Child shell = Child::spawn(options);
  ::close(out[1]);
  // Read up to the newline and not to the end of the pipe: sleep holds the write end open for its
  // 600 seconds.
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  const pid_t helper = static_cast<pid_t>(std::stol(line));
  // Its watchdog thread runs once the helper has two threads; by then its models are pinned
  // and it is diarizing (for ever, by its script).
  const fs::path tasks = "/proc/" + std::to_string(helper) + "/task";
  // Each thread has an entry in this folder. The loop gives up after 600 × 50 ms, or 30 s, and an
  // unreadable folder counts as not ready yet.
  for (int i = 0; i < 600; ++i) {
    std::error_code error;
    auto entries = fs::directory_iterator(tasks, error);
    if (!error && std::distance(entries, fs::directory_iterator()) >= 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A killed child is reported as 128 plus the signal, here 137.
  EXPECT_EQ(shell.kill(), 128 + SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(helper, &status, 0), helper);
  // The helper must have left through its watchdog's _exit(2); a death by signal would not count
  // as an exit.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// Two tones of `seconds` each with `gap` seconds of zeros between them. For 4 and 2.5 that is
// 64000 + 40000 + 64000 = 168000 samples, or 10.5 s.
std::vector<float> twoTones(double seconds, double gap) {
  std::vector<float> samples;
  auto tone = [&](double frequency) {
    const auto n = static_cast<std::size_t>(seconds * 16000);
    for (std::size_t i = 0; i < n; ++i) {
      samples.push_back(0.5f * static_cast<float>(std::sin(2 * M_PI * frequency * i / 16000)));
    }
  };
  tone(200);
  samples.resize(samples.size() + static_cast<std::size_t>(gap * 16000), 0.0f);
  tone(1500);
  return samples;
}

TEST_F(DiarizationHelperProcess, TwoTonesThroughSherpaOnnxAreTwoSpeakersInOrder) {
  // 4 s of a low tone, 2.5 s of silence, 4 s of a high tone.
  const auto samples = twoTones(4, 2.5);
  const int input = samplesFile(samples);
  const std::string count = std::to_string(samples.size());
  const Outcome o = run(QUENDRILE_PINNED_HELPER, {"--models", kModels.string(), count}, input);
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string head =
      "{\"schema\":1,\"sampleRate\":16000,\"totalSamples\":" + count + ",\"turns\":[{\"startMs\":";
  // Searching backwards from position 0 can match only there, so this tests that the answer begins
  // with the head.
  ASSERT_EQ(o.out.rfind(head, 0), 0u) << o.out;
  // Two turns: spk-1 over the low tone, spk-2 over the high one (within the segmentation's
  // frame of about 20 ms).
  long long start1 = 0, end1 = 0, start2 = 0, end2 = 0;
  // sscanf returns the numbers it converted. Four means the text between them matched as well,
  // including the label spk-1; what follows the fourth number does not affect the count.
  ASSERT_EQ(std::sscanf(o.out.c_str() + head.size(),
                        "%lld,\"endMs\":%lld,\"speaker\":\"spk-1\"},{\"startMs\":%lld,\"endMs\":"
                        "%lld,\"speaker\":\"spk-2\"}]}",
                        &start1, &end1, &start2, &end2),
            4)
      << o.out;
  // The borders follow from the recording: the low tone ends at 4 s, the high one starts at 4 +
  // 2.5 = 6.5 s and ends at 10.5 s.
  EXPECT_NEAR(start1, 0, 50);
  EXPECT_NEAR(end1, 4000, 50);
  EXPECT_NEAR(start2, 6500, 50);
  EXPECT_NEAR(end2, 10500, 50);
  EXPECT_EQ(o.out.find("spk-3"), std::string::npos) << o.out;
}

}  // namespace
}  // namespace quendrile::helpers::diarization
