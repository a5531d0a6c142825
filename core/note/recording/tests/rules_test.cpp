/*
 * Checks the rules that decide whether a transcription window or a diarization result is accepted,
 * along with the id and speaker-number parsers. The two large tests are tables: a case takes a
 * fresh valid value, changes it, and compares the answer of window_problem or diarization_problem
 * with the exact problem text or with kAccepted. The numbers in the valid values are chosen to sit
 * right at the limits, so a change of one millisecond or one sample is enough to cross a rule.
 * Altering a valid value can therefore change what many cases test.
 */
#include "core/note/recording/rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quendrile::note::local_recording {
namespace {

// Serves both as the id inside the valid values and as the request's note, so the "other note"
// cases fail by changing only the former.
constexpr const char* kNote = "rec-a1";
constexpr const char* kAccepted = "<accepted>";
// The digit a has an upper-case form, so the "sha upper-case" case differs from this value in case
// alone.
const std::string kHex64(64, 'a');

// Speaker and channel are left empty because a window segment that carries either is refused.
WindowSegment segment(std::string id, std::uint64_t start, std::uint64_t end,
                      std::string text = "hello") {
  return WindowSegment{std::move(id), start, end, std::move(text), std::nullopt, std::nullopt};
}

// A window that every rule accepts: samples 16000..48000 of 64000 (ms 1000..3000).
Window valid_window() {
  Window w;
  w.schema = 1;
  w.recording_id = kNote;
  w.audio_sha256 = kHex64;
  w.source_version = "sha256:" + kHex64;
  w.algorithm_version = "win-1";
  w.model_version = "ggml-base.bin";
  // At 16000 samples a second, one millisecond is 16 samples: sample 16000 is 1000 ms and sample
  // 48000 is 3000 ms.
  w.sample_rate = 16000;
  w.start_sample = 16000;
  w.next_sample = 48000;
  w.total_samples = 64000;
  // Done has to equal nextSample == totalSamples, and 48000 is short of 64000.
  w.done = false;
  w.language = "ko";
  // An unfinished window may end in "silence" or "window"; "end" is accepted only together with
  // done.
  w.boundary = "silence";
  // The first segment starts with the window, the two touch at 2000, and the second ends with the
  // window. Moving an edge outwards by 1 ms, to 999, 1999 or 3001, breaks exactly the rule for
  // that edge.
  w.segments = {segment("a", 1000, 2000), segment("b", 2000, 3000)};
  w.diarization = false;
  return w;
}

// Gives both kinds of answer as text, so the tables need one expected column.
std::string outcome(const std::optional<std::string>& problem) {
  return problem ? *problem : kAccepted;
}

struct WindowCase {
  std::string name;
  std::function<void(Window&)> change;
  std::string expected;
};

// A few cases break more than one rule, and their expected text fixes the order of the checks.
// With "start equals next", for example, the window starts at 3000 ms and the segments lie before
// it, yet the sample rule is the one reported. The "100 segments" case repeats one id and one
// zero-length span at 2000 ms, so neither repeated ids nor touching empty segments are refused.
TEST(WindowRules, OneCasePerRuleBothSides) {
  const std::string token_problem_alg = "algorithmVersion is not a printable token";
  const std::vector<WindowCase> cases = {
      {"valid", [](Window&) {}, kAccepted},
      {"schema 2", [](Window& w) { w.schema = 2; }, "schema is not 1"},
      {"schema 0", [](Window& w) { w.schema = 0; }, "schema is not 1"},
      {"other note", [](Window& w) { w.recording_id = "rec-a2"; },
       "recordingId is not the request's note"},
      {"sha upper-case", [](Window& w) { w.audio_sha256 = std::string(64, 'A'); },
       "audioSha256 is not 64 lower-case hex digits"},
      {"sha 63", [](Window& w) { w.audio_sha256 = std::string(63, 'a'); },
       "audioSha256 is not 64 lower-case hex digits"},
      {"sha 65", [](Window& w) { w.audio_sha256 = std::string(65, '0'); },
       "audioSha256 is not 64 lower-case hex digits"},
      {"sha g", [](Window& w) { w.audio_sha256 = std::string(63, '0') + "g"; },
       "audioSha256 is not 64 lower-case hex digits"},
      {"source empty", [](Window& w) { w.source_version = ""; },
       "sourceVersion is not a printable token"},
      {"source 256", [](Window& w) { w.source_version = std::string(256, '~'); }, kAccepted},
      {"source 257", [](Window& w) { w.source_version = std::string(257, '!'); },
       "sourceVersion is not a printable token"},
      {"source slash", [](Window& w) { w.source_version = "a/b"; },
       "sourceVersion is not a printable token"},
      {"source backslash", [](Window& w) { w.source_version = "a\\b"; },
       "sourceVersion is not a printable token"},
      {"source space", [](Window& w) { w.source_version = "a b"; },
       "sourceVersion is not a printable token"},
      {"algorithm slash allowed", [](Window& w) { w.algorithm_version = "whisper/1"; }, kAccepted},
      {"algorithm DEL", [](Window& w) { w.algorithm_version = "a\x7f"; }, token_problem_alg},
      {"algorithm non-ASCII", [](Window& w) { w.algorithm_version = "é"; }, token_problem_alg},
      {"algorithm 257", [](Window& w) { w.algorithm_version = std::string(257, 'a'); },
       token_problem_alg},
      {"model empty", [](Window& w) { w.model_version = ""; },
       "modelVersion is not a printable token"},
      {"model 256", [](Window& w) { w.model_version = std::string(256, 'm'); }, kAccepted},
      {"rate 44100", [](Window& w) { w.sample_rate = 44100; }, "sampleRate is not 16000"},
      {"diarization true", [](Window& w) { w.diarization = true; }, "diarization is not false"},
      {"total 0",
       [](Window& w) {
         // With all three at zero, startSample is no longer before nextSample and done no longer
         // matches, so the expected text shows that the total is checked before both.
         w.total_samples = 0;
         w.start_sample = 0;
         w.next_sample = 0;
       },
       "totalSamples is 0"},
      {"total 2^63",
       [](Window& w) {
         // The shift needs a 64-bit operand, since a plain int cannot hold the result. The lines
         // below make the window finished and consistent, which leaves the size of the total as
         // the only problem.
         w.total_samples = std::uint64_t{1} << 63;
         w.next_sample = w.total_samples;
         w.done = true;
         w.boundary = "end";
         w.segments.clear();
       },
       "totalSamples is not below 2^63"},
      {"total 2^63-1",
       [](Window& w) {
         // This is 2^63 - 1, the largest accepted total and also the largest value a signed 64-bit
         // integer can hold.
         w.total_samples = (std::uint64_t{1} << 63) - 1;
         w.next_sample = w.total_samples;
         w.done = true;
         w.boundary = "end";
         w.segments.clear();
       },
       kAccepted},
      {"start equals next", [](Window& w) { w.start_sample = w.next_sample; },
       "startSample is not before nextSample"},
      {"next past total", [](Window& w) { w.next_sample = w.total_samples + 1; },
       "nextSample is past totalSamples"},
      {"next equals total, not done", [](Window& w) { w.next_sample = w.total_samples; },
       "done does not match nextSample == totalSamples"},
      {"done before the end",
       [](Window& w) {
         // Boundary is changed along with done so that the two agree; what remains wrong is that
         // 48000 of 64000 samples is not the end.
         w.done = true;
         w.boundary = "end";
       },
       "done does not match nextSample == totalSamples"},
      {"done at the end",
       [](Window& w) {
         // Finishing a window takes three changes together: nextSample at the total, done set, and
         // boundary "end".
         w.next_sample = w.total_samples;
         w.done = true;
         w.boundary = "end";
       },
       kAccepted},
      {"done with silence",
       [](Window& w) {
         // Boundary stays "silence" from the valid window, which a finished window may not have.
         w.next_sample = w.total_samples;
         w.done = true;
       },
       "boundary does not match done"},
      {"end before done", [](Window& w) { w.boundary = "end"; }, "boundary does not match done"},
      {"window boundary", [](Window& w) { w.boundary = "window"; }, kAccepted},
      {"unknown boundary", [](Window& w) { w.boundary = "Silence"; },
       "boundary does not match done"},
      {"language auto", [](Window& w) { w.language = "auto"; }, kAccepted},
      {"language es", [](Window& w) { w.language = "es"; }, kAccepted},
      {"language fr", [](Window& w) { w.language = "fr"; },
       "language is not one of auto ko en ja zh es"},
      {"language KO", [](Window& w) { w.language = "KO"; },
       "language is not one of auto ko en ja zh es"},
      {"no segments", [](Window& w) { w.segments.clear(); }, kAccepted},
      {"100 segments", [](Window& w) { w.segments.assign(100, segment("s", 2000, 2000)); },
       kAccepted},
      {"101 segments", [](Window& w) { w.segments.assign(101, segment("s", 2000, 2000)); },
       "more than 100 segments"},
      // Segments.
      {"id empty", [](Window& w) { w.segments[0].id = ""; },
       "segment id is not 1 to 128 of A-Z a-z 0-9 - _"},
      {"id 128", [](Window& w) { w.segments[0].id = std::string(128, 'Z'); }, kAccepted},
      {"id 129", [](Window& w) { w.segments[0].id = std::string(129, 'z'); },
       "segment id is not 1 to 128 of A-Z a-z 0-9 - _"},
      {"id characters", [](Window& w) { w.segments[0].id = "A-z_09"; }, kAccepted},
      {"id dot", [](Window& w) { w.segments[0].id = "a.b"; },
       "segment id is not 1 to 128 of A-Z a-z 0-9 - _"},
      {"start at window start", [](Window& w) { w.segments[0].start_ms = 1000; }, kAccepted},
      {"start before window", [](Window& w) { w.segments[0].start_ms = 999; },
       "segment starts before the window"},
      {"start rounds window start down",
       [](Window& w) {
         // 16015 / 16 is 1000.9375, and the start of the window is rounded down to 1000. Without
         // that rounding, a segment starting at 1000 would count as lying before the window.
         w.start_sample = 16015;  // 1000.9 ms
         w.segments[0].start_ms = 1000;
       },
       kAccepted},
      {"overlaps previous", [](Window& w) { w.segments[1].start_ms = 1999; },
       "segment starts before the previous one ends"},
      {"zero-length segment", [](Window& w) { w.segments[0].end_ms = 1000; }, kAccepted},
      {"end below start",
       [](Window& w) {
         // Both times stay inside the window and before the next segment at 2000, so only their
         // own order is wrong.
         w.segments[0].start_ms = 1500;
         w.segments[0].end_ms = 1499;
       },
       "segment ends before it starts"},
      {"end at window end", [](Window& w) { w.segments[1].end_ms = 3000; }, kAccepted},
      {"end past window", [](Window& w) { w.segments[1].end_ms = 3001; },
       "segment ends after the window"},
      {"end rounds window end up",
       [](Window& w) {
         // 48001 / 16 is 3000.0625, and the end of the window is rounded up to 3001. The same
         // segment end is refused in the "end past window" case, where the window ends at sample
         // 48000.
         w.next_sample = 48001;  // 3000.06 ms
         w.segments[1].end_ms = 3001;
       },
       kAccepted},
      {"text blank", [](Window& w) { w.segments[0].text = " \t\u3000\n"; },
       "segment text is blank"},
      {"text empty", [](Window& w) { w.segments[0].text = ""; }, "segment text is blank"},
      {"text 4096", [](Window& w) { w.segments[0].text = std::string(4096, 'x'); }, kAccepted},
      {"text 4097", [](Window& w) { w.segments[0].text = std::string(4097, 'x'); },
       "segment text is over 4096 bytes"},
      {"speaker", [](Window& w) { w.segments[0].speaker = "spk-1"; }, "segment carries a speaker"},
      {"channel", [](Window& w) { w.segments[1].channel = "left"; }, "segment carries a channel"},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so changes do not add up.
    Window w = valid_window();
    c.change(w);
    // The second argument is the note the request names; it stays the same while a case may change
    // the window's own id.
    EXPECT_EQ(outcome(window_problem(w, kNote)), c.expected);
  }
}

// Unlike a window's segments, turns may overlap and may share a start time, and this value uses
// both.
DiarizationResult valid_result() {
  DiarizationResult r;
  r.schema = 1;
  r.recording_id = kNote;
  r.audio_sha256 = kHex64;
  r.source_version = "sha256:x";
  r.algorithm_version = "diar-1";
  r.model_version = "seg+emb";
  r.total_samples = 160001;  // 10000.0625 ms: turns may end at 10001
  // The second turn starts at 3500 while the first runs to 4000, and the third starts at 3500 as
  // well. New speakers appear as 1, 2, 3 in list order, and speaker 1 may return after speaker 2.
  // Naming the second turn "spk-3" would skip a number and be refused.
  r.turns = {
      {0, 4000, "spk-1"}, {3500, 6000, "spk-2"}, {3500, 7000, "spk-1"}, {8000, 10001, "spk-3"}};
  return r;
}

struct ResultCase {
  std::string name;
  std::function<void(DiarizationResult&)> change;
  std::string expected;
};

// The upper limit on the total is 16000 samples times 28800 seconds, which is 460800000. The
// "total 0" case keeps its turns, which then lie past the end, so its expected text shows that the
// total is judged before the turns.
TEST(DiarizationRules, OneCasePerRuleBothSides) {
  // An empty, malformed or out-of-range speaker gives this one message; a well-formed number that
  // comes too early gets a different one.
  const std::string bad_speaker = "turn speaker is not spk-1 to spk-32";
  const std::vector<ResultCase> cases = {
      {"valid", [](DiarizationResult&) {}, kAccepted},
      {"schema 2", [](DiarizationResult& r) { r.schema = 2; }, "schema is not 1"},
      {"other note", [](DiarizationResult& r) { r.recording_id = "rec-b"; },
       "recordingId is not the request's note"},
      {"sha", [](DiarizationResult& r) { r.audio_sha256 = "abc"; },
       "audioSha256 is not 64 lower-case hex digits"},
      {"source slash", [](DiarizationResult& r) { r.source_version = "/"; },
       "sourceVersion is not a printable token"},
      {"algorithm empty", [](DiarizationResult& r) { r.algorithm_version = ""; },
       "algorithmVersion is not a printable token"},
      {"model space", [](DiarizationResult& r) { r.model_version = "a b"; },
       "modelVersion is not a printable token"},
      {"total 0", [](DiarizationResult& r) { r.total_samples = 0; },
       "totalSamples is not 1 to 460800000"},
      {"total 1",
       [](DiarizationResult& r) {
         // One sample is 0.0625 ms, which rounds up to 1, so a turn from 0 to 1 still fits. The
         // valid turns run to 10001 and have to be replaced.
         r.total_samples = 1;
         r.turns = {{0, 1, "spk-1"}};
       },
       kAccepted},
      {"total eight hours", [](DiarizationResult& r) { r.total_samples = 460'800'000; }, kAccepted},
      {"total over eight hours", [](DiarizationResult& r) { r.total_samples = 460'800'001; },
       "totalSamples is not 1 to 460800000"},
      {"no turns", [](DiarizationResult& r) { r.turns.clear(); }, kAccepted},
      {"8192 turns",
       [](DiarizationResult& r) {
         // The turns are identical, so equal starts and a repeated speaker are accepted, and the
         // count alone separates this case from the next.
         r.turns.assign(8192, DiarizationTurn{0, 1, "spk-1"});
       },
       kAccepted},
      {"8193 turns",
       [](DiarizationResult& r) {
         r.turns.assign(8193, DiarizationTurn{0, 1, "spk-1"});
       },
       "more than 8192 turns"},
      {"speaker empty", [](DiarizationResult& r) { r.turns[0].speaker = ""; }, bad_speaker},
      {"speaker 0", [](DiarizationResult& r) { r.turns[0].speaker = "spk-0"; }, bad_speaker},
      {"speaker leading zero", [](DiarizationResult& r) { r.turns[0].speaker = "spk-01"; },
       bad_speaker},
      {"speaker sign", [](DiarizationResult& r) { r.turns[0].speaker = "spk-+1"; }, bad_speaker},
      {"speaker prefix case", [](DiarizationResult& r) { r.turns[0].speaker = "SPK-1"; },
       bad_speaker},
      {"speaker bare prefix", [](DiarizationResult& r) { r.turns[0].speaker = "spk-"; },
       bad_speaker},
      {"speaker 33",
       [](DiarizationResult& r) {
         // Numbering from 1 upwards keeps the "numbered next" rule satisfied until the last turn,
         // so the failure comes from 33 being out of range.
         r.turns.clear();
         for (int i = 1; i <= 33; ++i) r.turns.push_back({0, 1, "spk-" + std::to_string(i)});
       },
       bad_speaker},
      {"speaker 32",
       [](DiarizationResult& r) {
         // All 32 speakers have to be listed, because a lone "spk-32" would break the rule that a
         // new speaker takes the next number.
         r.turns.clear();
         for (int i = 1; i <= 32; ++i) r.turns.push_back({0, 1, "spk-" + std::to_string(i)});
       },
       kAccepted},
      {"start before previous start", [](DiarizationResult& r) { r.turns[2].start_ms = 3499; },
       "turn starts before the previous turn"},
      {"empty turn", [](DiarizationResult& r) { r.turns[1].end_ms = 3500; },
       "turn does not end after it starts"},
      {"end past recording", [](DiarizationResult& r) { r.turns[3].end_ms = 10002; },
       "turn ends after the recording"},
      {"speaker skipped", [](DiarizationResult& r) { r.turns[1].speaker = "spk-3"; },
       "new speaker is not numbered next"},
      {"first speaker not 1", [](DiarizationResult& r) { r.turns[0].speaker = "spk-2"; },
       "new speaker is not numbered next"},
  };
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(c.name);
    DiarizationResult r = valid_result();
    // Applied to a complete valid result, so a case states only what differs.
    c.change(r);
    EXPECT_EQ(outcome(diarization_problem(r, kNote)), c.expected);
  }
}

TEST(RecordingId, RecPrefixThenLowerCaseDigitsOrHyphensUpTo128Bytes) {
  // The last id is 4 + 124 = 128 bytes, the longest accepted. "rec--" shows that a hyphen alone is
  // enough after the prefix.
  const std::vector<std::string> good = {"rec-1", "rec--", "rec-1772704800123-beef",
                                         "rec-" + std::string(124, 'z')};
  for (const std::string& id : good) EXPECT_TRUE(is_recording_id(id)) << id;
  // The last id is 129 bytes, one too many. "rec-" is refused because something has to follow the
  // prefix, and "../rec-1" because the prefix has to come first.
  const std::vector<std::string> bad = {
      "",        "rec-",   "rec",    "Rec-1",    "rec-A",        "rec-a_b",
      "rec-a/b", "rec-1 ", " rec-1", "../rec-1", "rec-\xc3\xa9", "rec-" + std::string(125, 'z')};
  for (const std::string& id : bad) EXPECT_FALSE(is_recording_id(id)) << id;
  // Keeps is_recording_id usable in constant expressions; if it stopped being constexpr, the test
  // would no longer compile.
  static_assert(is_recording_id("rec-0"));
}

// The parser reports failure as an empty optional and not as 0, so a caller has to test the result
// before using the number.
TEST(SpeakerNumber, ParsesOnlyPlainNumbersOneToThirtyTwo) {
  EXPECT_EQ(speaker_number("spk-1"), 1u);
  EXPECT_EQ(speaker_number("spk-32"), 32u);
  // These cover 0 and 33 just outside the range, a leading zero, characters around the digits, a
  // missing hyphen and empty text. Refusing "spk-07" leaves each speaker a single spelling, so ids
  // can be compared as strings.
  for (const char* bad : {"spk-0", "spk-33", "spk-100", "spk-07", "spk-1a", "spk- 1", "spk1", ""})
    EXPECT_EQ(speaker_number(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace quendrile::note::local_recording
