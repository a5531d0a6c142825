// Word diff costs: an edit of one word in a long transcript (prefix and suffix stripped),
// the largest aligned middle, and a middle beyond the cell bound (not aligned).
#include <benchmark/benchmark.h>

#include <string>

#include "core/diff/word_diff.h"

namespace {

namespace diff = quendrile::diff;

std::string transcript(std::size_t words, std::string_view first, std::string_view last) {
  std::string out(first);
  for (std::size_t k = 1; k + 1 < words; ++k) out += " word" + std::to_string(k % 97);
  out += " ";
  out += last;
  return out;
}

void OneWordEditInLongText(benchmark::State& state) {
  const auto words = static_cast<std::size_t>(state.range(0));
  std::string raw = transcript(words, "start", "end");
  std::string cleaned = raw;
  cleaned.replace(cleaned.find("word50"), 6, "changed");
  for (auto _ : state) benchmark::DoNotOptimize(diff::removed_parts(raw, cleaned));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(OneWordEditInLongText)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

// The plain tokenisation of both texts: the floor of any diff of them.
void TokenizeOnly(benchmark::State& state) {
  const auto words = static_cast<std::size_t>(state.range(0));
  const std::string raw = transcript(words, "start", "end");
  for (auto _ : state) {
    benchmark::DoNotOptimize(diff::tokenize(raw));
    benchmark::DoNotOptimize(diff::tokenize(raw));
  }
}
BENCHMARK(TokenizeOnly)->RangeMultiplier(4)->Range(1 << 10, 1 << 16);

void ChangedMiddle(benchmark::State& state) {
  const auto words = static_cast<std::size_t>(state.range(0));
  const std::string raw = transcript(words, "first", "last");
  const std::string cleaned = transcript(words, "begin", "end");
  for (auto _ : state) benchmark::DoNotOptimize(diff::removed_parts(raw, cleaned));
}
// 1,999 words: about 4,000,000 cells, aligned; 2,001 words: beyond the bound.
BENCHMARK(ChangedMiddle)->Arg(1999)->Arg(2001)->Unit(benchmark::kMillisecond);

}  // namespace
