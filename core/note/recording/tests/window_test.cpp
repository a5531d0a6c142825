/*
 * Checks that a window and a diarization result are read strictly from JSON, written back as one
 * fixed byte form, and given a receipt that is the SHA-256 of those bytes. Text goes through
 * json::parse_held and deserialize into a value, then through serialize and receipt. The differing
 * input forms of one window must therefore end in the same receipt. Most failure cases are kGolden
 * or kResult with one fragment swapped, so editing either text can break cases far below it.
 */
#include "core/note/recording/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/note/recording/sha256.h"
#include "core/note/recording/tests/test_support.h"

namespace quendrile::note::local_recording {
namespace {

using testing::failure_of;
using testing::replaced;

// The receipt text of one fixed window, written out by hand. Its SHA-256 was computed
// outside this code (printf '%s' '<text>' | sha256sum).
constexpr std::string_view kGolden =
    R"json({"schema":1,"recordingId":"rec-7f3a-01","audioSha256":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08","sourceVersion":"sha256:9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08","algorithmVersion":"windowed-whisper/1.2","modelVersion":"ggml-base.bin","sampleRate":16000,"startSample":480000,"nextSample":960000,"totalSamples":4294967296,"done":false,"language":"ko","boundary":"silence","segments":[{"id":"0123456789abcdef0123456789abcdef","startMs":30000,"endMs":32500,"text":"안녕 \"Vireo\"\n\tA/B\\C\u0001","speaker":null,"channel":null},{"id":"seg_2","startMs":32500,"endMs":60000,"text":"Next","speaker":null,"channel":null}],"diarization":false})json";
// Must change together with kGolden: the digest covers each byte, so even a moved comma or a space
// gives another value.
constexpr std::string_view kGoldenSha256 =
    "e88446f1ee6819ab67ac85f498194f4cb6a845c0cce2aa48a5e94d0addadc408";

// The same window as other writers may send it.
const std::vector<std::string> kGoldenInputs = {
    std::string(kGolden),
    // Segments without "speaker" and "channel".
    R"json({"schema":1,"recordingId":"rec-7f3a-01","audioSha256":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08","sourceVersion":"sha256:9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08","algorithmVersion":"windowed-whisper/1.2","modelVersion":"ggml-base.bin","sampleRate":16000,"startSample":480000,"nextSample":960000,"totalSamples":4294967296,"done":false,"language":"ko","boundary":"silence","segments":[{"id":"0123456789abcdef0123456789abcdef","startMs":30000,"endMs":32500,"text":"안녕 \"Vireo\"\n\tA/B\\C\u0001"},{"id":"seg_2","startMs":32500,"endMs":60000,"text":"Next"}],"diarization":false})json",
    // Members reversed, indented, with escapes the writer does not use.
    R"json(
    {
      "diarization" : false,
      "segments" : [
        { "channel": null, "speaker": null, "text": "\uC548\uB155 \"Vireo\"\n\u0009A\/B\\C\u0001",
          "endMs": 32500, "startMs": 30000, "id": "0123456789abcdef0123456789abcdef" },
        { "text": "N\u0065xt", "endMs": 60000, "startMs": 32500, "id": "seg_2" }
      ],
      "boundary" : "silence", "language" : "ko", "done" : false,
      "totalSamples" : 4294967296, "nextSample" : 960000, "startSample" : 480000,
      "sampleRate" : 16000, "modelVersion" : "ggml-base.bin",
      "algorithmVersion" : "windowed-whisper\/1.2",
      "sourceVersion" : "sha256:9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
      "audioSha256" : "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
      "recordingId" : "rec-7f3a-01", "schema" : 1
    }
    )json",
    // The array form.
    R"json([1,"rec-7f3a-01","9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08","sha256:9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08","windowed-whisper/1.2","ggml-base.bin",16000,480000,960000,4294967296,false,"ko","silence",[["0123456789abcdef0123456789abcdef",30000,32500,"안녕 \"Vireo\"\n\tA/B\\C\u0001",null,null],{"id":"seg_2","startMs":32500,"endMs":60000,"text":"Next"}],false])json",
};

// Parsing and reading are joined here so that the tables can pass raw text and compare whichever
// failure comes out.
Window read_window(std::string_view text) { return Window::deserialize(json::parse_held(text)); }
DiarizationResult read_result(std::string_view text) {
  return DiarizationResult::deserialize(json::parse_held(text));
}

// Fixed literals for the empty input and "abc" anchor the hash itself; later tests compare
// receipts with sha256_hex and would not notice if both were wrong in the same way.
TEST(Sha256, KnownVectors) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(WindowGolden, EveryInputFormGivesTheSameBytesAndReceipt) {
  for (const std::string& input : kGoldenInputs) {
    SCOPED_TRACE(input);
    const Window window = read_window(input);
    EXPECT_EQ(serialize(window), kGolden);
    EXPECT_EQ(receipt(window), kGoldenSha256);
  }
}

TEST(WindowGolden, ReadsTheValues) {
  const Window w = read_window(kGolden);
  EXPECT_EQ(w.schema, 1u);
  EXPECT_EQ(w.recording_id, "rec-7f3a-01");
  // 4294967296 is 2^32, one more than 32 bits can hold, so a narrowed field would read as 0 here.
  EXPECT_EQ(w.total_samples, 4294967296u);
  EXPECT_EQ(w.start_sample, 480000u);
  EXPECT_FALSE(w.done);
  ASSERT_EQ(w.segments.size(), 2u);
  EXPECT_EQ(w.segments[0].text, "안녕 \"Vireo\"\n\tA/B\\C\x01");
  EXPECT_EQ(w.segments[0].speaker, std::nullopt);
  // Times are in milliseconds and positions in samples: at 16000 samples a second, start 480000 is
  // 30000 ms and next 960000 is 60000 ms, the outer edges of the two segments.
  EXPECT_EQ(w.segments[1].start_ms, 32500u);
}

TEST(WindowWriter, EscapesOnlyQuotesBackslashesAndControls) {
  WindowSegment segment;
  segment.id = "s";
  segment.text = std::string("\b\f\r\x1f\x7f/é", 8);
  segment.speaker = "spk-1";
  EXPECT_EQ(serialize(segment),
            "{\"id\":\"s\",\"startMs\":0,\"endMs\":0,\"text\":\"\\b\\f\\r\\u001f\x7f/é\","
            "\"speaker\":\"spk-1\",\"channel\":null}");
}

TEST(WindowWriter, EmptyListsAndLargestNumbers) {
  Window w = read_window(kGolden);
  w.segments.clear();
  // The largest unsigned 64-bit value must be written in full digits and read back unchanged;
  // passing through a double would lose the low digits.
  w.total_samples = 18446744073709551615u;
  w.done = true;
  const std::string text = serialize(w);
  EXPECT_NE(text.find(R"("totalSamples":18446744073709551615,"done":true,)"), std::string::npos);
  EXPECT_NE(text.find(R"("segments":[],"diarization":false})"), std::string::npos);
  // The whole value is compared, so the empty list, the done flag and the large number all have to
  // survive the round trip.
  EXPECT_EQ(read_window(text), w);
}

TEST(WindowReader, RefusesBadShapes) {
  // replaced() takes a std::string, to which a string_view does not convert by itself, so one
  // explicit copy serves the cases.
  const std::string golden(kGolden);
  struct Case {
    std::string name;
    std::string text;
    std::string error;
  };
  // Fragments carry neighbouring text where the bare member occurs twice, as "speaker":null does.
  // With boundary and schema both missing, schema is named because field order decides.
  // 18446744073709551616 is 2^64, too large for an integer, so it arrives as floating point, as
  // 1e3 does. For the map case, the old list moves under a key x to keep the JSON well formed, and
  // the error for segments comes first. A segment object may omit speaker and channel, but a
  // segment array needs all six values.
  const std::vector<Case> cases = {
      {"not an object", "\"window\"", "invalid type: string \"window\", expected struct Window"},
      {"null", "null", "invalid type: null, expected struct Window"},
      {"missing language", replaced(golden, R"("language":"ko",)", ""), "missing field `language`"},
      {"missing diarization", replaced(golden, R"(,"diarization":false)", ""),
       "missing field `diarization`"},
      {"first missing in key order",
       replaced(replaced(golden, R"("boundary":"silence",)", ""), R"("schema":1,)", ""),
       "missing field `schema`"},
      {"null language", replaced(golden, R"("language":"ko")", R"("language":null)"),
       "invalid type: null, expected a string"},
      {"negative position", replaced(golden, R"("startSample":480000)", R"("startSample":-1)"),
       "invalid value: integer `-1`, expected u64"},
      {"fraction", replaced(golden, R"("startSample":480000)", R"("startSample":1.0)"),
       "invalid type: floating point `1.0`, expected u64"},
      {"exponent", replaced(golden, R"("startSample":480000)", R"("startSample":1e3)"),
       "invalid type: floating point `1000.0`, expected u64"},
      {"position beyond u64",
       replaced(golden, R"("startSample":480000)", R"("startSample":18446744073709551616)"),
       "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {"schema beyond u32", replaced(golden, R"("schema":1)", R"("schema":4294967296)"),
       "invalid value: integer `4294967296`, expected u32"},
      {"done as text", replaced(golden, R"("done":false)", R"("done":"true")"),
       "invalid type: string \"true\", expected a boolean"},
      {"duplicate key, same value", replaced(golden, R"("schema":1,)", R"("schema":1,"schema":1,)"),
       "duplicate field `schema`"},
      {"key in other case", replaced(golden, R"("schema":1,)", R"("Schema":1,)"),
       "unknown field `Schema`, expected one of `schema`, `recordingId`, `audioSha256`, "
       "`sourceVersion`, `algorithmVersion`, `modelVersion`, `sampleRate`, `startSample`, "
       "`nextSample`, `totalSamples`, `done`, `language`, `boundary`, `segments`, "
       "`diarization`"},
      {"segment speaker as number",
       replaced(golden, R"("text":"Next","speaker":null)", R"("text":"Next","speaker":7)"),
       "invalid type: integer `7`, expected a string"},
      {"segment unknown key",
       replaced(golden, R"("text":"Next",)", R"("text":"Next","lang":"ko",)"),
       "unknown field `lang`, expected one of `id`, `startMs`, `endMs`, `text`, `speaker`, "
       "`channel`"},
      {"segment missing text", replaced(golden, R"("text":"Next",)", ""), "missing field `text`"},
      {"segment not a record", replaced(golden, R"(,{"id":"seg_2")", R"(,7,{"id":"seg_2")"),
       "invalid type: integer `7`, expected struct WindowSegment"},
      {"segments not a list", replaced(golden, R"("segments":[)", R"("segments":{"a":1},"x":[)"),
       "invalid type: map, expected a sequence"},
      {"segment array without optional values",
       replaced(
           golden,
           R"({"id":"seg_2","startMs":32500,"endMs":60000,"text":"Next","speaker":null,"channel":null})",
           R"(["seg_2",32500,60000,"Next"])"),
       "invalid length 4, expected struct WindowSegment with 6 elements"},
      {"short array", R"([1,"rec-1"])",
       "invalid length 2, expected struct Window with 15 elements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The message is compared in full, so the wording, the field order in the lists and the number
    // format are all pinned.
    EXPECT_EQ(failure_of([&] { read_window(c.text); }), c.error);
  }
}

// Reading checks only shape, types and number ranges. A well-typed schema, sample rate or boundary
// passes through unchanged, so code that needs particular values must check them after reading.
TEST(WindowReader, AcceptsValuesTheStoreRefuses) {
  std::string text(kGolden);
  text = replaced(text, R"("schema":1)", R"("schema":2)");
  text = replaced(text, R"("sampleRate":16000)", R"("sampleRate":44100)");
  text = replaced(text, R"("boundary":"silence")", R"("boundary":"anything")");
  const Window w = read_window(text);
  EXPECT_EQ(w.schema, 2u);
  EXPECT_EQ(w.sample_rate, 44100u);
  EXPECT_EQ(w.boundary, "anything");
}

TEST(WindowReader, ArrayFormTooLong) {
  // Index 3 is the array form, so reordering kGoldenInputs would break this test. The swapped
  // fragment is the end of the segment list and the diarization flag; one more value makes 16.
  std::string text(kGoldenInputs[3]);
  text = replaced(text, "],false]", "],false,true]");
  EXPECT_EQ(failure_of([&] { read_window(text); }),
            "invalid length 16, expected 15 elements in sequence");
}

// Compact and in the writer's field order, because serialize must reproduce it byte for byte. The
// turns overlap from 3500 to 4000 ms, which the reader accepts.
constexpr std::string_view kResult =
    R"json({"schema":1,"recordingId":"rec-1","audioSha256":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08","sourceVersion":"sha256:0","algorithmVersion":"pyannote-3.1","modelVersion":"seg+emb","totalSamples":160000,"turns":[{"startMs":0,"endMs":4000,"speaker":"spk-1"},{"startMs":3500,"endMs":10000,"speaker":"spk-2"}]})json";

TEST(DiarizationResultJson, ReadsAndWritesBack) {
  const DiarizationResult r = read_result(kResult);
  ASSERT_EQ(r.turns.size(), 2u);
  EXPECT_EQ(r.turns[1], (DiarizationTurn{3500, 10000, "spk-2"}));
  EXPECT_EQ(serialize(r), kResult);
  // The receipt is the digest of the serialized text, which the line above has shown to equal
  // kResult.
  EXPECT_EQ(receipt(r), sha256_hex(kResult));

  // A result without turns is valid: the list is written as [] and reads back as an empty list,
  // whereas a missing or null list is refused below.
  DiarizationResult empty = r;
  empty.turns.clear();
  const std::string text = serialize(empty);
  EXPECT_TRUE(text.ends_with(R"("totalSamples":160000,"turns":[]})")) << text;
  EXPECT_EQ(read_result(text), empty);
}

TEST(DiarizationResultJson, RefusesBadShapes) {
  const std::string result(kResult);
  struct Case {
    std::string name;
    std::string text;
    std::string error;
  };
  // These records have no optional members: a null speaker is refused here, although a window
  // segment may have one, and sampleRate is a window key that counts as unknown. The case without
  // turns cuts the text before that member and closes the object again. In the null case, the old
  // list moves under a key y so that the text still parses.
  const std::vector<Case> cases = {
      {"helper's sampleRate key",
       replaced(result, R"("totalSamples":160000,)",
                R"("totalSamples":160000,"sampleRate":16000,)"),
       "unknown field `sampleRate`, expected one of `schema`, `recordingId`, `audioSha256`, "
       "`sourceVersion`, `algorithmVersion`, `modelVersion`, `totalSamples`, `turns`"},
      {"null speaker", replaced(result, R"("speaker":"spk-2")", R"("speaker":null)"),
       "invalid type: null, expected a string"},
      {"missing turns", result.substr(0, result.find(R"(,"turns")")) + "}",
       "missing field `turns`"},
      {"turn missing speaker", replaced(result, R"(,"speaker":"spk-2")", ""),
       "missing field `speaker`"},
      {"turn repeated key",
       replaced(result, R"("startMs":3500,)", R"("startMs":3500,"startMs":3500,)"),
       "duplicate field `startMs`"},
      {"turn as short array",
       replaced(result, R"({"startMs":0,"endMs":4000,"speaker":"spk-1"})", R"([0,4000])"),
       "invalid length 2, expected struct DiarizationTurn with 3 elements"},
      {"turn as text", replaced(result, R"({"startMs":0,"endMs":4000,"speaker":"spk-1"})", "\"t\""),
       "invalid type: string \"t\", expected struct DiarizationTurn"},
      {"turns null", replaced(result, R"("turns":[)", R"("turns":null,"y":[)"),
       "invalid type: null, expected a sequence"},
      {"not an object", "true", "invalid type: boolean `true`, expected struct DiarizationResult"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of([&] { read_result(c.text); }), c.error);
  }
}

TEST(WindowSegmentTree, HasSixKeysSorted) {
  // The tree form sorts its keys, channel first, whereas serialize starts with id. The two texts
  // differ in their bytes, so a digest of the tree form would not match one taken over serialize's
  // output.
  WindowSegment s{"a1", 5, 9, "hi", "spk-2", std::nullopt};
  EXPECT_EQ(json::write_compact(to_tree(s)),
            R"({"channel":null,"endMs":9,"id":"a1","speaker":"spk-2","startMs":5,"text":"hi"})");
}

}  // namespace
}  // namespace quendrile::note::local_recording
