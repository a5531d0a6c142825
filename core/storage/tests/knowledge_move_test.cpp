// Moving a device classification into an account: copies made once per account and source,
// references rewritten, revisions kept, and failures that leave nothing behind.
#include "core/storage/src/knowledge_move.h"

#include <gtest/gtest.h>

#include "core/storage/sqlite/transaction.h"
#include "core/storage/tests/knowledge_support.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

using knowledge::EntityKind;
using knowledge::FieldKind;
using testing::error_of;
using testing::kDevice;

// The device scope starts with one entity of each kind and two fields, one select and one person,
// so a move has to handle both a value that stays and a value that is a reference.
class KnowledgeMove : public ::testing::Test {
 protected:
  KnowledgeMove() {
    store.knowledge_entity_upsert(kDevice, {"ent-p", EntityKind::Person, "P"}, 0);
    store.knowledge_entity_upsert(kDevice, {"ent-c", EntityKind::Company, "C"}, 0);
    // Raises the company to revision 2 and archives it, which later shows that a copy takes over
    // both instead of starting at revision 1.
    store.knowledge_entity_archive(kDevice, "ent-c", 1);
    store.knowledge_entity_upsert(kDevice, {"ent-d", EntityKind::Department, "D"}, 0);
    store.knowledge_field_upsert(kDevice,
                                 {.id = "fld-s",
                                  .name = "S",
                                  .kind = FieldKind::SingleSelect,
                                  .options = {{"o1", "O", false}}},
                                 0);
    store.knowledge_field_upsert(
        kDevice, {.id = "fld-p", .name = "Who", .kind = FieldKind::Person, .options = {}}, 0);
  }

  // A device note classified with the person in every place and both fields.
  void classified_note(const std::string& id) {
    testing::save_unowned(store, testing::text_note(id));
    knowledge::ClassificationPatch p;
    p.people = {{"ent-p", "internal", "ent-c", std::nullopt}};
    p.companies = {{"ent-c", "client"}};
    p.department_ids = {"ent-d"};
    p.custom_values["fld-s"] = "o1";
    p.custom_values["fld-p"] = "ent-p";
    ASSERT_TRUE(store.knowledge_patch(kDevice, id, p, 0, 1).applied);
  }

  // The move runs inside a transaction opened here. If it throws, commit is never reached, which
  // is what FailuresLeaveNothing relies on to find no partial copies.
  void rebind(const std::string& id, const std::string& account) {
    sqlite::Transaction transaction(store.connection());
    knowledge_move::rebind_on_owner_change(store.connection(), id, account);
    transaction.commit();
  }

  // Looks the row up by note and account, so it matches only once the classification belongs to
  // that account.
  knowledge::Classification moved(const std::string& id, const std::string& account) {
    return knowledge::classification_from_json(store.connection().query_value<std::string>(
        "SELECT payload FROM knowledge_classifications WHERE note_id = ?1 AND account = ?2", id,
        account));
  }
  // The default condition "1" is true for each row and so counts the whole table.
  std::int64_t rows(const std::string& table, const std::string& where = "1") {
    return testing::count(store.connection(), table, where);
  }

  Store store = Store::open_in_memory();
};

// n1 and n2 go to account A and must share one set of copies; n3 goes to B and must get its own.
// The device originals remain in place throughout.
TEST_F(KnowledgeMove, CopiesOncePerAccountAndRewritesReferences) {
  classified_note("n1");
  classified_note("n2");
  classified_note("n3");
  rebind("n1", "A");
  const knowledge::Classification first = moved("n1", "A");
  EXPECT_EQ(first.revision, 1);
  EXPECT_NE(first.people[0].entity_id, "ent-p");
  // The person's company and the entry in the company list both named ent-c, so both must now name
  // the one copy.
  EXPECT_EQ(first.people[0].company_id, first.companies[0].entity_id);
  EXPECT_EQ(first.people[0].department_id, std::nullopt);
  EXPECT_EQ(rows("knowledge_entities", "account = 'A'"), 3);
  EXPECT_EQ(rows("knowledge_fields", "account = 'A'"), 2);

  rebind("n2", "A");
  const knowledge::Classification second = moved("n2", "A");
  // Equal references mean the second move reused the copies of the first; the unchanged count of 3
  // confirms that no duplicates were added.
  EXPECT_EQ(second.people, first.people);
  EXPECT_EQ(second.custom_values, first.custom_values);
  EXPECT_EQ(rows("knowledge_entities", "account = 'A'"), 3);

  rebind("n3", "B");
  EXPECT_EQ(rows("knowledge_entities", "account = 'B'"), 3);
  EXPECT_NE(moved("n3", "B").people[0].entity_id, first.people[0].entity_id);
  EXPECT_EQ(rows("knowledge_entities", "account IS NULL"), 3);

  // The archived company is copied archived with its revision; select options stay.
  const auto copies = store.knowledge_entity_list(testing::account_scope("A"), true);
  const auto company = std::find_if(copies.begin(), copies.end(),
                                    [](const auto& e) { return e.kind == EntityKind::Company; });
  ASSERT_NE(company, copies.end());
  EXPECT_TRUE(company->archived);
  EXPECT_EQ(company->revision, 2);
  // Without this flag the loop would pass even if no select field had been copied.
  bool select_kept = false;
  for (const auto& field : store.knowledge_field_list(testing::account_scope("A"), true)) {
    if (field.kind == FieldKind::Person) {
      // Both sides of a custom value change: the key becomes the id of the copied field and the
      // value the id of the copied person.
      EXPECT_EQ(first.custom_values.at(field.id), json::Tree(first.people[0].entity_id));
    }
    if (field.kind != FieldKind::SingleSelect) continue;
    EXPECT_EQ(field.options, (std::vector<knowledge::FieldOption>{{"o1", "O", false}}));
    // Option ids are copied along with the field, so the chosen "o1" stays valid and is not
    // rewritten.
    EXPECT_EQ(first.custom_values.at(field.id), json::Tree("o1"));
    select_kept = true;
  }
  EXPECT_TRUE(select_kept);
  // Moving again finds nothing in the device scope.
  rebind("n1", "A");
  EXPECT_EQ(moved("n1", "A"), first);
}

TEST_F(KnowledgeMove, FailuresLeaveNothing) {
  classified_note("n1");
  // Edits the stored payload directly, giving the person field an array where a single id belongs.
  // SQLite's json() makes json_set store an array; without it the text would go in as a string.
  store.connection().execute(
      "UPDATE knowledge_classifications SET payload = json_set(payload, '$.custom_values.fld-p', "
      "json('[\"ent-p\"]'))");
  EXPECT_EQ(error_of([&] { rebind("n1", "A"); }).kind(), StoreError::Kind::Rejected);
  EXPECT_EQ(rows("knowledge_entities", "account = 'A'"), 0);
  EXPECT_EQ(rows("knowledge_scope_moves"), 0);
  // The classification is still in the device scope, so the move can be tried again.
  EXPECT_EQ(rows("knowledge_classifications", "account IS NULL"), 1);

  // Puts the person value right again, so the failure that follows comes from the department,
  // whose id exists nowhere. That gives NoRows, not Rejected.
  store.connection().execute(
      "UPDATE knowledge_classifications SET payload = json_set(payload, '$.custom_values.fld-p', "
      "'ent-p', '$.department_ids', json('[\"ent-elsewhere\"]'))");
  EXPECT_EQ(error_of([&] { rebind("n1", "A"); }).kind(), StoreError::Kind::NoRows);
  EXPECT_EQ(rows("knowledge_scope_moves"), 0);
}

// The note exists but was never classified, so the move returns without an error and records
// nothing.
TEST_F(KnowledgeMove, NoteWithoutDeviceClassificationIsLeftAlone) {
  testing::save_unowned(store, testing::text_note("plain"));
  EXPECT_NO_THROW(rebind("plain", "A"));
  EXPECT_EQ(rows("knowledge_scope_moves"), 0);
}

}  // namespace
}  // namespace quendrile::storage
