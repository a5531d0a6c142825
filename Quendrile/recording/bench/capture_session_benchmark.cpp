// The process CPU time of a meeting capture while 60 s of two tones play (one into the
// microphone's sink, one into the default output), as a share of one core, against a baseline
// of the same run: two bare record streams on the same two sources while the same tones play,
// plus a bare AAC encode (the FFmpeg writer alone) of 60 s of the same stereo audio. Goal: the
// capture without echo cancellation at most 1.5 times that baseline. The capture with echo
// cancellation is measured against the same baseline plus a bare WebRTC canceller fed the same
// 60 s (the output's tone as its far end, the microphone's as its near end, in 10-ms frames);
// goal: at most 1.3 times. Needs pulseaudio and paplay; a private daemon is started for the run.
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
#include "platform/audio/linux/webrtc_echo_canceller.h"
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
  double cancellerCpu = 0;  // of the bare canceller over the same 60 s
  double wall = 0;          // of the baseline's streams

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
            platform::PulseOutputCapture::kFragmentSeconds},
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

// The tone of `hz` at 0.4, samples [at, at + n) at 48 kHz.
void tone(float* out, std::size_t at, std::size_t n, double hz, std::size_t stride = 1) {
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(at + i) / 48000.0;
    out[i * stride] = static_cast<float>(0.4 * std::sin(2 * M_PI * hz * t));
  }
}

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
      tone(block.data(), at, 4800, 440, 2);
      tone(block.data() + 1, at, 4800, 1000, 2);
      writer->write(block, 48000, 2);
    }
    writer->finish();
    const double encodeCpu = processCpuSeconds() - cpu0;
    s.baselineShare = (streamsCpu + encodeCpu) / wall;
    s.wall = wall;
    state.counters["cpu_share"] = s.baselineShare;
    state.counters["streams_cpu_s"] = streamsCpu;
    state.counters["encode_cpu_s"] = encodeCpu;
    state.counters["wall_s"] = wall;
  }
}

// WebRTC's canceller alone on the capture's 60 s: the output's tone as what plays, the
// microphone's as what it hears.
void BareCanceller(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    auto canceller = platform::makeWebRtcEchoCanceller();
    constexpr std::size_t kFrame = platform::EchoCanceller::kFrameSamples;
    std::vector<float> played(kFrame), heard(kFrame);
    const auto frames = static_cast<std::size_t>(kSeconds * 48000);
    const double cpu0 = processCpuSeconds();
    for (std::size_t at = 0; at + kFrame <= frames; at += kFrame) {
      tone(played.data(), at, kFrame, 1000);
      tone(heard.data(), at, kFrame, 440);
      canceller->render(played.data());
      canceller->capture(heard.data(), 0);
    }
    s.cancellerCpu = processCpuSeconds() - cpu0;
    benchmark::DoNotOptimize(heard.data());
    state.counters["cpu_s"] = s.cancellerCpu;
  }
}

// The capture, with echo cancellation or without (the default output is a plain sink, so the
// capture chooses it when it may).
void capture(benchmark::State& state, bool echoCancellation) {
  Setup& s = setup();
  if (!s.daemon.ready()) {
    state.SkipWithError(s.daemon.why().c_str());
    return;
  }
  static int run = 0;
  for (auto _ : state) {
    CaptureDevices devices = pulseCaptureDevices(s.daemon.server());
    if (!echoCancellation) devices.echoCanceller = nullptr;
    auto session = CaptureSession::make(*s.media, std::move(devices));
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
    state.counters["aec"] = result && result->aecEnabled ? 1 : 0;
    double baseline = s.baselineShare;
    if (echoCancellation && s.wall > 0) baseline += s.cancellerCpu / s.wall;
    if (baseline > 0) state.counters["x_baseline"] = (cpu / wall) / baseline;
  }
}

void CaptureSessionTwoTones(benchmark::State& state) { capture(state, false); }
void CaptureSessionWithEchoCancellation(benchmark::State& state) { capture(state, true); }

BENCHMARK(BareStreamsAndAacEncode)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BareCanceller)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(CaptureSessionTwoTones)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(CaptureSessionWithEchoCancellation)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace quendrile::recording
