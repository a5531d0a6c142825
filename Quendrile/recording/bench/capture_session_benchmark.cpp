// The process CPU time of a meeting capture while 60 s of two tones play (one into the
// microphone's sink, one into the default output), as a share of one core, against a baseline
// of the same run: two bare record streams on the same two sources while the same tones play,
// plus a bare AAC encode (the FFmpeg writer alone) of 60 s of the same stereo audio. Goal: the
// capture at most 1.5 times the baseline. Needs pulseaudio and paplay; a private daemon is
// started for the run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>

#include <chrono>
#include <cmath>

#include "Quendrile/recording/capture_session.h"
#include "platform/audio/linux/pulse_connection.h"
#include "platform/audio/linux/pulse_output_capture.h"
#include "platform/audio/linux/pulse_record_stream.h"
#include "platform/audio/linux/pulse_sources.h"
#include "platform/audio/testing/private_pulse_daemon.h"
#include "platform/audio/wav_file.h"
#include "platform/media/testing/media_fixtures.h"

namespace quendrile::recording {
namespace {

namespace fs = std::filesystem;
using platform::testing::PrivatePulseDaemon;

constexpr double kSeconds = 60;

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Setup {
  platform::media::testing::TemporaryFolder folder;
  PrivatePulseDaemon daemon{folder / "daemon", PrivatePulseDaemon::Options{.outputSink = true}};
  std::unique_ptr<platform::media::MediaFiles> media = platform::media::makeMediaFiles();
  fs::path micTone = folder / "mic.wav";
  fs::path sysTone = folder / "sys.wav";
  double baselineShare = 0;

  Setup() {
    platform::writeWav(micTone,
                       {{48000, 1, platform::SampleType::int16},
                        platform::toInt16Bytes(platform::sineWave(48000, 1, kSeconds, 440, 0.4f))});
    platform::writeWav(
        sysTone, {{48000, 1, platform::SampleType::int16},
                  platform::toInt16Bytes(platform::sineWave(48000, 1, kSeconds, 1000, 0.4f))});
  }

  // Plays both tones to their end.
  bool playBoth() {
    auto mic = daemon.play(micTone, PrivatePulseDaemon::sinkName);
    auto sys = daemon.play(sysTone, PrivatePulseDaemon::outputName);
    return mic->wait(std::chrono::seconds(180)) == 0 && sys->wait(std::chrono::seconds(180)) == 0;
  }
};

Setup& setup() {
  static Setup instance;
  return instance;
}

// A record stream that only counts what it receives, in blocks as short as the capture's.
class BareStream final : private platform::PulseRecordStream::Listener {
 public:
  BareStream(const std::string& server, const std::string& source) : connection_(server) {
    platform::PulseLock lock(connection_.loop());
    auto info = platform::findPulseSource(connection_, source);
    if (!info) throw platform::AudioInputError("no source " + source);
    stream_ = std::make_unique<platform::PulseRecordStream>(
        connection_,
        platform::PulseRecordStream::Settings{
            "Bare",
            source,
            {static_cast<double>(info->rate), info->channels, platform::SampleType::float32},
            false,
            0.01},
        static_cast<Listener&>(*this));
  }
  ~BareStream() override {
    platform::PulseLock lock(connection_.loop());
    stream_.reset();
  }
  long frames() const { return frames_; }

 private:
  void onBlock(const platform::AudioBufferView& block) override { frames_ += block.frames; }
  void onStreamChanged() override {}

  platform::PulseConnection connection_;
  std::unique_ptr<platform::PulseRecordStream> stream_;
  long frames_ = 0;
};

void BareStreamsAndAacEncode(benchmark::State& state) {
  Setup& s = setup();
  if (!s.daemon.ready()) {
    state.SkipWithError(s.daemon.why().c_str());
    return;
  }
  for (auto _ : state) {
    double streamsCpu = 0;
    double wall = 0;
    {
      const double cpu0 = processCpuSeconds();
      const double wall0 = wallSeconds();
      BareStream mic(s.daemon.server(), PrivatePulseDaemon::micName);
      BareStream sys(s.daemon.server(), std::string(PrivatePulseDaemon::outputName) + ".monitor");
      if (!s.playBoth()) {
        state.SkipWithError("paplay failed");
        return;
      }
      streamsCpu = processCpuSeconds() - cpu0;
      wall = wallSeconds() - wall0;
      benchmark::DoNotOptimize(mic.frames() + sys.frames());
    }
    // The same audio as the capture writes: 440 Hz left, 1000 Hz right, in 100-ms writes.
    const double cpu0 = processCpuSeconds();
    const auto frames = static_cast<std::size_t>(kSeconds * 48000);
    std::vector<float> block(2 * 4800);
    const auto path = s.folder / "bare.m4a";
    platform::media::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
    auto writer = s.media->createWriter(fd.get(), {48000, 2, 128000});
    for (std::size_t at = 0; at < frames; at += 4800) {
      for (std::size_t i = 0; i < 4800; ++i) {
        const double t = static_cast<double>(at + i) / 48000.0;
        block[2 * i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 440 * t));
        block[2 * i + 1] = static_cast<float>(0.4 * std::sin(2 * M_PI * 1000 * t));
      }
      writer->write(block, 48000, 2);
    }
    writer->finish();
    const double encodeCpu = processCpuSeconds() - cpu0;
    s.baselineShare = (streamsCpu + encodeCpu) / wall;
    state.counters["cpu_share"] = s.baselineShare;
    state.counters["streams_cpu_s"] = streamsCpu;
    state.counters["encode_cpu_s"] = encodeCpu;
    state.counters["wall_s"] = wall;
  }
}

void CaptureSessionTwoTones(benchmark::State& state) {
  Setup& s = setup();
  if (!s.daemon.ready()) {
    state.SkipWithError(s.daemon.why().c_str());
    return;
  }
  int run = 0;
  for (auto _ : state) {
    auto session = CaptureSession::make(*s.media, pulseCaptureDevices(s.daemon.server()));
    const double cpu0 = processCpuSeconds();
    const double wall0 = wallSeconds();
    session->start(s.folder / ("capture-" + std::to_string(run++)), 60, false);
    if (!s.playBoth()) {
      state.SkipWithError("paplay failed");
      return;
    }
    auto result = session->stop();
    const double cpu = processCpuSeconds() - cpu0;
    const double wall = wallSeconds() - wall0;
    session.reset();
    state.counters["cpu_share"] = cpu / wall;
    state.counters["cpu_s"] = cpu;
    state.counters["wall_s"] = wall;
    state.counters["recorded_s"] = result ? result->durationSeconds : 0;
    if (s.baselineShare > 0) state.counters["x_baseline"] = (cpu / wall) / s.baselineShare;
  }
}

BENCHMARK(BareStreamsAndAacEncode)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(CaptureSessionTwoTones)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace quendrile::recording
