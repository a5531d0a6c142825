// Entities and custom fields of a knowledge scope: guarded upserts and archives, generated ids,
// names and ids at their limits, options rules and byte-ordered lists.
#include <gtest/gtest.h>

#include <regex>

#include "core/storage/src/knowledge_rows.h"
#include "core/storage/tests/knowledge_support.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

using knowledge::Entity;
using knowledge::EntityKind;
using knowledge::FieldDefinition;
using knowledge::FieldKind;
using knowledge::FieldOption;
using testing::account_scope;
using testing::error_of;
using testing::kDevice;

// Revision and archived flag keep their defaults; the revision a write expects travels as a
// separate argument of the upsert.
Entity person(std::string id, std::string name) {
  return Entity{.id = std::move(id), .kind = EntityKind::Person, .name = std::move(name)};
}

FieldDefinition select_field(std::string id, std::vector<FieldOption> options) {
  return FieldDefinition{.id = std::move(id),
                         .name = "Stage",
                         .kind = FieldKind::SingleSelect,
                         .options = std::move(options)};
}

// Ids run from o0 upwards and the result depends on n alone, so a second call with the same n can
// serve as the expected value.
std::vector<FieldOption> options(std::size_t n) {
  std::vector<FieldOption> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back({"o" + std::to_string(i), "Option", false});
  return out;
}

// GoogleTest builds a new fixture for each test, so each starts with an empty in-memory store and
// ids can repeat between tests.
class Catalogue : public ::testing::Test {
 protected:
  // Compares the error kind only, not the message. A refusal is an error, in contrast to a
  // conflict, which returns normally with applied set to false.
  void expect_refused(const std::function<void()>& call) {
    EXPECT_EQ(error_of(call).kind(), StoreError::Kind::Rejected);
  }
  // Counts rows of every scope, device and accounts together.
  std::int64_t rows(const std::string& table) { return testing::count(store.connection(), table); }

  Store store = Store::open_in_memory();
};

// An empty id asks the store to generate one. regex_match must cover the whole string, so exactly
// 32 lowercase hex digits follow the prefix. An expected revision of 0 means create, and the first
// stored revision is 1.
TEST_F(Catalogue, NewIdsFollowThePrefixPattern) {
  const auto entity = store.knowledge_entity_upsert(kDevice, person("", "Ann"), 0);
  EXPECT_TRUE(entity.applied);
  EXPECT_TRUE(std::regex_match(entity.record.id, std::regex("ent-[0-9a-f]{32}")));
  EXPECT_EQ(entity.record.revision, 1);
  const auto field = store.knowledge_field_upsert(kDevice, select_field("", {}), 0);
  EXPECT_TRUE(std::regex_match(field.record.id, std::regex("fld-[0-9a-f]{32}")));
  EXPECT_EQ(field.record.revision, 1);
  EXPECT_EQ(store.knowledge_entity_list(kDevice, false), std::vector<Entity>{entity.record});
  EXPECT_EQ(store.knowledge_field_list(kDevice, false), std::vector<FieldDefinition>{field.record});
}

TEST_F(Catalogue, EntityRevisionGuard) {
  ASSERT_TRUE(store.knowledge_entity_upsert(kDevice, person("ent-a", "Ann"), 0).applied);
  ASSERT_TRUE(store.knowledge_entity_upsert(account_scope("A"), person("ent-b", "Bob"), 0).applied);

  // Create over an existing id of the same scope: the stored record, nothing written.
  const auto again = store.knowledge_entity_upsert(kDevice, person("ent-a", "Other"), 0);
  EXPECT_FALSE(again.applied);
  EXPECT_EQ(again.record, (Entity{"ent-a", EntityKind::Person, "Ann", 1, false}));
  // An expected revision for an id stored nowhere: the submitted record, no row.
  Entity submitted = person("ent-new", "New");
  // Set to 9, unlike the expected 5, so that the comparison below shows the submitted record
  // coming back untouched, its own revision included.
  submitted.revision = 9;
  const auto missing = store.knowledge_entity_upsert(kDevice, submitted, 5);
  EXPECT_FALSE(missing.applied);
  EXPECT_EQ(missing.record, submitted);
  // Just ent-a in the device scope and ent-b in account A; neither conflict added a row.
  EXPECT_EQ(rows("knowledge_entities"), 2);
  // An id held by another scope is refused and left alone.
  expect_refused([&] { store.knowledge_entity_upsert(kDevice, person("ent-b", "Mine"), 0); });
  // With a revision it is not found in this scope: a conflict that writes nothing.
  EXPECT_FALSE(store.knowledge_entity_upsert(kDevice, person("ent-b", "Mine"), 1).applied);
  EXPECT_EQ(store.knowledge_entity_list(account_scope("A"), true)[0].name, "Bob");
  // The right revision with another kind.
  Entity company = person("ent-a", "Ann");
  company.kind = EntityKind::Company;
  // Revision 1 is current here, so the refusal comes from the changed kind: an entity keeps the
  // kind it was created with.
  expect_refused([&] { store.knowledge_entity_upsert(kDevice, company, 1); });
  // The right revision updates.
  const auto renamed = store.knowledge_entity_upsert(kDevice, person("ent-a", "Anna"), 1);
  EXPECT_TRUE(renamed.applied);
  EXPECT_EQ(renamed.record.revision, 2);
  // A stale one answers the stored record.
  EXPECT_EQ(store.knowledge_entity_upsert(kDevice, person("ent-a", "X"), 1).record.name, "Anna");
}

// The largest accepted expectation is 2^63 - 2, whose successor still fits a signed 64-bit
// integer. 2^63 - 1 and the unsigned maximum are refused before any question of a match.
TEST_F(Catalogue, ExpectedRevisionBound) {
  for (const std::uint64_t expected :
       {9223372036854775806ull, 9223372036854775807ull, 18446744073709551615ull}) {
    SCOPED_TRACE(expected);
    const auto call = [&] {
      return store.knowledge_entity_upsert(kDevice, person("ent-z", "Z"), expected);
    };
    if (expected == 9223372036854775806ull) {
      // Within the bound, but ent-z was never stored, so the answer is an ordinary conflict
      // instead of an error.
      EXPECT_FALSE(call().applied);
    } else {
      expect_refused(call);
    }
  }
}

// Names hold up to 256 ASCII characters, ids up to 128. A name may not be blank, with U+3000
// counting as white space, nor contain NUL. The accepted ids use letters, digits, hyphen and
// underscore; a dot, a space or a non-ASCII letter is refused.
TEST_F(Catalogue, NamesAndIds) {
  struct Case {
    std::string id;
    std::string name;
    bool accepted;
  };
  // The name with a NUL is built with an explicit length of 3, because a plain literal would end
  // at the NUL and become the valid name "a".
  const std::vector<Case> cases = {
      {"ent-n1", std::string(256, 'n'), true},
      {"ent-n2", std::string(257, 'n'), false},
      {"ent-n3", "   ", false},
      {"ent-n4", "\u3000", false},
      {"ent-n5", std::string("a\0b", 3), false},
      {"ent-n6", "  lead", true},
      {std::string(128, 'i'), "Long id", true},
      {std::string(129, 'i'), "Longer id", false},
      {"ent.dot", "Dot", false},
      {"ent space", "Space", false},
      {"ent-\xC3\xA9", "Accent", false},
      {"A_b-9", "Plain", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + "/" + c.name);
    if (c.accepted) {
      const auto written = store.knowledge_entity_upsert(kDevice, person(c.id, c.name), 0);
      EXPECT_TRUE(written.applied);
      EXPECT_EQ(written.record.name, c.name);
      // Reads the column directly, so "  lead" is shown to be stored with its leading spaces and
      // not merely echoed in the returned record.
      EXPECT_EQ(store.connection().query_value<std::string>(
                    "SELECT name FROM knowledge_entities WHERE id = ?1", c.id),
                c.name);
    } else {
      expect_refused([&] { store.knowledge_entity_upsert(kDevice, person(c.id, c.name), 0); });
    }
  }
}

// Archiving is guarded by the revision like an upsert, but an id that is not in the scope is
// refused, where an upsert with a revision would report a conflict.
TEST_F(Catalogue, ArchiveAndRestore) {
  store.knowledge_entity_upsert(kDevice, person("ent-a", "Ann"), 0);
  const auto archived = store.knowledge_entity_archive(kDevice, "ent-a", 1);
  EXPECT_TRUE(archived.applied);
  EXPECT_TRUE(archived.record.archived);
  EXPECT_EQ(archived.record.revision, 2);
  // The entity is already archived, yet a matching revision is applied again and moves it from 2
  // to 3.
  EXPECT_EQ(store.knowledge_entity_archive(kDevice, "ent-a", 2).record.revision, 3);
  const auto stale = store.knowledge_entity_archive(kDevice, "ent-a", 1);
  EXPECT_FALSE(stale.applied);
  EXPECT_EQ(stale.record.revision, 3);
  expect_refused([&] { store.knowledge_entity_archive(kDevice, "ent-none", 1); });
  // Revision 3 is the current one, so the wrong scope alone causes this refusal.
  expect_refused([&] { store.knowledge_entity_archive(account_scope("A"), "ent-a", 3); });
  EXPECT_TRUE(store.knowledge_entity_list(kDevice, false).empty());
  EXPECT_EQ(store.knowledge_entity_list(kDevice, true).size(), 1u);
  // An upsert that does not set the flag restores.
  EXPECT_FALSE(store.knowledge_entity_upsert(kDevice, person("ent-a", "Ann"), 3).record.archived);
  EXPECT_EQ(store.knowledge_entity_list(kDevice, false).size(), 1u);

  store.knowledge_field_upsert(kDevice, select_field("fld-a", options(1)), 0);
  const auto field = store.knowledge_field_archive(kDevice, "fld-a", 1);
  EXPECT_TRUE(field.applied && field.record.archived);
  // Archiving a field changes the flag and leaves its options in place, so an archived definition
  // can still be read in full.
  EXPECT_EQ(field.record.options, options(1));
  EXPECT_TRUE(store.knowledge_field_list(kDevice, false).empty());
  EXPECT_EQ(store.knowledge_field_list(kDevice, true), std::vector<FieldDefinition>{field.record});
}

// Order is by kind (company, department, person), then name by bytes, then id. "Zed" precedes
// "alice" because 'Z' is 0x5A and 'a' is 0x61, and p0 precedes p2 under the same name although p2
// was added first.
TEST_F(Catalogue, EntityListOrder) {
  const std::vector<std::pair<std::string, Entity>> given = {
      {"p-lower", person("p2", "alice")},
      {"p-upper", person("p1", "Zed")},
      {"company", Entity{"c1", EntityKind::Company, "zeta", 0, false}},
      {"department", Entity{"d1", EntityKind::Department, "Alpha", 0, false}},
      {"p-same-name", person("p0", "alice")},
  };
  for (const auto& [label, entity] : given) store.knowledge_entity_upsert(kDevice, entity, 0);
  std::vector<std::string> ids;
  for (const Entity& e : store.knowledge_entity_list(kDevice, true)) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"c1", "d1", "p1", "p0", "p2"}));
}

// A text field may not carry options, and a select field takes at most 100. Option ids refuse a
// dot as record ids do, and labels must not be blank.
TEST_F(Catalogue, FieldOptionRules) {
  FieldDefinition text_field{
      .id = "fld-t", .name = "Note", .kind = FieldKind::Text, .options = options(1)};
  expect_refused([&] { store.knowledge_field_upsert(kDevice, text_field, 0); });
  EXPECT_TRUE(
      store.knowledge_field_upsert(kDevice, select_field("fld-100", options(100)), 0).applied);
  expect_refused(
      [&] { store.knowledge_field_upsert(kDevice, select_field("fld-101", options(101)), 0); });
  expect_refused([&] {
    store.knowledge_field_upsert(kDevice, select_field("fld-bad", {{"o.1", "Label", false}}), 0);
  });
  expect_refused([&] {
    store.knowledge_field_upsert(kDevice, select_field("fld-bad", {{"o1", " ", false}}), 0);
  });

  // Repeated option ids are accepted and kept as given, without merging.
  const std::vector<FieldOption> twice = {{"o1", "One", false}, {"o1", "Again", false}};
  ASSERT_TRUE(store.knowledge_field_upsert(kDevice, select_field("fld-s", twice), 0).applied);
  EXPECT_EQ(knowledge_rows::field(store.connection(), std::nullopt, "fld-s")->options, twice);
  // Dropping a stored option is refused; archiving or relabelling it is applied.
  expect_refused([&] {
    store.knowledge_field_upsert(kDevice, select_field("fld-s", {{"o2", "Two", false}}), 1);
  });
  // Puts a new option first and keeps o1 once, relabelled and archived. The single o1 entry is
  // enough to account for both stored entries with that id.
  const std::vector<FieldOption> changed = {{"o2", "Two", false}, {"o1", "Uno", true}};
  const auto applied = store.knowledge_field_upsert(kDevice, select_field("fld-s", changed), 1);
  EXPECT_TRUE(applied.applied);
  // Pins the exact JSON text of the column, so option order and key order are part of what must
  // not change.
  EXPECT_EQ(
      store.connection().query_value<std::string>(
          "SELECT options FROM knowledge_fields WHERE id = 'fld-s'"),
      R"([{"id":"o2","label":"Two","archived":false},{"id":"o1","label":"Uno","archived":true}])");
  // A kind change with the right revision.
  FieldDefinition multi = select_field("fld-s", changed);
  multi.kind = FieldKind::MultiSelect;
  // The update above made the revision 2, so the guard passes and the kind change is what gets
  // refused.
  expect_refused([&] { store.knowledge_field_upsert(kDevice, multi, 2); });
  // A stale revision answers the stored definition with its options.
  const auto stale = store.knowledge_field_upsert(kDevice, select_field("fld-s", changed), 1);
  EXPECT_FALSE(stale.applied);
  EXPECT_EQ(stale.record.options, changed);
}

// The loader finds a field only under its own scope, where nullopt stands for the device and "A"
// for the account.
TEST_F(Catalogue, FieldLoaderAndUnreadableRows) {
  store.knowledge_field_upsert(account_scope("A"), select_field("fld-a", {}), 0);
  EXPECT_FALSE(knowledge_rows::field(store.connection(), std::nullopt, "fld-a"));
  EXPECT_TRUE(knowledge_rows::field(store.connection(), "A", "fld-a"));
  // Valid JSON, but an object where an array of options belongs. Both listing and upserting must
  // refuse such a row instead of treating it as a field without options.
  store.connection().execute("UPDATE knowledge_fields SET options = '{}'");
  expect_refused([&] { store.knowledge_field_list(account_scope("A"), true); });
  expect_refused(
      [&] { store.knowledge_field_upsert(account_scope("A"), select_field("fld-a", {}), 1); });
}

}  // namespace
}  // namespace quendrile::storage
