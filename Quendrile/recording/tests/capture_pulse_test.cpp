// The capture session against a private PulseAudio daemon, through the real backends: a tone
// played into the microphone's sink is recorded on the left channel only and one played into
// the default output on the right only; a click heard by both sources lands on both channels
// together; a switch of the default output is followed; echo cancellation is chosen by the
// kind of the default output.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "Quendrile/recording/capture_session.h"
#include "platform/audio/testing/private_pulse_daemon_test.h"
#include "platform/audio/wav_file.h"
#include "platform/media/testing/media_fixtures.h"
#include "platform/testing/fixture_gate.h"

namespace quendrile::recording {
namespace {

namespace fs = std::filesystem;
using platform::testing::PrivatePulseDaemon;
using platform::testing::PrivatePulseDaemonTest;
using Clock = std::chrono::steady_clock;

// Generous: a loaded two-core machine may take seconds to start streams.
constexpr auto kPatience = std::chrono::seconds(30);

// Every event of a capture, and waits on them.
class Events {
 public:
  void operator()(const CaptureEvent& event) {
    std::lock_guard lock(mutex_);
    if (const auto* level = std::get_if<capture_event::Level>(&event)) {
      ++levels_;
      loudestMic_ = std::max(loudestMic_, level->mic);
      loudestSys_ = std::max(loudestSys_, level->system);
      quietLevels_ = level->mic < 0.01 && level->system < 0.01 ? quietLevels_ + 1 : 0;
    } else {
      events_.push_back(describe(event));
      if (std::holds_alternative<capture_event::DeviceChanged>(event)) ++deviceChanges_;
    }
    changed_.notify_all();
  }
  // Waits until `done` holds; answers whether it did.
  bool waitFor(const std::function<bool(const Events&)>& done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return done(*this); });
  }
  // Forgets the loudest levels heard so far.
  void resetLoudest() {
    std::lock_guard lock(mutex_);
    loudestMic_ = loudestSys_ = 0;
  }
  std::vector<std::string> list() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  int deviceChanges() const {
    std::lock_guard lock(mutex_);
    return deviceChanges_;
  }

  // Read inside waitFor only.
  int levels_ = 0;
  int quietLevels_ = 0;  // consecutive blocks with both channels silent
  double loudestMic_ = 0;
  double loudestSys_ = 0;
  int deviceChanges_ = 0;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

// Root mean square of frames [from, from + count) of one channel.
double rms(const std::vector<float>& channel, std::size_t from, std::size_t count) {
  double sum = 0;
  for (std::size_t i = from; i < from + count && i < channel.size(); ++i) {
    sum += double(channel[i]) * channel[i];
  }
  return std::sqrt(sum / static_cast<double>(count));
}

// Zero crossings per second / 2 over the frames [from, from + count).
double frequency(const std::vector<float>& channel, std::size_t from, std::size_t count) {
  std::size_t crossings = 0;
  for (std::size_t i = from + 1; i < from + count && i < channel.size(); ++i) {
    if ((channel[i - 1] < 0) != (channel[i] < 0)) ++crossings;
  }
  return static_cast<double>(crossings) / 2.0 / (static_cast<double>(count) / 48000.0);
}

class CaptureOnDaemon {
 public:
  // `echoCancellation` false: the capture never cancels echo (the microphone keeps what it
  // hears of the output).
  CaptureOnDaemon(const PrivatePulseDaemon& daemon, const std::string& name,
                  bool echoCancellation = true)
      : daemon_(daemon), dir_(daemon.folder() / name) {
    CaptureDevices devices = pulseCaptureDevices(daemon.server());
    if (!echoCancellation) devices.echoCanceller = nullptr;
    session = CaptureSession::make(*media, std::move(devices));
    session->setOnEvent([this](const CaptureEvent& event) { events(event); });
  }
  ~CaptureOnDaemon() { session->stop(); }

  void start() {
    session->start(dir_, 60, false);
    // Both sources run once the mixer writes blocks.
    ASSERT_TRUE(events.waitFor([](const Events& e) { return e.levels_ >= 3; }))
        << "the mixer wrote nothing";
  }
  // Plays `wav` into `sink` and waits for the player.
  void play(const fs::path& wav, const std::string& sink) {
    auto player = daemon_.play(wav, sink);
    ASSERT_EQ(player->wait(kPatience), 0) << "paplay failed";
  }
  fs::path tone(const std::string& name, double hz, double seconds = 1.0) {
    const fs::path wav = daemon_.folder() / (name + ".wav");
    platform::writeWav(wav, platform::WavAudio{{48000, 1, platform::SampleType::int16},
                                               platform::toInt16Bytes(platform::sineWave(
                                                   48000, 1, seconds, hz, 0.5f))});
    return wav;
  }
  // Stops and decodes the one chunk.
  platform::media::Planes stopAndDecode() {
    auto result = session->stop();
    EXPECT_TRUE(result.has_value());
    if (!result || result->chunks.size() != 1) {
      ADD_FAILURE() << "expected one chunk";
      return {};
    }
    return platform::media::testing::decodeAll(*media, result->chunks[0]);
  }

  std::unique_ptr<platform::media::MediaFiles> media = platform::media::makeMediaFiles();
  Events events;
  std::shared_ptr<CaptureSession> session;

 private:
  const PrivatePulseDaemon& daemon_;
  fs::path dir_;
};

class CaptureWithDefaultOutput : public PrivatePulseDaemonTest<CaptureWithDefaultOutput> {
 public:
  static constexpr const char* daemonName = "capture-output";
  static constexpr PrivatePulseDaemon::Options daemonOptions{.outputSink = true};
};

TEST_F(CaptureWithDefaultOutput, EachSourceLandsOnItsOwnChannel) {
  CaptureOnDaemon capture(*daemon, "tones");
  capture.start();
  capture.play(capture.tone("mic", 440), PrivatePulseDaemon::sinkName);
  ASSERT_TRUE(capture.events.waitFor([](const Events& e) { return e.loudestMic_ > 0.2; }));
  capture.play(capture.tone("sys", 1000), PrivatePulseDaemon::outputName);
  ASSERT_TRUE(capture.events.waitFor([](const Events& e) { return e.loudestSys_ > 0.2; }));
  // Until the second tone has ended.
  capture.events.resetLoudest();
  ASSERT_TRUE(capture.events.waitFor([](const Events& e) {
    return e.levels_ > 0 && e.loudestSys_ < 0.01 && e.loudestMic_ < 0.01;
  })) << "the tones did not end";
  auto planes = capture.stopAndDecode();
  ASSERT_EQ(planes.size(), 2u);
  const auto& left = planes[0];
  const auto& right = planes[1];
  std::size_t leftWindows = 0, rightWindows = 0;
  std::optional<std::size_t> leftAt, rightAt;
  for (std::size_t at = 0; at + 4800 <= left.size(); at += 4800) {
    const double l = rms(left, at, 4800), r = rms(right, at, 4800);
    if (l > 0.3) {
      ++leftWindows;
      EXPECT_LT(r, 0.01) << "the microphone's tone reached the right channel at " << at;
      if (!leftAt) leftAt = at;
    }
    if (r > 0.3) {
      ++rightWindows;
      EXPECT_LT(l, 0.01) << "the output's tone reached the left channel at " << at;
      if (!rightAt) rightAt = at;
    }
  }
  EXPECT_GE(leftWindows, 8u);
  EXPECT_GE(rightWindows, 8u);
  ASSERT_TRUE(leftAt && rightAt);
  EXPECT_LT(*leftAt, *rightAt);
  EXPECT_NEAR(frequency(left, *leftAt + 4800, 24000), 440, 10);
  EXPECT_NEAR(frequency(right, *rightAt + 4800, 24000), 1000, 10);
}

TEST_F(CaptureWithDefaultOutput, FollowsASwitchOfTheDefaultOutput) {
  CaptureOnDaemon capture(*daemon, "switch");
  capture.start();
  ASSERT_TRUE(daemon->setDefaultSink(PrivatePulseDaemon::sinkName));
  ASSERT_TRUE(capture.events.waitFor([](const Events& e) { return e.deviceChanges_ >= 1; }))
      << "no deviceChanged";
  EXPECT_EQ(capture.events.deviceChanges(), 1);
  // The new default's sound is on the right channel now.
  capture.events.resetLoudest();
  capture.play(capture.tone("new", 700, 0.5), PrivatePulseDaemon::sinkName);
  EXPECT_TRUE(capture.events.waitFor([](const Events& e) { return e.loudestSys_ > 0.2; }))
      << "the new default output is not recorded";

  // The same sink again gives nothing; the events of a later real switch come after its.
  ASSERT_TRUE(daemon->setDefaultSink(PrivatePulseDaemon::sinkName));
  ASSERT_TRUE(daemon->setDefaultSink(PrivatePulseDaemon::outputName));
  ASSERT_TRUE(capture.events.waitFor([](const Events& e) { return e.deviceChanges_ >= 2; }));
  capture.events.resetLoudest();
  capture.play(capture.tone("back", 700, 0.5), PrivatePulseDaemon::outputName);
  EXPECT_TRUE(capture.events.waitFor([](const Events& e) { return e.loudestSys_ > 0.2; }));
  capture.session->stop();
  EXPECT_EQ(capture.events.deviceChanges(), 2);
  for (const auto& event : capture.events.list()) {
    EXPECT_NE(event, "sourceStalled(mic)");
  }
  ASSERT_TRUE(daemon->setDefaultSink(PrivatePulseDaemon::outputName));
}

// Sinks the reading calls headphones or a headset (by their form factor; a null sink has no
// ports) get no canceller at all; a plain one does.
TEST_F(CaptureWithDefaultOutput, EchoCancellationFollowsTheKindOfTheDefaultOutput) {
  struct Case {
    const char* properties;
    bool aec;
  };
  for (const Case& c :
       {Case{"device.form_factor=headphone", false}, Case{"device.form_factor=headset", false},
        Case{"device.bus=bluetooth", false}, Case{"device.form_factor=speaker", true}}) {
    auto sink = daemon->loadModule(
        "module-null-sink", std::string("sink_name=kind_output sink_properties=") + c.properties);
    ASSERT_TRUE(sink.has_value()) << c.properties;
    ASSERT_TRUE(daemon->setDefaultSink("kind_output"));
    int cancellers = 0;
    {
      CaptureDevices devices = pulseCaptureDevices(daemon->server());
      devices.echoCanceller = [&cancellers, make = devices.echoCanceller] {
        ++cancellers;
        return make();
      };
      auto media = platform::media::makeMediaFiles();
      auto session = CaptureSession::make(*media, std::move(devices));
      Events events;
      session->setOnEvent([&events](const CaptureEvent& event) { events(event); });
      session->start(daemon->folder() /
                         (std::string("kind-") + (c.aec ? "on-" : "off-") + std::to_string(*sink)),
                     60, false);
      auto result = session->stop();
      ASSERT_TRUE(result.has_value()) << c.properties;
      EXPECT_EQ(result->aecEnabled, c.aec) << c.properties;
      ASSERT_FALSE(events.list().empty()) << c.properties;
      EXPECT_EQ(events.list().front(), c.aec ? "aec(true)" : "aec(false)") << c.properties;
      EXPECT_EQ(cancellers, c.aec ? 1 : 0) << c.properties;
    }
    ASSERT_TRUE(daemon->setDefaultSink(PrivatePulseDaemon::outputName));
    ASSERT_TRUE(daemon->unloadModule(*sink));
  }
}

TEST_F(CaptureWithDefaultOutput, DevicesThatVanishMidRecordingDoNotStopIt) {
  auto sink = daemon->loadModule("module-null-sink", "sink_name=gone_sink");
  auto source = daemon->loadModule("module-null-source", "source_name=gone_mic");
  ASSERT_TRUE(sink && source);
  ASSERT_TRUE(daemon->setDefaultSink("gone_sink"));
  ASSERT_TRUE(daemon->setDefaultSource("gone_mic"));
  // Without echo cancellation: the new default output may be the microphone's own sink.
  CaptureOnDaemon capture(*daemon, "vanish", false);
  capture.start();
  // The default output goes: the tap follows the server's next default.
  ASSERT_TRUE(daemon->unloadModule(*sink));
  ASSERT_TRUE(capture.events.waitFor([](const Events& e) { return e.deviceChanges_ >= 1; }))
      << "the tap did not follow";
  // The microphone goes: the engine rebuilds on the next default input.
  ASSERT_TRUE(daemon->unloadModule(*source));
  ASSERT_TRUE(capture.events.waitFor([](const Events& e) { return e.deviceChanges_ >= 2; }))
      << "the microphone did not follow";
  capture.events.resetLoudest();
  capture.play(capture.tone("after", 500, 0.5), PrivatePulseDaemon::sinkName);
  EXPECT_TRUE(capture.events.waitFor([](const Events& e) { return e.loudestMic_ > 0.2; }))
      << "the microphone records nothing after its device went";
  auto result = capture.session->stop();
  ASSERT_TRUE(result.has_value());
  EXPECT_GT(result->durationSeconds, 0.5);
  for (const auto& event : capture.events.list()) {
    EXPECT_NE(event, "sourceStalled(mic)");
    EXPECT_NE(event, "writeFailed");
  }
  ASSERT_TRUE(daemon->setDefaultSink(PrivatePulseDaemon::outputName));
  ASSERT_TRUE(daemon->setDefaultSource(PrivatePulseDaemon::micName));
}

class CaptureOnSharedSink : public PrivatePulseDaemonTest<CaptureOnSharedSink> {
 public:
  static constexpr const char* daemonName = "capture-shared";
};

// The microphone carries the default output's monitor: one click is heard by both sources
// (without echo cancellation, which would take it out of the microphone's channel).
TEST_F(CaptureOnSharedSink, OneClickLandsOnBothChannelsTogether) {
  CaptureOnDaemon capture(*daemon, "click", false);
  capture.start();
  std::vector<float> click(48000, 0.0f);
  for (std::size_t i = 24000; i < 24096; ++i) click[i] = 0.9f;
  const fs::path wav = daemon->folder() / "click.wav";
  platform::writeWav(wav, platform::WavAudio{{48000, 1, platform::SampleType::int16},
                                             platform::toInt16Bytes(click)});
  capture.play(wav, PrivatePulseDaemon::sinkName);
  ASSERT_TRUE(capture.events.waitFor([](const Events& e) {
    return e.loudestMic_ > 0.05 && e.loudestSys_ > 0.05;
  })) << "the click was not heard by both sources";
  auto planes = capture.stopAndDecode();
  ASSERT_EQ(planes.size(), 2u);
  auto peak = [](const std::vector<float>& channel) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < channel.size(); ++i) {
      if (std::fabs(channel[i]) > std::fabs(channel[at])) at = i;
    }
    return at;
  };
  const std::size_t left = peak(planes[0]);
  const std::size_t right = peak(planes[1]);
  EXPECT_GT(std::fabs(planes[0][left]), 0.3f);
  EXPECT_GT(std::fabs(planes[1][right]), 0.3f);
  const double apart = std::fabs(static_cast<double>(left) - static_cast<double>(right)) / 48.0;
  EXPECT_LE(apart, 20.0) << "the click is " << apart << " ms apart (left " << left << ", right "
                         << right << ")";
}

}  // namespace
}  // namespace quendrile::recording
