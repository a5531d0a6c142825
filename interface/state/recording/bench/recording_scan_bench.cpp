// The start-up scan of 1,000 recording folders (strict opening, link and size checks, folder
// tests, sorting) beside a bare loop that lists the same folders and reads each session file
// with the same JSON reader and record decoder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "interface/native/json_values.h"
#include "interface/state/recording/recording_scan.h"

namespace {

namespace fs = std::filesystem;
using quendrile::ui::state::LocalRecording;
using quendrile::ui::state::RecordingPhase;

// Both benchmarks compare their count with this number, and one iteration covers this many
// folders, so a reported time is for the whole set.
constexpr int kFolders = 1000;

// A recordings folder with kFolders valid recordings, made once per program.
const std::string& corpus() {
  static const std::string root = [] {
    // mkdtemp replaces the six trailing X characters in place, so they must end the text and the
    // string must be writable.
    std::string base = (fs::temp_directory_path() / "quendrile-scan-bench-XXXXXX").string();
    if (::mkdtemp(base.data()) == nullptr) std::abort();
    const std::string folder = base + "/recordings";
    for (int index = 0; index < kFolders; ++index) {
      LocalRecording recording;
      // Both parts grow with the index, so no two folders share a name: index 0 ends in "-1000",
      // index 10 in "-100a".
      recording.id = LocalRecording::makeId(1772704800000 + index, 0x1000 + index);
      recording.createdAt = 1772704800 + index;
      // fromJson refuses a consentAt that is not above 0, so the default of 0 would not do.
      recording.consentAt = recording.createdAt;
      recording.phase = index % 2 == 0 ? RecordingPhase::saved : RecordingPhase::paused;
      recording.seconds = 61.5 * index;
      recording.nextSegment = 2;
      recording.processingLanguage = "en";
      // Makes the recording's own folder as well, which must exist before the streams below can
      // create files in it.
      fs::create_directories(folder + "/" + recording.id + "/segments/000000");
      std::ofstream(folder + "/" + recording.id + "/session.json") << recording.toJsonText();
      if (index % 2 == 0) std::ofstream(folder + "/" + recording.id + "/recording.m4a") << "a";
    }
    std::atexit([] { fs::remove_all(fs::path(corpus()).parent_path()); });
    return folder;
  }();
  return root;
}

void BM_StartUpScan(benchmark::State& state) {
  quendrile::ui::state::RecordingFiles files;
  for (auto _ : state) {
    const quendrile::ui::state::RecordingScan scan =
        quendrile::ui::state::scanRecordings(corpus(), files);
    // A scan that dropped folders would look faster, so a short list or a reported problem counts
    // as an error instead of a timing.
    if (scan.items.size() != kFolders || scan.problem) state.SkipWithError("scan lost folders");
    benchmark::DoNotOptimize(scan.items.data());
  }
}
BENCHMARK(BM_StartUpScan)->Unit(benchmark::kMillisecond);

void BM_BareListAndParse(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t read = 0;
    for (const auto& entry : fs::directory_iterator(corpus())) {
      std::ifstream file(entry.path() / "session.json");
      std::stringstream text;
      text << file.rdbuf();
      // A refused record throws SessionFileError, which nothing here catches.
      const LocalRecording recording =
          LocalRecording::fromJson(quendrile::native::valueFromJsonText(text.str()));
      benchmark::DoNotOptimize(recording.seconds);
      ++read;
    }
    if (read != kFolders) state.SkipWithError("loop lost folders");
  }
}
// The same unit as the scan, so the difference between the two times can be read directly.
BENCHMARK(BM_BareListAndParse)->Unit(benchmark::kMillisecond);

}  // namespace
