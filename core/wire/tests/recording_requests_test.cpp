// Members of the on-device recording requests and their answers.
#include "core/wire/recording_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/wire/tests/support.h"

namespace quendrile::wire {
namespace {

namespace lr = note::local_recording;
using knowledge::Scope;
using testing::failure_of;
using testing::kParsed;
using testing::parse_as;
using testing::refused;

// The parentheses matter: they give 64 copies of the letter, the length of a SHA-256 digest in
// hex, while braces would make a string of two characters. It is defined first because the
// constants below are built from it as the program starts.
const std::string kSha(64, 'a');

// The window uses camelCase names, unlike the request around it. Its numbers agree with each
// other: at 16000 samples a second it covers the first of two seconds, so nextSample is half of
// totalSamples, done is false and the segment ends at 900 ms.
const std::string kWindow =
    R"({"schema":1,"recordingId":"rec-1","audioSha256":")" + kSha +
    R"(","sourceVersion":"s1","algorithmVersion":"a1","modelVersion":"m1","sampleRate":16000,)"
    R"("startSample":0,"nextSample":16000,"totalSamples":32000,"done":false,"language":"en",)"
    R"("boundary":"window","segments":[{"id":"s-1","startMs":0,"endMs":900,"text":"Hello"}],)"
    R"("diarization":false})";

// It shares the recording, digest, source version and sample total with the window above, but has
// its own algorithm and model versions.
const std::string kResult =
    R"({"schema":1,"recordingId":"rec-1","audioSha256":")" + kSha +
    R"(","sourceVersion":"s1","algorithmVersion":"d1","modelVersion":"m2","totalSamples":32000,)"
    R"("turns":[{"startMs":0,"endMs":900,"speaker":"spk-1"}]})";

// Provenance goes back to snake_case names, so the naming style changes between the nested records
// of one recording.
const std::string kProvenance =
    R"({"request_id":"r","source_version":"s1","transcript_digest":")" + kSha +
    R"(","transcript_revision":2,"template_ref":"t","template_version":"1",)"
    R"("depth_snapshot":{"depth":"short"},"provider":"p","model":"m","needs_review":true})";

// The cursor is pasted in as raw JSON, which lets a case send -1, 1.0 or null where a number
// belongs.
std::string checkpoint(const std::string& cursor) {
  return R"({"op":"recording_local_checkpoint","scope":{"kind":"device"},"note_id":"rec-1",)"
         R"("expected_generation":1,"expected_revision":0,"expected_cursor":)" +
         cursor + R"(,"expected_audio_sha256":")" + kSha + R"(","now":5,"window":)" + kWindow + "}";
}

// The argument is the whole expected_summary member with its trailing comma. An empty string
// leaves the member out, and passing it twice makes a duplicate; both are used in the refusals.
std::string summary(const std::string& expected) {
  return R"({"op":"recording_local_summary_apply","scope":{"kind":"device"},"note_id":"rec-1",)"
         R"("expected_generation":1,"expected_revision":2,)" +
         expected + R"("fields":{"summary":"S","todo":["a"]},"provenance":)" + kProvenance +
         R"(,"now":7})";
}

TEST(RecordingRequests, Members) {
  // The account inside a device scope has no effect, just as in the knowledge requests.
  const auto status = parse_as<RecordingLocalStatus>(
      R"({"op":"recording_local_status","scope":{"kind":"device","account":"x"},"note_id":"rec-1"})");
  EXPECT_EQ(status.scope, Scope::device());
  EXPECT_EQ(status.note_id, "rec-1");

  const auto resume = parse_as<RecordingLocalResume>(
      R"({"op":"recording_local_resume","scope":{"kind":"account","account":"a"},)"
      R"("note_id":"rec-1","expected_generation":-1,"now":-1})");
  EXPECT_EQ(resume.scope, Scope::for_account("a"));
  EXPECT_EQ(resume.expected_generation, -1);  // refused by the store, not by the parse
  EXPECT_EQ(resume.now, -1);
  // Generation 0 is read as given, so the parse does not treat it as missing.
  EXPECT_EQ(parse_as<RecordingLocalCancel>(
                R"({"op":"recording_local_cancel","scope":{"kind":"device"},"note_id":"rec-1",)"
                R"("expected_generation":0,"now":1})")
                .expected_generation,
            0);

  const auto cp = parse_as<RecordingLocalCheckpoint>(checkpoint("18446744073709551615"));
  // The cursor is unsigned over its full 64 bits; the generations and revisions beside it are
  // signed.
  EXPECT_EQ(cp.expected_cursor, UINT64_MAX);
  EXPECT_EQ(cp.expected_audio_sha256, kSha);
  EXPECT_EQ(cp.window.recording_id, "rec-1");
  EXPECT_EQ(cp.window.next_sample, 16000u);
  // The size is asserted first so that indexing the segment cannot go out of range.
  ASSERT_EQ(cp.window.segments.size(), 1u);
  EXPECT_EQ(cp.window.segments[0].text, "Hello");

  EXPECT_EQ(
      parse_as<RecordingLocalTranscriptGet>(
          R"({"op":"recording_local_transcript_get","scope":{"kind":"device"},"note_id":"r"})")
          .note_id,
      "r");
  EXPECT_EQ(
      parse_as<RecordingLocalSpeakerStatus>(
          R"({"op":"recording_local_speaker_status","scope":{"kind":"device"},"note_id":"r"})")
          .note_id,
      "r");

  // The result is parsed along with the request, so its turns are already typed values when the
  // caller gets them.
  const auto diarization = parse_as<RecordingLocalDiarizationApply>(
      R"({"op":"recording_local_diarization_apply","scope":{"kind":"device"},"note_id":"rec-1",)"
      R"("expected_generation":1,"expected_revision":1,"expected_audio_sha256":")" +
      kSha + R"(","expected_source_version":"s1","now":3,"result":)" + kResult + "}");
  EXPECT_EQ(diarization.expected_source_version, "s1");
  ASSERT_EQ(diarization.result.turns.size(), 1u);
  EXPECT_EQ(diarization.result.turns[0].speaker, "spk-1");

  // The expected summary must be present; null stands for no summary.
  const auto none = parse_as<RecordingLocalSummaryApply>(summary(R"("expected_summary":null,)"));
  // The null survives as a JSON value of its own, so a caller can tell it from an object; leaving
  // the member out is an error instead.
  EXPECT_EQ(none.expected_summary.kind, json::Kind::Null);
  EXPECT_EQ(none.fields.summary, "S");
  ASSERT_TRUE(none.fields.todo.has_value());
  EXPECT_EQ(none.fields.decisions, std::nullopt);
  EXPECT_EQ(none.provenance.transcript_revision, 2);
  EXPECT_EQ(none.now, 7);
  // An earlier summary is kept as a JSON tree, so its shape is not checked when the request is
  // read.
  const auto earlier =
      parse_as<RecordingLocalSummaryApply>(summary(R"("expected_summary":{"a":[1]},)"));
  EXPECT_EQ(earlier.expected_summary.kind, json::Kind::Object);
}

TEST(RecordingRequests, Refusals) {
  struct Case {
    std::string text;
    std::string failure;
  };
  // The failure for the incomplete window names only the inner member, recordingId, with no path
  // to it. A null cursor is refused: a checkpoint that starts at the beginning has to send 0. For
  // expected_summary the rule is the reverse, as null is fine and absence is not.
  const std::vector<Case> cases = {
      {R"({"op":"recording_local_status","note_id":"rec-1"})", refused("missing field `scope`")},
      {R"({"op":"recording_local_status","scope":{"kind":"device"},"note_id":null})",
       refused("invalid type: null, expected a string")},
      {R"({"op":"recording_local_resume","scope":{"kind":"device"},"note_id":"rec-1",)"
       R"("expected_generation":1.0,"now":1})",
       refused("invalid type: floating point `1.0`, expected i64")},
      {R"({"op":"recording_local_cancel","scope":{"kind":"device"},"note_id":"rec-1",)"
       R"("expected_generation":1})",
       refused("missing field `now`")},
      {checkpoint("-1"), refused("invalid value: integer `-1`, expected u64")},
      {checkpoint("1.0"), refused("invalid type: floating point `1.0`, expected u64")},
      {checkpoint("null"), refused("invalid type: null, expected u64")},
      {R"({"op":"recording_local_checkpoint","scope":{"kind":"device"},"note_id":"rec-1",)"
       R"("expected_generation":1,"expected_revision":0,"expected_cursor":0,)"
       R"("expected_audio_sha256":"x","now":1,"window":{"schema":1}})",
       refused("missing field `recordingId`")},
      {summary(""), refused("missing field `expected_summary`")},
      {summary(R"("expected_summary":null,"expected_summary":null,)"),
       refused("duplicate field `expected_summary`")},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_of(c.text), c.failure) << c.text;
}

TEST(RecordingAnswers, WrittenWithSortedKeys) {
  // Expected texts for the status and the transcript come from their own tree writers, so the
  // cases below test the wrapping and not the contents.
  const lr::Status status = lr::Status::never_started("rec-1", kSha);
  const std::string status_text = json::write_compact(lr::to_tree(status));
  lr::Transcript transcript;
  transcript.text = "Hello";
  const std::string transcript_text = json::write_compact(lr::to_tree(transcript));
  // There are 2 turns but one assignment and one speaker, so the counts must be written from these
  // fields and not taken from the length of the list.
  const storage::SpeakerStatusDiarization speakers{
      .assignments = {{"s-1", "spk-1", lr::SpeakerKind::Speaker}},
      .turn_count = 2,
      .speaker_count = 1};

  struct Case {
    json::Tree answer;
    std::string text;
  };
  // Members left out of the braces keep their defaults: the first speaker status shows
  // summary_stale as false, and the second shows done as false. A missing diarization is written
  // as null and not dropped, and applied sorts ahead of both status and transcript.
  const std::vector<Case> cases = {
      {answer::status(status), R"({"status":)" + status_text + "}"},
      {answer::window_applied(false, status), R"({"applied":false,"status":)" + status_text + "}"},
      {answer::transcript(transcript), R"({"transcript":)" + transcript_text + "}"},
      {answer::diarization_applied(true, transcript),
       R"({"applied":true,"transcript":)" + transcript_text + "}"},
      {answer::speaker_status({.diarization = std::nullopt, .revision = 3, .done = true}),
       R"({"speaker_status":{"diarization":null,"done":true,"revision":3,"summary_stale":false}})"},
      {answer::speaker_status({.diarization = speakers, .revision = 4, .summary_stale = true}),
       R"({"speaker_status":{"diarization":{"assignments":)" +
           json::write_compact(lr::to_tree(speakers.assignments)) +
           R"(,"speaker_count":1,"turn_count":2},"done":false,"revision":4,"summary_stale":true}})"},
      {answer::summary_applied(), R"({"applied":true})"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::write_compact(c.answer), c.text);
  // The cases above use status_text on both sides and would pass whatever it held, so its real
  // beginning is checked here: sorted keys, with null for an algorithm version that is not there
  // yet.
  EXPECT_TRUE(status_text.starts_with(R"({"algorithm_version":null,"audio_sha256":")"))
      << status_text;
}

}  // namespace
}  // namespace quendrile::wire
