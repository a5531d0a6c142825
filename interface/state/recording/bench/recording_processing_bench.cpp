// The local transcription of a two-hour recording, 225 windows of 32 seconds, through the
// run (status, window from an instant scripted native end, checks, checkpoint, answer check)
// beside the same status and checkpoint requests sent straight through the store facade with
// windows made beforehand. Both write to a real database in a temporary folder; every
// iteration transcribes a recording of its own, whose note is stored outside the timing.
#include <benchmark/benchmark.h>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "interface/native/dictation_channel.h"
#include "interface/native/store_facade.h"
#include "interface/state/recording/local_recording_processing.h"
#include "interface/state/recording/recording_controller.h"
#include "interface/state/tests/scripted_native.h"
#include "interface/state/tests/scripted_recorder.h"
#include "platform/channel/messenger.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/qt_main_queue.h"

namespace {

namespace fs = std::filesystem;
using quendrile::channel::Value;
using quendrile::native::StoreRequest;
using quendrile::ui::state::LocalRecording;

// 2 x 3600 s x 16000 = 115,200,000 samples. Divided by 512,000 this gives exactly 225 windows, so
// there is no shorter last window.
constexpr std::int64_t kTotalSamples = 2LL * 60 * 60 * 16000;  // two hours at 16 kHz
constexpr std::int64_t kWindowSamples = 512000;                // 225 windows
// The note's audio entry, the scripted recorder and the checkpoints all use this one digest, so
// the comparisons of the audio agree.
const std::string kDigest(64, 'c');

// Turns the event loop until the task has ended.
template <class T>
T drive(QCoro::Task<T> task) {
  // These locals are passed to the coroutine by reference. That holds because the loop below does
  // not return before the coroutine has set done.
  bool done = false;
  std::optional<T> value;
  // The lambda captures nothing and takes its data as parameters. Parameters live in the
  // coroutine's frame, while captures would die with the temporary lambda at the first suspension.
  [](QCoro::Task<T> running, bool& finished, std::optional<T>& out) -> QCoro::Task<> {
    out = co_await std::move(running);
    finished = true;
  }(std::move(task), done, value);
  // processEvents sleeps until an event arrives. The 10 ms tick makes sure one does, so done is
  // looked at again even when nothing else is posted.
  QTimer tick;
  tick.start(10);
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return std::move(*value);
}

// An optional of void does not exist, so the task is wrapped in one that returns true and handed
// to the template above.
void drive(QCoro::Task<> task) {
  drive([](QCoro::Task<> running) -> QCoro::Task<bool> {
    co_await std::move(running);
    co_return true;
  }(std::move(task)));
}

// The application, the facade on a temporary database and the scripted native end.
struct World {
  // The application comes first because the main queue and every drive() need its event loop. Its
  // argc and argv are static since QCoreApplication keeps referring to them.
  World() {
    static int argc = 1;
    static char name[] = "recording_processing_bench";
    static char* argv[] = {name, nullptr};
    application = std::make_unique<QCoreApplication>(argc, argv);
    quendrile::dispatch::setMainQueue(new quendrile::dispatch::QtMainQueue());
    folder = (fs::temp_directory_path() / "quendrile-processing-bench-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so folder holds the real name from here on.
    if (::mkdtemp(folder.data()) == nullptr) std::abort();
    facade = drive(quendrile::native::NativeQuendrileApi::open(folder + "/quendrile.db"));
    recorder.totalSamples = kTotalSamples;
    recorder.windowSamples = kWindowSamples;
  }
  ~World() {
    drive([](QFuture<void> closed) -> QCoro::Task<> { co_await closed; }(facade->dispose()));
    fs::remove_all(folder);
  }

  // A new saved recording whose note holds its one joined audio file.
  std::string newRecording() {
    LocalRecording recording;
    recording.id =
        LocalRecording::makeId(1772704800000 + serial, static_cast<std::uint32_t>(serial));
    ++serial;
    recording.createdAt = 1772704800;
    recording.consentAt = recording.createdAt;
    recording.phase = quendrile::ui::state::RecordingPhase::saved;
    Value::Map note = quendrile::ui::state::recordingNoteSeed(recording);
    note["audio"] =
        Value::list({Value::map({{"idx", 0},
                                 {"key", "recordings/" + recording.id + "/recording.m4a"},
                                 {"sha256", kDigest},
                                 {"bytes", 1000},
                                 {"t0_ms", 0},
                                 {"duration_ms", kTotalSamples / 16},
                                 {"codec", "audio/mp4"}})});
    drive(facade->saveLocalNote(std::move(note)));
    // Registered under the same path the run is given, so the scripted recorder can answer for
    // this recording.
    recorder.digests[path(recording.id)] = kDigest;
    return recording.id;
  }

  std::string path(const std::string& id) const { return folder + "/" + id + "/recording.m4a"; }

  // Declared first and therefore destroyed last, after the facade and the channel objects that
  // work through its event loop.
  std::unique_ptr<QCoreApplication> application;
  std::string folder;
  std::unique_ptr<quendrile::native::NativeQuendrileApi> facade;
  std::shared_ptr<quendrile::ui::state::testing::CallLog> log =
      std::make_shared<quendrile::ui::state::testing::CallLog>();
  std::shared_ptr<quendrile::channel::Messenger> messenger = quendrile::channel::Messenger::make();
  quendrile::ui::state::testing::ScriptedNative native{messenger, log};
  quendrile::ui::state::testing::ScriptedRecorder recorder{native};
  quendrile::native::DictationChannel channel{messenger->interface(), "https://relay.example"};
  // Shared by both benchmarks and never reset, so their notes do not collide in the one database.
  std::int64_t serial = 0;
};

World& world() {
  static World* made = new World();
  return *made;
}

// The fields common to every request. The callers add the expected generation, revision and cursor
// with set().
StoreRequest request(const char* op, const std::string& id) {
  return StoreRequest{{"op", op}, {"scope", Value::map({{"kind", "device"}})}, {"note_id", id}};
}

// Times only the run itself. The note and the setup are made while the timer is paused.
void BM_RunThroughTheProcessing(benchmark::State& state) {
  World& w = world();
  quendrile::ui::state::FacadeRecordingStore store(*w.facade);
  quendrile::ui::state::ChannelLocalRecordingTranscriber transcriber(w.channel);
  for (auto _ : state) {
    state.PauseTiming();
    const std::string id = w.newRecording();
    quendrile::ui::state::LocalRecordingRunSetup setup;
    setup.store = &store;
    setup.transcriber = &transcriber;
    setup.channel = &w.channel;
    setup.noteId = id;
    setup.path = w.path(id);
    setup.language = "en";
    // Always current and at a fixed time, so the run is never abandoned and every iteration does
    // the same work.
    setup.isCurrent = [] { return true; };
    setup.onChanged = [] {};
    setup.nowMilliseconds = [] { return std::int64_t{1772704800000}; };
    auto processing = std::make_shared<quendrile::ui::state::LocalRecordingProcessing>(setup);
    // Emptied in every iteration, so the windows counter after the loop shows the calls of the
    // last run alone, 225 when it completed.
    w.native.clearCalls();
    state.ResumeTiming();
    drive(processing->run());
    // A run that stopped early would look fast, so it is reported as an error instead of a time.
    if (processing->status() != "processing_complete") state.SkipWithError("run did not complete");
  }
  state.counters["windows"] =
      static_cast<double>(w.native.callsOf("transcribeRecordingWindow").size());
}
BENCHMARK(BM_RunThroughTheProcessing)->Unit(benchmark::kMillisecond);

// The baseline: one status, one resume, then a status and a checkpoint for each of 225 windows,
// 452 requests in all. What the other benchmark takes beyond this is the cost of the run and the
// channel.
void BM_SameRequestsStraightThroughTheFacade(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string id = w.newRecording();
    std::vector<Value> windows;
    // The starts go from 0 to 114,688,000 in steps of one window, and the windows are made while
    // the timer is paused.
    for (std::int64_t start = 0; start < kTotalSamples; start += kWindowSamples) {
      windows.emplace_back(w.recorder.window(w.path(id), id, start, "en", std::nullopt));
    }
    state.ResumeTiming();
    drive(w.facade->localRecordingOperation(request("recording_local_status", id)));
    StoreRequest resume = request("recording_local_resume", id);
    // The new recording is at generation 0. The resume moves it to 1, which is what the
    // checkpoints below expect.
    resume.set("expected_generation", 0);
    resume.set("now", std::int64_t{1772704800000});
    drive(w.facade->localRecordingOperation(std::move(resume)));
    std::int64_t revision = 0;
    for (const Value& window : windows) {
      drive(w.facade->localRecordingOperation(request("recording_local_status", id)));
      StoreRequest checkpoint = request("recording_local_checkpoint", id);
      checkpoint.set("expected_generation", 1);
      // Each checkpoint raises the stored revision by one, so the expected value runs from 0 to
      // 224 and the windows must be sent in order.
      checkpoint.set("expected_revision", revision++);
      // The cursor is where the previous window ended, which equals this window's start: 512,000
      // for the second one.
      checkpoint.set("expected_cursor", window.find("startSample")->asInt());
      checkpoint.set("expected_audio_sha256", kDigest);
      checkpoint.set("now", std::int64_t{1772704800000});
      checkpoint.set("window", window);
      drive(w.facade->localRecordingOperation(std::move(checkpoint)));
    }
  }
}
BENCHMARK(BM_SameRequestsStraightThroughTheFacade)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
