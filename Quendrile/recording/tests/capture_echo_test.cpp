// Echo cancellation of meeting capture against private PulseAudio daemons, through the real
// backends and WebRTC's canceller: with cancellation the echo of what the default output plays
// drops by at least 20 dB in the microphone's channel, while a voice the microphone hears
// keeps its level; the daemon's configuration is as it was after a capture, and after a capture
// killed with SIGKILL and a new one.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "Quendrile/recording/capture_session.h"
#include "Quendrile/recording/tests/speech_like.h"
#include "platform/audio/testing/private_pulse_daemon_test.h"
#include "platform/audio/wav_file.h"
#include "platform/media/testing/media_fixtures.h"
#include "platform/testing/child_process.h"

namespace quendrile::recording {
namespace {

namespace fs = std::filesystem;
using platform::testing::ChildProcess;
using platform::testing::PrivatePulseDaemon;
using platform::testing::PrivatePulseDaemonTest;
using testing::dB;
using testing::rms;

constexpr auto kPatience = std::chrono::seconds(60);
constexpr std::size_t kWindow = 480;  // 10 ms

// The events of a capture: the first aec, and the count of level reports.
class Events {
 public:
  void operator()(const CaptureEvent& event) {
    std::lock_guard lock(mutex_);
    if (std::holds_alternative<capture_event::Level>(event)) {
      ++levels_;
    } else {
      list_.push_back(describe(event));
    }
    changed_.notify_all();
  }
  bool waitForLevels(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return levels_ >= count; });
  }
  std::vector<std::string> list() const {
    std::lock_guard lock(mutex_);
    return list_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int levels_ = 0;
  std::vector<std::string> list_;
};

struct Recorded {
  std::vector<float> mic;  // the left channel
  std::vector<float> sys;  // the right channel
  bool aecEnabled = false;
  std::vector<std::string> events;
};

fs::path writeVoice(const fs::path& path, std::size_t samples, unsigned seed, float level) {
  platform::writeWav(
      path, platform::WavAudio{{48000, 1, platform::SampleType::int16},
                               platform::toInt16Bytes(testing::speechLike(samples, seed, level))});
  return path;
}

// A capture of `devices` while each file plays in turn into its sink.
Recorded captureWhilePlaying(const PrivatePulseDaemon& daemon, const std::string& name,
                             CaptureDevices devices,
                             const std::vector<std::pair<fs::path, std::string>>& plays) {
  auto media = platform::media::makeMediaFiles();
  auto session = CaptureSession::make(*media, std::move(devices));
  Events events;
  session->setOnEvent([&events](const CaptureEvent& event) { events(event); });
  session->start(daemon.folder() / name, 60, false);
  Recorded recorded;
  if (!events.waitForLevels(3)) {
    ADD_FAILURE() << "the mixer wrote nothing";
    session->stop();
    return recorded;
  }
  for (const auto& [wav, sink] : plays) {
    auto player = daemon.play(wav, sink);
    EXPECT_EQ(player->wait(kPatience), 0) << "paplay failed";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto result = session->stop();
  if (!result || result->chunks.size() != 1) {
    ADD_FAILURE() << "expected one chunk";
    return recorded;
  }
  auto planes = platform::media::testing::decodeAll(*media, result->chunks[0]);
  if (planes.size() != 2) {
    ADD_FAILURE() << "expected two channels";
    return recorded;
  }
  recorded.mic = std::move(planes[0]);
  recorded.sys = std::move(planes[1]);
  recorded.aecEnabled = result->aecEnabled;
  recorded.events = events.list();
  return recorded;
}

// The first and the last 10-ms window of `v` from `from` on louder than `floor`; nothing when
// there is none.
std::optional<std::pair<std::size_t, std::size_t>> loudPart(const std::vector<float>& v,
                                                            std::size_t from, double floor) {
  std::optional<std::pair<std::size_t, std::size_t>> part;
  for (std::size_t at = from; at + kWindow <= v.size(); at += kWindow) {
    if (rms(v, at, at + kWindow) <= floor) continue;
    if (!part) part = std::pair(at, at + kWindow);
    part->second = at + kWindow;
  }
  return part;
}

// Where the microphone's sound sits against the system audio's, in milliseconds (the lag
// with the largest correlation, from −50 to +200 ms), over `from` to `to`.
double echoLag(const Recorded& r, std::size_t from, std::size_t to) {
  double best = 0;
  long bestLag = 0;
  for (long lag = -2400; lag <= 9600; lag += 24) {
    double sum = 0;
    for (std::size_t i = from; i < to && i < r.mic.size(); i += 3) {
      const long j = long(i) - lag;
      if (j >= 0 && j < long(r.sys.size())) sum += double(r.mic[i]) * r.sys[std::size_t(j)];
    }
    if (sum > best) {
      best = sum;
      bestLag = lag;
    }
  }
  return double(bestLag) / 48.0;
}

// The daemon's default output is the microphone's sink: the microphone hears exactly what the
// output plays, as loud, the moment it plays (the hardest echo: no delay to spare).
class CaptureEcho : public PrivatePulseDaemonTest<CaptureEcho> {
 public:
  static constexpr const char* daemonName = "capture-echo";
};

TEST_F(CaptureEcho, TheEchoOfTheOutputDropsByMoreThan20dB) {
  const fs::path far = writeVoice(daemon->folder() / "far.wav", 8 * 48000, 11, 0.1f);
  const std::vector<std::pair<fs::path, std::string>> plays{{far, PrivatePulseDaemon::sinkName}};
  CaptureDevices plain = pulseCaptureDevices(daemon->server());
  plain.echoCanceller = nullptr;
  const Recorded without = captureWhilePlaying(*daemon, "plain", plain, plays);
  const Recorded with =
      captureWhilePlaying(*daemon, "cancelled", pulseCaptureDevices(daemon->server()), plays);
  ASSERT_FALSE(without.mic.empty());
  ASSERT_FALSE(with.mic.empty());
  EXPECT_FALSE(without.aecEnabled);
  EXPECT_EQ(without.events.front(), "aec(false)");
  EXPECT_TRUE(with.aecEnabled);
  EXPECT_EQ(with.events.front(), "aec(true)");

  // The far end is where the system audio is loud; the canceller's first two seconds are it
  // finding the room.
  struct Echo {
    double settled = 0, whole = 0, lag = 0;
  };
  auto measure = [](const Recorded& r) -> std::optional<Echo> {
    const auto played = loudPart(r.sys, 0, 0.005);
    if (!played || played->second - played->first < 6 * 48000) return std::nullopt;
    const auto [start, end] = *played;
    return Echo{rms(r.mic, start + 2 * 48000, end), rms(r.mic, start, end),
                echoLag(r, start, start + 2 * 48000)};
  };
  const auto before = measure(without);
  const auto after = measure(with);
  ASSERT_TRUE(before && after) << "the far end was not recorded";
  ASSERT_GT(before->settled, 0.03) << "the microphone did not hear the output";
  const double drop = dB(before->settled / after->settled);
  std::printf(
      "echo %.1f dB lower after 2 s, %.1f dB over the whole far end (the microphone "
      "%.0f ms after the system audio)\n",
      drop, dB(before->whole / after->whole), before->lag);
  EXPECT_GE(drop, 20.0);
}

// The default output is a sink of its own, which the microphone does not hear: a voice in the
// room keeps its level. (Over the far end at the same moment the canceller's suppressor lowers
// it; that figure is printed.)
class CaptureNearEnd : public PrivatePulseDaemonTest<CaptureNearEnd> {
 public:
  static constexpr const char* daemonName = "capture-near";
  static constexpr PrivatePulseDaemon::Options daemonOptions{.outputSink = true};
};

TEST_F(CaptureNearEnd, TheNearEndAloneKeepsItsLevel) {
  const fs::path far = writeVoice(daemon->folder() / "far.wav", 5 * 48000, 11, 0.1f);
  const fs::path near = writeVoice(daemon->folder() / "near.wav", 4 * 48000, 12, 0.05f);
  struct Level {
    double alone = 0, overFarEnd = 0;
  };
  auto record = [&](const std::string& name, CaptureDevices devices) -> std::optional<Level> {
    auto media = platform::media::makeMediaFiles();
    auto session = CaptureSession::make(*media, std::move(devices));
    Events events;
    session->setOnEvent([&events](const CaptureEvent& event) { events(event); });
    session->start(daemon->folder() / name, 60, false);
    if (!events.waitForLevels(3)) return std::nullopt;
    // The near end alone, then again while the far end plays.
    EXPECT_EQ(daemon->play(near, PrivatePulseDaemon::sinkName)->wait(kPatience), 0);
    auto farPlayer = daemon->play(far, PrivatePulseDaemon::outputName);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(daemon->play(near, PrivatePulseDaemon::sinkName)->wait(kPatience), 0);
    EXPECT_EQ(farPlayer->wait(kPatience), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto result = session->stop();
    if (!result || result->chunks.size() != 1) return std::nullopt;
    auto planes = platform::media::testing::decodeAll(*media, result->chunks[0]);
    if (planes.size() != 2) return std::nullopt;
    const auto& mic = planes[0];
    const auto first = loudPart(mic, 0, 0.005);
    if (!first) return std::nullopt;
    // The first voice ends where the microphone stays quiet for half a second.
    std::size_t end = first->first;
    for (std::size_t at = first->first; at + 24000 <= mic.size(); at += kWindow) {
      if (rms(mic, at, at + 24000) < 0.002) break;
      end = at + kWindow;
    }
    const auto second = loudPart(mic, end + 24000, 0.005);
    if (!second) return std::nullopt;
    return Level{rms(mic, first->first + 4800, end - 4800),
                 rms(mic, second->first + 4800, second->second - 4800)};
  };
  CaptureDevices plain = pulseCaptureDevices(daemon->server());
  plain.echoCanceller = nullptr;
  const auto without = record("plain", plain);
  const auto with = record("cancelled", pulseCaptureDevices(daemon->server()));
  ASSERT_TRUE(without && with) << "the near end was not recorded twice";
  const double alone = dB(with->alone / without->alone);
  const double overFarEnd = dB(with->overFarEnd / without->overFarEnd);
  std::printf("near end %+.2f dB alone, %+.2f dB while the far end plays\n", alone, overFarEnd);
  EXPECT_LE(std::fabs(alone), 3.0);
}

// Lines of a child's output file.
std::string readText(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(CaptureNearEnd, TheSoundConfigurationIsLeftAsItWas) {
  const auto before = daemon->configuration();
  ASSERT_TRUE(before.has_value());
  // A capture with echo cancellation, started and stopped.
  {
    auto media = platform::media::makeMediaFiles();
    auto session = CaptureSession::make(*media, pulseCaptureDevices(daemon->server()));
    Events events;
    session->setOnEvent([&events](const CaptureEvent& event) { events(event); });
    session->start(daemon->folder() / "kept-1", 60, false);
    ASSERT_TRUE(events.waitForLevels(3));
    EXPECT_EQ(events.list().front(), "aec(true)");
    EXPECT_EQ(daemon->configuration(), before) << "changed while capturing";
    ASSERT_TRUE(session->stop().has_value());
  }
  EXPECT_EQ(daemon->configuration(), before) << "changed after a capture";

  // A capture killed in the middle, then a new one.
  const fs::path log = daemon->folder() / "child.log";
  {
    ChildProcess child(
        {QUENDRILE_CAPTURE_LIVE_CHILD, daemon->server(), (daemon->folder() / "killed").string()},
        {}, log.string());
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (readText(log).find("recording") == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << readText(log);
      ASSERT_FALSE(child.exited()) << readText(log);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(readText(log).find("recording aec=true"), std::string::npos) << readText(log);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_EQ(::kill(child.pid(), SIGKILL), 0);
    EXPECT_EQ(child.wait(std::chrono::seconds(10)), 128 + SIGKILL);
  }
  {
    auto media = platform::media::makeMediaFiles();
    auto session = CaptureSession::make(*media, pulseCaptureDevices(daemon->server()));
    Events events;
    session->setOnEvent([&events](const CaptureEvent& event) { events(event); });
    session->start(daemon->folder() / "kept-2", 60, false);
    ASSERT_TRUE(events.waitForLevels(3));
    ASSERT_TRUE(session->stop().has_value());
  }
  // The killed client's streams went with its connection.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (daemon->configuration() != before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(daemon->configuration(), before) << "changed after a killed capture and a new one";
}

}  // namespace
}  // namespace quendrile::recording
