// The recording player: what it writes (channels folded, limited), how a playback ends and
// that it ends once, first against a stream double, then heard on a private PulseAudio
// daemon's sink.
#include "Quendrile/app/recording_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/audio/testing/private_pulse_daemon_test.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/manual_queue.h"
#include "platform/media/testing/media_fixtures.h"
#include "platform/sound/testing/sink_monitor.h"

namespace quendrile::app {
namespace {

namespace fs = std::filesystem;
namespace media_testing = platform::media::testing;
using Clock = std::chrono::steady_clock;

// Takes whatever it is given as fast as asked; the test decides when it has been heard.
// The player calls it on its own queue while the test looks on from the main thread, so
// everything it keeps is read and written under its lock.
class RecordingStream final : public platform::PlaybackStream {
 public:
  // Reports no room once closed, whatever setRoom left, so a player that keeps asking after close
  // finds nothing to fill.
  std::size_t writableFrames() override {
    std::lock_guard lock(mutex_);
    return closed_ ? 0 : room_;
  }
  // Samples are interleaved stereo, so half the span's size is the number of frames recorded. A
  // closed stream refuses the data and records nothing.
  bool write(std::span<const float> interleaved) override {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    written_.insert(written_.end(), interleaved.begin(), interleaved.end());
    writes_.push_back(interleaved.size() / 2);
    // The room is unsigned, so the amount taken is capped at what is left: 8000 frames written
    // into room for 5000 leave 0 instead of wrapping round.
    room_ -= std::min(room_, interleaved.size() / 2);
    return true;
  }
  // Only stores the callback. Playback stays in its draining state until the test calls heard,
  // which is how a test can look at the time between the last write and the end.
  void drain(std::function<void(bool)> done) override {
    std::lock_guard lock(mutex_);
    drains_++;
    drained_ = std::move(done);
  }
  void close() override {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  // The server has played everything.
  void heard(bool played = true) {
    // The callback is moved out under the lock and called after it is released, because it may
    // lead back into close or another method here, and the mutex is not recursive.
    std::function<void(bool)> done;
    {
      std::lock_guard lock(mutex_);
      done = std::move(drained_);
    }
    ASSERT_TRUE(done) << "no drain was asked for";
    done(played);
  }

  void setRoom(std::size_t frames) {
    std::lock_guard lock(mutex_);
    room_ = frames;
  }
  std::vector<float> written() const {
    std::lock_guard lock(mutex_);
    return written_;
  }
  // Frames per write.
  std::vector<std::size_t> writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  int drains() const {
    std::lock_guard lock(mutex_);
    return drains_;
  }
  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  // Hands out a copy and leaves the stored callback in place, so a test can keep it beyond the
  // life of the stream.
  std::function<void(bool)> drained() const {
    std::lock_guard lock(mutex_);
    return drained_;
  }

  // Set by the maker before the stream is handed to the player.
  std::function<void()> writable;

 private:
  mutable std::mutex mutex_;
  // Large enough that the short files here fit whole; the longest has 48100 frames. A test that
  // wants the player to run out of room lowers it with setRoom.
  std::size_t room_ = 1'000'000;
  std::vector<float> written_;
  std::vector<std::size_t> writes_;
  int drains_ = 0;
  bool closed_ = false;
  std::function<void(bool)> drained_;
};

class RecordingPlayerTest : public ::testing::Test {
 protected:
  dispatch::ManualQueue main{"main"};
  dispatch::ScopedMainQueue scope{main};
  media_testing::TemporaryFolder folder;
  std::unique_ptr<platform::media::MediaFiles> media = platform::media::makeMediaFiles();
  // Points at the stream made last, and each new playback replaces it. It must not be used once
  // the player that owns the stream is gone.
  RecordingStream* stream = nullptr;  // owned by the player
  std::vector<std::string> ends;

  platform::PlaybackStreamMaker streams() {
    return [this](const platform::PlaybackStreamFormat& format, std::function<void()> writable) {
      EXPECT_EQ(format.channels, 2);
      EXPECT_DOUBLE_EQ(format.bufferSeconds, 1.5);
      auto made = std::make_unique<RecordingStream>();
      // The callback is stored before the stream is handed over, so the test can later play the
      // server's part and announce that there is room.
      made->writable = std::move(writable);
      stream = made.get();
      return made;
    };
  }
  // A WAV file of `channels` constant channels.
  fs::path constantFile(std::vector<float> values, std::int64_t frames, int rate = 16000) {
    std::vector<float> samples;
    for (std::int64_t i = 0; i < frames; ++i) {
      samples.insert(samples.end(), values.begin(), values.end());
    }
    // The name depends only on the number of channels, so two stereo files made in one test share
    // the path constant-2.wav.
    const fs::path path = folder / ("constant-" + std::to_string(values.size()) + ".wav");
    media_testing::writeWav(path, samples, rate, static_cast<int>(values.size()));
    return path;
  }
  std::shared_ptr<RecordingPlayer> player(const fs::path& path) {
    return RecordingPlayer::make(
        *media, media_testing::openForReading(path),
        [this](const std::string& reason) { ends.push_back(reason); }, streams());
  }
};

TEST_F(RecordingPlayerTest, ChannelsAreFoldedThroughTheLimiter) {
  struct Case {
    std::vector<float> channels;
    float expected;
  };
  // Channels are summed, and the sum passes unchanged up to 0.9. Beyond that it becomes 0.9 + 0.1
  // * tanh((sum - 0.9) / 0.1), with the sign kept: 0.6 + 0.6 = 1.2 gives tanh(3), and 1.0 + 1.0 =
  // 2.0 gives tanh(11).
  const std::vector<Case> cases = {
      {{0.6f, 0.6f}, static_cast<float>(0.9 + 0.1 * std::tanh(3.0))},  // about 0.9995
      {{0.3f, 0.2f}, 0.5f},
      {{-0.6f, -0.6f}, static_cast<float>(-(0.9 + 0.1 * std::tanh(3.0)))},
      {{0.45f, 0.45f}, 0.9f},  // the knee itself is kept
      {{1.0f, 1.0f}, static_cast<float>(0.9 + 0.1 * std::tanh(11.0))},
      {{0.25f}, 0.25f},  // one channel plays on both sides
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channels.size() == 1
                     ? "mono"
                     : std::to_string(c.channels[0]) + " + " + std::to_string(c.channels[1]));
    auto playing = player(constantFile(c.channels, 4000));
    ASSERT_TRUE(playing->play());
    // The main queue has not been pumped yet, so this relies on play having filled the available
    // room before it returns.
    const std::vector<float> written = stream->written();
    // 4000 frames make 8000 samples for the mono file too, because its one channel is written to
    // both sides.
    ASSERT_EQ(written.size(), 8000u);
    for (std::size_t i = 0; i < written.size(); ++i) {
      ASSERT_NEAR(written[i], c.expected, 1e-4) << "sample " << i;
      ASSERT_LE(std::fabs(written[i]), 1.0f);
    }
    playing->stop();
    main.runUntilIdle();
  }
}

TEST_F(RecordingPlayerTest, ReadsHalfASecondAtATimeAsRoomOpens) {
  // 48100 frames at 16000 a second: six half-second reads of 8000 and a last one of 100.
  const fs::path file = constantFile({0.1f, 0.1f}, 16000 * 3 + 100);
  auto maker = streams();
  // Only a second and a half fits at first.
  auto limited = RecordingPlayer::make(
      *media, media_testing::openForReading(file),
      [this](const std::string& reason) { ends.push_back(reason); },
      [&](const platform::PlaybackStreamFormat& format, std::function<void()> writable) {
        auto made = maker(format, std::move(writable));
        // 24000 frames are the 1.5 seconds of buffer that streams() expects, at 16000 frames a
        // second. The cast holds because streams() makes nothing but RecordingStream.
        static_cast<RecordingStream*>(made.get())->setRoom(24000);
        return made;
      });
  ASSERT_TRUE(limited->play());
  // Three reads of 8000 use up the 24000 frames of room. The file still has frames left, so no
  // drain may be asked for yet.
  EXPECT_EQ(stream->writes(), (std::vector<std::size_t>{8000, 8000, 8000}));
  EXPECT_EQ(stream->drains(), 0);
  // Room again: the rest is read and the end is awaited.
  stream->setRoom(1'000'000);
  // This only signals the player; the reading happens on the player's own queue, so the result is
  // waited for and not checked straight away.
  stream->writable();
  ASSERT_TRUE(main.runUntil([&] { return stream->drains() == 1; }));
  EXPECT_EQ(stream->writes(), (std::vector<std::size_t>{8000, 8000, 8000, 8000, 8000, 8000, 100}));
  EXPECT_TRUE(ends.empty()) << "nothing ends before the last frame is heard";
  stream->heard();
  ASSERT_TRUE(main.runUntil([&] { return !ends.empty(); }));
  EXPECT_EQ(ends, std::vector<std::string>{"finished"});
  EXPECT_TRUE(stream->closed());
  limited->stop();
  main.runUntilIdle();
  EXPECT_EQ(ends, std::vector<std::string>{"finished"}) << "a later stop reports nothing";
}

TEST_F(RecordingPlayerTest, EndsAreReportedOnce) {
  const fs::path file = constantFile({0.1f, 0.1f}, 8000);
  {
    SCOPED_TRACE("stopped twice");
    auto playing = player(file);
    ASSERT_TRUE(playing->play());
    playing->stop();
    playing->stop();
    main.runUntilIdle();
    EXPECT_EQ(ends, std::vector<std::string>{"stopped"});
    EXPECT_TRUE(stream->closed());
  }
  ends.clear();
  {
    SCOPED_TRACE("the stream fails while draining");
    auto playing = player(file);
    ASSERT_TRUE(playing->play());
    // 8000 frames fit in one write, so play has already asked for the drain and a callback is
    // there to answer. Answering false makes the end "failed", and the stop that follows must not
    // add "stopped".
    stream->heard(false);
    ASSERT_TRUE(main.runUntil([&] { return !ends.empty(); }));
    playing->stop();
    main.runUntilIdle();
    EXPECT_EQ(ends, std::vector<std::string>{"failed"});
  }
  ends.clear();
  {
    SCOPED_TRACE("the player is gone before the end");
    auto playing = player(file);
    ASSERT_TRUE(playing->play());
    auto* last = stream;
    // Copied out first, because the stream that last points to may be destroyed with the player.
    // Running the copy afterwards shows that the callback tolerates a player that is gone.
    std::function<void(bool)> done = last->drained();
    playing.reset();
    done(true);
    main.runUntilIdle();
    EXPECT_TRUE(ends.empty());
  }
}

TEST_F(RecordingPlayerTest, NothingToPlayAnswersFalse) {
  // Zero frames (a WAV file whose data chunk is empty): no stream is even asked for.
  const fs::path emptyFile = folder / "empty.wav";
  {
    std::ofstream out(emptyFile, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size counts everything after this field: 4 bytes for WAVE, 8 + 16 for the format
    // chunk and 8 for the header of a data chunk with no bytes, 36 in all.
    u32(36);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(2);
    u32(16000);
    // Bytes per second: 16000 frames of two 16-bit channels, 4 bytes each. The next field repeats
    // those 4 bytes as the frame size.
    u32(16000 * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(0);
  }
  stream = nullptr;
  EXPECT_THROW(player(emptyFile), platform::media::MediaError)
      << "the reader refuses it, so no player is made and playRecording answers false";
  EXPECT_EQ(stream, nullptr);
  // No sound server.
  auto unreachable = RecordingPlayer::make(
      *media, media_testing::openForReading(constantFile({0.1f}, 100)),
      [this](const std::string& reason) { ends.push_back(reason); },
      [](const platform::PlaybackStreamFormat&, std::function<void()>) {
        // A null stream is how a maker says that no server could be reached. Then play answers
        // false, and since nothing began, neither play nor the later stop reports an end.
        return std::unique_ptr<platform::PlaybackStream>();
      });
  EXPECT_FALSE(unreachable->play());
  unreachable->stop();
  main.runUntilIdle();
  EXPECT_TRUE(ends.empty());
  // A file the reader refuses cannot make a player.
  std::ofstream(folder / "text.m4a") << "not audio at all";
  EXPECT_THROW(player(folder / "text.m4a"), platform::media::MediaError);
}

// --- Heard on a private daemon ---

class RecordingPlayerPulse
    : public platform::testing::PrivatePulseDaemonTest<RecordingPlayerPulse> {
 public:
  static constexpr const char* daemonName = "player";

 protected:
  dispatch::ManualQueue main{"main"};
  dispatch::ScopedMainQueue scope{main};
  media_testing::TemporaryFolder folder;
  std::unique_ptr<platform::media::MediaFiles> media = platform::media::makeMediaFiles();
  std::vector<std::string> ends;

  // Encodes a stereo 440 Hz tone of the given length, so 1.0 second is 48000 frames. Its amplitude
  // of 0.3 leaves a margin over the 0.2 the listening test looks for, since the encoding does not
  // keep samples exactly.
  std::shared_ptr<RecordingPlayer> player(double seconds) {
    const fs::path path = folder / "recording.m4a";
    const auto frames = static_cast<std::int64_t>(seconds * 48000);
    media_testing::writeAac(*media, path, media_testing::tone(48000, 2, frames, 440, 0.3f), 48000,
                            2);
    return RecordingPlayer::make(
        *media, media_testing::openForReading(path),
        [this](const std::string& reason) { ends.push_back(reason); },
        platform::pulsePlaybackStreams(daemon->server()));
  }
};

TEST_F(RecordingPlayerPulse, ARecordingIsHeardAndFinishesAfterItsLength) {
  auto playing = player(1.0);
  Clock::time_point started;
  const auto heard = platform::testing::listenToSink(
      *daemon,
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Taken after the delay, so those 200 ms do not count towards the measured playing time.
        started = Clock::now();
        ASSERT_TRUE(playing->play());
      },
      0.2f, 5);
  EXPECT_GT(heard.loudest, 0.2f);
  ASSERT_TRUE(main.runUntil([&] { return !ends.empty(); }, std::chrono::seconds(10)));
  // The limit is 100 ms under the tone's length to allow for timing slack, yet far above what an
  // end reported right after the last write would take.
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(900))
      << "finished only once the second of audio was played";
  EXPECT_EQ(ends, std::vector<std::string>{"finished"});
}

TEST_F(RecordingPlayerPulse, StopSilencesAndReportsOnce) {
  // Four seconds of audio keep the stop at 300 ms well inside the playback, so the end cannot be a
  // natural "finished".
  auto playing = player(4.0);
  ASSERT_TRUE(playing->play());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  playing->stop();
  ASSERT_TRUE(main.runUntil([&] { return !ends.empty(); }));
  // Nothing more reaches the sink once stopped.
  const auto after = platform::testing::listenToSink(
      *daemon, [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }, 0.05f, 1.0);
  EXPECT_LT(after.loudest, 0.05f);
  // runUntilIdle runs only what is already queued. The pause gives a second report from another
  // thread time to arrive, so that it would be seen in ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  main.runUntilIdle();
  EXPECT_EQ(ends, std::vector<std::string>{"stopped"});
}

TEST_F(RecordingPlayerPulse, UnreachableServerPlaysNothing) {
  const fs::path path = folder / "recording.m4a";
  media_testing::writeAac(*media, path, media_testing::tone(48000, 2, 4800), 48000, 2);
  auto playing = RecordingPlayer::make(
      *media, media_testing::openForReading(path),
      [this](const std::string& reason) { ends.push_back(reason); },
      platform::pulsePlaybackStreams("unix:/nonexistent/quendrile/socket"));
  EXPECT_FALSE(playing->play());
  main.runUntilIdle();
  EXPECT_TRUE(ends.empty());
}

}  // namespace
}  // namespace quendrile::app
