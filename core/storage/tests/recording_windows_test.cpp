// Window checkpoints: the window rules, the run guards, replays, and all-or-nothing writes.
#include <gtest/gtest.h>

#include "core/storage/tests/knowledge_support.h"
#include "core/storage/tests/recording_support.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

using note::local_recording::Window;
using testing::error_of;
using testing::kAudioSha;
using testing::kDevice;

// At 16 samples per millisecond, a window of 16000 samples spans one second.
constexpr std::uint64_t kTotal = 64000;  // four seconds

// Starts every test with "rec-1" resumed at generation 1, with no windows stored, so the first
// checkpoint names revision 0.
class RecordingWindows : public ::testing::Test {
 protected:
  RecordingWindows() {
    store.save_note_with_local_only(testing::recording_note("rec-1", "typed"), true, std::nullopt);
    store.recording_local_resume(kDevice, "rec-1", 0, 1);
  }
  // Passes the window's own start as the expected cursor, so the two agree by construction. A test
  // that needs them to differ has to call the store directly.
  CheckpointOutcome checkpoint(const Window& w, std::int64_t revision,
                               std::int64_t generation = 1) {
    return store.recording_local_checkpoint(kDevice, "rec-1", kAudioSha, generation, revision,
                                            w.start_sample, w, 50);
  }
  // Pins the kind as well as the failure: a broken rule is Rejected, while a constraint hit inside
  // SQLite is a different error.
  void expect_refused(const std::function<void()>& call) {
    EXPECT_EQ(error_of(call).kind(), StoreError::Kind::Rejected);
  }
  std::int64_t rows(const std::string& table) { return testing::count(store.connection(), table); }

  Store store = Store::open_in_memory();
};

TEST_F(RecordingWindows, WindowRules) {
  // Covers samples 0 to 16000, which is 0 to 1000 ms, with segments at 0-1 and 1-2 ms. It is not
  // the last window, so done is false and the boundary is "window".
  const Window good = testing::window("rec-1", 0, 16000, kTotal, {"one", "two"});
  // Changes a copy, so cases do not affect each other. Fields that window() derived, such as done
  // and boundary, are not recomputed after the change.
  auto with = [&](auto&& change) {
    Window w = good;
    change(w);
    return w;
  };
  struct Case {
    const char* name;
    Window window;
    bool accepted;
  };
  // Limits are tested on both sides where it matters: a segment may end at 1000 ms, the window's
  // end, but not at 1001, and the second may start at 1, where the first ends, but not at 0. A
  // slash is refused in the source version yet accepted in the model version, as "model/1" of the
  // unchanged window shows.
  const std::vector<Case> cases = {
      {"schema 2", with([](Window& w) { w.schema = 2; }), false},
      {"other recording", with([](Window& w) { w.recording_id = "rec-2"; }), false},
      {"upper-case audio digest", with([](Window& w) { w.audio_sha256 = std::string(64, 'A'); }),
       false},
      {"source version with slash", with([](Window& w) { w.source_version = "a/b"; }), false},
      {"algorithm version with space", with([](Window& w) { w.algorithm_version = "a b"; }), false},
      {"model version of 257 bytes",
       with([](Window& w) { w.model_version = std::string(257, 'm'); }), false},
      {"sample rate", with([](Window& w) { w.sample_rate = 48000; }), false},
      {"diarization", with([](Window& w) { w.diarization = true; }), false},
      {"no samples", with([](Window& w) { w.total_samples = 0; }), false},
      {"empty window", with([](Window& w) { w.next_sample = 0; }), false},
      {"end short of total marked done", with([](Window& w) { w.done = true; }), false},
      {"done with boundary window", with([](Window& w) {
         // Reaches the end and says so, but the boundary is still "window" from the copy, and that
         // contradiction is refused.
         w.next_sample = kTotal;
         w.done = true;
       }),
       false},
      {"not done at the end", with([](Window& w) { w.next_sample = kTotal; }), false},
      {"boundary end while not done", with([](Window& w) { w.boundary = "end"; }), false},
      {"boundary unknown", with([](Window& w) { w.boundary = "pause"; }), false},
      {"language", with([](Window& w) { w.language = "fr"; }), false},
      {"101 segments", with([](Window& w) { w.segments.resize(101, w.segments[0]); }), false},
      {"text of 4097 bytes", with([](Window& w) { w.segments[0].text = std::string(4097, 't'); }),
       false},
      {"blank text", with([](Window& w) { w.segments[0].text = " \n"; }), false},
      {"speaker", with([](Window& w) { w.segments[0].speaker = "spk-1"; }), false},
      {"id with space", with([](Window& w) { w.segments[0].id = "s 1"; }), false},
      {"segment past the window", with([](Window& w) { w.segments[1].end_ms = 1001; }), false},
      {"overlapping segments", with([](Window& w) { w.segments[1].start_ms = 0; }), false},
      {"segment at the window end", with([](Window& w) { w.segments[1].end_ms = 1000; }), true},
      {"touching segments", with([](Window& w) { w.segments[1].start_ms = 1; }), true},
      {"model version with slash", good, true},
      {"no segments", with([](Window& w) { w.segments.clear(); }), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An accepted window moves the cursor and revision, so each case needs a store still at 0 and
    // 0.
    Store fresh = Store::open_in_memory();
    fresh.save_note_with_local_only(testing::recording_note("rec-1"), true, std::nullopt);
    fresh.recording_local_resume(kDevice, "rec-1", 0, 1);
    const auto call = [&] {
      return fresh.recording_local_checkpoint(kDevice, "rec-1", kAudioSha, 1, 0, 0, c.window, 5);
    };
    if (c.accepted) {
      EXPECT_TRUE(call().applied);
    } else {
      expect_refused(call);
    }
  }
}

// Walks one run from 0 to the end, mixing in replays and refused calls. The refused calls must
// leave no trace, because the later steps count on revision 2 and cursor 32000.
TEST_F(RecordingWindows, FirstWindowsThenReplays) {
  const Window first = testing::window("rec-1", 0, 16000, kTotal);
  const auto applied = checkpoint(first, 0);
  EXPECT_TRUE(applied.applied);
  EXPECT_EQ(applied.status.revision, 1);
  EXPECT_EQ(applied.status.next_sample, 16000u);
  EXPECT_EQ(applied.status.total_samples, kTotal);
  EXPECT_EQ(applied.status.model_version, "model/1");

  const Window second = testing::window("rec-1", 16000, 32000, kTotal, {});
  EXPECT_EQ(checkpoint(second, 1).status.revision, 2);  // no segments: cursor and revision
  // Repeating a stored window with its old revision succeeds without writing. The status is the
  // current one, cursor 32000, not the state right after that first window.
  const auto replay = checkpoint(first, 0);
  EXPECT_FALSE(replay.applied);
  EXPECT_EQ(replay.status.next_sample, 32000u);

  Window changed = first;
  // The same range with different content is no replay and may not overwrite what is stored.
  changed.segments[0].text = "other";
  expect_refused([&] { checkpoint(changed, 0); });
  // The run stands at cursor 32000, revision 2, generation 1. The next calls each miss one of
  // these or the run's fixed values: a gap up to 48000, the old revision 1, generation 2, and a
  // total of 64016.
  expect_refused([&] { checkpoint(testing::window("rec-1", 48000, kTotal, kTotal), 2); });
  expect_refused([&] { checkpoint(testing::window("rec-1", 32000, 48000, kTotal), 1); });
  expect_refused([&] { checkpoint(testing::window("rec-1", 32000, 48000, kTotal), 2, 2); });
  expect_refused([&] { checkpoint(testing::window("rec-1", 32000, 48000, kTotal + 16), 2); });
  Window versions = testing::window("rec-1", 32000, 48000, kTotal);
  // Model versions may not change within a run; the earlier windows were stored with "model/1".
  versions.model_version = "model/2";
  expect_refused([&] { checkpoint(versions, 2); });
  // The window itself fits, but the caller's cursor 0 does not.
  expect_refused([&] {
    const Window w = testing::window("rec-1", 32000, 48000, kTotal);
    store.recording_local_checkpoint(kDevice, "rec-1", kAudioSha, 1, 2, 0, w, 5);
  });

  const auto last = checkpoint(testing::window("rec-1", 32000, kTotal, kTotal), 2);
  EXPECT_TRUE(last.status.done);
  // A finished run still answers a replay.
  EXPECT_FALSE(checkpoint(first, 0).applied);
  expect_refused([&] { checkpoint(testing::window("rec-1", kTotal, kTotal, kTotal), 3); });
  // Only the first and last windows had a segment, so seq runs 0, 1: numbering continues across
  // windows, and the replays added nothing.
  EXPECT_EQ(
      store.connection().query_value<std::int64_t>("SELECT MAX(seq) FROM recording_local_segments"),
      1);
}

// The first segment of the second window is valid and only the other one collides, so the test
// fails if a partial write survives.
TEST_F(RecordingWindows, SegmentIdCollisionStoresNothing) {
  checkpoint(testing::window("rec-1", 0, 16000, kTotal), 0);
  Window again = testing::window("rec-1", 16000, 32000, kTotal, {"a", "b"});
  // window() builds ids from start and index, so "s0-0" is the id already stored by the first
  // window.
  again.segments[1].id = "s0-0";
  const StoreError error = error_of([&] { checkpoint(again, 1); });
  // The duplicate is caught by the database constraint, not by the window rules, hence no Rejected
  // here.
  EXPECT_EQ(error.primary_code(), SQLITE_CONSTRAINT);
  EXPECT_EQ(rows("recording_local_windows"), 1);
  EXPECT_EQ(rows("recording_local_segments"), 1);
  EXPECT_EQ(store.recording_local_status(kDevice, "rec-1").next_sample, 16000u);
}

TEST_F(RecordingWindows, RunGuards) {
  const Window first = testing::window("rec-1", 0, 16000, kTotal);
  expect_refused([&] { checkpoint(first, 0, 0); });
  expect_refused([&] {
    store.recording_local_checkpoint(kDevice, "rec-1", std::string(64, 'b'), 1, 0, 0, first, 5);
  });
  expect_refused(
      [&] { store.recording_local_checkpoint(kDevice, "rec-1", kAudioSha, 1, 0, 0, first, -1); });
  // Editing the note under a running generation blocks its checkpoints, even with the right
  // generation and revision. A new resume is needed to go on.
  store.connection().execute("UPDATE notes SET text = 'edited' WHERE id = 'rec-1'");
  expect_refused([&] { checkpoint(first, 0); });
  // Resuming from generation 1 opens generation 2. The revision is still 0 because nothing was
  // stored yet.
  store.recording_local_resume(kDevice, "rec-1", 1, 2);
  EXPECT_TRUE(checkpoint(first, 0, 2).applied);
  // After the cancel, even a window at the right revision and cursor that names the next
  // generation is refused.
  store.recording_local_cancel(kDevice, "rec-1", 2, 3);
  expect_refused([&] { checkpoint(testing::window("rec-1", 16000, 32000, kTotal), 1, 3); });
}

}  // namespace
}  // namespace quendrile::storage
