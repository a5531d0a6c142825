// Clean-up cost on a long English transcript, a long Japanese one and a typical utterance.
// White-space normalisation alone of the same text is measured as the baseline.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/cleanup/cleanup.h"

namespace {

using quendrile::cleanup::clean;
using quendrile::cleanup::CleanupRequest;
using quendrile::cleanup::normalize_whitespace;
using quendrile::cleanup::Replacement;

// Small deterministic generator so every run cleans the same text.
class Lcg {
 public:
  // Returns a value from 0 to `bound - 1`; `bound` must not be 0. The shift keeps the upper 31
  // bits, because the low bits of a generator that wraps at a power of two repeat after short
  // periods.
  std::uint32_t next(std::uint32_t bound) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33) % bound;
  }

 private:
  std::uint64_t state_ = 42;
};

std::string english_transcript(int words) {
  static const std::vector<std::string> vocabulary = {
      "the",     "meeting", "we",         "should", "ship", "release",  "on",     "Friday",
      "because", "tests",   "are",        "green",  "and",  "customer", "asked",  "about",
      "pricing", "teh",     "kubernetes", "deploy", "it",   "is",       "fine",   "to",
      "review",  "budget",  "with",       "Anna",   "next", "week",     "iPhone", "sales"};
  static const std::vector<std::string> fillers = {"um", "uh,", "Um,", "hmm", "UM"};
  // A fresh generator per call starts from the same seed, so the 50-word text is the beginning of
  // the 10000-word one.
  Lcg random;
  std::string text;
  for (int i = 0; i < words; ++i) {
    // Of 100 rolls, 0 to 5 give a filler, 6 to 8 a doubled word and the rest a single word. A roll
    // of 7 with `tests` gives `tests tests`.
    const std::uint32_t roll = random.next(100);
    std::string word = roll < 6
                           ? fillers[random.next(static_cast<std::uint32_t>(fillers.size()))]
                           : vocabulary[random.next(static_cast<std::uint32_t>(vocabulary.size()))];
    if (roll >= 6 && roll < 9) word += " " + word;  // an accidental doubled word
    text += word;
    const std::uint32_t end = random.next(100);
    if (end < 5) {
      text += ", you know.";
    } else if (end < 12) {
      text += ".";
    } else if (end < 18) {
      text += ",";
    }
    // The second draw happens only after a sentence end, so lines break after about 3 words in 100
    // (12% times a quarter). One break in ten also inserts an artefact line.
    if (end < 12 && random.next(4) == 0) {
      text += random.next(10) == 0 ? "\n[BLANK_AUDIO]\n" : "\n";
    } else {
      // An occasional double space gives the white-space step something to collapse.
      text += random.next(30) == 0 ? "  " : " ";
    }
  }
  return text;
}

std::string japanese_transcript(std::size_t characters) {
  static const std::vector<std::string> sentences = {"えーと、今日は新しい機能について説明します。",
                                                     "あの人は会議に来ませんでした。",
                                                     "うーん、それは難しいですね。",
                                                     "来週までに資料を準備してください。",
                                                     "まあまあの結果でした。",
                                                     "えっと、予算の件はどうなりましたか。",
                                                     "東京の天気は晴れです。",
                                                     "あのー、質問があります。"};
  Lcg random;
  std::string text;
  std::size_t count = 0;
  // Whole sentences are added, so the count may pass the target by part of a sentence.
  while (count < characters) {
    const std::string& sentence =
        sentences[random.next(static_cast<std::uint32_t>(sentences.size()))];
    text += sentence;
    count += sentence.size() / 3;  // every character here takes three bytes in UTF-8
    if (random.next(5) == 0) {
      text += "\n";
      ++count;
    }
  }
  // The closing line is not counted. If the loop ended with a line feed, a blank line comes before
  // it.
  return text + "\nご視聴ありがとうございました";
}

// Only some pairs can match: `teh`, `kubernetes`, `anna` and `iphone` occur in the English
// vocabulary, the last two pairs in the Japanese sentences. The others cost lookup time without a
// hit. The final pair maps to itself but still counts as a replacement in `clean`.
std::vector<Replacement> dictionary() {
  return {{"teh", "the"},       {"kubernetes", "Kubernetes"},
          {"anna", "Anna"},     {"open ai", "OpenAI"},
          {"github", "GitHub"}, {"postgres", "PostgreSQL"},
          {"iphone", "iPhone"}, {"zoom", "Zoom"},
          {"q three", "Q3"},    {"slack", "Slack"},
          {"東京", "東京都"},   {"資料", "資料"}};
}

// The request is built before the timed loop, so generating the text is not measured. Throughput
// counts the bytes of the raw text only, not those of the dictionary.
void run_clean(benchmark::State& state, const CleanupRequest& request) {
  for (auto _ : state) benchmark::DoNotOptimize(clean(request));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(request.raw.size()));
}

void BM_CleanEnglish10000Words(benchmark::State& state) {
  // The braces fill `CleanupRequest` in field order: raw text, language, replacements, verbatim.
  run_clean(state, {english_transcript(10000), "en", dictionary(), false});
}
BENCHMARK(BM_CleanEnglish10000Words)->Unit(benchmark::kMillisecond);

void BM_CleanJapanese5000Characters(benchmark::State& state) {
  run_clean(state, {japanese_transcript(5000), "ja", dictionary(), false});
}
BENCHMARK(BM_CleanJapanese5000Characters)->Unit(benchmark::kMillisecond);

void BM_CleanUtterance50Words(benchmark::State& state) {
  run_clean(state, {english_transcript(50), "en-US", dictionary(), false});
}
BENCHMARK(BM_CleanUtterance50Words)->Unit(benchmark::kMicrosecond);

// With no pairs `clean` skips the dictionary step altogether, so the gap to
// `BM_CleanUtterance50Words` mainly shows what the dictionary costs.
void BM_CleanUtterance50WordsNoDictionary(benchmark::State& state) {
  run_clean(state, {english_transcript(50), "en", {}, false});
}
BENCHMARK(BM_CleanUtterance50WordsNoDictionary)->Unit(benchmark::kMicrosecond);

// Verbatim still drops artefact lines and applies the dictionary; only the pass over fillers,
// doubled words and final tags is left out.
void BM_CleanUtterance50WordsVerbatim(benchmark::State& state) {
  run_clean(state, {english_transcript(50), "en", dictionary(), true});
}
BENCHMARK(BM_CleanUtterance50WordsVerbatim)->Unit(benchmark::kMicrosecond);

// Baseline: white-space normalisation alone of the same texts.
void BM_BaselineNormalizeEnglish10000Words(benchmark::State& state) {
  // The fixed seed makes this the same text as in `BM_CleanEnglish10000Words`, so the two times
  // can be compared directly. It is built outside the loop to stay out of the measurement.
  const std::string text = english_transcript(10000);
  for (auto _ : state) benchmark::DoNotOptimize(normalize_whitespace(text));
}
BENCHMARK(BM_BaselineNormalizeEnglish10000Words)->Unit(benchmark::kMillisecond);

void BM_BaselineNormalizeJapanese5000Characters(benchmark::State& state) {
  const std::string text = japanese_transcript(5000);
  for (auto _ : state) benchmark::DoNotOptimize(normalize_whitespace(text));
}
BENCHMARK(BM_BaselineNormalizeJapanese5000Characters)->Unit(benchmark::kMillisecond);

}  // namespace
