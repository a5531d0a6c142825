// Recording receipts, progress status, resume and cancel, and the content digest.
#include "core/storage/src/recording_progress.h"

#include <gtest/gtest.h>

#include "core/storage/tests/knowledge_support.h"
#include "core/storage/tests/recording_support.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

using testing::account_scope;
using testing::error_of;
using testing::kDevice;

// Each test starts with the saved local-only note "rec-1" and no run, so the first resume has to
// expect generation 0.
class RecordingProgress : public ::testing::Test {
 protected:
  RecordingProgress() {
    store.save_note_with_local_only(testing::recording_note("rec-1"), true, std::nullopt);
  }
  void expect_refused(const std::function<void()>& call) {
    EXPECT_EQ(error_of(call).kind(), StoreError::Kind::Rejected);
  }
  // The name is joined into the SQL because a column name cannot be bound as a parameter, so pass
  // literals only. Call it after a resume, which creates the row.
  std::int64_t column(const std::string& name) {
    return store.connection().query_value<std::int64_t>(
        "SELECT " + name + " FROM recording_local_progress WHERE note_id = 'rec-1'");
  }

  Store store = Store::open_in_memory();
};

TEST_F(RecordingProgress, NeverStartedStatus) {
  const auto status = store.recording_local_status(kDevice, "rec-1");
  EXPECT_EQ(status, note::local_recording::Status::never_started("rec-1", testing::kAudioSha));
  EXPECT_EQ(status.recording_id, "rec-1");
  EXPECT_EQ(status.generation, 0);
  // The total stays unset, not zero, as no window has stated it yet.
  EXPECT_FALSE(status.total_samples);
}

TEST_F(RecordingProgress, ReceiptRefusals) {
  // Saves the note and returns its id, so the list below can store a note and name it in one step.
  auto saved = [&](note::Note n, bool local_only = true) {
    store.save_note_with_local_only(n, local_only, std::nullopt);
    return n.id;
  };
  // Each note below starts from the plain recording note and departs from it in one point: a
  // second audio chunk, an audio key under another recording's id, an upper-case digest, another
  // origin, or a leftover checkpoint entry in its metadata.
  note::Note two = testing::recording_note("rec-two");
  two.audio.push_back(testing::chunk("recordings/rec-two/other.m4a"));
  note::Note other_key = testing::recording_note("rec-key");
  other_key.audio[0].key = "recordings/rec-1/recording.m4a";
  note::Note upper = testing::recording_note("rec-upper");
  upper.audio[0].sha256 = std::string(64, 'A');
  note::Note quick = testing::recording_note("rec-quick");
  quick.origin = note::Origin::Quicknote;
  note::Note live = testing::recording_note("rec-live");
  live.meta.extra["recording_checkpoint.s1"] = "3";
  note::Note no_audio = testing::meeting_note("rec-none", "text");
  // The second id has 4 + 125 = 129 characters, one more than the longest accepted id below. The
  // last note is valid except that it is saved as not local-only.
  const std::vector<std::string> ids = {
      "rec-",           "rec-" + std::string(125, 'a'),
      "rec-A",          "rec-a_b",
      "rec-missing",    saved(two),
      saved(other_key), saved(upper),
      saved(quick),     saved(live),
      saved(no_audio),  saved(testing::recording_note("rec-synced"), false),
  };
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    expect_refused([&] { store.recording_local_status(kDevice, id); });
  }
  // 4 + 124 = 128 characters is the upper bound for an id, and it is accepted.
  const std::string longest = saved(testing::recording_note("rec-" + std::string(124, 'a')));
  EXPECT_EQ(store.recording_local_status(kDevice, longest).generation, 0);
}

TEST_F(RecordingProgress, ScopeOfTheRecordingAccount) {
  note::Note n = testing::recording_note("rec-acct");
  n.meta.extra["recording_account"] = "A";
  store.save_note_with_local_only(n, true, std::nullopt);
  // A note that names an account can be reached only under that same account; the device scope
  // does not stand in for it.
  expect_refused([&] { store.recording_local_status(kDevice, "rec-acct"); });
  expect_refused([&] { store.recording_local_status(account_scope("B"), "rec-acct"); });
  EXPECT_EQ(store.recording_local_status(account_scope("A"), "rec-acct").generation, 0);
  // The resume writes the account into the progress row, which the query below reads back.
  store.recording_local_resume(account_scope("A"), "rec-acct", 0, 10);
  EXPECT_EQ(store.connection().query_value<std::string>(
                "SELECT account FROM recording_local_progress WHERE note_id = 'rec-acct'"),
            "A");
  expect_refused([&] { store.recording_local_status(account_scope(" "), "rec-acct"); });
}

TEST_F(RecordingProgress, ResumeAndCancelStates) {
  // The largest 64-bit value as the expected generation must be refused, since one more would
  // overflow.
  expect_refused([&] { store.recording_local_resume(kDevice, "rec-1", 9223372036854775807, 1); });
  // Without a run only 0 is a valid expected generation for a resume, the time must not be
  // negative, and there is nothing to cancel, whichever generation is named.
  expect_refused([&] { store.recording_local_resume(kDevice, "rec-1", 1, 1); });
  expect_refused([&] { store.recording_local_resume(kDevice, "rec-1", 0, -1); });
  expect_refused([&] { store.recording_local_cancel(kDevice, "rec-1", 0, 1); });
  expect_refused([&] { store.recording_local_cancel(kDevice, "rec-1", 1, 1); });

  const auto started = store.recording_local_resume(kDevice, "rec-1", 0, 100);
  EXPECT_EQ(started.generation, 1);
  EXPECT_EQ(started.revision, 0);
  EXPECT_EQ(column("updated_at"), 100);
  // The first resume moved the generation to 1, so repeating it with 0 is out of date.
  expect_refused([&] { store.recording_local_resume(kDevice, "rec-1", 0, 1); });

  const auto cancelled = store.recording_local_cancel(kDevice, "rec-1", 1, 200);
  EXPECT_EQ(cancelled.generation, 2);
  EXPECT_TRUE(cancelled.cancelled);
  // Cancelling an already cancelled run still raises the generation, here from 2 to 3.
  EXPECT_EQ(store.recording_local_cancel(kDevice, "rec-1", 2, 250).generation, 3);
  // Gives the cancelled run some progress by hand, so that the resume can be seen to keep it.
  store.connection().execute(
      "UPDATE recording_local_progress SET next_sample = 320, revision = 4 WHERE note_id = "
      "'rec-1'");
  // The resume clears the cancelled flag and raises the generation from 3 to 4, but keeps the
  // position 320 and the revision 4, so work goes on where it stopped.
  const auto resumed = store.recording_local_resume(kDevice, "rec-1", 3, 300);
  EXPECT_EQ(resumed.generation, 4);
  EXPECT_FALSE(resumed.cancelled);
  EXPECT_EQ(resumed.next_sample, 320u);
  EXPECT_EQ(resumed.revision, 4);
  expect_refused([&] { store.recording_local_cancel(kDevice, "rec-1", 3, 1); });

  store.connection().execute("UPDATE recording_local_progress SET done = 1");
  // A finished run cannot be resumed. Cancelling it is accepted but changes nothing: the
  // generation stays 4 and updated_at stays 300, the time of the last resume, not 500.
  expect_refused([&] { store.recording_local_resume(kDevice, "rec-1", 4, 400); });
  const auto done = store.recording_local_cancel(kDevice, "rec-1", 4, 500);
  EXPECT_EQ(done.generation, 4);
  EXPECT_TRUE(done.done);
  EXPECT_EQ(column("updated_at"), 300);
}

TEST_F(RecordingProgress, RowThatDisagreesWithTheReceiptIsRefused) {
  store.recording_local_resume(kDevice, "rec-1", 0, 1);
  // The note keeps its own audio digest, so the row now describes other audio than the note does.
  store.connection().execute("UPDATE recording_local_progress SET audio_sha256 = ?1",
                             std::string(64, 'b'));
  expect_refused([&] { store.recording_local_status(kDevice, "rec-1"); });
}

TEST_F(RecordingProgress, ContentDigest) {
  note::Note n = testing::recording_note("rec-known", "Plan\n");
  // The text is UTF-8 with a two-byte letter, so its byte length is 6 for 5 characters. A digest
  // built on character counts would differ.
  n.transcript.push_back(testing::segment(0, 1500, "h\xC3\xA9llo"));
  // The second segment sets the optional members and holds a quote and a tab, which covers both
  // forms of a segment. The value 0.5 has an exact binary form.
  note::Segment second = testing::segment(1500, 3000, "a\"b\tc");
  second.speaker = "S1";
  second.conf = 0.5f;
  second.lang = "ko";
  n.transcript.push_back(second);
  store.save_note_with_local_only(n, true, std::nullopt);
  // Computed independently over the byte layout (lengths as big-endian 64-bit numbers).
  EXPECT_EQ(recording_progress::original_content_sha256(store.connection(), "rec-known"),
            "27f915117b964dcf3865f1660ad87ac306e701e4f459b61f53bd511481be7ff9");

  // Starting the run records the digest of the note's content at that moment.
  store.recording_local_resume(kDevice, "rec-known", 0, 1);
  const auto stored = [&] {
    return store.connection().query_value<std::string>(
        "SELECT original_content_sha256 FROM recording_local_progress WHERE note_id = "
        "'rec-known'");
  };
  const std::string first = stored();
  // Only the final newline goes, and the digest must still change, so the text is not trimmed
  // before hashing.
  store.connection().execute("UPDATE notes SET text = 'Plan' WHERE id = 'rec-known'");
  const std::string edited =
      recording_progress::original_content_sha256(store.connection(), "rec-known");
  EXPECT_NE(edited, first);
  // The text was already edited, so this change is measured against the edited digest and shows
  // that the segments count too.
  store.connection().execute(
      "UPDATE note_transcript SET text = 'x' WHERE note_id = 'rec-known' AND idx = 0");
  EXPECT_NE(recording_progress::original_content_sha256(store.connection(), "rec-known"), edited);
  // A resume replaces the recorded digest with that of the current content, so a run that is
  // resumed after an edit belongs to the edited note.
  store.recording_local_resume(kDevice, "rec-known", 1, 2);
  EXPECT_EQ(stored(), recording_progress::original_content_sha256(store.connection(), "rec-known"));
}

}  // namespace
}  // namespace quendrile::storage
