// The AAC writer and the reader together: exact lengths, sample-exact positioned reads,
// other rates and channel counts, and files that must be refused.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include "platform/media/audio_files.h"
#include "platform/media/testing/media_fixtures.h"

namespace quendrile::platform::media {
namespace {

using testing::TemporaryFolder;

class ReaderWriterTest : public ::testing::Test {
 protected:
  std::unique_ptr<MediaFiles> media_ = makeMediaFiles();
  TemporaryFolder folder_;

  std::unique_ptr<AudioFileReader> open(const std::filesystem::path& path) {
    UniqueFd fd = testing::openForReading(path);
    return media_->openReader(fd.get());  // the reader keeps its own descriptor
  }
};

// Root-mean-square difference between decoded audio, `shift` frames later, and the
// interleaved source.
double rmsError(const Planes& decoded, std::span<const float> source, int channels,
                std::int64_t from, std::int64_t to, std::int64_t shift = 0) {
  // `decoded` is one vector per channel and `source` is interleaved: frame 10 of channel 1 in
  // stereo is decoded[1][10] against source[21]. The caller must keep from + shift and to + shift
  // inside the decoded frames, and the span must not be empty, as its size is the divisor.
  double sum = 0;
  for (std::int64_t f = from; f < to; ++f) {
    for (int c = 0; c < channels; ++c) {
      const double d = decoded[static_cast<std::size_t>(c)][static_cast<std::size_t>(f + shift)] -
                       source[static_cast<std::size_t>(f * channels + c)];
      sum += d * d;
    }
  }
  return std::sqrt(sum / static_cast<double>((to - from) * channels));
}

TEST_F(ReaderWriterTest, WrittenFramesReadBackAsExactlyThatMany) {
  // One frame, then one below, exactly at and one above the 1024-frame packet, then a long file of
  // 96333 frames, the only one compared with its source.
  for (const std::int64_t frames : {1, 1023, 1024, 1025, 48000 * 2 + 333}) {
    SCOPED_TRACE(frames);
    const auto path = folder_ / ("chunk-" + std::to_string(frames) + ".m4a");
    const auto source = testing::tone(48000, 2, frames);
    testing::writeAac(*media_, path, source, 48000, 2);
    auto reader = open(path);
    EXPECT_EQ(reader->format().codec, "aac");
    EXPECT_EQ(reader->format().sampleRate, 48000);
    EXPECT_EQ(reader->format().channels, 2);
    EXPECT_EQ(reader->length(), frames);
    Planes all;
    reader->read(0, frames, all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].size(), static_cast<std::size_t>(frames));
    if (frames > 4096) {
      // The audio is the tone, in its channel order and in its place: not one frame early or
      // late (AAC is lossy, so closest rather than equal).
      const double error = rmsError(all, source, 2, 2048, frames - 2048);
      // The limit alone would not catch a misplaced file: at 440 and 880 Hz with amplitude 0.25, a
      // shift of one frame adds an error of only about 0.016. The two comparisons below do, since
      // the unshifted error has to be the smallest. The margin of 2048 frames at both ends keeps
      // the shifted index in range.
      EXPECT_LT(error, 0.03);
      EXPECT_LT(error, rmsError(all, source, 2, 2048, frames - 2048, 1));
      EXPECT_LT(error, rmsError(all, source, 2, 2048, frames - 2048, -1));
    }
  }
}

TEST_F(ReaderWriterTest, PositionedReadsEqualTheWholeDecode) {
  const std::int64_t frames = 48000 * 3 + 517;
  const auto path = folder_ / "chunk-000.m4a";
  testing::writeChunk(*media_, path, frames);
  const Planes whole = testing::decodeAll(*media_, path);
  auto reader = open(path);
  // Chosen around packet edges (1023 + 2 crosses one), at both ends of the file, in the middle
  // with no frames at all, and over the whole file.
  std::vector<std::pair<std::int64_t, std::int64_t>> spans = {
      {0, 1},          {0, 1024},       {1, 1023},
      {1023, 2},       {1024, 1024},    {4095, 4097},
      {5000, 7777},    {frames - 1, 1}, {frames - 3000, 3000},
      {frames / 2, 0}, {0, frames},     {100000, 40000},
      {2047, 1}};
  // The fixed seed gives the same spans on every run, so a failure can be repeated.
  std::mt19937_64 random(7);
  for (int i = 0; i < 20; ++i) {
    const auto start = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(frames));
    // The count runs from 0 to frames - start, so a span may touch the end but never pass it: the
    // last start, 144516, leaves a count of 0 or 1.
    spans.emplace_back(start, static_cast<std::int64_t>(
                                  random() % static_cast<std::uint64_t>(frames - start + 1)));
  }
  for (const auto& [start, count] : spans) {
    SCOPED_TRACE(::testing::Message() << start << " + " << count);
    Planes part;
    reader->read(start, count, part);
    for (std::size_t c = 0; c < 2; ++c) {
      // Checked for an empty span too: the read must still give both channels, each with no
      // frames.
      ASSERT_EQ(part[c].size(), static_cast<std::size_t>(count));
      const std::vector<float> expected(whole[c].begin() + start, whole[c].begin() + start + count);
      ASSERT_EQ(part[c], expected);
    }
  }
}

TEST_F(ReaderWriterTest, OtherRatesAndChannelCountsKeepTheirFormat) {
  struct Case {
    const char* name;
    int rate;
    int channels;
    bool aac;
  };
  for (const Case& c : {Case{"8k-mono.m4a", 8000, 1, true}, Case{"3ch.m4a", 48000, 3, true},
                        Case{"16k-mono.wav", 16000, 1, false}, Case{"3ch.wav", 48000, 3, false},
                        Case{"192k.wav", 192000, 2, false}, Case{"44k1.wav", 44100, 2, false}}) {
    SCOPED_TRACE(c.name);
    // Half a second and 77 frames: 4077 at 8 kHz, which is no whole number of 1024-frame packets,
    // so the AAC cases also show that end padding is trimmed.
    const std::int64_t frames = c.rate / 2 + 77;
    const auto source = testing::tone(c.rate, c.channels, frames, 300);
    if (c.aac) {
      testing::writeAac(*media_, folder_ / c.name, source, c.rate, c.channels,
                        {c.rate, c.channels, 64000 * c.channels});
    } else {
      testing::writeWav(folder_ / c.name, source, c.rate, c.channels);
    }
    auto reader = open(folder_ / c.name);
    EXPECT_EQ(reader->format().sampleRate, c.rate);
    EXPECT_EQ(reader->format().channels, c.channels);
    EXPECT_EQ(reader->length(), frames);
    Planes all;
    reader->read(0, frames, all);
    if (c.aac) {
      // Lossy, but each channel holds its own tone: swapped channels differ by about 0.25.
      EXPECT_LT(rmsError(all, source, c.channels, frames / 4, frames * 3 / 4), 0.05);
    } else {
      EXPECT_EQ(reader->format().codec, "pcm_f32le");
      EXPECT_EQ(rmsError(all, source, c.channels, 0, frames), 0.0);  // PCM is exact
      Planes part;
      // Stays inside even the shortest WAV: at 16 kHz there are 8077 frames, and the read covers
      // 2692 to 3690.
      reader->read(frames / 3, 999, part);
      EXPECT_EQ(part[0],
                std::vector<float>(all[0].begin() + frames / 3, all[0].begin() + frames / 3 + 999));
    }
  }
}

TEST_F(ReaderWriterTest, InputOfAnotherRateIsConvertedToTheSettings) {
  const auto path = folder_ / "converted.m4a";
  // No settings are given, so the defaults decide the output: 48 kHz stereo, as the checks below
  // show.
  testing::writeAac(*media_, path, testing::tone(44100, 1, 44100), 44100, 1);
  auto reader = open(path);
  EXPECT_EQ(reader->format().sampleRate, 48000);
  EXPECT_EQ(reader->format().channels, 2);
  // One second in is one second out, 44100 frames becoming 48000; the tolerance leaves room for
  // the rate conversion at the ends.
  EXPECT_NEAR(static_cast<double>(reader->length()), 48000.0, 64.0);
  Planes all;
  reader->read(0, reader->length(), all);
  // One channel goes to both, at full level.
  EXPECT_EQ(all[0], all[1]);
  float peak = 0;
  for (float v : all[0]) peak = std::max(peak, std::abs(v));
  // Tight enough to notice a level change in the upmix: scaling by the square root of one half
  // would give a peak of about 0.18.
  EXPECT_NEAR(peak, 0.25, 0.03);
}

TEST_F(ReaderWriterTest, RefusesFilesThatAreNotAudioOfOurKinds) {
  const auto chunk = folder_ / "chunk.m4a";
  testing::writeChunk(*media_, chunk, 48000);
  const auto cut = folder_ / "cut.m4a";
  std::filesystem::copy_file(chunk, cut);
  // With its last third gone this file is refused at opening, unlike the fragmented files of
  // fragments_test.cpp, which read up to their last whole fragment.
  testing::cutFile(cut, 2.0 / 3.0);
  const auto empty = folder_ / "empty.m4a";
  std::ofstream(empty).close();
  const auto text = folder_ / "text.m4a";
  std::ofstream(text) << "not audio at all, just some words in a file";
  // A WAV file whose format tag says MPEG audio: a decoder outside the whitelist.
  const auto mp3InWav = folder_ / "mp3.wav";
  testing::writeWav(mp3InWav, testing::tone(16000, 1, 1600), 16000, 1);
  {
    // Opened for reading as well as writing, since writing alone would truncate the file. The
    // block closes the stream, and so flushes the change, before the file is opened below.
    std::fstream file(mp3InWav, std::ios::in | std::ios::out | std::ios::binary);
    // The tag follows the 12-byte RIFF header and the 8-byte header of the format chunk; it is
    // stored low byte first, so 0x55 0x00 is 0x0055.
    file.seekp(20);
    const char tag[2] = {0x55, 0x00};
    file.write(tag, 2);
  }
  for (const auto& path : {cut, empty, text, mp3InWav}) {
    SCOPED_TRACE(path.filename().string());
    UniqueFd fd = testing::openForReading(path);
    EXPECT_THROW(media_->openReader(fd.get()), MediaError);
  }
}

TEST_F(ReaderWriterTest, SpansOutsideTheFileAndLateWritesFail) {
  const auto path = folder_ / "chunk.m4a";
  testing::writeChunk(*media_, path, 5000);
  auto reader = open(path);
  Planes planes;
  EXPECT_THROW(reader->read(-1, 2, planes), MediaError);
  // Frame 4999 is the last one, so a count of 2 runs one past the end; the read fails instead of
  // being shortened.
  EXPECT_THROW(reader->read(4999, 2, planes), MediaError);
  EXPECT_THROW(reader->read(0, -1, planes), MediaError);
  // An empty read exactly at the end is allowed and still yields one plane per channel.
  reader->read(5000, 0, planes);
  EXPECT_EQ(planes.size(), 2u);

  UniqueFd fd(::open((folder_ / "late.m4a").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  auto writer = media_->createWriter(fd.get(), {});
  const auto samples = testing::tone(48000, 2, 100);
  // Three samples are not whole stereo frames. The refusal leaves the writer usable: finish()
  // still succeeds below, even with nothing written.
  EXPECT_THROW(writer->write(std::span(samples).first(3), 48000, 2), MediaError);
  writer->finish();
  EXPECT_THROW(writer->write(samples, 48000, 2), MediaError);
  // finish() works once; after it both writing and finishing again fail.
  EXPECT_THROW(writer->finish(), MediaError);
}

}  // namespace
}  // namespace quendrile::platform::media
