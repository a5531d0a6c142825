// Classification patch: revision and tag guards, the patch rules with entity and field
// lookups, local dates, and what a tag change does to the note.
#include <gtest/gtest.h>

#include "core/storage/src/knowledge_rows.h"
#include "core/storage/tests/knowledge_support.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

using knowledge::ClassificationPatch;
using testing::account_scope;
using testing::error_of;
using testing::kDevice;

// As a bare number this is larger than the note's stamp in seconds, 1,600,000,000, so a tag change
// can take it as the new time without going backwards.
constexpr std::int64_t kNowMs = 1'700'000'000'000;

// One unowned note tagged "a", one entity of each kind and a field for each value rule. Two fields
// are special: fld-empty is a multi-select without options, and the single option of fld-one is
// archived.
class KnowledgePatch : public ::testing::Test {
 protected:
  KnowledgePatch() {
    note::Note n = testing::text_note("n1", "hello", 1'600'000'000);  // stamped in seconds
    n.tags = {"a"};
    testing::save_unowned(store, n);
    store.knowledge_entity_upsert(kDevice, {"ent-p", knowledge::EntityKind::Person, "P"}, 0);
    store.knowledge_entity_upsert(kDevice, {"ent-c", knowledge::EntityKind::Company, "C"}, 0);
    store.knowledge_entity_upsert(kDevice, {"ent-d", knowledge::EntityKind::Department, "D"}, 0);
    const auto field = [&](std::string id, knowledge::FieldKind kind,
                           std::vector<knowledge::FieldOption> options = {}) {
      store.knowledge_field_upsert(
          kDevice, {.id = std::move(id), .name = "F", .kind = kind, .options = std::move(options)},
          0);
    };
    field("fld-text", knowledge::FieldKind::Text);
    field("fld-date", knowledge::FieldKind::Date);
    field("fld-num", knowledge::FieldKind::Number);
    field("fld-empty", knowledge::FieldKind::MultiSelect);
    field("fld-one", knowledge::FieldKind::SingleSelect, {{"o1", "One", true}});
    field("fld-person", knowledge::FieldKind::Person);
  }

  // Patches n1 in the device scope. The expected revision is that of the classification, not of
  // the note, and is 0 while nothing has been stored.
  KnowledgeMutation<knowledge::Classification> patch(const ClassificationPatch& p,
                                                     std::uint64_t expected,
                                                     std::int64_t now = kNowMs) {
    return store.knowledge_patch(kDevice, "n1", p, expected, now);
  }
  // Reads the column as stored, with no conversion between seconds and milliseconds.
  std::int64_t updated_at() {
    return store.connection().query_value<std::int64_t>(
        "SELECT updated_at FROM notes WHERE id = 'n1'");
  }

  Store store = Store::open_in_memory();
};

// A note without a stored classification answers as revision 0 with the tags of the note.
// Expecting 1 is therefore a conflict, and expecting 0 creates revision 1.
TEST_F(KnowledgePatch, RevisionGuard) {
  const auto stale = patch({}, 1);
  EXPECT_FALSE(stale.applied);
  EXPECT_EQ(stale.record.revision, 0);
  EXPECT_EQ(stale.record.tags, std::vector<std::string>{"a"});
  ClassificationPatch p;
  p.department_ids = {"ent-d"};
  const auto first = patch(p, 0);
  EXPECT_TRUE(first.applied);
  EXPECT_EQ(first.record.revision, 1);
  EXPECT_EQ(store.knowledge_get(kDevice, "n1"), first.record);
  // The same content again is still a write: a matching revision is applied and counted, with no
  // shortcut for unchanged data.
  EXPECT_EQ(patch(p, 1).record.revision, 2);
  const auto repeated = patch(p, 1);
  EXPECT_FALSE(repeated.applied);
  EXPECT_EQ(repeated.record.revision, 2);
  // Pins the payload text: key order, explicit nulls for unset values, and tags taken from the
  // note although the patch set none.
  EXPECT_EQ(
      store.connection().query_value<std::string>("SELECT payload FROM knowledge_classifications"),
      R"({"note_id":"n1","revision":2,"event_at_ms":null,"timezone":null,)"
      R"("utc_offset_minutes":null,"local_date":null,"people":[],"companies":[],)"
      R"("department_ids":["ent-d"],"tags":["a"],"custom_values":{}})");
}

TEST_F(KnowledgePatch, RefusalsWriteNothing) {
  // Builds an otherwise empty patch, so each case differs from an acceptable one only in what its
  // function sets.
  auto with = [](auto&& set) {
    ClassificationPatch p;
    set(p);
    return p;
  };
  using knowledge::CompanyRef;
  using knowledge::PersonRef;
  // The default refusal text applies to each case except the one on missing expected tags, which
  // has its own message.
  struct Case {
    const char* name;
    ClassificationPatch patch;
    std::string refusal = "Query is not read-only";
  };
  // Several cases use ids that exist but have the wrong kind, such as ent-c as a person or ent-p
  // as a department, so finding the id is not enough. The signed dates all have the right length
  // of ten, which a check on length and separators alone would let through. The last time still
  // fits 64 bits, but at about 1.04e11 days it lies beyond the accepted dates.
  const std::vector<Case> cases = {
      {"tags without expected tags", with([](auto& p) { p.tags = {{"b"}}; }),
       "classification patch sets tags without expected_tags"},
      {"zone without offset", with([](auto& p) { p.timezone = "Europe/Paris"; })},
      {"offset without zone", with([](auto& p) { p.utc_offset_minutes = 60; })},
      {"offset 841", with([](auto& p) {
         p.timezone = "X";
         p.utc_offset_minutes = 841;
       })},
      {"offset -841", with([](auto& p) {
         p.timezone = "X";
         p.utc_offset_minutes = -841;
       })},
      {"zone of 65 bytes", with([](auto& p) {
         p.timezone = std::string(65, 'z');
         p.utc_offset_minutes = 0;
       })},
      {"tag of 65 bytes", with([](auto& p) {
         p.tags = {{std::string(65, 't')}};
         p.expected_tags = {{"a"}};
       })},
      {"blank tag", with([](auto& p) {
         p.tags = {{" "}};
         p.expected_tags = {{"a"}};
       })},
      {"tag with NUL", with([](auto& p) {
         p.tags = {{std::string("a\0b", 3)}};
         p.expected_tags = {{"a"}};
       })},
      {"capital person role", with([](auto& p) {
         p.people = {PersonRef{"ent-p", "Internal", {}, {}}};
       })},
      {"person not a person", with([](auto& p) {
         p.people = {PersonRef{"ent-c", "internal", {}, {}}};
       })},
      {"unknown person company", with([](auto& p) {
         p.people = {PersonRef{"ent-p", "internal", "ent-x", {}}};
       })},
      {"company role", with([](auto& p) {
         p.companies = {CompanyRef{"ent-c", "vendor"}};
       })},
      {"unknown department", with([](auto& p) { p.department_ids = {"ent-p"}; })},
      {"unknown field", with([](auto& p) { p.custom_values["fld-none"] = "x"; })},
      {"2023-02-29", with([](auto& p) { p.custom_values["fld-date"] = "2023-02-29"; })},
      {"signed month", with([](auto& p) { p.custom_values["fld-date"] = "2024-+2-01"; })},
      {"signed day", with([](auto& p) { p.custom_values["fld-date"] = "2024-02-+1"; })},
      {"signed year", with([](auto& p) { p.custom_values["fld-date"] = "+024-02-01"; })},
      {"text of 4097 bytes",
       with([](auto& p) { p.custom_values["fld-text"] = std::string(4097, 'x'); })},
      {"null value", with([](auto& p) { p.custom_values["fld-text"] = nullptr; })},
      {"unknown option", with([](auto& p) { p.custom_values["fld-one"] = "o2"; })},
      {"option on optionless multi",
       with([](auto& p) { p.custom_values["fld-empty"] = json::Tree::array({"o1"}); })},
      {"person value not an entity",
       with([](auto& p) { p.custom_values["fld-person"] = "ent-c"; })},
      {"date beyond range", with([](auto& p) { p.event_at_ms = 9'000'000'000'000'000'000; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Expecting 0 is correct as long as nothing has been written, so the refusal comes from the
    // patch itself. The cases share one store, and the row count after each shows that none left a
    // classification for the next.
    EXPECT_EQ(error_of([&] { patch(c.patch, 0); }).message(), c.refusal);
    EXPECT_EQ(testing::count(store.connection(), "knowledge_classifications"), 0);
    EXPECT_EQ(testing::column_text(store, "n1", "tags"), R"(["a"])");
  }
  // These fail on the arguments of the call, with an empty patch, so no patch rule is involved.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"revision bound", [&] { patch({}, 9223372036854775807ull); }},
      {"negative now", [&] { patch({}, 0, -1); }},
      {"other scope", [&] { store.knowledge_patch(account_scope("A"), "n1", {}, 0, kNowMs); }},
      {"unknown note", [&] { store.knowledge_patch(kDevice, "none", {}, 0, kNowMs); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_EQ(error_of(call).kind(), StoreError::Kind::Rejected);
  }
  // One below the refused bound is a permitted expectation; it just does not match revision 0 and
  // ends as a conflict.
  EXPECT_FALSE(patch({}, 9223372036854775806ull).applied);
}

// Values at the edge of the rules: an offset of 840 minutes where 841 is refused, a leap day in a
// leap year, an empty selection for a field without options, an archived option, and a repeated
// tag that is kept twice.
TEST_F(KnowledgePatch, AcceptedValues) {
  ClassificationPatch p;
  p.timezone = "Asia/Seoul";
  p.utc_offset_minutes = 840;
  p.people = {{"ent-p", "unidentified", "ent-c", "ent-d"}};
  p.companies = {{"ent-c", "partner"}};
  p.custom_values["fld-date"] = "2024-02-29";
  p.custom_values["fld-empty"] = json::Tree::array();
  p.custom_values["fld-one"] = "o1";  // archived option
  p.custom_values["fld-num"] = 2.5;
  p.custom_values["fld-person"] = "ent-p";
  p.tags = {{"x", "x"}};
  p.expected_tags = {{"a"}};
  const auto written = patch(p, 0);
  ASSERT_TRUE(written.applied);
  EXPECT_EQ(written.record.tags, (std::vector<std::string>{"x", "x"}));
  EXPECT_EQ(written.record.custom_values, p.custom_values);
  // Reading the classification back gives the same record, so the answer of the patch matches what
  // was stored.
  EXPECT_EQ(store.knowledge_get(kDevice, "n1"), written.record);
}

// The local date is the UTC time plus the offset, cut down to whole days. Division must round
// towards the past: -1 ms is 1969-12-31, where truncation towards zero would give 1970-01-01.
// 1709251199999 is the last millisecond of 2024-02-29, so one minute of offset moves it to
// 2024-03-01.
TEST_F(KnowledgePatch, LocalDates) {
  struct Case {
    std::int64_t event_at_ms;
    std::optional<std::int32_t> offset;
    const char* date;
  };
  const std::vector<Case> cases = {
      {-1, 0, "1969-12-31"},
      {0, -60, "1969-12-31"},
      {0, 0, "1970-01-01"},
      {0, std::nullopt, "1970-01-01"},
      {-1000, std::nullopt, "1969-12-31"},
      {1709164800000, 0, "2024-02-29"},  // leap day
      {1709251199999, 0, "2024-02-29"},
      {1709251199999, 1, "2024-03-01"},
      {1677628800000, -1, "2023-02-28"},  // 2023-03-01 00:00 UTC
  };
  // Each applied patch raises the revision by one, so the counter matches what the next case must
  // expect.
  std::uint64_t revision = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event_at_ms);
    ClassificationPatch p;
    p.event_at_ms = c.event_at_ms;
    // Zone and offset are set together because either one alone is refused. "Zone" stays the same
    // in each case, so the offset decides the date. Without an offset the date is the UTC one.
    if (c.offset) {
      p.timezone = "Zone";
      p.utc_offset_minutes = c.offset;
    }
    const auto written = patch(p, revision++);
    ASSERT_TRUE(written.applied);
    EXPECT_EQ(written.record.local_date, c.date);
    // The date is also kept in a column of its own next to the payload, and the two must agree.
    EXPECT_EQ(store.connection().query_value<std::string>(
                  "SELECT local_date FROM knowledge_classifications"),
              c.date);
  }
}

// Only a real change of tags touches the note: it then gets a new time, and a synced note becomes
// pending. Patching with identical tags leaves time and sync state alone.
TEST_F(KnowledgePatch, TagChangesReachTheNote) {
  const std::int64_t seconds_stamp = updated_at();
  ClassificationPatch same;
  same.tags = {{"a"}};
  same.expected_tags = {{"a"}};
  testing::force_state(store, "n1", "synced");
  ASSERT_TRUE(patch(same, 0).applied);
  EXPECT_EQ(updated_at(), seconds_stamp);
  EXPECT_EQ(store.note_sync_state("n1").sync_state, "synced");

  // Different tags: the note stamped in seconds moves to the millisecond `now`.
  ClassificationPatch changed;
  changed.tags = {{"b", "a"}};
  changed.expected_tags = {{"a"}};
  // Expects 1 because the patch with identical tags still raised the revision of the
  // classification, even though the note stayed as it was.
  ASSERT_TRUE(patch(changed, 1).applied);
  EXPECT_EQ(updated_at(), kNowMs);
  EXPECT_EQ(store.note_sync_state("n1").sync_state, "pending");
  EXPECT_EQ(testing::column_text(store, "n1", "tags"), R"(["b","a"])");

  // A `now` behind the stored time still moves it on by one.
  for (const char* state : {"local_only", "conflict"}) {
    SCOPED_TRACE(state);
    testing::force_state(store, "n1", state);
    const std::int64_t before = updated_at();
    const auto current = store.knowledge_get(kDevice, "n1");
    ClassificationPatch next;
    next.tags = {{std::string(state)}};
    // Read afresh in each pass, since the previous pass replaced the tags and both guards must
    // match to reach the write.
    next.expected_tags = current.tags;
    // The time passed is 5, far behind the stored one, so the new stamp is the stored time plus
    // one.
    ASSERT_TRUE(patch(next, static_cast<std::uint64_t>(current.revision), 5).applied);
    EXPECT_EQ(updated_at(), before + 1);
    EXPECT_EQ(store.note_sync_state("n1").sync_state, state);
  }

  // Expected tags in another order: a conflict, nothing written.
  const auto current = store.knowledge_get(kDevice, "n1");
  ClassificationPatch reordered;
  reordered.tags = {{"z"}};
  // The revision is current, and the stored tags are the single "conflict" left by the last pass
  // of the loop, so the tag guard alone stops this patch.
  reordered.expected_tags = {
      {"x"},
  };
  const auto conflict = patch(reordered, static_cast<std::uint64_t>(current.revision));
  EXPECT_FALSE(conflict.applied);
  EXPECT_EQ(conflict.record, current);
}

// A patch is a replacement, not a merge: whatever it leaves out is cleared. Tags are the
// exception, and leaving them out keeps those of the note.
TEST_F(KnowledgePatch, PatchWithoutTagsReplacesTheRest) {
  ClassificationPatch full;
  full.event_at_ms = 5000;
  full.department_ids = {"ent-d"};
  full.custom_values["fld-num"] = 1;
  ASSERT_TRUE(patch(full, 0).applied);
  const auto cleared = patch({}, 1);
  ASSERT_TRUE(cleared.applied);
  // Starting from an empty classification makes the comparison cover each remaining field, so any
  // value surviving from the first patch would show up.
  knowledge::Classification expected = knowledge_rows::empty_classification("n1");
  expected.revision = 2;
  expected.tags = {"a"};
  EXPECT_EQ(cleared.record, expected);
  // The column beside the payload must return to NULL as well, or it would still hold 5000.
  EXPECT_EQ(store.connection().query_value<std::optional<std::int64_t>>(
                "SELECT event_at_ms FROM knowledge_classifications"),
            std::nullopt);
}

// The device scope sees no classification of its own here, yet the row of account B for the same
// note turns the patch into an error instead of a second row.
TEST_F(KnowledgePatch, RowOfAnotherAccountBlocksThePatch) {
  testing::put_classification(store, "B", testing::classified("n1", 1));
  ClassificationPatch p;
  p.tags = {{"new"}};
  p.expected_tags = {{"a"}};
  EXPECT_EQ(error_of([&] { patch(p, 0); }).kind(), StoreError::Kind::Rejected);
  // The patch asked for new tags with correct expected tags, so an unchanged column shows that the
  // refusal left no tag write behind.
  EXPECT_EQ(testing::column_text(store, "n1", "tags"), R"(["a"])");
  EXPECT_EQ(
      store.connection().query_value<std::string>("SELECT account FROM knowledge_classifications"),
      "B");
}

}  // namespace
}  // namespace quendrile::storage
