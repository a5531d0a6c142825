/*
 * Checks how summary fields and provenance are read from JSON, down to the exact error text, and
 * how status, segments and speaker assignments become a transcript and the text its digest is
 * taken from. The fixtures are linked: three_segments() joined as plain text has the digest
 * kDigest, and kProvenance carries that digest with revision 3, while finished_status() has
 * revision 5. The staleness test rests on these links, because a stored summary counts as current
 * only while both revision and digest match. Changing a segment's text therefore means recomputing
 * kDigest and the labelled digest.
 */
#include "core/note/recording/summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/note/recording/tests/test_support.h"

namespace quendrile::note::local_recording {
namespace {

using testing::failure_of;
using testing::kNoError;
using testing::replaced;

// Parses the text to held JSON and turns that into the record; a failure in either step reaches
// the failure_of call around it.
SummaryFields read_fields(std::string_view text) {
  return SummaryFields::json_record().from_held(json::parse_held(text));
}
SummaryProvenance read_provenance(std::string_view text) {
  return SummaryProvenance::json_record().from_held(json::parse_held(text));
}

TEST(SummaryFieldsJson, Reading) {
  struct Case {
    std::string name;
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"summary only", R"({"summary":"S"})", kNoError},
      {"null lists", R"({"summary":"S","todo":null,"decisions":null,"outline":null})", kNoError},
      {"lists of any values", R"({"todo":[1,"a",null,{"k":[]}],"summary":"S","outline":[]})",
       kNoError},
      {"null summary", R"({"summary":null})", "invalid type: null, expected a string"},
      {"no summary", R"({"todo":[]})", "missing field `summary`"},
      {"unknown key", R"({"summary":"S","notes":[]})",
       "unknown field `notes`, expected one of `summary`, `todo`, `decisions`, `outline`"},
      {"repeated key", R"({"summary":"S","todo":[],"todo":[]})", "duplicate field `todo`"},
      {"list as object", R"({"summary":"S","todo":{}})", "invalid type: map, expected a sequence"},
      {"array with summary only", R"(["S"])", kNoError},
      {"array with all four", R"(["S",[],null,[1]])", kNoError},
      {"empty array", R"([])", "invalid length 0, expected struct SummaryFields with 4 elements"},
      {"array of five", R"(["S",[],[],[],[]])",
       "invalid length 5, expected 4 elements in sequence"},
      {"text", R"("S")", "invalid type: string \"S\", expected struct SummaryFields"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A successful read must give kNoError. EXPECT, not ASSERT, lets the remaining cases run after
    // a mismatch.
    EXPECT_EQ(failure_of([&] { read_fields(c.text); }), c.error);
  }
}

TEST(SummaryFieldsJson, ValuesAndApply) {
  // Position picks the field here: the third value is null and the fourth is missing, and both
  // must read as no value, not as an empty list.
  const SummaryFields f = read_fields(R"(["Sum",[1,"two"],null])");
  EXPECT_EQ(f.summary, "Sum");
  ASSERT_TRUE(f.todo.has_value());
  EXPECT_EQ(json::write_compact(json::Tree(*f.todo)), R"([1,"two"])");
  EXPECT_FALSE(f.decisions.has_value());
  EXPECT_FALSE(f.outline.has_value());

  std::map<std::string, json::Tree> note_fields;
  note_fields["decisions"] = json::Tree::array({"kept"});
  note_fields["todo"] = json::Tree::array({"old"});
  apply(f, note_fields);
  EXPECT_EQ(json::write_compact(json::Tree(note_fields)),
            R"({"decisions":["kept"],"summary":"Sum","todo":[1,"two"]})");

  // Unlike apply, writing the record keeps absent lists as null, and the keys follow field order
  // instead of sorted order.
  EXPECT_EQ(SummaryFields::json_record().to_text(f),
            R"({"summary":"Sum","todo":[1,"two"],"decisions":null,"outline":null})");
}

// SHA-256 of the plain text of three_segments(), three lines joined by line feeds; the SummaryText
// test checks that link.
const std::string kDigest = "fe451b65d83e8bed908c783835f3f8f2784a1bb325de5a7afac50e87944eced1";
// The snapshot's keys stand as b, a, so the round trip below can show that they come out sorted.
// The cases swap fragments of this text through replaced(), which expects a fragment to occur
// exactly once.
const std::string kProvenance =
    R"({"request_id":"req-1","org_id":"org-1","dept_id":null,"source_version":"sha256:x",)"
    R"("transcript_digest":")" +
    kDigest +
    R"(","transcript_revision":3,"template_ref":"tpl","template_version":"2",)"
    R"("depth_snapshot":{"b":1,"a":[true,null]},"provider":"local","model":"qwen","needs_review":true})";

TEST(SummaryProvenanceJson, Reading) {
  const std::string p = kProvenance;
  struct Case {
    std::string name;
    std::string text;
    std::string error;
  };
  // org_id and dept_id may be missing or null; depth_snapshot may be null but not missing. With
  // provider and model both gone, the error names provider, the earlier field. The revision is a
  // signed 64-bit integer: -1 reads, 9223372036854775808 is one past the largest value, and 3.0 is
  // refused although it is whole. The array form needs all twelve values because the last,
  // needs_review, is required, so eleven fail where a short SummaryFields array may pass.
  const std::vector<Case> cases = {
      {"complete", p, kNoError},
      {"without org and dept", replaced(p, R"("org_id":"org-1","dept_id":null,)", ""), kNoError},
      {"null snapshot", replaced(p, R"({"b":1,"a":[true,null]})", "null"), kNoError},
      {"no snapshot", replaced(p, R"("depth_snapshot":{"b":1,"a":[true,null]},)", ""),
       "missing field `depth_snapshot`"},
      {"no provider nor model", replaced(p, R"("provider":"local","model":"qwen",)", ""),
       "missing field `provider`"},
      {"revision beyond i64",
       replaced(p, R"("transcript_revision":3)", R"("transcript_revision":9223372036854775808)"),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"revision 3.0", replaced(p, R"("transcript_revision":3)", R"("transcript_revision":3.0)"),
       "invalid type: floating point `3.0`, expected i64"},
      {"revision -1", replaced(p, R"("transcript_revision":3)", R"("transcript_revision":-1)"),
       kNoError},
      {"needs_review false", replaced(p, R"("needs_review":true)", R"("needs_review":false)"),
       kNoError},
      {"needs_review as text", replaced(p, R"("needs_review":true)", R"("needs_review":"yes")"),
       "invalid type: string \"yes\", expected a boolean"},
      {"null request id", replaced(p, R"("request_id":"req-1")", R"("request_id":null)"),
       "invalid type: null, expected a string"},
      {"org id as number", replaced(p, R"("org_id":"org-1")", R"("org_id":5)"),
       "invalid type: integer `5`, expected a string"},
      {"unknown key", replaced(p, R"("model":"qwen",)", R"("model":"qwen","Model":"x",)"),
       "unknown field `Model`, expected one of `request_id`, `org_id`, `dept_id`, "
       "`source_version`, `transcript_digest`, `transcript_revision`, `template_ref`, "
       "`template_version`, `depth_snapshot`, `provider`, `model`, `needs_review`"},
      {"repeated key", replaced(p, R"("model":"qwen",)", R"("model":"qwen","model":"qwen",)"),
       "duplicate field `model`"},
      {"array of twelve", R"(["r",null,null,"s","d",0,"t","v",{},"p","m",true])", kNoError},
      {"array of eleven", R"(["r",null,null,"s","d",0,"t","v",{},"p","m"])",
       "invalid length 11, expected struct SummaryProvenance with 12 elements"},
      {"array of thirteen", R"(["r",null,null,"s","d",0,"t","v",{},"p","m",true,1])",
       "invalid length 13, expected 12 elements in sequence"},
      {"number", "1", "invalid type: integer `1`, expected struct SummaryProvenance"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of([&] { read_provenance(c.text); }), c.error);
  }
}

TEST(SummaryProvenanceJson, StoredTextRoundTrip) {
  // org_id is removed from the input but must come back as an explicit null, so the stored text
  // has the same keys whether or not a value was given.
  const SummaryProvenance read = read_provenance(replaced(kProvenance, R"("org_id":"org-1",)", ""));
  EXPECT_FALSE(read.org_id.has_value());
  EXPECT_EQ(read.transcript_revision, 3);
  const std::string stored = to_stored_text(read);
  // Two orders meet in this text: the record's own fields keep their field order, while the keys
  // inside depth_snapshot are sorted, a before b.
  EXPECT_EQ(stored,
            R"({"request_id":"req-1","org_id":null,"dept_id":null,"source_version":"sha256:x",)"
            R"("transcript_digest":")" +
                kDigest +
                R"(","transcript_revision":3,"template_ref":"tpl","template_version":"2",)"
                R"("depth_snapshot":{"a":[true,null],"b":1},"provider":"local","model":"qwen",)"
                R"("needs_review":true})");

  SummaryProvenance negative = read;
  // These values stress the writer: a negative revision, a JSON null snapshot, and an id made of
  // q, a quote, a backslash and a line feed, the last three of which must be escaped.
  negative.transcript_revision = -7;
  negative.depth_snapshot = nullptr;
  negative.request_id = "q\"\\\n";
  const std::string text = to_stored_text(negative);
  EXPECT_NE(text.find(R"("request_id":"q\"\\\n")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("transcript_revision":-7,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("depth_snapshot":null,)"), std::string::npos) << text;
  // Reading the text and writing it again must give the same bytes, which covers the escapes and
  // the null in both directions.
  EXPECT_EQ(to_stored_text(provenance_from_stored_text(text)), text);
}

TEST(SummaryProvenanceJson, StoredTextTrailingCharacters) {
  // Only the four JSON whitespace characters may follow the value: space, tab, carriage return and
  // line feed.
  for (const char* tail : {"", "\n", " \t\r\n"})
    EXPECT_EQ(failure_of([&] { provenance_from_stored_text(kProvenance + tail); }), kNoError);
  // A vertical tab and the UTF-8 no-break space (C2 A0) are blank to a reader but not JSON
  // whitespace, and {} would be a second value. Only the fact of a failure is checked, not its
  // text.
  for (const char* tail : {"x", "\v", "\xC2\xA0", "{}"})
    EXPECT_NE(failure_of([&] { provenance_from_stored_text(kProvenance + tail); }), kNoError)
        << tail;
}

TEST(StatusAnswer, NeverStarted) {
  // The recording id also fills note_id in the answer, and the second argument becomes
  // audio_sha256. Counters start at 0, and what is not yet known is written as null instead of
  // being left out.
  const Status s = Status::never_started("rec-9", std::string(64, 'c'));
  EXPECT_EQ(s.recording_id, "rec-9");
  EXPECT_EQ(json::write_compact(to_tree(s)),
            R"({"algorithm_version":null,"audio_sha256":")" + std::string(64, 'c') +
                R"(","cancelled":false,"done":false,"generation":0,"model_version":null,)"
                R"("next_sample":0,"note_id":"rec-9","recording_id":"rec-9","revision":0,)"
                R"("source_version":null,"total_samples":null})");

  // generation is signed, while total_samples must hold the largest unsigned 64-bit value without
  // turning into a floating point number. total_samples sorts last, so its pattern ends with the
  // closing brace.
  Status later = s;
  later.generation = -1;
  later.total_samples = 18446744073709551615u;
  later.source_version = "sv";
  const std::string text = json::write_compact(to_tree(later));
  EXPECT_NE(text.find(R"("generation":-1,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("total_samples":18446744073709551615})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("source_version":"sv",)"), std::string::npos) << text;
}

// Only b has a channel, "left", which lets the Transcript test see that build_transcript does not
// pass it on.
std::vector<WindowSegment> three_segments() {
  return {{"a", 0, 1000, "Hello", std::nullopt, std::nullopt},
          {"b", 1000, 2000, "Both talk", std::nullopt, "left"},
          {"c", 2000, 3000, "Noise", std::nullopt, std::nullopt}};
}

// One assignment for each kind, matched to segments by id; only a has a speaker id. The turn and
// speaker counts are set by hand and not derived from the assignments.
DiarizationInfo three_assignments() {
  DiarizationInfo info;
  info.algorithm_version = "diar-1";
  info.model_version = "seg+emb";
  info.turn_count = 4;
  info.speaker_count = 2;
  info.assignments = {{"a", "spk-1", SpeakerKind::Speaker},
                      {"b", std::nullopt, SpeakerKind::Mixed},
                      {"c", std::nullopt, SpeakerKind::Unknown}};
  return info;
}

// A finished recording: next_sample has reached total_samples and done is set. Revision 5 differs
// from the 3 in kProvenance, so a test that needs a match must set it.
Status finished_status() {
  Status s = Status::never_started("rec-1", std::string(64, 'a'));
  s.generation = 1;
  s.revision = 5;
  s.next_sample = 48000;
  s.total_samples = 48000;
  s.source_version = "sha256:x";
  s.algorithm_version = "win-1";
  s.model_version = "ggml-base.bin";
  s.done = true;
  return s;
}

TEST(SummaryText, PlainAndWithSpeakers) {
  // Digests computed with sha256sum over the expected texts.
  const std::vector<WindowSegment> segments = three_segments();
  // Segments are joined by single line feeds with none at the end; an extra one would change the
  // digest.
  EXPECT_EQ(summary_text(segments, std::nullopt), "Hello\nBoth talk\nNoise");
  EXPECT_EQ(transcript_digest(summary_text(segments, std::nullopt)), kDigest);

  // The label is part of the digested text, so the same words with and without speakers give
  // different digests.
  const std::string labelled = summary_text(segments, three_assignments());
  EXPECT_EQ(labelled, "Speaker 1: Hello\nMixed speakers: Both talk\nUnknown speaker: Noise");
  EXPECT_EQ(transcript_digest(labelled),
            "aa15fa8d1501ece3f5d1c0ac929222cc19bdbea6cf802e5a2fb7901f035d88b3");

  EXPECT_EQ(summary_text({}, std::nullopt), "");
  EXPECT_EQ(transcript_digest(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  // A speaker id wins over the kind; a segment without assignment is unknown.
  DiarizationInfo odd = three_assignments();
  // speaker_count is still 2 here, so the 12 in the expected label can come only from the id
  // spk-12.
  odd.assignments[1] = {"b", "spk-12", SpeakerKind::Mixed};
  odd.assignments.pop_back();
  EXPECT_EQ(summary_text(segments, odd),
            "Speaker 1: Hello\nSpeaker 12: Both talk\nUnknown speaker: Noise");
}

TEST(SpeakerCount, HighestValidNumber) {
  EXPECT_EQ(speaker_count({}), 0u);
  // The result is the highest number, not how many speakers there are: three turns give 10. The
  // comparison is numeric, since as text spk-3 would sort after spk-10.
  EXPECT_EQ(speaker_count({{0, 1, "spk-2"}, {0, 1, "spk-10"}, {0, 1, "spk-3"}}), 10u);
  // An id that does not qualify is ignored without an error: 33 is too high, 01 has a leading zero
  // and x has no prefix, which leaves 0.
  EXPECT_EQ(speaker_count({{0, 1, "spk-33"}, {0, 1, "spk-01"}, {0, 1, "x"}}), 0u);
}

TEST(Transcript, WithoutSeparation) {
  // Without speaker assignments summary_text equals text, so the digest is the plain kDigest.
  const Transcript t =
      build_transcript(finished_status(), three_segments(), std::nullopt, std::nullopt);
  EXPECT_EQ(t.text, "Hello\nBoth talk\nNoise");
  EXPECT_EQ(t.summary_text, t.text);
  EXPECT_EQ(t.transcript_digest, kDigest);
  EXPECT_EQ(t.revision, 5);
  EXPECT_TRUE(t.done);
  EXPECT_EQ(t.source_version, "sha256:x");
  EXPECT_FALSE(t.diarization.has_value());
  EXPECT_FALSE(t.summary_stale);
  // The input segment had the channel "left"; the transcript clears it, and the JSON below shows
  // null.
  EXPECT_EQ(t.segments[1].channel, std::nullopt);

  const json::Tree tree = to_tree(t);
  std::vector<std::string> keys;
  for (const auto& [key, value] : tree.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"algorithm_version", "diarization", "done", "model_version",
                                      "revision", "segments", "source_version", "summary_stale",
                                      "summary_text", "text", "transcript_digest"}));
  // The key stays present with a null value, so a consumer can tell "no separation" without
  // testing for a missing key.
  EXPECT_TRUE(tree["diarization"].is_null());
  EXPECT_EQ(
      json::write_compact(tree["segments"][1]),
      R"({"channel":null,"endMs":2000,"id":"b","speaker":null,"startMs":1000,"text":"Both talk"})");
}

TEST(Transcript, WithSeparation) {
  // Speaker labels go into summary_text only; text stays plain. A segment gets a speaker only
  // where its assignment has an id, so b and c stay empty and their kinds appear just in the
  // diarization part.
  const Transcript t =
      build_transcript(finished_status(), three_segments(), three_assignments(), std::nullopt);
  EXPECT_EQ(t.text, "Hello\nBoth talk\nNoise");
  EXPECT_EQ(t.summary_text, "Speaker 1: Hello\nMixed speakers: Both talk\nUnknown speaker: Noise");
  EXPECT_EQ(t.segments[0].speaker, "spk-1");
  EXPECT_EQ(t.segments[1].speaker, std::nullopt);
  EXPECT_EQ(t.segments[2].speaker, std::nullopt);
  EXPECT_EQ(json::write_compact(to_tree(t)["diarization"]),
            R"({"algorithm_version":"diar-1","assignments":[)"
            R"({"kind":"speaker","segment_id":"a","speaker":"spk-1"},)"
            R"({"kind":"mixed","segment_id":"b","speaker":null},)"
            R"({"kind":"unknown","segment_id":"c","speaker":null}],)"
            R"("model_version":"seg+emb","speaker_count":2,"turn_count":4})");
}

TEST(Transcript, SummaryStaleness) {
  const SummaryProvenance current = read_provenance(kProvenance);  // revision 3, kDigest
  const std::string stored = to_stored_text(current);
  struct Case {
    std::string name;
    std::optional<std::string> stored;
    std::int64_t revision;
    std::string digest;
    bool stale;
  };
  // Nothing stored is not stale, as there is no summary to be out of date. Stored text that cannot
  // be read counts as stale instead of failing: a trailing x breaks the JSON rule, and {} lacks
  // the required fields. A trailing line feed is allowed.
  const std::vector<Case> cases = {
      {"nothing stored", std::nullopt, 3, kDigest, false},
      {"matches", stored, 3, kDigest, false},
      {"matches with line feed", stored + "\n", 3, kDigest, false},
      {"other revision", stored, 4, kDigest, true},
      {"other digest", stored, 3, std::string(64, '0'), true},
      {"unreadable", stored + "x", 3, kDigest, true},
      {"not provenance", std::string("{}"), 3, kDigest, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(summary_stale(c.stored, c.revision, c.digest), c.stale);
  }

  // With revision 3 the stored provenance matches the plain transcript in both revision and
  // digest.
  Status at_three = finished_status();
  at_three.revision = 3;
  EXPECT_FALSE(build_transcript(at_three, three_segments(), std::nullopt, stored).summary_stale);
  // The revision still matches, but the labels change summary_text and with it the digest, so
  // adding speaker separation alone makes the summary stale.
  EXPECT_TRUE(
      build_transcript(at_three, three_segments(), three_assignments(), stored).summary_stale);
}

}  // namespace
}  // namespace quendrile::note::local_recording
