// The on-device recording operations as the dispatcher runs them: runs and their generations,
// window checkpoints and their replay, the transcript with speakers, and the scope of every
// request.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/storage/tests/knowledge_support.h"
#include "core/storage/tests/recording_support.h"
#include "core/store_bridge/tests/ops_support.h"

namespace quendrile::store_bridge {
namespace {

namespace rec = note::local_recording;
using family_testing::json_string;
using family_testing::answer_of;
using family_testing::run;
using storage::Store;
using storage::testing::kAudioSha;

// Compared with Outcome.store, the message of a failing store call, and not with Outcome.refusal.
// The recording requests refused here share this one text, so a test can't tell from the message
// which check stopped a request. Refusal tables therefore work by changing one value of a request
// at a time.
constexpr const char* kRefused = "Query is not read-only";
// Sample count of the whole test recording. A window that ends at 32,000 finishes the transcript,
// while one that ends at 16,000 leaves it open.
constexpr std::uint64_t kTotal = 32'000;

// Gives bare members with no braces and no comma at either end, so each caller supplies the
// separators around them. The note id goes through json_string, which adds the quotes.
std::string device_members(const std::string& note_id = "rec-1") {
  return R"("scope":{"kind":"device"},"note_id":)" + json_string(note_id);
}

std::string status_request() {
  return R"({"op":"recording_local_status",)" + device_members() + "}";
}

// Serves both resume and cancel, which take the same members. The op name is pasted in unescaped,
// so it must be a plain operation name.
std::string run_request(const char* op, std::int64_t expected_generation) {
  return std::string(R"({"op":")") + op + R"(",)" + device_members() +
         R"(,"expected_generation":)" + std::to_string(expected_generation) + R"(,"now":10})";
}

// Generation, revision and cursor are passed apart from the window, so a test can send a cursor
// that disagrees with the window's own start. The audio hash is fixed to the one the status of
// rec-1 reports.
std::string checkpoint_request(const rec::Window& window, std::int64_t generation,
                               std::int64_t revision, std::uint64_t cursor) {
  return R"({"op":"recording_local_checkpoint",)" + device_members() +
         R"(,"expected_generation":)" + std::to_string(generation) + R"(,"expected_revision":)" +
         std::to_string(revision) + R"(,"expected_cursor":)" + std::to_string(cursor) +
         R"(,"expected_audio_sha256":")" + kAudioSha + R"(","now":20,"window":)" +
         rec::Window::json_record().to_text(window) + "}";
}

// Two speakers over the first two seconds.
rec::DiarizationResult diarization(std::uint64_t total) {
  // The turns meet at 1000 without a gap and name different speakers, which is where the turn
  // count of 2 and the speaker count of 2 in the transcript test come from.
  return storage::testing::diarization_result(total, {{0, 1000, "spk-1"}, {1000, 2000, "spk-2"}});
}

std::string diarization_request(const rec::DiarizationResult& result, std::int64_t generation,
                                std::int64_t revision) {
  return R"({"op":"recording_local_diarization_apply",)" + device_members() +
         R"(,"expected_generation":)" + std::to_string(generation) + R"(,"expected_revision":)" +
         std::to_string(revision) + R"(,"expected_audio_sha256":")" + kAudioSha +
         R"(","expected_source_version":"src-1","now":30,"result":)" +
         rec::DiarizationResult::json_record().to_text(result) + "}";
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own
// in-memory store holding rec-1 at generation 0.
class RecordingOps : public ::testing::Test {
 protected:
  void SetUp() override {
    // The note has to be there before any request: even a status request for an unknown note is
    // refused.
    store.save_note_with_local_only(storage::testing::recording_note("rec-1"), true, std::nullopt);
  }
  // Reads through a status request of its own, so each call sees the store as it is now and not a
  // copy kept from an earlier answer.
  json::Tree status() { return answer_of(store, status_request()).at("status"); }
  std::int64_t generation() { return status().at("generation").get<std::int64_t>(); }

  Store store = Store::open_in_memory();
};

// The steps run in order on one store, and each successful resume or cancel raises the generation
// by one: 0, 1, 2, 3. A caller holding an older number is refused.
TEST_F(RecordingOps, EveryResumeAndCancelStartsANewGeneration) {
  const json::Tree fresh = status();
  // Compares the whole text, so a member added to the status or renamed in it must be changed here
  // too. A recording that was never resumed still answers, with zero counters and nulls for what
  // no window has told yet.
  EXPECT_EQ(wire::answer_text(fresh),
            R"({"algorithm_version":null,"audio_sha256":")" + kAudioSha +
                R"(","cancelled":false,"done":false,"generation":0,"model_version":null,)"
                R"("next_sample":0,"note_id":"rec-1","recording_id":"rec-1","revision":0,)"
                R"("source_version":null,"total_samples":null})");

  struct Step {
    const char* name;
    std::string request;
    bool refused;
    std::int64_t generation_after;
    bool cancelled_after;
  };
  // Rows depend on those above them, so moving or inserting one shifts the generations that
  // follow. The row with generation 0 runs when the store is at 2, which shows that 0 is no
  // wildcard.
  const Step steps[] = {
      {"resume with a stale generation", run_request("recording_local_resume", 1), true, 0, false},
      {"first resume", run_request("recording_local_resume", 0), false, 1, false},
      {"the same resume again", run_request("recording_local_resume", 0), true, 1, false},
      {"cancel", run_request("recording_local_cancel", 1), false, 2, true},
      {"cancel with the old generation", run_request("recording_local_cancel", 1), true, 2, true},
      {"cancel with generation 0", run_request("recording_local_cancel", 0), true, 2, true},
      {"resume after the cancel", run_request("recording_local_resume", 2), false, 3, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Taken before the request so that a refused step can be shown to leave the whole status
    // alone, not just the generation and the cancelled flag.
    const std::string before = wire::answer_text(status());
    const family_testing::Outcome out = run(store, s.request);
    if (s.refused) {
      EXPECT_EQ(out.store, kRefused);
      EXPECT_EQ(wire::answer_text(status()), before);
    } else {
      // Stops the test instead of going on, because the later steps count on the generation this
      // one should have produced.
      ASSERT_TRUE(out.ok()) << out.store;
      // The answer is the status after the call.
      EXPECT_EQ(wire::answer_text(out.tree().at("status")), wire::answer_text(status()));
    }
    EXPECT_EQ(generation(), s.generation_after);
    EXPECT_EQ(status().at("cancelled").get<bool>(), s.cancelled_after);
  }
}

// Sends two halves of the recording. A window that is already stored is recognised by its content
// and answered again, while a different window has to match the current generation, revision and
// cursor.
TEST_F(RecordingOps, ACheckpointSentTwiceIsAppliedOnce) {
  ASSERT_TRUE(run(store, run_request("recording_local_resume", 0)).ok());
  // Covers samples 0 to 16,000 of 32,000, so applying it moves the revision from 0 to 1 and
  // next_sample to 16,000 without finishing the transcript.
  const rec::Window first = storage::testing::window("rec-1", 0, 16'000, kTotal, {"Hello"});

  const json::Tree applied = answer_of(store, checkpoint_request(first, 1, 0, 0));
  EXPECT_TRUE(applied.at("applied").get<bool>());
  EXPECT_EQ(applied.at("status").at("revision").get<std::int64_t>(), 1);
  EXPECT_EQ(applied.at("status").at("next_sample").get<std::uint64_t>(), 16'000u);

  // Repeats the request with revision 0 and cursor 0, although the store is now at 1 and 16,000.
  // It still succeeds with applied false and the unchanged status, so a sender that lost the first
  // answer can simply send again.
  const family_testing::Outcome replay = run(store, checkpoint_request(first, 1, 0, 0));
  ASSERT_TRUE(replay.ok()) << replay.store;
  EXPECT_EQ(replay.answer,
            R"({"applied":false,"status":)" + wire::answer_text(applied.at("status")) + "}");

  struct Case {
    const char* name;
    std::string request;
  };
  // Starts where the first window ended and reaches the total. The same window is accepted further
  // down, so the refusals before it come from the values changed around it.
  const rec::Window second = storage::testing::window("rec-1", 16'000, kTotal, kTotal, {"there"});
  rec::Window other_model = second;
  other_model.model_version = "model/2";
  // The store stands at generation 1, revision 1 and cursor 16,000. The first row repeats the
  // stored position with other words, and each later row gets one thing wrong: revision 0,
  // generation 0, cursor 0 or the model version.
  const Case refused[] = {
      {"the replayed window with other words",
       checkpoint_request(storage::testing::window("rec-1", 0, 16'000, kTotal, {"Hi"}), 1, 0, 0)},
      {"stale revision", checkpoint_request(second, 1, 0, 16'000)},
      {"stale generation", checkpoint_request(second, 0, 1, 16'000)},
      {"cursor not at the window", checkpoint_request(second, 1, 1, 0)},
      {"another model", checkpoint_request(other_model, 1, 1, 16'000)},
  };
  for (const Case& c : refused) EXPECT_EQ(run(store, c.request).store, kRefused) << c.name;

  // Succeeds only if the refused requests above left revision and cursor where they were. Ending
  // at 32,000 makes the transcript done, and the revision goes to 2.
  const json::Tree done = answer_of(store, checkpoint_request(second, 1, 1, 16'000));
  EXPECT_TRUE(done.at("applied").get<bool>());
  EXPECT_TRUE(done.at("status").at("done").get<bool>());
  EXPECT_EQ(done.at("status").at("revision").get<std::int64_t>(), 2);

  // A finished transcript: cancelling answers it unchanged, resuming is refused.
  const json::Tree cancelled = answer_of(store, run_request("recording_local_cancel", 1));
  EXPECT_EQ(wire::answer_text(cancelled.at("status")), wire::answer_text(done.at("status")));
  // The cancel before it changed nothing, so generation 1 is still current. The refusal therefore
  // comes from the transcript being finished and not from a stale generation.
  EXPECT_EQ(run(store, run_request("recording_local_resume", 1)).store, kRefused);
}

TEST_F(RecordingOps, TranscriptAndSpeakers) {
  ASSERT_TRUE(run(store, run_request("recording_local_resume", 0)).ok());
  // One window over the whole recording finishes the transcript in a single checkpoint, leaving
  // generation 1 and revision 1 for the speaker separation to expect.
  ASSERT_TRUE(run(store, checkpoint_request(storage::testing::window("rec-1", 0, kTotal, kTotal,
                                                                     {"Hello", "there"}),
                                            1, 0, 0))
                  .ok());

  const json::Tree transcript =
      answer_of(store, R"({"op":"recording_local_transcript_get",)" + device_members() + "}")
          .at("transcript");
  // The two texts of the window are joined by a line break.
  EXPECT_EQ(transcript.at("text").get<std::string>(), "Hello\nthere");
  EXPECT_EQ(transcript.at("revision").get<std::int64_t>(), 1);
  EXPECT_TRUE(transcript.at("diarization").is_null());
  const std::string speaker_request =
      R"({"op":"recording_local_speaker_status",)" + device_members() + "}";
  EXPECT_EQ(run(store, speaker_request).answer,
            R"({"speaker_status":{"diarization":null,"done":true,"revision":1,)"
            R"("summary_stale":false}})");

  // Applying speakers counts as a change of the transcript: the request expects revision 1 and the
  // answer carries revision 2.
  const json::Tree applied = answer_of(store, diarization_request(diarization(kTotal), 1, 1));
  EXPECT_TRUE(applied.at("applied").get<bool>());
  const json::Tree& with_speakers = applied.at("transcript");
  EXPECT_EQ(with_speakers.at("revision").get<std::int64_t>(), 2);
  EXPECT_EQ(with_speakers.at("diarization").at("speaker_count").get<std::uint64_t>(), 2u);

  // The same separation again is answered, not applied; another one is refused.
  const family_testing::Outcome replay = run(store, diarization_request(diarization(kTotal), 1, 1));
  ASSERT_TRUE(replay.ok()) << replay.store;
  // The repeated request still expects revision 1 while the store is at 2. As with checkpoints, an
  // identical result is answered with the current transcript and doesn't raise the revision.
  EXPECT_EQ(replay.answer,
            R"({"applied":false,"transcript":)" + wire::answer_text(with_speakers) + "}");
  // Drops the second turn and sends the current revision 2, so a stale revision can't be the
  // reason for the refusal.
  rec::DiarizationResult other = diarization(kTotal);
  other.turns.pop_back();
  EXPECT_EQ(run(store, diarization_request(other, 1, 2)).store, kRefused);

  const json::Tree speakers = answer_of(store, speaker_request).at("speaker_status");
  EXPECT_EQ(speakers.at("revision").get<std::int64_t>(), 2);
  const json::Tree& found = speakers.at("diarization");
  EXPECT_EQ(found.size(), 3u);  // assignments, speaker_count, turn_count only
  EXPECT_EQ(found.at("turn_count").get<std::uint64_t>(), 2u);
  EXPECT_EQ(found.at("speaker_count").get<std::uint64_t>(), 2u);
  EXPECT_EQ(found.at("assignments").size(), 2u);
  // Speaker status and transcript must report the same assignments, although the status leaves out
  // the turns and gives only their number.
  EXPECT_EQ(wire::answer_text(found.at("assignments")),
            wire::answer_text(with_speakers.at("diarization").at("assignments")));
}

// expected_summary is pasted as raw JSON, so callers pass null or a text with its own quotes, such
// as "First" in quotes. summary and digest are plain text and get quoted here. The default
// generation and revision fit a recording after one resume and one checkpoint.
std::string summary_request(const std::string& expected_summary, const std::string& summary,
                            const std::string& digest, std::int64_t generation = 1,
                            std::int64_t revision = 1) {
  return R"({"op":"recording_local_summary_apply",)" + device_members() +
         R"(,"expected_generation":)" + std::to_string(generation) + R"(,"expected_revision":)" +
         std::to_string(revision) + R"(,"expected_summary":)" + expected_summary +
         R"(,"fields":{"summary":)" + json_string(summary) +
         R"(},"provenance":{"request_id":"req-1","source_version":"src-1","transcript_digest":)" +
         json_string(digest) +
         R"(,"transcript_revision":1,"template_ref":"tpl","template_version":"1",)"
         R"("depth_snapshot":null,"provider":"cloud","model":"m-1","needs_review":true},)"
         R"("now":40})";
}

// Each request names the summary it believes is stored, and it applies only if that is right. This
// keeps a late request from overwriting a newer summary.
TEST_F(RecordingOps, SummaryAppliesOnlyOverTheSummaryLastSeen) {
  ASSERT_TRUE(run(store, run_request("recording_local_resume", 0)).ok());
  ASSERT_TRUE(
      run(store, checkpoint_request(storage::testing::window("rec-1", 0, kTotal, kTotal), 1, 0, 0))
          .ok());
  // Read from the store because the provenance must name the digest of the stored transcript; a
  // row below sends another one and is refused.
  const std::string digest =
      answer_of(store, R"({"op":"recording_local_transcript_get",)" + device_members() + "}")
          .at("transcript")
          .at("transcript_digest")
          .get<std::string>();
  // Looks at the note itself instead of trusting the answer. A stored text comes back with JSON
  // quotes, so the bare word none can't be mistaken for a summary.
  const auto stored_summary = [&] {
    const note::Note note = store.get_note("rec-1")->note;
    const auto found = note.fields.find("summary");
    return found == note.fields.end() ? std::string("none") : wire::answer_text(found->second);
  };

  struct Step {
    const char* name;
    std::string request;
    std::string answer;  // empty: refused
    std::string summary_after;
  };
  // The first four rows are refused and must leave the note without a summary, so that the fifth
  // can still expect null. After it "First" is stored: null is then refused, and naming "First"
  // lets "Second" in.
  const Step steps[] = {
      {"expects a summary the note does not have", summary_request(R"("older")", "First", digest),
       "", "none"},
      {"stale revision", summary_request("null", "First", digest, 1, 0), "", "none"},
      {"stale generation", summary_request("null", "First", digest, 2, 1), "", "none"},
      {"another transcript", summary_request("null", "First", std::string(64, '0')), "", "none"},
      {"first summary", summary_request("null", "First", digest), R"({"applied":true})",
       R"("First")"},
      {"the same request again: the summary moved on", summary_request("null", "Second", digest),
       "", R"("First")"},
      {"over the summary last seen", summary_request(R"("First")", "Second", digest),
       R"({"applied":true})", R"("Second")"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const family_testing::Outcome out = run(store, s.request);
    EXPECT_EQ(out.answer, s.answer);
    // A refused request leaves the answer empty, so the empty string in a row stands for both the
    // missing answer and the expected store message.
    EXPECT_EQ(out.store, s.answer.empty() ? kRefused : "");
    EXPECT_EQ(stored_summary(), s.summary_after);
  }
}

// Every request, for the note in the given scope.
std::vector<std::string> every_request(const std::string& scope, const std::string& note_id) {
  const std::string m = R"("scope":)" + scope + R"(,"note_id":)" + json_string(note_id);
  // Made for the same note id as the request, so window and request agree about the note even when
  // that note is unknown or no recording.
  const rec::Window window = storage::testing::window(note_id, 0, kTotal, kTotal);
  return {
      R"({"op":"recording_local_status",)" + m + "}",
      R"({"op":"recording_local_resume",)" + m + R"(,"expected_generation":0,"now":1})",
      R"({"op":"recording_local_cancel",)" + m + R"(,"expected_generation":1,"now":1})",
      R"({"op":"recording_local_checkpoint",)" + m +
          R"(,"expected_generation":1,"expected_revision":0,"expected_cursor":0,)"
          R"("expected_audio_sha256":")" +
          kAudioSha + R"(","now":1,"window":)" + rec::Window::json_record().to_text(window) + "}",
      R"({"op":"recording_local_transcript_get",)" + m + "}",
      R"({"op":"recording_local_speaker_status",)" + m + "}",
      R"({"op":"recording_local_diarization_apply",)" + m +
          R"(,"expected_generation":1,"expected_revision":1,"expected_audio_sha256":")" +
          kAudioSha + R"(","expected_source_version":"src-1","now":1,"result":)" +
          rec::DiarizationResult::json_record().to_text(diarization(kTotal)) + "}",
      R"({"op":"recording_local_summary_apply",)" + m +
          R"(,"expected_generation":1,"expected_revision":1,"expected_summary":null,)"
          R"("fields":{"summary":"S"},"provenance":{"request_id":"r","source_version":"src-1",)"
          R"("transcript_digest":"d","transcript_revision":1,"template_ref":"t",)"
          R"("template_version":"1","depth_snapshot":null,"provider":"p","model":"m",)"
          R"("needs_review":false},"now":1})",
  };
}

// Runs all eight recording operations against five bad targets, so an operation that skips the
// scope check fails here. A new recording operation needs a row in every_request to be covered.
TEST_F(RecordingOps, BadScopesAndOtherNotesAreRefused) {
  // Exists in the store but is no recording, which keeps this case apart from the unknown note.
  store.save_local_note(storage::testing::text_note("rec-plain"));
  struct Case {
    const char* name;
    std::string scope;
    std::string note_id;
  };
  // The first two accounts are badly formed. "acct" is well formed, but rec-1 answers under the
  // device scope, so it must not be reachable from there.
  const Case cases[] = {
      {"257-byte account", R"({"kind":"account","account":")" + std::string(257, 'a') + R"("})",
       "rec-1"},
      {"blank account", R"({"kind":"account","account":" "})", "rec-1"},
      {"another scope", R"({"kind":"account","account":"acct"})", "rec-1"},
      {"unknown note", R"({"kind":"device"})", "rec-none"},
      {"not a recording", R"({"kind":"device"})", "rec-plain"},
  };
  for (const Case& c : cases) {
    for (const std::string& request : every_request(c.scope, c.note_id)) {
      // The same message is expected for a bad scope, a missing note and a note of another kind,
      // so the answer doesn't reveal which it was.
      EXPECT_EQ(run(store, request).store, kRefused) << c.name << ": " << request;
    }
  }
  // The resume requests expect generation 0, which is what rec-1 holds. Had one slipped through,
  // the generation would now be 1.
  EXPECT_EQ(generation(), 0);
}

}  // namespace
}  // namespace quendrile::store_bridge
