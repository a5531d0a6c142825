// Window plans, the sustained level, segment mapping and span decoding through the real
// media reader.
#include "Quendrile/recording/recording_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Quendrile/recording/recording_resampler.h"
#include "core/note/recording/sha256.h"
#include "platform/media/testing/media_fixtures.h"

namespace quendrile::recording {
namespace {

namespace W = RecordingWindow;
using W::Boundary;
using W::Plan;

// `count` samples of a 1 kHz tone at 0.1, with the given [from, to) second ranges silent.
std::vector<float> toneWithPauses(std::int64_t count,
                                  std::vector<std::pair<double, double>> pauses = {}) {
  // A 1 kHz tone at 16 kHz has 16 samples to a period, so blocks of 1,600 samples hold whole
  // periods and measure the same level wherever they start.
  std::vector<float> out(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    out[static_cast<std::size_t>(i)] =
        0.1f *
        static_cast<float>(std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / 16000));
  }
  for (const auto& [from, to] : pauses) {
    // Seconds become sample offsets at 16 kHz: the range 29.5 to 30.3 silences samples 472000 up
    // to, but not including, 484800.
    std::fill(out.begin() + static_cast<std::int64_t>(from * 16000),
              out.begin() + static_cast<std::int64_t>(to * 16000), 0.0f);
  }
  return out;
}

TEST(RecordingWindowTest, BoundaryNamesAreTheCaseNames) {
  // The names come in a fixed order and are spelled as they appear in answers. Lookup is exact, so
  // a capital letter or an empty string finds nothing.
  EXPECT_EQ(names::list<Boundary>(), (std::array<std::string_view, 3>{"silence", "window", "end"}));
  EXPECT_EQ(names::find<Boundary>("end"), Boundary::end);
  EXPECT_EQ(names::find<Boundary>("Silence"), std::nullopt);
  EXPECT_EQ(names::find<Boundary>(""), std::nullopt);
}

// The cut is the middle of the chosen pause: 29.5 to 30.3 gives 29.9 s, or 478400. The 0.2 s pause
// at 31 s is nearer to 30 s but too short to count, so the one at 25 s wins with 25.25 s, or
// 404000. In the tie both middles, 29 s and 31 s, lie 16000 samples from 480000. The pause begun
// at 19.5 s is measured from 20 s, which moves its middle to 20.25 s, or 324000.
TEST(RecordingWindowTest, PlansCutNearThirtySecondsInThePauseNearestToIt) {
  constexpr std::int64_t total = 10'000'000;
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> pauses;
    std::int64_t cut;
    Boundary boundary;
  };
  for (const Case& c : {
           Case{"pause across 30 s", {{29.5, 30.3}}, 478400, Boundary::silence},
           Case{"long pause at 25 s, short one at 31 s",
                {{25, 25.5}, {31, 31.2}},
                404000,
                Boundary::silence},
           Case{"no pause", {}, 480000, Boundary::window},
           Case{"tie: the earlier pause", {{28.8, 29.2}, {30.8, 31.2}}, 464000, Boundary::silence},
           Case{"pause begun before 20 s counts from 20 s",
                {{19.5, 20.5}},
                324000,
                Boundary::silence},
           Case{"pause running to the span's end", {{31.5, 32}}, 508000, Boundary::silence},
       }) {
    SCOPED_TRACE(c.name);
    // 512000 samples are 32 s, the longest span a plan accepts. This leaves room for a pause that
    // lies a little after 30 s.
    const auto samples = toneWithPauses(512000, c.pauses);
    // Starting at 10 s separates positions in the span from positions in the recording: the cut is
    // found in the span and the start is added to it.
    const auto planned = W::plan(samples, 160000, total);
    ASSERT_TRUE(planned);
    EXPECT_EQ(planned->startSample, 160000);
    EXPECT_EQ(planned->nextSample, 160000 + c.cut);
    EXPECT_EQ(planned->totalSamples, total);
    EXPECT_EQ(planned->boundary, c.boundary);
    EXPECT_FALSE(planned->done());
    EXPECT_EQ(planned->decodeCount(), c.cut);
    // A sine's RMS is its amplitude over the square root of two, about 0.0707. With the one-second
    // pause, a plain average over the span would be about 0.0696 and miss the tolerance, so the
    // level has to be the loudest stretch.
    EXPECT_NEAR(planned->rms, 0.1 / std::sqrt(2.0), 1e-3);
  }
}

TEST(RecordingWindowTest, PlansAtTheEndInSilenceAndForShortSpans) {
  // No samples are valid when the start equals the total: the plan is finished, with level 0. The
  // same empty span before the end is refused further down.
  const auto end = W::plan({}, 700, 700);
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, (Plan{700, 700, 700, Boundary::end, 0}));
  EXPECT_TRUE(end->done());
  EXPECT_EQ(end->decodeCount(), 0);

  const auto tail = toneWithPauses(20000);
  // 1000 + 20000 = 21000, so the span reaches the end of the recording and is taken whole, with no
  // search for a pause.
  const auto last = W::plan(tail, 1000, 21000);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->nextSample, 21000);
  EXPECT_EQ(last->boundary, Boundary::end);
  EXPECT_TRUE(last->done());

  const std::vector<float> quiet(400000, 0.0009765625f);  // 2^-10: exact squares
  // A span that is quiet throughout is taken whole. Treating it as one long pause from 20 s to 25
  // s would have cut at 22.5 s, or 360000, instead of 400000.
  EXPECT_EQ(W::plan(quiet, 0, 1'000'000),
            (Plan{0, 400000, 1'000'000, Boundary::silence, 0.0009765625f}));

  // Short spans that do not reach the end take what they have, up to 30 s.
  const auto shortSpan = W::plan(toneWithPauses(320159, {{21, 22}}), 0, 1'000'000);
  ASSERT_TRUE(shortSpan);
  EXPECT_EQ(shortSpan->nextSample, 320159);
  EXPECT_EQ(shortSpan->boundary, Boundary::window);

  // Impossible input gives an empty optional, not an exception or a shortened plan.
  EXPECT_FALSE(W::plan(tail, -1, 100000));
  EXPECT_FALSE(W::plan(tail, 0, 10));                               // more samples than remain
  EXPECT_FALSE(W::plan(std::vector<float>(512001), 0, 1'000'000));  // above the maximum
  EXPECT_FALSE(W::plan({}, 0, 100));                                // nothing, not at the end
  // A start past the total is refused, while a start equal to it is the finished plan above.
  EXPECT_FALSE(W::plan({}, 200, 100));
}

// The level is measured in blocks of 1,600 samples, or 100 ms, and three of them make the 300 ms.
TEST(RecordingWindowTest, SustainedLevelIsTheLoudest300Milliseconds) {
  EXPECT_EQ(W::maxSustainedRMS({}), 0.0f);
  // Less than one block is measured over what there is, and squaring removes the sign.
  EXPECT_FLOAT_EQ(W::maxSustainedRMS(std::vector<float>(100, -0.5f)), 0.5f);
  // Up to 6,399 samples: the first blocks only (up to three), the rest ignored.
  std::vector<float> early(6399, 0.0f);
  std::fill(early.begin(), early.begin() + 1600, 0.3f);
  // 6,399 samples hold three whole blocks and 1,599 left over. One block with mean square 0.09
  // beside two silent ones averages 0.03, a level of about 0.173.
  EXPECT_FLOAT_EQ(W::maxSustainedRMS(early), static_cast<float>(std::sqrt(0.09 / 3)));
  std::vector<float> partial(2000, 0.0f);
  std::fill(partial.begin() + 1600, partial.end(), 1.0f);  // in the ignored partial block
  // The one whole block is silent, and the 400 loud samples after it do not fill another.
  EXPECT_EQ(W::maxSustainedRMS(partial), 0.0f);
  // Longer: a sliding window of three blocks.
  std::vector<float> burst(48000, 0.0f);
  std::fill(burst.begin() + 16000, burst.begin() + 20800, 0.2f);
  // The burst is 4,800 samples long and starts at block 10, so one window position holds exactly
  // the burst. Averaged over all three seconds it would be only about 0.063.
  EXPECT_FLOAT_EQ(W::maxSustainedRMS(burst), 0.2f);
}

TEST(RecordingWindowTest, SegmentsMapOntoTheRecordingWithStableIds) {
  // The window runs from 30 s to 59.9 s of the recording, and mapped times are kept within these
  // limits.
  const Plan window{480000, 958400, 2'000'000, Boundary::silence, 0.1f};
  const std::string version = "sha256:" + std::string(64, 'a');
  // Raw times count units of 10 ms from the window's start: 250 becomes 30000 + 2500 = 32500 ms.
  const std::vector<W::RawSegment> raw = {
      {0, 250, "  Hello there. \n"}, {250, 300, " \t\n "},
      {300, 200, "Backwards."},      {2900, 99999999999999, "Past the end."},
      {-5, 10, "Before the start."},
  };
  // Times are clamped after the shift. An end before its start is raised to the start, 33000. The
  // huge end stops at 59900, and -5, which would be 29950, becomes 30000. Texts lose their
  // surrounding white space.
  const auto mapped = W::segments(raw, version, window);
  // The id hashes the source version, the window's start, the raw index and the raw times before
  // clamping, then keeps 32 hex digits. Using mapped times or an index counted after dropping
  // blanks would change ids.
  const auto id = [&](int k, std::int64_t t0, std::int64_t t1) {
    return note::local_recording::sha256_hex(version + ":480000:" + std::to_string(k) + ":" +
                                             std::to_string(t0) + ":" + std::to_string(t1))
        .substr(0, 32);
  };
  // The blank second segment is dropped, yet the third is still k = 2.
  EXPECT_EQ(mapped, (std::vector<W::Segment>{
                        {id(0, 0, 250), 30000, 32500, "Hello there."},
                        {id(2, 300, 200), 33000, 33000, "Backwards."},
                        {id(3, 2900, 99999999999999), 59000, 59900, "Past the end."},
                        {id(4, -5, 10), 30000, 30100, "Before the start."},
                    }));
  EXPECT_EQ(W::segments(raw, version, window), mapped);
  const auto other = W::segments(raw, "sha256:" + std::string(64, 'b'), window);
  // Equal text and times under another source version get other ids, so ids of a changed file do
  // not collide with earlier ones.
  EXPECT_NE(other[0].id, mapped[0].id);
}

class DecodeSpanTest : public ::testing::Test {
 protected:
  std::unique_ptr<platform::media::MediaFiles> media_ = platform::media::makeMediaFiles();
  platform::media::testing::TemporaryFolder folder_;

  // The local descriptor owner goes out of scope on return while the reader is used afterwards, so
  // the reader cannot rely on it.
  std::unique_ptr<platform::media::AudioFileReader> open(const std::filesystem::path& path) {
    auto fd = platform::media::testing::openForReading(path);
    return media_->openReader(fd.get());
  }
};

TEST_F(DecodeSpanTest, SpansEqualTheResampledWholeFile) {
  namespace testing = platform::media::testing;
  const auto chunk = folder_ / "chunk.m4a";
  testing::writeChunk(*media_, chunk, 48000 * 3 + 11);
  const auto wav = folder_ / "44k1.wav";
  // 44.1 kHz is 2.75625 frames for each 16 kHz sample, so most output positions fall between two
  // frames.
  testing::writeWav(wav, testing::tone(44100, 1, 44100 * 2), 44100, 1);
  for (const auto& path : {chunk, wav}) {
    SCOPED_TRACE(path.filename().string());
    const auto whole = testing::decodeAll(*media_, path);
    // One reader serves all the starts below, so a span must not depend on where the previous one
    // stopped reading.
    auto reader = open(path);
    const double rate = reader->format().sampleRate;
    // The total counts 16 kHz samples, not frames: 88200 frames at 44.1 kHz give 32000.
    const std::int64_t total = W::totalSamples(reader->length(), rate);
    // A start inside the file needs frames from before it for the filter, and would differ from
    // the reference if they were missing. Starting exactly at the total still gives a span, an
    // empty one.
    for (const std::int64_t start : {std::int64_t{0}, std::int64_t{777}, total - 5000, total}) {
      SCOPED_TRACE(start);
      const auto result = W::decodeSpan(*reader, start);
      ASSERT_TRUE(std::holds_alternative<W::Span>(result));
      const auto& span = std::get<W::Span>(result);
      EXPECT_EQ(span.totalSamples, total);
      // The reference resamples the fully decoded file from the start to the end. Both files last
      // a few seconds, so one span is expected to cover all that remains.
      const auto expected = RecordingResampler::resample(
          start, total - start, rate, static_cast<int>(whole.size()), {0, reader->length()},
          [&](std::int64_t j, int c) {
            return whole[static_cast<std::size_t>(c)][static_cast<std::size_t>(j)];
          });
      // Compared without tolerance: the same frames through the same resampler have to give
      // identical floats.
      EXPECT_EQ(span.samples, *expected);
    }
    EXPECT_TRUE(std::holds_alternative<W::Changed>(W::decodeSpan(*reader, total + 1)));
  }
}

TEST_F(DecodeSpanTest, OtherChannelCountsAndRatesAreUnusable) {
  namespace testing = platform::media::testing;
  // Each of the two refused files differs in one respect: three channels at an ordinary rate here,
  // then an excessive rate with two channels.
  testing::writeWav(folder_ / "3ch.wav", testing::tone(48000, 3, 4800), 48000, 3);
  testing::writeWav(folder_ / "192k.wav", testing::tone(192000, 2, 19200), 192000, 2);
  testing::writeWav(folder_ / "short.wav", testing::tone(48000, 1, 2), 48000, 1);
  for (const char* name : {"3ch.wav", "192k.wav"}) {
    auto reader = open(folder_ / name);
    EXPECT_TRUE(std::holds_alternative<W::Unusable>(W::decodeSpan(*reader, 0))) << name;
  }
  // Two frames at 48 kHz are no whole 16 kHz sample.
  auto reader = open(folder_ / "short.wav");
  // 2 × 16000 / 48000 is below one, so the total is 0. Start 0 equals that total, yet a recording
  // with no samples counts as changed, not as an empty span.
  EXPECT_TRUE(std::holds_alternative<W::Changed>(W::decodeSpan(*reader, 0)));
}

// A reader whose reads fail: the failure's text comes back unchanged.
class FailingReader final : public platform::media::AudioFileReader {
 public:
  const platform::media::AudioStreamFormat& format() const override { return format_; }
  // One second at 48 kHz, long enough for decodeSpan to go on to read() instead of stopping at an
  // empty total.
  std::int64_t length() const override { return 48000; }
  void read(std::int64_t, std::int64_t, platform::media::Planes&) override {
    throw platform::media::MediaError("cannot decode the audio file: Invalid data");
  }

 private:
  // 48 kHz stereo is a usable format, so the result cannot be Unusable and has to come from the
  // failing read.
  platform::media::AudioStreamFormat format_{"aac", 48000, 2, {}};
};

TEST(DecodeSpanFailureTest, ReaderErrorsPassThrough) {
  FailingReader reader;
  // decodeSpan turns the reader's exception into a returned value; if it escaped, the test would
  // fail here.
  const auto result = W::decodeSpan(reader, 0);
  ASSERT_TRUE(std::holds_alternative<W::ReaderFailure>(result));
  EXPECT_EQ(std::get<W::ReaderFailure>(result).message,
            "cannot decode the audio file: Invalid data");
}

}  // namespace
}  // namespace quendrile::recording
