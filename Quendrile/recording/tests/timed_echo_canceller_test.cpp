// The microphone cleaned of the echo of what plays: a fake canceller shows what it is given and
// when (frames lined up by time, every sample passed on once, the wait for what plays, gaps,
// failures); WebRTC's canceller on made-up rooms shows how much echo goes.
#include "Quendrile/recording/timed_echo_canceller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>

#include "Quendrile/recording/tests/speech_like.h"
#include "platform/audio/fake/fake_echo_canceller.h"
#include "platform/audio/linux/webrtc_echo_canceller.h"

namespace quendrile::recording {
namespace {

constexpr int kRate = 48000;
using testing::dB;
using testing::rms;
using testing::speechLike;

// A room: what plays reaches the microphone `delay` seconds after it was tapped, `gain` as
// loud, with the near end added. Both streams come in 5-ms blocks whose times jitter by up to
// `jitter` seconds; what plays is tapped `tapLate` seconds after the microphone's block of the
// same time arrived.
struct Room {
  double delay = 0.03;
  float gain = 0.7f;
  double jitter = 0.003;
  double tapLate = 0.004;
};

struct Heard {
  std::vector<float> out;
  std::vector<double> times;  // the time of each block passed on
};

Heard run(TimedEchoCanceller& canceller, const std::vector<float>& far,
          const std::vector<float>& near, const Room& room, double start = 1000.0) {
  constexpr int kBlock = 240;
  const auto delaySamples = static_cast<std::size_t>(std::lround(room.delay * kRate));
  std::vector<float> mic(near.size());
  for (std::size_t i = 0; i < mic.size(); ++i) {
    mic[i] = near[i] + (i >= delaySamples ? room.gain * far[i - delaySamples] : 0.0f);
  }
  std::mt19937 random(7);
  std::uniform_real_distribution<double> jitter(-room.jitter, room.jitter);
  Heard heard;
  MonoConverter::Sink sink = [&](const float* s, long n, double t) {
    heard.out.insert(heard.out.end(), s, s + n);
    heard.times.push_back(t);
  };
  const auto lateBlocks = static_cast<std::size_t>(std::lround(room.tapLate * kRate / kBlock));
  const std::size_t blocks = mic.size() / kBlock;
  for (std::size_t b = 0; b < blocks + lateBlocks; ++b) {
    if (b < blocks) {
      canceller.microphone(mic.data() + b * kBlock, kBlock,
                           start + double(b * kBlock) / kRate + jitter(random), sink);
    }
    if (b >= lateBlocks) {
      const std::size_t r = b - lateBlocks;
      canceller.reference(far.data() + r * kBlock, kBlock,
                          start + double(r * kBlock) / kRate + jitter(random));
    }
  }
  canceller.flush(sink);
  return heard;
}

// Samples whose value is 1 + their time in seconds from the start, so that what the
// canceller is given tells where it came from.
std::vector<float> timecode(std::size_t n) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = 1.0f + static_cast<float>(i) / kRate;
  return v;
}

struct FakeRig {
  explicit FakeRig(float gain = 1.0f, std::optional<int> failAt = std::nullopt)
      : canceller(std::make_unique<platform::FakeEchoCanceller>(record, gain, failAt)) {
    canceller.onFailure = [this] { ++failures; };
  }
  std::shared_ptr<platform::FakeEchoRecord> record = std::make_shared<platform::FakeEchoRecord>();
  TimedEchoCanceller canceller;
  int failures = 0;
  Heard heard;
  MonoConverter::Sink sink = [this](const float* s, long n, double t) {
    heard.out.insert(heard.out.end(), s, s + n);
    heard.times.push_back(t);
  };
};

TEST(TimedEchoCanceller, GivesWhatPlaysAheadOfTheMicrophoneFrameOfTheSameTime) {
  for (double jitter : {0.0, 0.003}) {
    SCOPED_TRACE("jitter " + std::to_string(jitter));
    FakeRig rig;
    Room room;
    room.gain = 0;
    room.jitter = jitter;
    const std::size_t n = 4 * kRate;
    const Heard heard = run(rig.canceller, timecode(n), timecode(n), room);
    // Every microphone sample once, in order, unchanged by the fake.
    EXPECT_EQ(heard.out, timecode(n));
    // Before each microphone frame of time t, the far end of time t + the lead was given,
    // exactly one frame of it each time once both streams run. With jittering times the frames
    // given follow the clocks' estimates within a frame and the realignment bound.
    const double slack =
        jitter > 0 ? 0.01 + TimedEchoCanceller::kSettlingRealignSeconds + jitter : 2.5e-5;
    int frames = 0;
    float lastRendered = -1;
    int renderedSince = 0;
    for (const auto& [kind, first] : rig.record->calls) {
      if (kind == 'r') {
        lastRendered = first;
        ++renderedSince;
        continue;
      }
      ++frames;
      // Past the first frames, and while what plays at the frame's time + the lead was tapped.
      if (first >= 1.1f && first - 1.0f + 0.04f < 4.0f) {
        EXPECT_NEAR(lastRendered - first, TimedEchoCanceller::kLeadSeconds, slack)
            << "frame " << frames;
        if (jitter == 0) {
          EXPECT_EQ(renderedSince, 1) << "frame " << frames;
        }
      }
      renderedSince = 0;
    }
    EXPECT_EQ(frames, int(n / TimedEchoCanceller::kFrame));
    for (int delay : rig.record->delays) EXPECT_EQ(delay, TimedEchoCanceller::kReportedDelayMs);
  }
}

// How far the cleaned microphone lags behind what came in, by when what plays is tapped.
TEST(TimedEchoCanceller, WaitsForWhatPlaysButNotLongerThanTheHold) {
  struct Case {
    const char* name;
    double tapLate;        // what plays is tapped this much after the microphone's block
    double tapStopsAfter;  // seconds of it, then nothing more
    double lagAtLeast;     // the lag of the cleaned microphone at the end, in seconds
    double lagAtMost;
  };
  const double frame = 0.01;
  const double lead = TimedEchoCanceller::kLeadSeconds;
  const double hold = TimedEchoCanceller::kHoldSeconds;
  for (const Case& c : {
           // waits until what plays a lead and a frame after it was tapped
           Case{"tapped at once", 0.0, 99, lead, lead + frame + 0.005},
           Case{"tapped 20 ms late", 0.02, 99, lead + 0.02, lead + 0.02 + frame + 0.005},
           // a tap far behind: the hold bounds the wait
           Case{"tapped 300 ms late", 0.3, 99, hold, hold + frame},
           // a tap that stopped: after half a second without it, no wait at all
           Case{"the tap stopped", 0.0, 1.0, 0.0, frame},
           Case{"nothing tapped", 0.0, 0.0, 0.0, frame},
       }) {
    FakeRig rig;
    const std::size_t n = 3 * kRate;
    const auto mic = timecode(n);
    const auto lateBlocks = std::lround(c.tapLate * kRate / 240);
    const auto tapBlocks = std::lround(c.tapStopsAfter * kRate / 240);
    for (long b = 0; b < long(n / 240); ++b) {
      rig.canceller.microphone(mic.data() + b * 240, 240, 1000.0 + b * 240.0 / kRate, rig.sink);
      const long r = b - lateBlocks;
      if (r >= 0 && r < tapBlocks) {
        rig.canceller.reference(mic.data() + r * 240, 240, 1000.0 + r * 240.0 / kRate);
      }
    }
    const double lag = double(n - rig.heard.out.size()) / kRate;
    EXPECT_GE(lag, c.lagAtLeast - 1e-9) << c.name;
    EXPECT_LE(lag, c.lagAtMost + 1e-9) << c.name;
    rig.canceller.flush(rig.sink);
    EXPECT_EQ(rig.heard.out, mic) << c.name;
  }
}

// The offset between what was given to the canceller last and the microphone frame after it,
// frame by frame, with the frame's time (seconds from the start).
std::vector<std::pair<double, double>> leads(const platform::FakeEchoRecord& record) {
  std::vector<std::pair<double, double>> out;
  float lastRendered = -1;
  for (const auto& [kind, first] : record.calls) {
    if (kind == 'r') {
      lastRendered = first;
    } else if (lastRendered >= 0) {
      out.emplace_back(first - 1.0, lastRendered - first);
    }
  }
  return out;
}

TEST(TimedEchoCanceller, StrayTimesChangeNothingAndANewStreamIsLinedUpAfresh) {
  FakeRig rig;
  const std::size_t n = 4 * kRate;
  const auto signal = timecode(n);
  for (std::size_t b = 0; b < n / 240; ++b) {
    const double t = double(b * 240) / kRate;
    // Blocks of what plays stamped 100 ms late for a second and a half at 0.5 s (the sound
    // server's latency report swinging); from 2.5 s on, a new stream whose stamps run 200 ms
    // later than the old one's (the tap followed another output).
    double stamp = 1000.0 + t;
    if (t >= 0.5 && t < 2.0) stamp += 0.1;
    if (t >= 2.5) stamp += 0.2;
    if (t == 2.5) rig.canceller.restartReference();
    rig.canceller.reference(signal.data() + b * 240, 240, stamp);
    rig.canceller.microphone(signal.data() + b * 240, 240, 1000.0 + t, rig.sink);
  }
  int checked = 0;
  for (const auto& [heardAt, lead] : leads(*rig.record)) {
    if (heardAt > 0.1 && heardAt < 2.45) {
      // What plays at the frame's own time + the lead: the stray stamps were left out.
      EXPECT_NEAR(lead, TimedEchoCanceller::kLeadSeconds, 2.5e-5) << heardAt;
      ++checked;
    } else if (heardAt > 2.55 && heardAt < 3.9) {
      // By the new stamps: what plays 200 ms earlier lines up with the microphone now.
      EXPECT_NEAR(lead, TimedEchoCanceller::kLeadSeconds - 0.2, 2.5e-5) << heardAt;
      ++checked;
    }
  }
  EXPECT_GT(checked, 350);
  rig.canceller.flush(rig.sink);
  EXPECT_EQ(rig.heard.out, signal);
}

TEST(TimedEchoCanceller, AFailingCancellerLeavesTheMicrophoneAsItIs) {
  FakeRig rig(0.5f, 50);
  const std::size_t n = kRate;
  const auto mic = timecode(n);
  for (std::size_t b = 0; b < n / 240; ++b) {
    rig.canceller.microphone(mic.data() + b * 240, 240, 1000.0 + double(b * 240) / kRate, rig.sink);
  }
  rig.canceller.flush(rig.sink);
  EXPECT_EQ(rig.failures, 1);
  EXPECT_TRUE(rig.canceller.failed());
  ASSERT_EQ(rig.heard.out.size(), n);
  for (std::size_t i = 0; i < n; ++i) {
    // Halved by the fake for the 50 frames it took, then the microphone as it came.
    ASSERT_EQ(rig.heard.out[i], i < 50 * 480 ? 0.5f * mic[i] : mic[i]) << i;
  }
}

TEST(TimedEchoCanceller, NonFiniteSamplesNeverReachTheCanceller) {
  FakeRig rig;
  std::vector<float> mic(960, 0.25f), played(960, 0.5f);
  mic[0] = std::numeric_limits<float>::quiet_NaN();
  played[480] = std::numeric_limits<float>::infinity();
  rig.canceller.reference(played.data(), 960, 1000.0);
  rig.canceller.microphone(mic.data(), 960, 999.98, rig.sink);
  rig.canceller.flush(rig.sink);
  ASSERT_EQ(rig.heard.out.size(), 960u);
  EXPECT_EQ(rig.heard.out[0], 0.0f);
  EXPECT_EQ(rig.heard.out[1], 0.25f);
  for (float v : rig.record->rendered) EXPECT_TRUE(std::isfinite(v));
}

TEST(TimedEchoCanceller, AMicrophoneThatStartsAgainKeepsEverySampleAndItsTime) {
  FakeRig rig;
  const auto mic = timecode(1000);
  rig.canceller.microphone(mic.data(), 700, 1000.0, rig.sink);
  rig.canceller.microphone(mic.data() + 700, 300, 1005.0, rig.sink);  // five seconds later
  rig.canceller.flush(rig.sink);
  EXPECT_EQ(rig.heard.out, mic);
  ASSERT_GE(rig.heard.times.size(), 2u);
  EXPECT_EQ(rig.heard.times.front(), 1000.0);
  EXPECT_EQ(rig.heard.times.back(), 1005.0);
}

// Rooms whose echo comes up to 80 ms after what plays was tapped, as loud as it or 10 dB
// quieter, with block times jittering by 3 ms. Twelve seconds each; the first two are the
// canceller finding the room (about 10 dB less there) and are left out of the measures.
constexpr std::size_t kLength = 12 * kRate;
constexpr std::size_t kSettled = 2 * kRate;

TEST(TimedEchoCancellerWebRtc, TheEchoDrops) {
  const auto far = speechLike(kLength, 1, 0.1f);
  const std::vector<float> silence(kLength, 0.0f);
  for (double delay : {0.0, 0.005, 0.03, 0.08}) {
    for (float gain : {1.0f, 0.3f}) {
      Room room;
      room.delay = delay;
      room.gain = gain;
      TimedEchoCanceller echo(platform::makeWebRtcEchoCanceller());
      const Heard cleaned = run(echo, far, silence, room);
      ASSERT_EQ(cleaned.out.size(), kLength);
      // The echo as the microphone hears it, against what is left of it.
      const double drop =
          dB(gain * rms(far, kSettled, kLength) / rms(cleaned.out, kSettled, kLength));
      std::printf("echo %2.0f ms late at gain %.1f: %.1f dB lower\n", delay * 1000, gain, drop);
      EXPECT_GE(drop, 20.0) << "echo " << delay * 1000 << " ms late, gain " << gain;
    }
  }
}

// The level of a voice in the room against what the microphone heard of it, over the frames
// where `where` holds.
double kept(const Heard& heard, const std::vector<float>& voice,
            const std::function<bool(std::size_t)>& where = {}) {
  double out = 0, in = 0;
  for (std::size_t at = kSettled; at + 480 <= kLength; at += 480) {
    if (where && !where(at)) continue;
    out += std::pow(rms(heard.out, at, at + 480), 2);
    in += std::pow(rms(voice, at, at + 480), 2);
  }
  return dB(std::sqrt(out / in));
}

// A voice in the room keeps its level alone, and when it answers in the far end's pauses. Over
// the far end at the same moment the canceller lowers it (the price of its suppressor; the
// figure is printed, not held to a bound).
TEST(TimedEchoCancellerWebRtc, TheNearEndKeepsItsLevel) {
  const auto far = speechLike(kLength, 1, 0.1f);
  const std::vector<float> silence(kLength, 0.0f);
  const auto voice = speechLike(kLength, 2, 0.05f);
  const auto reply = speechLike(kLength, 3, 0.05f, true);
  auto through = [&](const std::vector<float>& played, const std::vector<float>& spoken,
                     float echoGain) {
    Room room;
    room.gain = echoGain;
    TimedEchoCanceller echo(platform::makeWebRtcEchoCanceller());
    return run(echo, played, spoken, room);
  };
  const auto inPause = [&](std::size_t at) { return far[at] == 0.0f && far[at + 479] == 0.0f; };

  const double alone = kept(through(silence, voice, 0.3f), voice);
  const double replyWithEcho = kept(through(far, reply, 0.3f), reply, inPause);
  const double replyUnheard = kept(through(far, reply, 0.0f), reply, inPause);
  const double overEcho = kept(through(far, voice, 0.3f), voice);
  const double overUnheard = kept(through(far, voice, 0.0f), voice);
  std::printf(
      "the near end alone %+.2f dB; a reply in the far end's pauses %+.2f dB (%+.2f dB "
      "when the far end is not heard); over the far end %+.2f dB (%+.2f dB)\n",
      alone, replyWithEcho, replyUnheard, overEcho, overUnheard);
  EXPECT_LE(std::fabs(alone), 3.0);
  EXPECT_LE(std::fabs(replyWithEcho), 3.0);
  EXPECT_LE(std::fabs(replyUnheard), 3.0);
}

}  // namespace
}  // namespace quendrile::recording
