// The sherpa-onnx backend: pyannote segmentation, speaker embeddings and fast clustering on
// the processor, every segment with the clustering's confidence.
#include <cstring>
#include <string>

#include "helpers/diarization/sherpa_onnx_c_api.h"
#include "helpers/diarization/speaker_diarizer.h"

namespace quendrile::helpers::diarization {
namespace {

// Owns the library's result and destroys it with itself. The diarizer that made it must still be
// alive then.
class SherpaDiarization final : public Diarization {
 public:
  explicit SherpaDiarization(const SherpaOnnxOfflineSpeakerDiarizationResult* result)
      : result_(result) {}
  ~SherpaDiarization() override { SherpaOnnxOfflineSpeakerDiarizationDestroyResult(result_); }
  std::int32_t segmentCount() const override {
    return SherpaOnnxOfflineSpeakerDiarizationResultGetNumSegments(result_);
  }
  std::int32_t speakerCount() const override {
    return SherpaOnnxOfflineSpeakerDiarizationResultGetNumSpeakers(result_);
  }
  std::optional<std::vector<Segment>> sortedByStart() override {
    // The library's array carries no length, so the count has to come from the result.
    const std::int32_t count = segmentCount();
    const auto* sorted = SherpaOnnxOfflineSpeakerDiarizationResultSortByStartTime(result_);
    if (!sorted) return std::nullopt;
    std::vector<Segment> segments;
    segments.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (std::int32_t i = 0; i < count; ++i) {
      segments.push_back({sorted[i].start, sorted[i].end, sorted[i].speaker, sorted[i].confidence});
    }
    // The array belongs to the library and goes back to it here; the caller keeps only the copies.
    SherpaOnnxOfflineSpeakerDiarizationDestroySegment(sorted);
    return segments;
  }

 private:
  const SherpaOnnxOfflineSpeakerDiarizationResult* result_;
};

// Takes over the created diarizer; both classes free their handle once, through the unique_ptr
// that holds them.
class SherpaDiarizer final : public SpeakerDiarizer {
 public:
  explicit SherpaDiarizer(const SherpaOnnxOfflineSpeakerDiarization* diarizer)
      : diarizer_(diarizer) {}
  ~SherpaDiarizer() override { SherpaOnnxDestroyOfflineSpeakerDiarization(diarizer_); }
  std::int32_t sampleRate() const override {
    return SherpaOnnxOfflineSpeakerDiarizationGetSampleRate(diarizer_);
  }
  std::unique_ptr<Diarization> process(const float* samples, std::int32_t count) override {
    const auto* result = SherpaOnnxOfflineSpeakerDiarizationProcess(diarizer_, samples, count);
    // A failed run becomes an empty pointer here, so SherpaDiarization never holds a null result.
    if (!result) return nullptr;
    return std::make_unique<SherpaDiarization>(result);
  }

 private:
  const SherpaOnnxOfflineSpeakerDiarization* diarizer_;
};

}  // namespace

std::unique_ptr<SpeakerDiarizer> makeSherpaDiarizer(const std::string& models) {
  // Another library version would read these structures differently.
  if (std::strcmp(SherpaOnnxGetVersionStr(), "1.13.8") != 0) return nullptr;
  // The configuration keeps only pointers to these strings, so they must live until the create
  // call has returned.
  const std::string segmentation = models + "/segmentation.onnx";
  const std::string embedding = models + "/embedding.onnx";
  SherpaOnnxOfflineSpeakerDiarizationConfig config;
  // Fields not set below, and the padding, are zero rather than stray stack contents.
  std::memset(&config, 0, sizeof config);
  config.segmentation.pyannote.model = segmentation.c_str();
  config.segmentation.pyannote.window_shift_ratio = 0.1f;
  config.segmentation.num_threads = 2;
  config.segmentation.debug = 0;
  config.segmentation.provider = "cpu";
  config.embedding.model = embedding.c_str();
  config.embedding.num_threads = 2;
  config.embedding.debug = 0;
  config.embedding.provider = "cpu";
  // Without a positive number of clusters the library finds the number of speakers itself, by the
  // threshold.
  config.clustering.num_clusters = 0;
  config.clustering.threshold = 0.3f;
  // renderTurns leaves out segments whose confidence is not above 0 and at most 1, so the answer
  // depends on this being computed.
  config.clustering.compute_confidence = 1;
  // In seconds: shorter stretches of speech are dropped, and shorter gaps within one speaker's
  // speech are closed.
  config.min_duration_on = 0.3f;
  config.min_duration_off = 0.5f;
  const auto* diarizer = SherpaOnnxCreateOfflineSpeakerDiarization(&config);
  if (!diarizer) return nullptr;
  return std::make_unique<SherpaDiarizer>(diarizer);
}

}  // namespace quendrile::helpers::diarization
