// Release-to-insert on a test desktop: from the release of the dictation hotkey to the cleaned
// text showing in another process's paste-only field, with the settings a fresh installation
// has on Linux (the interface's activation of a new user: automatic language, Right Alt held,
// exact clean-up), beside three baselines measured in the same run: the same audio through a
// bare whisper_full call (the library's default parameters on the recogniser's thread count),
// the recogniser's own time on it, and a bare paste (snapshot the clipboard, set it, post the
// paste chord, wait for the field, put the clipboard back).
// The shell's share is release-to-text less recognition; the goal is at most twice the bare
// paste. Each benchmark runs 10 times; the summary after the table compares the medians and
// breaks release-to-text into its steps: the capture's stop (release to the "processing" state,
// inside the application), and each later step measured alone in the same run on the same
// desktop: conversion of the utterance to the recogniser's 16 kHz mono (done while listening,
// so outside release-to-text), recognition, clean-up, the focus look-up (overlapping
// recognition in the application) and the paste.
// clang-format off
#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>
#include "Quendrile/app/testing/desktop_harness.h"
#include "Quendrile/dictation/engines/model_catalog.h"
#include "Quendrile/dictation/engines/speech_backend.h"
#include "Quendrile/dictation/engines/tests/fixtures.h"
#include "Quendrile/dictation/engines/whisper_recognizer.h"
#include "platform/audio/testing/private_pulse_daemon.h"
#include "platform/desktop/testing/xvfb_test.h"
#include "platform/desktop/linux/x11_clipboard.h"
#include "platform/desktop/linux/x11_key_synth.h"
#include "platform/desktop/testing/xtest_keyboard.h"
#include "platform/desktop/linux/atspi_focus.h"
#include "platform/audio/audio_converter.h"
#include "Quendrile/dictation/session/core_adapters.h"
#include "core/settings/settings.h"
#include <X11/keysym.h>
#include <whisper.h>
// clang-format on

namespace quendrile::app {
namespace {

using testing::DesktopHarness;
using testing::spinFor;
using testing::spinUntil;
using namespace std::chrono_literals;

constexpr int kRuns = 10;

// Seconds of each run, by benchmark, for the summary.
std::map<std::string, std::vector<double>>& runs() {
  static std::map<std::string, std::vector<double>> times;
  return times;
}

// What the interface sends on "activate" for a new user: the stored defaults of a fresh
// installation on Linux, in the words its settings record carries.
channel::Value::Map newUserActivation() {
  const Settings settings = Settings::defaults(Platform::linux);
  channel::Value::Map activation{{"localAsrEngine", std::string(names::of(settings.local_asr_engine))},
                        {"language", settings.language},
                        {"hotkey", settings.hotkey.canonical_text()},
                        {"processing", std::string(names::of(settings.processing_mode))},
                        {"trigger", std::string(names::of(settings.trigger_mode))}};
  if (settings.cancel_key) activation["cancelKey"] = std::string(names::of(*settings.cancel_key));
  return activation;
}

// The test desktop with the application activated; nothing (and the reason in `why`) when it
// cannot be had here, and every benchmark then skips.
DesktopHarness* harness(std::string& why) {
  static std::string failure;
  static DesktopHarness* made = [] {
    auto* h = new DesktopHarness(platform::testing::testFolder("app-release-to-insert"),
                                 QUENDRILE_TEXT_TARGET);
    if (!h->ready()) {
      failure = "no test desktop: " + h->why();
      return static_cast<DesktopHarness*>(nullptr);
    }
    if (auto problem = h->startApplication()) {
      failure = *problem;
      return static_cast<DesktopHarness*>(nullptr);
    }
    // The harness activates with English; a new user's activation replaces it, as the
    // interface's first push of the stored settings does.
    if (h->call("activate", channel::Value(newUserActivation())) != channel::Value(true)) {
      failure = "the activation with a new user's settings failed";
      return static_cast<DesktopHarness*>(nullptr);
    }
    return h;
  }();
  why = failure;
  return made;
}

// The state words of the release-to-text runs, in the order the application first sent them.
std::vector<std::string>& stateOrder() {
  static std::vector<std::string> order;
  return order;
}

// Each state word's first arrival after `released`, in seconds, kept for the summary as
// "<word> state"; and the text's arrival as "text shown" beside them.
void stateTimesAfter(const DesktopHarness& h, std::chrono::steady_clock::time_point released,
                     double textSeconds) {
  const std::vector<std::string> words = h.stateWords();
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (h.stateTimes()[i] < released) continue;
    if (std::find(seen.begin(), seen.end(), words[i]) != seen.end()) continue;
    seen.push_back(words[i]);
    if (std::find(stateOrder().begin(), stateOrder().end(), words[i]) == stateOrder().end())
      stateOrder().push_back(words[i]);
    runs()[words[i] + " state"].push_back(
        std::chrono::duration<double>(h.stateTimes()[i] - released).count());
  }
  runs()["text shown"].push_back(textSeconds);
}

std::string expectedLine() { return std::string("text: ") + DesktopHarness::cleanText; }

double secondsSince(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e9; }

// A paste-only target holding the focus, once it shows its starting clipboard.
std::optional<testing::TargetWindow> launchTarget(DesktopHarness& h) {
  auto target = h.launch("paste-only", {"--clipboard", "before"});
  if (!target || !spinUntil([&] { return target->saw("clipboard: before"); })) return std::nullopt;
  return target;
}

// Times `step` once per iteration; a text that `accept` refuses skips the benchmark. The times
// go to the summary under `name`.
template <typename Step, typename Accept>
void timeTextStep(benchmark::State& state, const char* name, Step&& step, Accept&& accept) {
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const std::string text = step();
    const double seconds = secondsSince(timer);
    if (!accept(text)) {
      state.SkipWithError(("unexpected text: " + text).c_str());
      break;
    }
    state.SetIterationTime(seconds);
    runs()[name].push_back(seconds);
  }
}

void ReleaseToText(benchmark::State& state) {
  std::string why;
  DesktopHarness* desktop = harness(why);
  if (!desktop) return state.SkipWithError(why.c_str());
  auto& h = *desktop;
  const auto wav = dictation::fixtures::spokenWav(DesktopHarness::cleanText);
  for (auto _ : state) {
    auto target = launchTarget(h);
    if (!target) {
      state.SkipWithError("the target did not start");
      break;
    }
    h.clearStates();
    h.keyboard().press(XK_Alt_R);
    h.keyboard().sync();
    if (!spinUntil([&] { return h.sawState("listening"); })) {
      state.SkipWithError("no dictation began");
      break;
    }
    auto player = h.pulse().play(wav);
    spinUntil([&] { return player->exited(); }, 30s);
    spinFor(500ms);
    h.keyboard().release(XK_Alt_R);
    h.keyboard().sync();
    QElapsedTimer timer;
    timer.start();
    const auto released = std::chrono::steady_clock::now();
    if (!spinUntil([&] { return target->saw(expectedLine()); }, 60s)) {
      state.SkipWithError("the text never arrived");
      break;
    }
    const double seconds = secondsSince(timer);
    state.SetIterationTime(seconds);
    runs()["release to text"].push_back(seconds);
    const std::vector<std::string> words = h.stateWords();
    const auto processing = std::find(words.begin(), words.end(), "processing");
    if (processing != words.end()) {
      const auto at = h.stateTimes()[static_cast<std::size_t>(processing - words.begin())];
      runs()["capture stop"].push_back(std::chrono::duration<double>(at - released).count());
    }
    if (std::getenv("QUENDRILE_BENCH_TRACE")) {
      for (std::size_t i = 0; i < h.states().size(); ++i) {
        std::fprintf(stderr, "%s %+.3f s\n", h.stateWords()[i].c_str(),
                     std::chrono::duration<double>(h.stateTimes()[i] - released).count());
      }
    }
    // Untimed: the clipboard comes back and the interface acknowledges.
    spinUntil([&] { return target->last("clipboard: ") == "before"; }, 10s);
    spinUntil([&] { return h.sawState("finished"); }, 10s);
    // When the application announced each later state, from the release (the first time each).
    stateTimesAfter(h, released, seconds);
    h.call("acknowledge");
  }
}

// The capture's samples: the speech at 16 kHz plus the half second held after it.
std::vector<float> captureSamples() {
  std::vector<float> samples = dictation::fixtures::speech(DesktopHarness::cleanText);
  samples.resize(samples.size() + 8000, 0.0f);
  return samples;
}

bool heardTheFox(const std::string& text) {
  return text.find("quick brown fox") != std::string::npos;
}

// The recogniser on the capture's samples in `language`, timed under `name`.
void recognise(benchmark::State& state, const char* name, const std::string& language) {
  std::string why;
  if (!harness(why)) return state.SkipWithError(why.c_str());  // it places the model file
  const std::vector<float> samples = captureSamples();
  double sum = 0;
  for (const float sample : samples) sum += double(sample) * sample;
  const float rms = static_cast<float>(std::sqrt(sum / double(samples.size())));
  dictation::WhisperRecognizer recognizer(dictation::ModelCatalog::path().string());
  timeTextStep(
      state, name, [&] { return recognizer.transcribe(samples, language, rms); }, heardTheFox);
}

// In the new user's language (automatic: detection first, then the decoding).
void Recognition(benchmark::State& state) {
  recognise(state, "recognition", Settings::defaults(Platform::linux).language);
}

// With the language chosen, as after the user picks English: the detection's share is the
// difference.
void RecognitionInEnglish(benchmark::State& state) {
  recognise(state, "recognition in English", "en");
}

// The same samples through whisper.cpp alone: a context with the library's default parameters,
// one whisper_full call with its default greedy parameters in the new user's language (whisper
// detects "auto" itself), on the recogniser's thread count, and the segments joined.
void BareWhisperFull(benchmark::State& state) {
  std::string why;
  if (!harness(why)) return state.SkipWithError(why.c_str());  // it places the model file
  const std::vector<float> samples = captureSamples();
  const std::string language = Settings::defaults(Platform::linux).language;
  if (!dictation::speech_backend::load())
    return state.SkipWithError("no CPU backend for whisper.cpp");
  whisper_context* context = whisper_init_from_file_with_params(
      dictation::ModelCatalog::path().c_str(), whisper_context_default_params());
  if (context == nullptr) return state.SkipWithError("whisper.cpp did not load the model");
  whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  params.n_threads = dictation::WhisperRecognizer::threadCount();
  params.language = language.c_str();
  params.print_progress = false;
  timeTextStep(
      state, "bare whisper_full",
      [&] {
        if (whisper_full(context, params, samples.data(), static_cast<int>(samples.size())) != 0)
          return std::string();
        std::string text;
        for (int i = 0; i < whisper_full_n_segments(context); ++i)
          text += whisper_full_get_segment_text(context, i);
        return text;
      },
      heardTheFox);
  whisper_free(context);
}

void BarePaste(benchmark::State& state) {
  std::string why;
  DesktopHarness* desktop = harness(why);
  if (!desktop) return state.SkipWithError(why.c_str());
  auto& h = *desktop;
  platform::X11Clipboard clipboard({h.displayName(), 500ms, [](std::string_view) {}});
  platform::X11KeySynth keys({h.displayName(), {}});
  for (auto _ : state) {
    auto target = launchTarget(h);
    if (!target) {
      state.SkipWithError("the target did not start");
      break;
    }
    QElapsedTimer timer;
    timer.start();
    const platform::PasteboardSnapshot before = clipboard.snapshot();
    clipboard.setString(DesktopHarness::cleanText);
    keys.postPaste();
    if (!spinUntil([&] { return target->saw(expectedLine()); }, 10s)) {
      state.SkipWithError("the paste never arrived");
      break;
    }
    clipboard.write(before);
    const double seconds = secondsSince(timer);
    state.SetIterationTime(seconds);
    runs()["bare paste"].push_back(seconds);
    spinUntil([&] { return target->last("clipboard: ") == "before"; }, 10s);
  }
}

// The utterance as the microphone delivers it (48 kHz stereo float, 10 ms buffers) converted to
// the recogniser's 16 kHz mono.
void Conversion(benchmark::State& state) {
  const std::vector<float> speech = dictation::fixtures::speech(DesktopHarness::cleanText);
  const platform::AudioFormat microphone{48000, 2, platform::SampleType::float32};
  const platform::AudioFormat recogniser{16000, 1, platform::SampleType::float32};
  std::vector<float> input;
  input.reserve(speech.size() * 6);
  for (const float sample : speech) input.insert(input.end(), 6, sample);  // 3 frames of 2
  constexpr std::uint32_t kFrames = 480;
  std::vector<float> out(kFrames);
  for (auto _ : state) {
    auto converter = platform::makeAudioConverter(microphone, recogniser);
    if (!converter) {
      state.SkipWithError("no converter");
      break;
    }
    QElapsedTimer timer;
    timer.start();
    long written = 0;
    for (std::size_t frame = 0; frame + kFrames <= input.size() / 2; frame += kFrames) {
      written += converter->convert({input.data() + frame * 2, kFrames, microphone}, out.data(),
                                    out.size());
    }
    const double seconds = secondsSince(timer);
    benchmark::DoNotOptimize(written);
    state.SetIterationTime(seconds);
    runs()["conversion"].push_back(seconds);
  }
}

void CleanUp(benchmark::State& state) {
  dictation::CoreCleaner cleaner;
  timeTextStep(
      state, "clean-up", [&] { return cleaner.clean(DesktopHarness::heardText, "en", false); },
      [](const std::string& text) { return text == DesktopHarness::cleanText; });
}

// The focused field of the target through the accessibility bus, as insertion looks it up.
void FocusLookUp(benchmark::State& state) {
  std::string why;
  DesktopHarness* desktop = harness(why);
  if (!desktop) return state.SkipWithError(why.c_str());
  auto& h = *desktop;
  platform::AtspiFocus::Options options;
  options.display = h.displayName();
  platform::AtspiFocus focus(std::move(options));
  for (auto _ : state) {
    auto target = launchTarget(h);
    if (!target) {
      state.SkipWithError("the target did not start");
      break;
    }
    QElapsedTimer timer;
    timer.start();
    const platform::FocusElementRef element = focus.focused();
    const double seconds = secondsSince(timer);
    if (!element) {
      state.SkipWithError("no focused field");
      break;
    }
    state.SetIterationTime(seconds);
    runs()["focus look-up"].push_back(seconds);
  }
}

BENCHMARK(Conversion)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(CleanUp)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(FocusLookUp)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BareWhisperFull)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(Recognition)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(RecognitionInEnglish)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BarePaste)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(ReleaseToText)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace
}  // namespace quendrile::app

int main(int argc, char** argv) {
  // Before any thread starts: the application's threads, whisper's and the servers' children
  // all share the processors left.
  quendrile::dictation::fixtures::limitBenchmarkProcessors();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  using quendrile::app::median;
  using quendrile::app::runs;
  if (runs().count("release to text") && runs().count("recognition") &&
      runs().count("bare paste")) {
    const double release = median(runs()["release to text"]);
    const double recognition = median(runs()["recognition"]);
    const double paste = median(runs()["bare paste"]);
    const double share = release - recognition;
    std::printf(
        "medians of %d runs: release to text %.1f ms, recognition %.1f ms, shell's share "
        "%.1f ms, bare paste %.1f ms; shell's share / bare paste = %.2f (goal <= 2)\n",
        quendrile::app::kRuns, release * 1e3, recognition * 1e3, share * 1e3, paste * 1e3,
        paste > 0 ? share / paste : 0.0);
    // Each step's median in milliseconds; "-" when its benchmark did not run.
    auto step = [](const char* name) {
      if (!runs().count(name)) return std::string("-");
      char text[32];
      std::snprintf(text, sizeof text, "%.1f", median(runs()[name]) * 1e3);
      return std::string(text);
    };
    std::printf(
        "steps (medians, ms): capture stop %s (release to \"processing\", in the application), "
        "conversion %s (while listening), recognition %s, clean-up %s, focus look-up %s "
        "(beside recognition), paste %s\n",
        step("capture stop").c_str(), step("conversion").c_str(), step("recognition").c_str(),
        step("clean-up").c_str(), step("focus look-up").c_str(), step("bare paste").c_str());
    if (runs().count("recognition in English")) {
      const double english = median(runs()["recognition in English"]);
      std::printf(
          "recognition with the language chosen (English) %.1f ms: automatic detection costs "
          "%.1f ms of the new user's recognition\n",
          english * 1e3, (recognition - english) * 1e3);
    }
    if (runs().count("bare whisper_full")) {
      const double bare = median(runs()["bare whisper_full"]);
      std::printf(
          "bare whisper_full %.1f ms on the same audio: the recogniser adds %.1f ms, release to "
          "text is %.2f x bare whisper_full\n",
          bare * 1e3, (recognition - bare) * 1e3, bare > 0 ? release / bare : 0.0);
    }
    // The application's own account of the same runs: when it announced each state.
    std::string timeline;
    for (const std::string& word : quendrile::app::stateOrder()) {
      char text[96];
      std::snprintf(text, sizeof text, "%s%s %.1f", timeline.empty() ? "" : ", ", word.c_str(),
                    median(runs()[word + " state"]) * 1e3);
      timeline += text;
    }
    if (!timeline.empty()) {
      std::printf("states after the release (medians, ms): %s; text shown %.1f\n",
                  timeline.c_str(), median(runs()["text shown"]) * 1e3);
    }
    if (runs().count("capture stop") && runs().count("clean-up")) {
      const double rest = release - median(runs()["capture stop"]) - recognition -
                          median(runs()["clean-up"]) - paste;
      std::printf(
          "release to text less those on its path (capture stop, recognition, clean-up, "
          "paste), i.e. waits and hand-offs between threads and processes: %.1f ms\n",
          rest * 1e3);
    }
  }
  return 0;
}
