// Diarization store: result rules, the run and revision guards, repeats, and the segment limit.
#include <gtest/gtest.h>

#include "core/storage/tests/knowledge_support.h"
#include "core/storage/tests/recording_support.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

namespace rec = note::local_recording;
using testing::error_of;
using testing::kAudioSha;
using testing::kDevice;

// Total is in samples, while each turn holds a start and an end in milliseconds and a speaker id.
// The turns are taken by value so that they can be moved on.
rec::DiarizationResult result_of(std::uint64_t total, std::vector<rec::DiarizationTurn> turns) {
  return testing::diarization_result(total, std::move(turns));
}

class RecordingDiarization : public ::testing::Test {
 protected:
  // A done recording of `total` samples in one window without segments (revision 1).
  void transcribed(std::uint64_t total) {
    // The order matters: the resume opens generation 1 of the saved note, and the checkpoint names
    // that generation. Its one window runs from 0 to the total, which makes the run done at
    // revision 1.
    store.save_note_with_local_only(testing::recording_note("rec-1"), true, std::nullopt);
    store.recording_local_resume(kDevice, "rec-1", 0, 1);
    store.recording_local_checkpoint(kDevice, "rec-1", kAudioSha, 1, 0, 0,
                                     testing::window("rec-1", 0, total, total, {}), 2);
  }
  // The defaults match what transcribed() leaves behind, generation 1 and revision 1, so a test
  // passes a revision only to miss the stored one.
  DiarizationOutcome apply(const rec::DiarizationResult& r, std::int64_t revision = 1) {
    return store.recording_local_diarization_apply(kDevice, "rec-1", kAudioSha, 1, revision,
                                                   "src-1", r, 9);
  }
  void expect_refused(const std::function<void()>& call) {
    // The call must throw a StoreError of kind Rejected; another kind fails the test.
    EXPECT_EQ(error_of(call).kind(), StoreError::Kind::Rejected);
  }

  Store store = Store::open_in_memory();
};

TEST_F(RecordingDiarization, ResultRules) {
  using Turn = rec::DiarizationTurn;
  struct Case {
    const char* name;
    std::uint64_t total;
    std::vector<Turn> turns;
    bool accepted;
  };
  // The cases use 16 samples per millisecond, rounded up: 32 samples allow an end of 2 ms, and 17
  // samples also allow 2 ms but not 3. Turns may overlap as long as their starts do not go back,
  // and new speakers must appear as spk-1, spk-2 and so on.
  const std::vector<Case> cases = {
      {"no turns", 32, {}, true},
      {"end at 2 ms of 32 samples", 32, {{0, 2, "spk-1"}}, true},
      {"end past 32 samples", 32, {{0, 3, "spk-1"}}, false},
      {"17 samples round up to 2 ms", 17, {{0, 2, "spk-1"}}, true},
      {"17 samples, 3 ms", 17, {{0, 3, "spk-1"}}, false},
      {"first speaker must be spk-1", 32, {{0, 1, "spk-2"}}, false},
      {"new speakers in order", 32, {{0, 1, "spk-1"}, {0, 2, "spk-2"}, {1, 2, "spk-1"}}, true},
      {"skipped number", 32, {{0, 1, "spk-1"}, {1, 2, "spk-3"}}, false},
      {"starts going back", 32, {{1, 2, "spk-1"}, {0, 1, "spk-1"}}, false},
      {"empty turn", 32, {{1, 1, "spk-1"}}, false},
      {"leading zero id", 32, {{0, 1, "spk-01"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store for each case, because an accepted result moves the recording on from revision
    // 1.
    store = Store::open_in_memory();
    transcribed(c.total);
    const auto call = [&] { return apply(result_of(c.total, c.turns)); };
    if (c.accepted) {
      EXPECT_TRUE(call().applied);
    } else {
      expect_refused(call);
    }
  }
}

TEST_F(RecordingDiarization, AppliesOnceAndRepeatsAnswerNotApplied) {
  transcribed(32000);
  const rec::DiarizationResult r = result_of(32000, {{0, 1000, "spk-1"}});
  // These refusals run before the first accepted apply, which still succeeds at revision 1 and so
  // shows that they changed nothing.
  expect_refused([&] { apply(result_of(16000, {})); });  // another total
  expect_refused([&] { apply(r, 2); });                  // another revision
  expect_refused([&] {
    store.recording_local_diarization_apply(kDevice, "rec-1", kAudioSha, 1, 1, "src-2", r, 9);
  });
  const DiarizationOutcome first = apply(r);
  EXPECT_TRUE(first.applied);
  EXPECT_EQ(first.transcript.revision, 2);
  ASSERT_TRUE(first.transcript.diarization);
  EXPECT_EQ(first.transcript.diarization->turn_count, 1u);

  // The repeat still names revision 1 although the transcript is now at revision 2. The same
  // result is recognised and answered with the stored transcript instead of a refusal.
  const DiarizationOutcome again = apply(r);
  EXPECT_FALSE(again.applied);
  EXPECT_EQ(again.transcript, first.transcript);
  // Other turns at the old revision are no repeat, and neither is the same result sent with the
  // new revision.
  expect_refused([&] { apply(result_of(32000, {{0, 500, "spk-1"}})); });
  expect_refused([&] { apply(r, 2); });
  EXPECT_EQ(testing::count(store.connection(), "recording_local_diarization_turns"), 1);
}

TEST_F(RecordingDiarization, RunMustBeDoneAndUnchanged) {
  store.save_note_with_local_only(testing::recording_note("rec-1"), true, std::nullopt);
  store.recording_local_resume(kDevice, "rec-1", 0, 1);
  // The window covers 16000 of 32000 samples, so the run has a revision but is not done.
  store.recording_local_checkpoint(kDevice, "rec-1", kAudioSha, 1, 0, 0,
                                   testing::window("rec-1", 0, 16000, 32000, {}), 2);
  expect_refused([&] { apply(result_of(32000, {})); });  // not done
  store.recording_local_checkpoint(kDevice, "rec-1", kAudioSha, 1, 1, 16000,
                                   testing::window("rec-1", 16000, 32000, 32000, {}), 3);
  store.connection().execute("UPDATE notes SET text = 'edited' WHERE id = 'rec-1'");
  // The second window brought the run to revision 2, so passing 2 leaves the edited text as the
  // reason for the refusal.
  expect_refused([&] { apply(result_of(32000, {}), 2); });
  EXPECT_EQ(testing::count(store.connection(), "recording_local_diarization"), 0);
}

TEST_F(RecordingDiarization, SegmentLimit) {
  for (const std::int64_t segments : {20000, 20001}) {
    SCOPED_TRACE(segments);
    store = Store::open_in_memory();
    transcribed(32000);
    // The recursive query yields 0 up to segments - 1, one row each, so the first pass stores
    // exactly 20000 segments and the second one more. Inserting them directly leaves the revision
    // at 1.
    store.connection().execute(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1) "
        "INSERT INTO recording_local_segments (note_id, segment_id, seq, start_ms, end_ms, text, "
        "language) SELECT 'rec-1', 's' || i, i, 0, 1, 'w', 'en' FROM n",
        segments);
    const auto call = [&] { return apply(result_of(32000, {})); };
    if (segments == 20000) {
      EXPECT_TRUE(call().applied);
    } else {
      expect_refused(call);
    }
  }
}

}  // namespace
}  // namespace quendrile::storage
