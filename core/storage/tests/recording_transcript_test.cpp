// Speaker assignment of transcript segments, and the transcript and speaker status reads.
#include "core/storage/src/recording_transcript.h"

#include <gtest/gtest.h>

#include "core/note/recording/sha256.h"
#include "core/storage/tests/knowledge_support.h"
#include "core/storage/tests/recording_support.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

namespace rec = note::local_recording;
using recording_transcript::SegmentBounds;
using recording_transcript::StoredTurn;
using testing::error_of;
using testing::kDevice;

// One row of the threshold table. expected runs parallel to segments: entry i is the kind and
// speaker id wanted for segment i, and the id is nullopt for every kind but Speaker.
struct AssignmentCase {
  const char* name;
  std::vector<SegmentBounds> segments;
  std::vector<StoredTurn> turns;
  std::vector<std::pair<rec::SpeakerKind, std::optional<std::string>>> expected;
};

// Judges each segment by the share of its length that the turns cover. A speaker at 80 % wins and
// at 79 % does not, but a high share alone is not enough: spk-1 covers 85 % in "others 15 %" and
// the whole segment in "overlap 15 %", and both still come out Mixed because of spk-2.
TEST(SpeakerAssignments, Thresholds) {
  using K = rec::SpeakerKind;
  // At 1000 ms, 10 ms of a turn is one percent, so the turn bounds below read directly as shares.
  const std::vector<SegmentBounds> one = {{"s", 0, 1000}};
  // The last case fixes that the turns are walked once. Segment "a" starts at 1000, so the turn
  // ending at 1000 is passed for good. Segment "b" goes back to 500 but finds only spk-2 from 1000
  // to 1500, half its length, and is Unknown. A fresh scan would see two halves, which "half and
  // half" shows to be Mixed.
  const std::vector<AssignmentCase> cases = {
      {"exactly 80 %", one, {{0, 800, "spk-1"}}, {{K::Speaker, "spk-1"}}},
      {"79 %", one, {{0, 790, "spk-1"}}, {{K::Unknown, std::nullopt}}},
      {"others 15 %", one, {{0, 850, "spk-1"}, {850, 1000, "spk-2"}}, {{K::Mixed, std::nullopt}}},
      {"others 5 %", one, {{0, 900, "spk-1"}, {950, 1000, "spk-2"}}, {{K::Speaker, "spk-1"}}},
      {"overlap 5 %", one, {{0, 1000, "spk-1"}, {0, 50, "spk-2"}}, {{K::Speaker, "spk-1"}}},
      {"overlap 15 %", one, {{0, 1000, "spk-1"}, {0, 150, "spk-2"}}, {{K::Mixed, std::nullopt}}},
      {"half then silence", one, {{0, 500, "spk-1"}}, {{K::Unknown, std::nullopt}}},
      {"half and half", one, {{0, 500, "spk-1"}, {500, 1000, "spk-2"}}, {{K::Mixed, std::nullopt}}},
      {"no turns", one, {}, {{K::Unknown, std::nullopt}}},
      {"empty segment", {{"s", 500, 500}}, {{0, 1000, "spk-1"}}, {{K::Unknown, std::nullopt}}},
      {"invalid ids ignored",
       one,
       {{0, 1000, "spk-01"}, {0, 1000, "spk-33"}},
       {{K::Unknown, std::nullopt}}},
      {"spk-32", one, {{0, 1000, "spk-32"}}, {{K::Speaker, "spk-32"}}},
      {"forward-only cursor",
       {{"a", 1000, 2000}, {"b", 500, 1500}},
       {{0, 1000, "spk-1"}, {1000, 2000, "spk-2"}},
       {{K::Speaker, "spk-2"}, {K::Unknown, std::nullopt}}},
  };
  for (const AssignmentCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto assignments = recording_transcript::speaker_assignments(c.segments, c.turns);
    // Stops here on a size mismatch, since the loop indexes expected and segments by the position
    // in assignments.
    ASSERT_EQ(assignments.size(), c.expected.size());
    for (std::size_t i = 0; i < assignments.size(); ++i) {
      EXPECT_EQ(assignments[i].segment_id, c.segments[i].segment_id);
      EXPECT_EQ(assignments[i].kind, c.expected[i].first);
      EXPECT_EQ(assignments[i].speaker, c.expected[i].second);
    }
  }
}

// Gives each test its own in-memory store with the saved note "rec-1" and no run started. Tests
// add what they need in order: transcribe(), then diarize(), then provenance().
class RecordingTranscript : public ::testing::Test {
 protected:
  RecordingTranscript() {
    store.save_note_with_local_only(testing::recording_note("rec-1"), true, std::nullopt);
  }
  // Two windows: "hello" at 0-1000 ms and "world" at 1000-2000 ms; revision 2, done.
  void transcribe() {
    // Resuming from generation 0 opens generation 1, which both checkpoints have to name.
    store.recording_local_resume(kDevice, "rec-1", 0, 1);
    rec::Window first = testing::window("rec-1", 0, 16000, 32000, {"hello"});
    // window() makes segments 1 ms long. They are stretched to a full second here so that turns
    // can cover a measurable share of them.
    first.segments[0].start_ms = 0;
    first.segments[0].end_ms = 1000;
    rec::Window second = testing::window("rec-1", 16000, 32000, 32000, {"world"});
    second.segments[0].start_ms = 1000;
    second.segments[0].end_ms = 2000;
    // Each checkpoint names the revision and cursor the one before left: 0 and 0, then 1 and
    // 16000.
    store.recording_local_checkpoint(kDevice, "rec-1", testing::kAudioSha, 1, 0, 0, first, 2);
    store.recording_local_checkpoint(kDevice, "rec-1", testing::kAudioSha, 1, 1, 16000, second, 3);
  }
  // A diarization row at `revision` with the given turns, written directly.
  void diarize(std::int64_t revision, const std::vector<StoredTurn>& turns) {
    // Going past the store's own calls lets a test pick a revision that does not fit the
    // transcript. The 32000 samples equal the total of the two windows in transcribe().
    store.connection().execute(
        "INSERT INTO recording_local_diarization (note_id, receipt_sha256, audio_sha256, "
        "source_version, algorithm_version, model_version, total_samples, applied_revision, "
        "updated_at) VALUES ('rec-1', ?1, ?1, 'src-1', 'dia/1', 'seg/1', 32000, ?2, 1)",
        testing::kAudioSha, revision);
    std::int64_t seq = 0;
    // The position in the vector becomes seq, counted from 0, so turns have to be listed in the
    // order they should be read.
    for (const StoredTurn& turn : turns) {
      store.connection().execute(
          "INSERT INTO recording_local_diarization_turns (note_id, seq, start_ms, end_ms, "
          "speaker_id) VALUES ('rec-1', ?1, ?2, ?3, ?4)",
          seq++, turn.start_ms, turn.end_ms, turn.speaker_id);
    }
  }
  // Stores a summary record in which only the revision and digest vary. It replaces the previous
  // row, so one test can step through several states.
  void provenance(std::int64_t revision, const std::string& digest) {
    rec::SummaryProvenance p;
    p.request_id = "r";
    p.source_version = "src-1";
    p.transcript_digest = digest;
    p.transcript_revision = revision;
    p.template_ref = "t";
    p.template_version = "1";
    p.provider = "p";
    p.model = "m";
    store.connection().execute(
        "INSERT OR REPLACE INTO recording_local_summary_provenance (note_id, payload, updated_at) "
        "VALUES ('rec-1', ?1, 1)",
        rec::to_stored_text(p));
  }

  // Initialized before the constructor body runs, although it is declared below it, so the body
  // can already save the note.
  Store store = Store::open_in_memory();
};

// A saved note whose run was never resumed is readable and not an error. The digest is still
// computed, over the empty text, and with no summary stored nothing is stale.
TEST_F(RecordingTranscript, NeverStartedRecordingReadsEmpty) {
  const rec::Transcript t = store.recording_local_transcript_get(kDevice, "rec-1");
  EXPECT_EQ(t.text, "");
  EXPECT_EQ(t.revision, 0);
  EXPECT_EQ(t.transcript_digest, rec::sha256_hex(""));
  EXPECT_FALSE(t.diarization);
  EXPECT_FALSE(t.summary_stale);
  EXPECT_EQ(store.recording_local_speaker_status(kDevice, "rec-1"), SpeakerStatus{});
}

TEST_F(RecordingTranscript, WithoutDiarizationTheSummaryTextIsTheText) {
  transcribe();
  const rec::Transcript t = store.recording_local_transcript_get(kDevice, "rec-1");
  EXPECT_EQ(t.text, "hello\nworld");
  EXPECT_EQ(t.summary_text, t.text);
  EXPECT_EQ(t.transcript_digest, rec::sha256_hex("hello\nworld"));
  EXPECT_EQ(t.revision, 2);
  EXPECT_TRUE(t.done);
  EXPECT_EQ(t.model_version, "model/1");
}

// Follows one diarized transcript through both reads, then changes the stored summary record step
// by step to separate what each read compares.
TEST_F(RecordingTranscript, DiarizedTranscriptAndStaleness) {
  transcribe();
  // "hello" lies wholly in the spk-2 turn. "world" has 40 % spk-1 and 10 % spk-9, so nobody
  // reaches 80 % and two speakers make it Mixed.
  diarize(2, {{0, 1000, "spk-2"}, {1000, 1400, "spk-1"}, {1400, 1500, "spk-9"}});
  const rec::Transcript t = store.recording_local_transcript_get(kDevice, "rec-1");
  EXPECT_EQ(t.summary_text, "Speaker 2: hello\nMixed speakers: world");
  EXPECT_EQ(t.segments[0].speaker, "spk-2");
  EXPECT_EQ(t.segments[1].speaker, std::nullopt);
  // The digest covers the labelled text, so adding speaker labels changes it even when the words
  // stay the same.
  EXPECT_EQ(t.transcript_digest, rec::sha256_hex(t.summary_text));
  ASSERT_TRUE(t.diarization);
  EXPECT_EQ(t.diarization->turn_count, 3u);
  // Three different speakers occur, yet the count is 9: it follows the highest speaker number, not
  // the number of distinct ids.
  EXPECT_EQ(t.diarization->speaker_count, 9u);
  EXPECT_EQ(t.diarization->algorithm_version, "dia/1");

  const SpeakerStatus s = store.recording_local_speaker_status(kDevice, "rec-1");
  ASSERT_TRUE(s.diarization);
  EXPECT_EQ(s.diarization->assignments, t.diarization->assignments);
  EXPECT_EQ(s.diarization->speaker_count, 9u);

  // The same revision with another digest: stale for the transcript only.
  provenance(2, rec::sha256_hex("hello\nworld"));
  EXPECT_TRUE(store.recording_local_transcript_get(kDevice, "rec-1").summary_stale);
  EXPECT_FALSE(store.recording_local_speaker_status(kDevice, "rec-1").summary_stale);
  provenance(2, t.transcript_digest);
  EXPECT_FALSE(store.recording_local_transcript_get(kDevice, "rec-1").summary_stale);
  // Now the digest fits but the revision is behind the transcript's 2, which the status read does
  // notice.
  provenance(1, t.transcript_digest);
  EXPECT_TRUE(store.recording_local_speaker_status(kDevice, "rec-1").summary_stale);
  // A payload that cannot be parsed counts as stale in both reads instead of making them fail.
  store.connection().execute("UPDATE recording_local_summary_provenance SET payload = '{'");
  EXPECT_TRUE(store.recording_local_transcript_get(kDevice, "rec-1").summary_stale);
  EXPECT_TRUE(store.recording_local_speaker_status(kDevice, "rec-1").summary_stale);
}

TEST_F(RecordingTranscript, DiarizationOfAnotherRevisionIsRefusedByBothReads) {
  transcribe();
  // The transcript stands at revision 2, so turns applied to revision 1 may not describe its
  // segments.
  diarize(1, {});
  EXPECT_EQ(error_of([&] { store.recording_local_transcript_get(kDevice, "rec-1"); }).kind(),
            StoreError::Kind::Rejected);
  EXPECT_EQ(error_of([&] { store.recording_local_speaker_status(kDevice, "rec-1"); }).kind(),
            StoreError::Kind::Rejected);
}

// A diarization row without turns differs from having no row: the labels appear, each as unknown,
// whereas without a row the text stays unlabelled.
TEST_F(RecordingTranscript, NoTurnsLabelsEverySegmentUnknown) {
  transcribe();
  diarize(2, {});
  const rec::Transcript t = store.recording_local_transcript_get(kDevice, "rec-1");
  EXPECT_EQ(t.summary_text, "Unknown speaker: hello\nUnknown speaker: world");
  EXPECT_EQ(t.diarization->speaker_count, 0u);
  EXPECT_EQ(t.diarization->turn_count, 0u);
}

}  // namespace
}  // namespace quendrile::storage
