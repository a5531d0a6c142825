// Summary apply: the summary and provenance rules, the expected summary, the written fields and
// provenance, the run guards, and how a later speaker separation makes the summary stale.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "core/json/json.h"
#include "core/storage/tests/knowledge_support.h"
#include "core/storage/tests/recording_support.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

namespace rec = note::local_recording;
using testing::error_of;
using testing::kAudioSha;
using testing::kDevice;

// Parses the JSON text of an expected summary into the form that the apply call takes. The text
// "null" stands for no summary yet.
json::Held held(std::string_view text) { return json::parse_held(text); }

// Holds a finished recording and builders for a valid summary and its provenance. A test changes
// one thing in them and then calls apply or expect_refused, so that one rule at a time decides the
// outcome.
class RecordingSummary : public ::testing::Test {
  // Public: the guard table calls these from lambdas.
 public:
  // A done recording of two segments in one window (generation 1, revision 1), stored with
  // `fields` as its fields text.
  void SetUp() override { transcribed(); }
  // It replaces the whole store, so a test that loops over cases can call it again to start each
  // from the same state.
  void transcribed(std::string_view fields = "{}") {
    store = Store::open_in_memory();
    store.save_note_with_local_only(testing::recording_note("rec-1", "notes"), true, std::nullopt);
    set_fields(fields);
    store.recording_local_resume(kDevice, "rec-1", 0, 1);
    // The window covers all 32000 samples, so the run is done at revision 1 after this one
    // checkpoint.
    store.recording_local_checkpoint(
        kDevice, "rec-1", kAudioSha, 1, 0, 0,
        testing::window("rec-1", 0, 32000, 32000, {"hello there", "second line"}), 2);
  }
  // Written straight to the column so that a test can also store text that is not a JSON object.
  void set_fields(std::string_view fields) {
    store.connection().execute("UPDATE notes SET fields = ?1 WHERE id = 'rec-1'", fields);
  }
  // Reads the digest of the transcript as it stands now; it changes once speakers are applied.
  std::string digest() {
    return store.recording_local_transcript_get(kDevice, "rec-1").transcript_digest;
  }
  rec::SummaryFields summary(std::string text = "The summary.") {
    rec::SummaryFields f;
    f.summary = std::move(text);
    return f;
  }
  // The digest is read from the store at the time of the call, whatever revision is passed. A test
  // that changes the note or the run therefore builds the provenance first.
  rec::SummaryProvenance provenance(std::int64_t revision = 1) {
    rec::SummaryProvenance p;
    p.request_id = "req-1";
    p.dept_id = "dept-1";
    p.source_version = "src-1";
    p.transcript_digest = digest();
    p.transcript_revision = revision;
    p.template_ref = "tpl-brief";
    p.template_version = "3";
    // The members are out of order on purpose: the stored form has them sorted.
    p.depth_snapshot = json::parse_tree(R"({"depth":"brief","at":2})");
    p.provider = "cloud";
    p.model = "m-1";
    p.needs_review = true;
    return p;
  }
  // The defaults fit a fresh fixture: no summary yet, generation 1 and revision 1. The provenance
  // carries a revision of its own, which has to agree with the one passed here.
  void apply(const rec::SummaryFields& f, const rec::SummaryProvenance& p,
             std::string_view expected = "null", std::int64_t generation = 1,
             std::int64_t revision = 1, std::int64_t now = 5000) {
    store.recording_local_summary_apply(kDevice, "rec-1", held(expected), f, p, generation,
                                        revision, now);
  }
  std::string fields() { return testing::column_text(store, "rec-1", "fields"); }
  std::int64_t provenance_rows() {
    return testing::count(store.connection(), "recording_local_summary_provenance");
  }
  // Refused with the rejection error, with the note's fields and the provenance unchanged.
  void expect_refused(const std::function<void()>& call) {
    // Both values are read before the call and compared after it, so a call that throws after a
    // partial write also fails the test. The fields are compared as raw text, which works even
    // when they are not JSON.
    const std::string before = fields();
    const std::int64_t rows = provenance_rows();
    EXPECT_EQ(error_of(call).kind(), StoreError::Kind::Rejected);
    EXPECT_EQ(fields(), before);
    EXPECT_EQ(provenance_rows(), rows);
  }

  Store store = Store::open_in_memory();
};

TEST_F(RecordingSummary, SummaryAndProvenanceRules) {
  using Change = std::function<void(rec::SummaryFields&, rec::SummaryProvenance&)>;
  // Repeats one item to reach an exact list length, for the limit of 100 items per list.
  const auto list_of = [](std::size_t items, json::Tree item) {
    return std::vector<json::Tree>(items, item);
  };
  struct Case {
    const char* name;
    Change change;
    bool accepted;
  };
  // Sizes of JSON values count their written form: a string of 4094 characters plus its two quotes
  // is 4096 bytes and passes, while 4095 gives 4097 and is refused. The summary is measured
  // without quotes, so 65536 bytes of text are still accepted.
  const std::vector<Case> cases = {
      {"valid", [](auto&, auto&) {}, true},
      {"summary of 65536 bytes", [](auto& f, auto&) { f.summary = std::string(65536, 's'); }, true},
      {"summary of 65537 bytes", [](auto& f, auto&) { f.summary = std::string(65537, 's'); },
       false},
      {"blank summary", [](auto& f, auto&) { f.summary = " \t\n"; }, false},
      {"needs_review false", [](auto&, auto& p) { p.needs_review = false; }, false},
      {"request id with a space", [](auto&, auto& p) { p.request_id = "req 1"; }, false},
      {"source version with a slash", [](auto&, auto& p) { p.source_version = "src/1"; }, false},
      {"model of 257 bytes", [](auto&, auto& p) { p.model = std::string(257, 'm'); }, false},
      {"upper-case digest",
       [](auto&, auto& p) {
         // The digest stays the right one apart from its letter case, so the lower-case form is
         // required and not only an equal value.
         for (char& c : p.transcript_digest) c = static_cast<char>(std::toupper(c));
       },
       false},
      {"negative transcript revision", [](auto&, auto& p) { p.transcript_revision = -1; }, false},
      {"empty org id", [](auto&, auto& p) { p.org_id = ""; }, false},
      {"depth snapshot of 4096 bytes",
       [](auto&, auto& p) { p.depth_snapshot = std::string(4094, 'd'); }, true},
      {"depth snapshot of 4097 bytes",
       [](auto&, auto& p) { p.depth_snapshot = std::string(4095, 'd'); }, false},
      {"100 todo items", [&](auto& f, auto&) { f.todo = list_of(100, 1); }, true},
      {"101 todo items", [&](auto& f, auto&) { f.todo = list_of(101, 1); }, false},
      {"101 decisions", [&](auto& f, auto&) { f.decisions = list_of(101, "d"); }, false},
      {"101 outline items", [&](auto& f, auto&) { f.outline = list_of(101, json::Tree()); }, false},
      {"outline item of 4096 bytes",
       [&](auto& f, auto&) { f.outline = list_of(1, std::string(4094, 'o')); }, true},
      {"outline item of 4097 bytes",
       [&](auto& f, auto&) { f.outline = list_of(1, std::string(4095, 'o')); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The store must be rebuilt before provenance() runs, because that reads the transcript digest
    // from it.
    transcribed();
    rec::SummaryFields f = summary();
    rec::SummaryProvenance p = provenance();
    // The change works on a pair that is valid as it stands, so a refusal comes from the one
    // altered member.
    c.change(f, p);
    if (c.accepted) {
      apply(f, p);
      EXPECT_EQ(json::parse_tree(fields())["summary"], f.summary);
      EXPECT_EQ(provenance_rows(), 1);
    } else {
      expect_refused([&] { apply(f, p); });
    }
  }
}

TEST_F(RecordingSummary, ExpectedSummaryIsComparedAsJson) {
  struct Case {
    const char* name;
    const char* stored;    // the note's fields text
    const char* expected;  // expected_summary
    bool accepted;
  };
  // An absent summary and a stored null both match only an expected null; an empty string is a
  // value of its own. Numbers match only within the same kind, so 1 differs from 1.0, and 100 from
  // 1e2. Object members may come in any order, array items may not. Fields that are not a JSON
  // object are refused even when null is expected.
  const std::vector<Case> cases = {
      {"first summary, null expected", "{}", "null", true},
      {"first summary, empty text expected", "{}", R"("")", false},
      {"first summary, object expected", "{}", "{}", false},
      {"summary null counts as none", R"({"summary":null})", "null", true},
      {"replacing, null expected", R"({"summary":"old"})", "null", false},
      {"replacing, same text", R"({"summary":"old"})", R"("old")", true},
      {"replacing, stale text", R"({"summary":"old"})", R"("older")", false},
      {"replacing, text differing in case", R"({"summary":"old"})", R"("Old")", false},
      {"integer against integer", R"({"summary":1})", "1", true},
      {"integer against fraction", R"({"summary":1})", "1.0", false},
      {"integer against exponent", R"({"summary":100})", "1e2", false},
      {"fraction against integer", R"({"summary":1.0})", "1", false},
      {"fraction against fraction", R"({"summary":1.0})", "1.0", true},
      {"object members in any order", R"({"summary":{"markdown":"m","v":[1,2]}})",
       R"({"v":[1,2],"markdown":"m"})", true},
      {"object with a member more", R"({"summary":{"markdown":"m"}})",
       R"({"markdown":"m","x":null})", false},
      {"array order matters", R"({"summary":[1,2]})", "[2,1]", false},
      {"fields are an array", R"([{"summary":"old"}])", R"("old")", false},
      {"fields are a string", R"("summary")", "null", false},
      {"fields are not JSON", "{", "null", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stored text is in place before the run starts, so each case differs from the usual
    // fixture only in its fields.
    transcribed(c.stored);
    if (c.accepted) {
      apply(summary("new"), provenance(), c.expected);
      EXPECT_EQ(json::parse_tree(fields())["summary"], "new");
    } else {
      expect_refused([&] { apply(summary("new"), provenance(), c.expected); });
    }
  }
}

TEST_F(RecordingSummary, FieldsComeOutSortedWithListsSetOnlyWhenSent) {
  struct Case {
    const char* name;
    // No value means the list was not sent and the stored one stays; an empty vector means it was
    // sent empty and clears the stored one.
    std::optional<std::vector<json::Tree>> todo;
    const char* written;
  };
  // Members are sorted by byte value at each level, so "Zed" comes before "b" because capitals
  // precede small letters, and the nested {"y":1,"x":2} becomes {"x":2,"y":1}. Members that a
  // summary does not know, such as "zeta", are kept.
  const std::vector<Case> cases = {
      {"todo absent keeps the stored one", std::nullopt,
       R"({"Zed":true,"b":{"x":2,"y":1},"decisions":[],"outline":[{"h":"Intro"}],)"
       R"("summary":"S","todo":["keep"],"zeta":1.5})"},
      {"empty todo clears it", std::vector<json::Tree>{},
       R"({"Zed":true,"b":{"x":2,"y":1},"decisions":[],"outline":[{"h":"Intro"}],)"
       R"("summary":"S","todo":[],"zeta":1.5})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The members are stored unsorted, so the sorted result shows that the whole object is written
    // anew.
    transcribed(R"({"zeta":1.5,"todo":["keep"],"summary":"old","b":{"y":1,"x":2},"Zed":true})");
    rec::SummaryFields f = summary("S");
    f.todo = c.todo;
    // The stored fields have no decisions, and the empty list still appears as [] because it was
    // sent.
    f.decisions = std::vector<json::Tree>{};
    f.outline = std::vector<json::Tree>{json::parse_tree(R"({"h":"Intro"})")};
    apply(f, provenance(), R"("old")");
    EXPECT_EQ(fields(), c.written);
  }
}

TEST_F(RecordingSummary, ProvenanceIsStoredAndReplaced) {
  apply(summary("first"), provenance(), "null", 1, 1, 1'700'000'000'000);
  const std::string d = digest();
  // Joins the payload and its time with a space, so one comparison covers both columns.
  const auto stored = [&] {
    return store.connection().query_value<std::string>(
        "SELECT payload || ' ' || updated_at FROM recording_local_summary_provenance "
        "WHERE note_id = 'rec-1'");
  };
  // The payload keeps a fixed member order instead of a sorted one, and an unset org id is written
  // as null. Only the depth snapshot inside it is sorted, with "at" before "depth".
  EXPECT_EQ(stored(), R"({"request_id":"req-1","org_id":null,"dept_id":"dept-1",)"
                      R"("source_version":"src-1","transcript_digest":")" +
                          d +
                          R"(","transcript_revision":1,"template_ref":"tpl-brief",)"
                          R"("template_version":"3","depth_snapshot":{"at":2,"depth":"brief"},)"
                          R"("provider":"cloud","model":"m-1","needs_review":true} )"
                          "1700000000000");
  // The note's updated_at held seconds: the millisecond `now` is larger and replaces it.
  EXPECT_EQ(store.connection().query_value<std::int64_t>(
                "SELECT updated_at FROM notes WHERE id = 'rec-1'"),
            1'700'000'000'000);

  rec::SummaryProvenance second = provenance();
  second.request_id = "req-2";
  second.org_id = "org-1";
  // An empty tree is written as null, so the member stays in the payload.
  second.depth_snapshot = json::Tree();
  // The expected text lacks one letter of the stored "first". The refusal leaves the first summary
  // in place, so the next call can still expect it.
  expect_refused([&] { apply(summary("second"), second, R"("firs")"); });
  // The time 60 is earlier than the first apply. The provenance row takes it as given, while the
  // note's updated_at keeps the larger value.
  apply(summary("second"), second, R"("first")", 1, 1, 60);
  // The second apply replaces the note's row instead of adding one.
  EXPECT_EQ(provenance_rows(), 1);
  EXPECT_EQ(stored(), R"({"request_id":"req-2","org_id":"org-1","dept_id":"dept-1",)"
                      R"("source_version":"src-1","transcript_digest":")" +
                          d +
                          R"(","transcript_revision":1,"template_ref":"tpl-brief",)"
                          R"("template_version":"3","depth_snapshot":null,)"
                          R"("provider":"cloud","model":"m-1","needs_review":true} 60)");
  // An earlier `now` leaves the note's updated_at where it was.
  EXPECT_EQ(store.connection().query_value<std::int64_t>(
                "SELECT updated_at FROM notes WHERE id = 'rec-1'"),
            1'700'000'000'000);
  EXPECT_EQ(json::parse_tree(fields())["summary"], "second");
  // Applying a summary leaves the run's progress as it was.
  const rec::Status status = store.recording_local_status(kDevice, "rec-1");
  // Both numbers are unchanged after two applies, which is why the second could name generation 1
  // and revision 1 again.
  EXPECT_EQ(status.generation, 1);
  EXPECT_EQ(status.revision, 1);
}

TEST_F(RecordingSummary, RunGuards) {
  using Call = std::function<void(RecordingSummary&)>;
  // The call gets the fixture as a parameter because the table is built once, while the store is
  // rebuilt for each case.
  struct Case {
    const char* name;
    Call call;
  };
  // Each case breaks one guard and keeps the rest valid. For "another revision" the argument and
  // the provenance both say 2, so they agree with each other and only the stored revision 1
  // contradicts them. The case after it passes 1 and 2, so there the two disagree.
  const std::vector<Case> cases = {
      {"generation 0", [](auto& t) { t.apply(t.summary(), t.provenance(), "null", 0); }},
      {"revision 0", [](auto& t) { t.apply(t.summary(), t.provenance(0), "null", 1, 0); }},
      {"negative now", [](auto& t) { t.apply(t.summary(), t.provenance(), "null", 1, 1, -1); }},
      {"another generation", [](auto& t) { t.apply(t.summary(), t.provenance(), "null", 2); }},
      {"another revision", [](auto& t) { t.apply(t.summary(), t.provenance(2), "null", 1, 2); }},
      {"provenance of another revision than the expected one",
       [](auto& t) { t.apply(t.summary(), t.provenance(2), "null", 1, 1); }},
      {"provenance of another source version",
       [](auto& t) {
         auto p = t.provenance();
         p.source_version = "src-2";
         t.apply(t.summary(), p);
       }},
      {"digest of another transcript",
       [](auto& t) {
         auto p = t.provenance();
         // 64 small hex letters are a well-formed digest, so the format rule lets it through and
         // the comparison with the transcript has to refuse it.
         p.transcript_digest = std::string(64, 'f');
         t.apply(t.summary(), p);
       }},
      {"note text edited since the run started",
       [](auto& t) {
         // The provenance is taken before the edit, so it describes the transcript of an intact
         // run and only the apply itself meets the changed text.
         const auto p = t.provenance();
         t.store.connection().execute("UPDATE notes SET text = 'edited' WHERE id = 'rec-1'");
         t.apply(t.summary(), p);
       }},
      {"cancelled run",
       [](auto& t) {
         // Taken while the run is still active, for the same reason: the refusal has to come from
         // the apply.
         const auto p = t.provenance();
         t.store.connection().execute("UPDATE recording_local_progress SET cancelled = 1");
         t.apply(t.summary(), p);
       }},
      {"account scope for a device note",
       [](auto& t) {
         // The summary and provenance are valid for the recording; only the scope of the call is
         // another one.
         t.store.recording_local_summary_apply(testing::account_scope("acct-1"), "rec-1",
                                               held("null"), t.summary(), t.provenance(), 1, 1, 5);
       }},
      {"not a recording note",
       [](auto& t) {
         t.store.recording_local_summary_apply(kDevice, "note-1", held("null"), t.summary(),
                                               t.provenance(), 1, 1, 5);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transcribed();
    // The call runs inside expect_refused, after the fields and the row count are read, so edits
    // made by a case to the text or the run do not disturb the comparison.
    expect_refused([&] { c.call(*this); });
  }
}

TEST_F(RecordingSummary, RecordingNotDoneIsRefused) {
  store = Store::open_in_memory();
  store.save_note_with_local_only(testing::recording_note("rec-1"), true, std::nullopt);
  store.recording_local_resume(kDevice, "rec-1", 0, 1);
  // The window ends at 16000 of 32000 samples, so the run is at generation 1 and revision 1, as
  // apply() expects, but is not done.
  store.recording_local_checkpoint(kDevice, "rec-1", kAudioSha, 1, 0, 0,
                                   testing::window("rec-1", 0, 16000, 32000), 2);
  expect_refused([&] { apply(summary(), provenance()); });
}

TEST_F(RecordingSummary, FailedProvenanceWriteKeepsTheFields) {
  rec::SummaryProvenance p = provenance();
  // JSON has no form for infinity, so the provenance cannot be written although the summary itself
  // is valid.
  p.depth_snapshot = std::numeric_limits<double>::infinity();
  expect_refused([&] { apply(summary(), p); });
  // The fields and the provenance go in together or not at all: the new summary must not remain
  // without its provenance.
  EXPECT_EQ(fields(), "{}");
}

TEST_F(RecordingSummary, SpeakerSeparationMakesTheSummaryStale) {
  // Two calls report whether the summary is stale, and each use checks that they agree before the
  // answer is returned.
  const auto stale = [&] {
    const bool transcript = store.recording_local_transcript_get(kDevice, "rec-1").summary_stale;
    EXPECT_EQ(store.recording_local_speaker_status(kDevice, "rec-1").summary_stale, transcript);
    return transcript;
  };
  // Without a summary there is nothing to be stale.
  EXPECT_FALSE(stale());
  // Kept for later, since it holds the digest of the transcript without speakers.
  const rec::SummaryProvenance at_revision_1 = provenance();
  apply(summary("before speakers"), at_revision_1);
  EXPECT_FALSE(stale());

  const rec::DiarizationResult result = testing::diarization_result(32000, {{0, 2000, "spk-1"}});
  // The 32000 samples last 2000 ms, so one turn covers them all. Applying it moves the transcript
  // from revision 1 to 2, and the summary still belongs to revision 1.
  store.recording_local_diarization_apply(kDevice, "rec-1", kAudioSha, 1, 1, "src-1", result, 7);
  EXPECT_TRUE(stale());

  // A summary requested before the separation names the old revision and digest.
  rec::SummaryProvenance late = at_revision_1;
  late.request_id = "req-late";
  // The expected summary is the stored one, so the refusal is due to the old revision alone.
  expect_refused([&] { apply(summary("late"), late, R"("before speakers")", 1, 1); });
  // Raising the revision is not enough: the digest is still that of the transcript without
  // speakers.
  late.transcript_revision = 2;
  expect_refused([&] { apply(summary("late"), late, R"("before speakers")", 1, 2); });

  // Built after the separation, so it carries the new digest along with revision 2.
  const rec::SummaryProvenance at_revision_2 = provenance(2);
  EXPECT_NE(at_revision_2.transcript_digest, at_revision_1.transcript_digest);
  apply(summary("with speakers"), at_revision_2, R"("before speakers")", 1, 2);
  // The new summary names the current transcript, which clears the stale mark.
  EXPECT_FALSE(stale());
  EXPECT_EQ(json::parse_tree(fields())["summary"], "with speakers");
}

}  // namespace
}  // namespace quendrile::storage
