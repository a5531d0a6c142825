/*
 * Decides which stretch of a recording one transcription window covers and places the recognised
 * text on the recording's time line. decodeSpan reads and resamples the audio from a start sample,
 * plan chooses where the window ends, and segments turns window times into milliseconds of the
 * whole recording. Positions are counted in samples at sampleRate, and a plan's nextSample is
 * where the following window takes up. No state is kept between calls.
 */
#include "Quendrile/recording/recording_window.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Quendrile/recording/recording_resampler.h"
#include "core/note/recording/sha256.h"
#include "core/unicode/white_space.h"

namespace quendrile::recording::RecordingWindow {
namespace {

constexpr std::int64_t kBlock = 1600;        // 100 ms
constexpr std::int64_t kFrame = 160;         // 10 ms
constexpr std::int64_t kSearchFrom = 2000;   // 20 s into the window, in frames
constexpr std::int64_t kShortestPause = 30;  // 300 ms, in frames

double squares(const float* samples, std::int64_t count) {
  // Added up in double, since float would lose small squares against a growing sum.
  double sum = 0;
  for (std::int64_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return sum;
}

// t × 160 held to 0 ... limit, without overflow for any recogniser time.
std::int64_t scaled(std::int64_t hundredths, std::int64_t limit) {
  if (hundredths <= 0) return 0;
  if (hundredths > limit / kFrame) return limit;
  // A hundredth of a second is 160 samples, the same length as a frame: 250 becomes 40000.
  return std::min(hundredths * kFrame, limit);
}

}  // namespace

// Rounds down, so a partial last sample is not counted: 441000 native frames at 44100 Hz give
// 160000 samples at 16000 Hz.
std::int64_t totalSamples(std::int64_t length, double nativeRate) {
  return static_cast<std::int64_t>(
      std::floor(static_cast<double>(length) * static_cast<double>(sampleRate) / nativeRate));
}

// Takes the loudest 300 ms, as three adjoining 100 ms blocks, so that a short click weighs less
// than lasting sound. Input shorter than one block is measured whole, and empty input gives 0
// instead of a division by zero. Samples after the last full block are ignored.
float maxSustainedRMS(const std::vector<float>& samples) {
  const auto n = static_cast<std::int64_t>(samples.size());
  if (n < kBlock) {
    return n == 0 ? 0.0f : static_cast<float>(std::sqrt(squares(samples.data(), n) / n));
  }
  const std::int64_t blocks = n / kBlock;
  std::vector<double> energy(static_cast<std::size_t>(blocks));
  for (std::int64_t b = 0; b < blocks; ++b) {
    energy[static_cast<std::size_t>(b)] = squares(samples.data() + b * kBlock, kBlock);
  }
  const std::int64_t k = std::min<std::int64_t>(blocks, 3);
  double loudest = 0;
  // Up to 6399 samples hold at most three full blocks, and all of them are summed; 6400 make four,
  // and a run of three slides over them. With 3200 samples k is 2 and the divisor below 3200.
  if (n <= 6399) {
    for (std::int64_t b = 0; b < k; ++b) loudest += energy[static_cast<std::size_t>(b)];
  } else {
    for (std::int64_t b = 0; b + 3 <= blocks; ++b) {
      const auto at = static_cast<std::size_t>(b);
      loudest = std::max(loudest, energy[at] + energy[at + 1] + energy[at + 2]);
    }
  }
  return static_cast<float>(std::sqrt(loudest / static_cast<double>(k * kBlock)));
}

std::optional<Plan> plan(const std::vector<float>& samples, std::int64_t startSample,
                         std::int64_t total) {
  const auto n = static_cast<std::int64_t>(samples.size());
  // The order matters: once the start is known to lie within 0 and total, the subtraction can
  // neither overflow nor go negative.
  if (startSample < 0 || total < startSample || n > maxSamples || n > total - startSample) {
    return std::nullopt;
  }
  // A start at the very end is a finished, empty window. It must be told apart before the next
  // line, where having no samples is an error.
  if (startSample == total) return Plan{startSample, total, total, Boundary::end, 0};
  if (n == 0) return std::nullopt;
  const float level = maxSustainedRMS(samples);
  // The last stretch is taken whole, whatever its level, because nothing follows that a cut could
  // leave for later.
  if (startSample + n == total) return Plan{startSample, total, total, Boundary::end, level};
  if (level < silenceRMS)
    return Plan{startSample, startSample + n, total, Boundary::silence, level};

  std::int64_t cut = std::min(n, nominalSamples);
  Boundary boundary = Boundary::window;
  // 320160 samples make 2001 frames, the fewest that include a full frame at kSearchFrom. Shorter
  // windows have nothing to search.
  if (n > 320159) {
    const std::int64_t frames = n / kFrame;
    std::int64_t best = -1;  // no pause kept yet
    std::int64_t bestDistance = 0;
    std::int64_t runStart = -1;  // not inside a silent run
    // Runs one step past the last frame. That step counts as not silent, which closes a pause
    // reaching the end of the samples; f < frames is tested first, so nothing is read there.
    for (std::int64_t f = kSearchFrom; f <= frames; ++f) {
      const bool silent =
          f < frames &&
          static_cast<float>(std::sqrt(squares(samples.data() + f * kFrame, kFrame) / kFrame)) <
              silenceRMS;
      if (silent) {
        if (runStart < 0) runStart = f;
        continue;
      }
      if (runStart >= 0) {
        if (f - runStart >= kShortestPause) {
          // The middle of the pause in samples, half the frame sum times 160. A pause from frame
          // 2100 to 2140 gives 4240 × 80 = 339200, or 21.2 s.
          const std::int64_t proposal = (runStart + f) * 80;
          const std::int64_t distance = std::abs(proposal - nominalSamples);
          // Strictly nearer wins, so of two pauses equally far from the nominal length the earlier
          // one stays.
          if (best < 0 || distance < bestDistance) {
            best = proposal;
            bestDistance = distance;
          }
        }
        runStart = -1;
      }
    }
    if (best >= 0) {
      cut = best;
      boundary = Boundary::silence;
    }
  }
  if (cut <= 0) return std::nullopt;
  // The level is measured again on the kept part only, as sound after the cut must not make a
  // silent head look loud.
  const std::vector<float> head(samples.begin(), samples.begin() + cut);
  return Plan{startSample, startSample + cut, total, boundary, maxSustainedRMS(head)};
}

std::vector<Segment> segments(const std::vector<RawSegment>& raw, const std::string& sourceVersion,
                              const Plan& plan) {
  const std::int64_t length = plan.nextSample - plan.startSample;
  std::vector<Segment> out;
  for (std::size_t k = 0; k < raw.size(); ++k) {
    const RawSegment& segment = raw[k];
    const std::string_view text = unicode::trim_white_space(segment.text);
    // Blank text is skipped but k still counts it, so the ids of later segments do not depend on
    // the filter.
    if (text.empty()) continue;
    const std::int64_t s = scaled(segment.t0, length);
    // Keeps the end from lying before the start when the recogniser gives reversed times.
    const std::int64_t e = std::max(s, scaled(segment.t1, length));
    // Uses the times as the recogniser gave them, not the clamped ones. The same source, start and
    // output give the same ids again.
    const std::string key = sourceVersion + ":" + std::to_string(plan.startSample) + ":" +
                            std::to_string(k) + ":" + std::to_string(segment.t0) + ":" +
                            std::to_string(segment.t1);
    // Window offsets become recording times: start 320000 plus offset 40000 is 360000 samples, or
    // 22500 ms.
    out.push_back({note::local_recording::sha256_hex(key).substr(0, 32),
                   (plan.startSample + s) * 1000 / sampleRate,
                   (plan.startSample + e) * 1000 / sampleRate, std::string(text)});
  }
  return out;
}

SpanResult decodeSpan(platform::media::AudioFileReader& reader, std::int64_t startSample) {
  const double nativeRate = reader.format().sampleRate;
  const int channels = reader.format().channels;
  const std::int64_t length = reader.length();
  if (channels < 1 || channels > 2 || !RecordingResampler::usableRate(nativeRate) || length < 1) {
    return Unusable{};
  }
  const std::int64_t total = totalSamples(length, nativeRate);
  // A start beyond the total means that the file is shorter than the caller took it to be.
  if (total < 1 || startSample > total) return Changed{};
  const std::int64_t count = std::min(total - startSample, maxSamples);
  // Nothing is left to read; plan turns this empty span into a finished window.
  if (count == 0) return Span{{}, total};
  const auto range = RecordingResampler::nativeRange(startSample, count, length, nativeRate);
  if (!range || range->count() > std::numeric_limits<std::uint32_t>::max()) return Unusable{};
  platform::media::Planes planes;
  try {
    reader.read(range->lower, range->count(), planes);
  } catch (const platform::media::MediaError& error) {
    return ReaderFailure{error.what()};
  }
  if (planes.size() != static_cast<std::size_t>(channels)) return Changed{};
  for (const auto& plane : planes) {
    // A short plane means the reader delivered less than it announced. The indexing below relies
    // on full planes.
    if (plane.size() != static_cast<std::size_t>(range->count())) return Changed{};
  }
  auto samples = RecordingResampler::resample(
      startSample, count, nativeRate, channels, *range, [&](std::int64_t frame, int channel) {
        // The resampler asks for frames by their number in the file, while the planes begin at
        // range->lower.
        return planes[static_cast<std::size_t>(channel)]
                     [static_cast<std::size_t>(frame - range->lower)];
      });
  if (!samples) return Unusable{};
  return Span{std::move(*samples), total};
}

}  // namespace quendrile::recording::RecordingWindow
