// The helper with a scripted diarizer, for tests of the helper as a process: the file named
// by QUENDRILE_DIARIZATION_SCRIPT gives the segments ("start end speaker confidence" per
// line) or one word: "sleep" (processing never ends), "fail" (processing fails) or "read <path>"
// (processing writes <path>.waiting, waits for <path> to exist, then reads every sample and
// answers no segments). Pinned to the generated test models like the real test build.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "helpers/diarization/helper.h"
#include "helpers/diarization/model_pins.h"

namespace {

using namespace quendrile::helpers::diarization;

class ScriptedDiarization final : public Diarization {
 public:
  explicit ScriptedDiarization(std::vector<Segment> segments) : segments_(std::move(segments)) {}
  std::int32_t segmentCount() const override { return static_cast<std::int32_t>(segments_.size()); }
  std::int32_t speakerCount() const override { return 1; }
  std::optional<std::vector<Segment>> sortedByStart() override { return segments_; }

 private:
  std::vector<Segment> segments_;
};

class ScriptedDiarizer final : public SpeakerDiarizer {
 public:
  explicit ScriptedDiarizer(std::string script) : script_(std::move(script)) {}
  std::int32_t sampleRate() const override { return 16000; }
  std::unique_ptr<Diarization> process(const float* samples, std::int32_t count) override {
    std::istringstream lines(script_);
    std::string word;
    if (script_.rfind("read ", 0) == 0) {
      const std::string go = script_.substr(5, script_.find('\n') - 5);
      std::ofstream(go + ".waiting").close();
      for (int i = 0; i < 6000 && ::access(go.c_str(), F_OK) != 0; ++i) ::usleep(10000);
      volatile float sum = 0;
      for (std::int32_t i = 0; i < count; ++i) sum = sum + samples[i];
      return std::make_unique<ScriptedDiarization>(std::vector<Segment>{});
    }
    if (script_.rfind("sleep", 0) == 0) {
      for (;;) ::pause();
    }
    if (script_.rfind("fail", 0) == 0) return nullptr;
    std::vector<Segment> segments;
    Segment s;
    while (lines >> s.start >> s.end >> s.speaker >> s.confidence) segments.push_back(s);
    return std::make_unique<ScriptedDiarization>(std::move(segments));
  }

 private:
  std::string script_;
};

}  // namespace

int main(int argc, char** argv) {
  return runHelper(argc, argv, {kSegmentationSha256, kEmbeddingSha256},
                   [](const std::string&) -> std::unique_ptr<SpeakerDiarizer> {
                     const char* path = std::getenv("QUENDRILE_DIARIZATION_SCRIPT");
                     std::ifstream in(path ? path : "");
                     std::stringstream script;
                     script << in.rdbuf();
                     return std::make_unique<ScriptedDiarizer>(script.str());
                   });
}
