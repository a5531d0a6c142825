// Saved views and the selected view of each knowledge scope.
#include <gtest/gtest.h>

#include <regex>

#include "core/storage/tests/knowledge_support.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

using knowledge::SavedView;
using testing::account_scope;
using testing::error_of;
using testing::kDevice;

// Checks saved views and the selected view of a scope through the store's upsert, delete, list and
// selection calls. A write carries the revision the caller last saw: 0 creates a view, and a
// matching number changes it. A mismatch writes nothing and comes back with applied false and a
// record, while an invalid request throws. The tables are read directly where the returned values
// cannot show the effect, such as the row that remains after a deletion.
SavedView view(std::string id, std::string name, std::vector<std::string> tags = {}) {
  SavedView v;
  v.id = std::move(id);
  v.name = std::move(name);
  v.filter.tags = std::move(tags);
  return v;
}

class Views : public ::testing::Test {
 protected:
  // For requests that throw. A revision conflict is not one of them: it returns normally with
  // applied false.
  void expect_refused(const std::function<void()>& call) {
    EXPECT_EQ(error_of(call).kind(), StoreError::Kind::Rejected);
  }
  // Ids in the order the store lists them, so comparing the result also checks the sorting.
  std::vector<std::string> listed(const knowledge::Scope& scope = kDevice) {
    std::vector<std::string> ids;
    for (const SavedView& v : store.knowledge_view_list(scope)) ids.push_back(v.id);
    return ids;
  }

  Store store = Store::open_in_memory();
};

TEST_F(Views, UpsertCreatesUpdatesAndGuards) {
  // An empty id asks the store to make one: "view-" followed by 32 lowercase hex digits.
  const auto created = store.knowledge_view_upsert(kDevice, view("", "Mine", {"red"}), 0);
  EXPECT_TRUE(created.applied);
  EXPECT_TRUE(std::regex_match(created.record.id, std::regex("view-[0-9a-f]{32}")));
  EXPECT_EQ(created.record.revision, 1);
  EXPECT_EQ(store.knowledge_view_list(kDevice), std::vector<SavedView>{created.record});
  const std::string id = created.record.id;

  // Revision 0 means "create", but the id exists at revision 1. The record returned is the stored
  // one, not the "Other" that was sent, so the caller can see what it conflicts with.
  const auto again = store.knowledge_view_upsert(kDevice, view(id, "Other"), 0);
  EXPECT_FALSE(again.applied);
  EXPECT_EQ(again.record, created.record);

  // An expected revision for an id that does not exist creates nothing. With no stored record to
  // return, the view comes back as it was sent.
  const auto nowhere = store.knowledge_view_upsert(kDevice, view("view-x", "X"), 3);
  EXPECT_FALSE(nowhere.applied);
  EXPECT_EQ(nowhere.record, view("view-x", "X"));
  EXPECT_EQ(testing::count(store.connection(), "knowledge_views"), 1);

  // The expected revision 1 matches, so the view is replaced and its revision becomes 2.
  const auto updated = store.knowledge_view_upsert(kDevice, view(id, "Renamed", {"blue"}), 1);
  EXPECT_TRUE(updated.applied);
  EXPECT_EQ(updated.record.revision, 2);
  EXPECT_EQ(store.knowledge_view_list(kDevice)[0].filter.tags, std::vector<std::string>{"blue"});
  // The stored text is compared exactly. Unset fields are written as null or an empty array, so
  // adding, renaming or reordering filter fields changes this string.
  EXPECT_EQ(store.connection().query_value<std::string>("SELECT filter FROM knowledge_views"),
            R"({"query":null,"from_ms":null,"to_ms":null,"person_ids":[],"company_ids":[],)"
            R"("company_roles":[],"department_ids":[],"tags":["blue"],"custom":[]})");

  // Another scope may not take the id.
  expect_refused([&] { store.knowledge_view_upsert(account_scope("A"), view(id, "Theirs"), 0); });
  // Refused requests.
  expect_refused([&] { store.knowledge_view_upsert(kDevice, view("", " "), 0); });
  // One character over the 128 that an id may have.
  expect_refused(
      [&] { store.knowledge_view_upsert(kDevice, view(std::string(129, 'v'), "V"), 0); });
  // A filter is checked when it is saved, so a range from 5 to 4 is refused here as it is in a
  // query.
  SavedView bad_filter = view("", "Bad");
  bad_filter.filter.from_ms = 5;
  bad_filter.filter.to_ms = 4;
  expect_refused([&] { store.knowledge_view_upsert(kDevice, bad_filter, 0); });
  // The largest signed 64-bit value, to which no further revision could be added. It is refused
  // and not answered as a conflict.
  expect_refused(
      [&] { store.knowledge_view_upsert(kDevice, view("", "V"), 9223372036854775807ull); });
}

TEST_F(Views, DeleteIsFinal) {
  // A caller may choose the id itself; the view is then created under it at revision 1.
  store.knowledge_view_upsert(kDevice, view("view-a", "A"), 0);
  store.knowledge_view_selection_set(kDevice, "view-a");
  // The view is at revision 1, so the expected 5 is stale and nothing is deleted.
  const auto stale = store.knowledge_view_delete(kDevice, "view-a", 5);
  EXPECT_FALSE(stale.applied);
  EXPECT_EQ(stale.record.revision, 1);

  const auto deleted = store.knowledge_view_delete(kDevice, "view-a", 1);
  EXPECT_TRUE(deleted.applied);
  // The record shows the view as it was before the deletion, while the stored row has moved on to
  // revision 2.
  EXPECT_EQ(deleted.record.revision, 1);
  EXPECT_TRUE(listed().empty());
  // The row stays in the table although the view is no longer listed. It keeps the id taken, which
  // the refusals below rely on.
  EXPECT_EQ(store.connection().query_value<std::int64_t>("SELECT revision FROM knowledge_views"),
            2);
  EXPECT_EQ(store.knowledge_view_selection_get(kDevice), std::nullopt);
  // Deleting a view also removes the selection row that pointed to it, so no selection names a
  // deleted view.
  EXPECT_EQ(testing::count(store.connection(), "knowledge_view_selection"), 0);

  // Even the row's current revision 2 does not allow a second deletion, and the id cannot be
  // created again in this scope or another.
  expect_refused([&] { store.knowledge_view_delete(kDevice, "view-a", 2); });
  expect_refused([&] { store.knowledge_view_upsert(kDevice, view("view-a", "Back"), 0); });
  expect_refused([&] { store.knowledge_view_upsert(account_scope("A"), view("view-a", "B"), 0); });
  expect_refused([&] { store.knowledge_view_selection_set(kDevice, "view-a"); });
  // An unknown id is refused here, whereas an upsert with an unknown id and a revision answers
  // with applied false.
  expect_refused([&] { store.knowledge_view_delete(kDevice, "view-none", 1); });
}

TEST_F(Views, ListOrderIsNameThenIdInByteOrder) {
  store.knowledge_view_upsert(kDevice, view("v2", "beta"), 0);
  store.knowledge_view_upsert(kDevice, view("v3", "Beta"), 0);
  store.knowledge_view_upsert(kDevice, view("v1", "beta"), 0);
  store.knowledge_view_upsert(account_scope("A"), view("v4", "alpha"), 0);
  // In byte order "B" (0x42) sorts before "b" (0x62), so v3 comes first. v1 and v2 share a name
  // and are ordered by id, although v2 was saved earlier.
  EXPECT_EQ(listed(), (std::vector<std::string>{"v3", "v1", "v2"}));
  EXPECT_EQ(listed(account_scope("A")), std::vector<std::string>{"v4"});
}

TEST_F(Views, ScopeKeys) {
  EXPECT_EQ(Store::scope_key(kDevice), "device");
  // The account is taken over unchanged, including its leading space. The prefix keeps an account
  // that is called "device" apart from the device scope.
  EXPECT_EQ(Store::scope_key(account_scope(" A")), "account: A");
  EXPECT_EQ(error_of([&] { Store::scope_key(account_scope("")); }).kind(),
            StoreError::Kind::Rejected);
}

TEST_F(Views, SelectionPerScope) {
  const knowledge::Scope a = account_scope("A");
  store.knowledge_view_upsert(kDevice, view("view-d", "D"), 0);
  store.knowledge_view_upsert(a, view("view-a", "A"), 0);
  store.knowledge_view_upsert(a, view("view-b", "B"), 0);
  EXPECT_EQ(store.knowledge_view_selection_get(a), std::nullopt);

  store.knowledge_view_selection_set(kDevice, "view-d");
  store.knowledge_view_selection_set(a, "view-a");
  // Selecting the same view again is allowed and leaves a single row for the scope, as the count
  // below confirms.
  store.knowledge_view_selection_set(a, "view-a");
  EXPECT_EQ(store.knowledge_view_selection_get(kDevice), "view-d");
  EXPECT_EQ(store.knowledge_view_selection_get(a), "view-a");
  EXPECT_EQ(store.connection().query_value<std::int64_t>(
                "SELECT COUNT(*) FROM knowledge_view_selection WHERE scope_key = 'account:A'"),
            1);
  EXPECT_EQ(store.connection().query_value<std::string>(
                "SELECT scope_key FROM knowledge_view_selection WHERE view_id = 'view-d'"),
            "device");

  // Refused selections keep the previous one.
  expect_refused([&] { store.knowledge_view_selection_set(a, "view-d"); });
  expect_refused([&] { store.knowledge_view_selection_set(a, std::string(129, 'v')); });
  expect_refused([&] { store.knowledge_view_selection_set(a, "view-none"); });
  EXPECT_EQ(store.knowledge_view_selection_get(a), "view-a");

  store.knowledge_view_selection_set(a, "view-b");
  EXPECT_EQ(store.knowledge_view_selection_get(a), "view-b");
  // No value clears the selection of this scope and leaves the device's selection alone.
  store.knowledge_view_selection_set(a, std::nullopt);
  EXPECT_EQ(store.knowledge_view_selection_get(a), std::nullopt);
  EXPECT_EQ(store.knowledge_view_selection_get(kDevice), "view-d");
}

TEST_F(Views, BrokenStoredFilterDoesNotLockTheScope) {
  store.knowledge_view_upsert(kDevice, view("view-ok", "Ok"), 0);
  store.knowledge_view_upsert(kDevice, view("view-bad", "Bad"), 0);
  store.connection().execute("UPDATE knowledge_views SET filter = '{' WHERE id = 'view-bad'");
  // The view that cannot be read is left out of the list, and the call does not fail because of
  // it.
  EXPECT_EQ(listed(), std::vector<std::string>{"view-ok"});
  EXPECT_TRUE(store.knowledge_view_upsert(kDevice, view("view-ok", "Ok 2"), 1).applied);
  EXPECT_TRUE(store.knowledge_view_upsert(kDevice, view("", "New"), 0).applied);
  // The broken view answers a conflict with its stored revision, can be rewritten or deleted.
  const auto stale = store.knowledge_view_upsert(kDevice, view("view-bad", "Fixed"), 0);
  EXPECT_FALSE(stale.applied);
  // The revision is still readable, and the caller needs it for the next write, which succeeds
  // with 1.
  EXPECT_EQ(stale.record.revision, 1);
  EXPECT_TRUE(store.knowledge_view_upsert(kDevice, view("view-bad", "Fixed"), 1).applied);
  // The rewritten view is listed again beside view-ok and the newly created one.
  EXPECT_EQ(listed().size(), 3u);
  // Valid JSON this time, but an array and not a filter object.
  store.connection().execute("UPDATE knowledge_views SET filter = '[]' WHERE id = 'view-bad'");
  // The rewrite raised the revision to 2. Deleting works without a readable filter.
  EXPECT_TRUE(store.knowledge_view_delete(kDevice, "view-bad", 2).applied);
  EXPECT_EQ(listed().size(), 2u);
}

}  // namespace
}  // namespace quendrile::storage
