// The controller over the real store: what a refresh sends and applies, the saved-view
// selection per scope, paging, strict decoding, and overlapping refreshes, filter changes and
// scope changes with their answers released in every order.
#include <algorithm>

#include "interface/native/core_exception.h"
#include "interface/state/knowledge/tests/knowledge_fixture.h"

namespace quendrile::ui::state::testing {
namespace {

using channel::Value;
using Ops = std::vector<std::string>;

class KnowledgeControllerTest : public KnowledgeFixture {
 protected:
  // Checks only that the task ended without throwing. A refresh whose answers were bad also ends
  // normally and reports through controller.failed(), so tests of failures use this helper too.
  void refreshed(KnowledgeController::RefreshOptions options = {}) {
    const auto outcome = run(controller.refresh(options));
    ASSERT_TRUE(outcome.ok()) << outcome.failure();
  }
  std::vector<std::string> entityNames() const {
    std::vector<std::string> names;
    for (const auto& each : controller.entities()) names.push_back(each.name);
    return names;
  }
};

TEST_F(KnowledgeControllerTest, TheFirstRefreshReadsTheSelectionOnceAndReusesTheViewList) {
  saveNote("n1", 1772000000);
  saveNote("n2", 1772000100);
  entity("person", "Ann");
  const std::string archived = entity("company", "Old Co");
  // The upsert created the record at revision 1, which the archive request has to name.
  store.storeRequest(Value::map({{"op", "knowledge_entity_archive"},
                                 {"scope", KnowledgeScope::device().toJson()},
                                 {"id", archived},
                                 {"expected_revision", 1}}));

  refreshed();
  // The view list and the selection come first because the query needs the filter they restore.
  // The list is not requested again with the other catalogues.
  EXPECT_EQ(sent(), (Ops{"knowledge_view_list", "knowledge_view_selection_get", "knowledge_query",
                         "knowledge_entity_list", "knowledge_field_list"}));
  EXPECT_EQ(itemIds(), (std::vector<std::string>{"n2", "n1"})) << "the store's order";
  EXPECT_EQ(controller.total(), 2);
  EXPECT_FALSE(controller.nextCursor().has_value());
  EXPECT_EQ(entityNames(), (std::vector<std::string>{"Old Co", "Ann"})) << "archived included";
  EXPECT_EQ(controller.revision(), 1u);
  EXPECT_FALSE(controller.loading());
  EXPECT_FALSE(controller.failed());
  const auto query = store.knowledgeRequestsOf("knowledge_query").back();
  EXPECT_EQ(query.at("limit"), Value(50));
  EXPECT_EQ(query.at("filter"), Value(Value::Map{}));
  // The first page leaves the cursor out altogether instead of sending null.
  EXPECT_FALSE(query.contains("cursor"));
  EXPECT_EQ(store.knowledgeRequestsOf("knowledge_entity_list").back().at("include_archived"),
            Value(true));

  // The selection is known by now, so the query leads and the view list moves to the end with the
  // other catalogues.
  refreshed();
  EXPECT_EQ(sent(), (Ops{"knowledge_query", "knowledge_entity_list", "knowledge_field_list",
                         "knowledge_view_list"}));
  refreshed({.catalogs = false});
  EXPECT_EQ(sent(), (Ops{"knowledge_query"}));
  // A refresh without catalogues counts as well: three successful refreshes, revision 3.
  EXPECT_EQ(controller.revision(), 3u);
}

TEST_F(KnowledgeControllerTest, TheStoredSelectionIsRestoredOncePerScope) {
  saveNote("n1");
  const std::string mine = view("Mine", {{"query", Value("zzz")}});
  // Stored before the controller has sent anything, so the first refresh is what finds it.
  select(mine);
  refreshed();
  EXPECT_EQ(controller.viewId(), mine);
  EXPECT_EQ(controller.filter().query(), "zzz");
  EXPECT_EQ(store.knowledgeRequestsOf("knowledge_query").back().at("filter").asMap().at("query"),
            Value("zzz"))
      << "the query runs with the restored filter";

  // Another selection stored meanwhile is not read again in this scope.
  const std::string other = view("Other", {});
  // Written straight to the store, so the controller can only learn of it by reading the selection
  // again.
  select(other);
  refreshed();
  EXPECT_EQ(controller.viewId(), mine);

  // A new scope reads its own selection, and so does the old one once selected again.
  run(controller.setScope(KnowledgeScope::of("acct")));
  EXPECT_FALSE(controller.viewId().has_value());
  // Discards the requests of the account scope, so that index 1 below is the second request of the
  // return to the device scope, right after the view list.
  sent();
  run(controller.setScope(KnowledgeScope::device()));
  EXPECT_EQ(sent()[1], "knowledge_view_selection_get");
  EXPECT_EQ(controller.viewId(), other) << "the selection stored meanwhile";
}

TEST_F(KnowledgeControllerTest, AMissingSelectedViewGivesTheEmptyFilterAndIsNotWrittenBack) {
  const std::string gone = view("Gone", {{"query", Value("x")}});
  select(gone);
  // Deleting the view after selecting it leaves a stored selection whose id is no longer in the
  // view list.
  store.storeRequest(Value::map({{"op", "knowledge_view_delete"},
                                 {"scope", KnowledgeScope::device().toJson()},
                                 {"id", gone},
                                 {"expected_revision", 1}}));
  refreshed();
  EXPECT_FALSE(controller.viewId().has_value());
  EXPECT_TRUE(controller.filter().isEmpty());
  // Falling back to no view is local: the controller must not overwrite the stored selection
  // because of it.
  EXPECT_TRUE(store.knowledgeRequestsOf("knowledge_view_selection_set").empty());
}

TEST_F(KnowledgeControllerTest, SetScopeToTheSameScopeSendsNothingAndStaysSilent) {
  refreshed();
  sent();
  // Taken after the first refresh, so only notifications caused by the repeated setScope would
  // show.
  const int before = notifications;
  const auto outcome = run(controller.setScope(KnowledgeScope::device()));
  EXPECT_TRUE(outcome.ok());
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(notifications, before);
}

TEST_F(KnowledgeControllerTest, PagesAreAppendedWithTheCursorOfThePreviousAnswer) {
  // With a page limit of 50, 53 notes leave three for the second page. Each has its own time, from
  // 1772000000 to 1772000052, so no two tie.
  for (int i = 0; i < 53; ++i) saveNote("n" + std::to_string(100 + i), 1772000000 + i);
  refreshed();
  EXPECT_EQ(controller.items().size(), 50u);
  EXPECT_EQ(controller.total(), 53);
  ASSERT_TRUE(controller.nextCursor().has_value());
  // Copied, because the next refresh replaces the controller's cursor and the request has to be
  // compared with the old one.
  const Value::Map cursor = *controller.nextCursor();

  refreshed({.catalogs = false, .more = true});
  EXPECT_EQ(store.knowledgeRequestsOf("knowledge_query").back().at("cursor"), Value(cursor));
  EXPECT_EQ(controller.items().size(), 53u);
  EXPECT_FALSE(controller.nextCursor().has_value()) << "null: no further page";
  std::vector<std::string> ids = itemIds();
  // std::unique only drops equal neighbours, so the ids are sorted first; it returns the end when
  // no id repeats.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "no row twice";
}

// A malformed answer fails the whole refresh: nothing of it is applied and the revision stays,
// where applying step by step would leave new rows beside the old catalogues.
TEST_F(KnowledgeControllerTest, AMalformedAnswerAppliesNothing) {
  saveNote("n1");
  entity("person", "Ann");
  refreshed();
  ASSERT_EQ(controller.revision(), 1u);
  // The store now holds more than the controller shows. If any part of a failed refresh were
  // applied, "n2" or "Bo" would appear in the checks below.
  saveNote("n2", 1772000500);
  entity("person", "Bo");

  struct Case {
    const char* name;
    // Gets the op and the store's answer and edits that answer in place; each case spoils one op
    // and leaves the others intact.
    std::function<void(const std::string&, Value::Map&)> adjust;
  };
  const Case cases[] = {
      {"query without total",
       [](const std::string& op, Value::Map& answer) {
         if (op == "knowledge_query") answer.erase("total");
       }},
      {"item without note id in its classification",
       [](const std::string& op, Value::Map& answer) {
         if (op != "knowledge_query") return;
         // The nested values are copied out, changed from the inside and put back level by level,
         // since the edit has to end up in the answer itself.
         Value::List items = answer.at("items").asList();
         Value::Map first = items.at(0).asMap();
         Value::Map classification = first.at("classification").asMap();
         classification.erase("note_id");
         first.insert_or_assign("classification", Value(classification));
         items[0] = Value(first);
         answer.insert_or_assign("items", Value(items));
       }},
      {"entity without a name",
       [](const std::string& op, Value::Map& answer) {
         if (op != "knowledge_entity_list") return;
         answer.insert_or_assign(
             "entities",
             Value::list({Value::map({{"id", "e"}, {"kind", "person"}, {"revision", 1}})}));
       }},
      {"cursor that is no object",
       [](const std::string& op, Value::Map& answer) {
         if (op == "knowledge_query") answer.insert_or_assign("next_cursor", Value("x"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.adjustKnowledge = c.adjust;
    // Passes although the answer is malformed: the error ends in failed(), not in the task.
    refreshed();
    EXPECT_TRUE(controller.failed());
    EXPECT_FALSE(controller.loading());
    EXPECT_EQ(itemIds(), std::vector<std::string>{"n1"});
    EXPECT_EQ(entityNames(), std::vector<std::string>{"Ann"});
    EXPECT_EQ(controller.revision(), 1u);
  }

  store.adjustKnowledge = [](const std::string& op, Value::Map& answer) {
    // Unlike "total", "items" may be missing: the refresh succeeds and the rows are emptied.
    if (op == "knowledge_query") answer.erase("items");
  };
  refreshed();
  EXPECT_FALSE(controller.failed());
  EXPECT_TRUE(controller.items().empty()) << "no items: no rows";

  store.adjustKnowledge = nullptr;
  // Only one request is made to fail, so the second refresh below goes through and can show the
  // recovery.
  store.failWithCore("knowledge_field_list", 1, "disk I/O error");
  refreshed();
  EXPECT_TRUE(controller.failed());
  refreshed();
  EXPECT_FALSE(controller.failed()) << "the next refresh clears it";
  EXPECT_EQ(itemIds(), (std::vector<std::string>{"n2", "n1"}));
}

TEST_F(KnowledgeControllerTest, AnOlderRefreshAnsweredLateIsDroppedInEitherOrder) {
  refreshed();
  for (const bool olderFirst : {true, false}) {
    SCOPED_TRACE(olderFirst ? "older answered first" : "newer answered first");
    store.holdKnowledge = true;
    auto older = start(controller.refresh({.catalogs = false}));
    // Saved between the two refreshes, one new note per round, so the expected total grows from 1
    // to 2.
    saveNote(olderFirst ? "a" : "b");
    auto newer = start(controller.refresh({.catalogs = false}));
    ASSERT_EQ(store.heldKnowledge().size(), 2u);
    const std::uint64_t revision = controller.revision();
    if (olderFirst) {
      store.release(0);
      EXPECT_TRUE(older->settled);
      EXPECT_TRUE(controller.loading()) << "the newer one still runs";
      EXPECT_EQ(controller.revision(), revision) << "the older answer is dropped";
      // Releasing shifts the held list: once the older query is gone, the newer one sits at index
      // 0.
      store.release(0);
    } else {
      // Here the newer query, at index 1, is answered first. It ends the loading, and the older
      // answer that follows must neither restart it nor be applied.
      store.release(1);
      EXPECT_FALSE(controller.loading());
      store.release(0);
      EXPECT_FALSE(controller.loading());
    }
    EXPECT_TRUE(older->settled && newer->settled);
    // Two refreshes ran, but only the newer one is applied, so the revision rises by exactly one.
    EXPECT_EQ(controller.revision(), revision + 1);
    EXPECT_EQ(controller.total(), static_cast<std::int64_t>(olderFirst ? 1 : 2));
    store.holdKnowledge = false;
  }
}

TEST_F(KnowledgeControllerTest, AFilterChangeDuringACatalogueRefreshKeepsTheCatalogues) {
  saveNote("n1");
  saveNote("n2");
  entity("person", "Ann");
  refreshed();
  entity("person", "Bo");  // what each overtaken refresh would bring
  const std::vector<std::string> releaseOrders[] = {
      {"refresh", "filter"}, {"filter", "refresh"}, {"interleaved"}};
  for (const auto& order : releaseOrders) {
    SCOPED_TRACE(order.front());
    store.holdKnowledge = true;
    sent();
    auto refresh = start(controller.refresh());
    // Query, entities, fields and views: the selection was read by the first refresh, so four
    // requests go out together.
    ASSERT_EQ(store.heldKnowledge().size(), 4u);
    // Fixture notes carry the text "text of " plus their id, so this query matches n2 and not n1.
    const KnowledgeFilter searched(Value::Map{{"query", Value("text of n2")}});
    auto filter = start(controller.setFilter(searched, std::nullopt));
    EXPECT_EQ(controller.filter(), searched) << "applied at once";
    // The selection was loaded and stays "none": no write, only the query.
    ASSERT_EQ(store.heldKnowledge().size(), 5u);
    if (order.front() == "refresh") {
      // The refresh holds indices 0 to 3 and the filter's query index 4, so four releases from the
      // front answer the whole refresh first.
      for (int i = 0; i < 4; ++i) store.release(0);
      EXPECT_TRUE(refresh->settled);
      EXPECT_TRUE(controller.loading());
      store.release(0);
    } else if (order.front() == "filter") {
      store.release(4);
      EXPECT_FALSE(controller.loading());
      store.releaseAllNewestFirst();
    } else {
      // Index 1 is the entity list. Removing it shifts the filter's query from 4 to 3, which is
      // why the next release names 3.
      store.release(1);
      store.release(3);  // the filter's query
      store.releaseAll();
    }
    EXPECT_TRUE(refresh->settled && filter->settled);
    EXPECT_EQ(sent(), (Ops{"knowledge_query", "knowledge_entity_list", "knowledge_field_list",
                           "knowledge_view_list", "knowledge_query"}));
    EXPECT_EQ(itemIds(), std::vector<std::string>{"n2"});
    // The overtaken refresh drops its catalogues along with its rows, even when they were answered
    // first, so "Bo" must not show up.
    EXPECT_EQ(entityNames(), std::vector<std::string>{"Ann"}) << "the old catalogue stays";
    EXPECT_FALSE(controller.loading());
    store.holdKnowledge = false;
  }
}

TEST_F(KnowledgeControllerTest, SetFilterWritesTheSelectionOnlyWhenTheViewChanges) {
  const std::string mine = view("Mine", {{"query", Value("x")}});
  refreshed();
  sent();
  const KnowledgeFilter filter(Value::Map{{"query", Value("x")}});
  // The view goes from none to mine, so the selection is written first and the query follows.
  run(controller.setFilter(filter, mine));
  EXPECT_EQ(sent(), (Ops{"knowledge_view_selection_set", "knowledge_query"}));
  EXPECT_EQ(store.knowledgeRequestsOf("knowledge_view_selection_set").back().at("view_id"),
            Value(mine));
  run(controller.setFilter(filter.withQuery("y"), mine));
  EXPECT_EQ(sent(), (Ops{"knowledge_query"})) << "same view: no write";
  run(controller.setFilter(KnowledgeFilter(), std::nullopt));
  EXPECT_EQ(sent(), (Ops{"knowledge_view_selection_set", "knowledge_query"}));
  // Clearing the view is sent as an explicit null view_id, not as a missing member.
  EXPECT_EQ(store.knowledgeRequestsOf("knowledge_view_selection_set").back().at("view_id"),
            Value());

  // Before the selection was ever read, the write always happens.
  KnowledgeController fresh(store, clock);
  // A new controller has no view either, but it does not know what the store holds, so "no change"
  // cannot be assumed and the write goes out.
  run(fresh.setFilter(KnowledgeFilter(), std::nullopt));
  EXPECT_EQ(sent(), (Ops{"knowledge_view_selection_set", "knowledge_query"}));
}

// The refused selection write holds the latest generation, so the refresh it overtook never
// ends the loading: the write's failure must end it, or the board spins until a retry.
TEST_F(KnowledgeControllerTest, ARefusedSelectionWriteFailsAndEndsTheLoading) {
  const std::string mine = view("Mine", {});
  refreshed();
  store.holdKnowledge = true;
  auto refresh = start(controller.refresh({.catalogs = false}));
  store.failWithCore("knowledge_view_selection_set", 1, "disk I/O error");
  auto filter = start(controller.setFilter(KnowledgeFilter(), mine));
  // Discards what was sent so far, so the check after the release sees only a query that wrongly
  // followed the refused write.
  sent();
  store.releaseAll();
  EXPECT_TRUE(refresh->settled && filter->settled);
  EXPECT_TRUE(controller.failed());
  EXPECT_FALSE(controller.loading());
  EXPECT_EQ(controller.viewId(), mine) << "the filter and view stay";
  EXPECT_TRUE(sent().empty()) << "no query after the refused write";

  // A conflict answer counts the same.
  store.holdKnowledge = false;
  // The answer is altered to applied false, which must stop the query just as an error does. The
  // view changes from mine to none below, so a write is due.
  store.adjustKnowledge = [](const std::string& op, Value::Map& answer) {
    if (op == "knowledge_view_selection_set") answer.insert_or_assign("applied", Value(false));
  };
  run(controller.setFilter(KnowledgeFilter(), std::nullopt));
  EXPECT_TRUE(controller.failed());
  EXPECT_TRUE(sent() == Ops{"knowledge_view_selection_set"});
}

TEST_F(KnowledgeControllerTest, AScopeChangeDropsOldAnswersAndLeavesOldRepositoriesStale) {
  saveNote("n1");
  refreshed();
  const KnowledgeRepository before = controller.repository();
  EXPECT_TRUE(before.current());

  store.holdKnowledge = true;
  auto old = start(controller.refresh());
  // Counted before setScope adds its own requests; the old ones stay at the front, so this many
  // releases of index 0 answer exactly the old refresh.
  const int held = static_cast<int>(store.heldKnowledge().size());
  auto switched = start(controller.setScope(KnowledgeScope::of("acct")));
  EXPECT_TRUE(controller.items().empty()) << "cleared at once";
  EXPECT_EQ(controller.scope(), KnowledgeScope::of("acct"));
  // Old answers first, then the new scope's, newest first.
  for (int i = 0; i < held; ++i) store.release(0);
  EXPECT_TRUE(old->settled);
  EXPECT_TRUE(controller.items().empty());
  // The old answers must neither fill the cleared rows nor end the loading that belongs to the new
  // scope.
  EXPECT_TRUE(controller.loading());
  store.releaseAllNewestFirst();
  EXPECT_TRUE(switched->settled);
  EXPECT_FALSE(controller.loading());
  EXPECT_FALSE(controller.failed());
  EXPECT_TRUE(controller.items().empty()) << "the account scope holds no notes";
  store.holdKnowledge = false;

  sent();
  EXPECT_FALSE(before.current());
  EXPECT_TRUE(run(before.execute("view_list"))
                  .failedWith<KnowledgeScopeExpired>("knowledge_scope_expired"));
  // The stale repository fails before it reaches the store, so no request is recorded.
  EXPECT_TRUE(sent().empty());
  run(controller.setScope(KnowledgeScope::device()));
  // The scope is equal to the repository's own again, so comparing scopes would not be enough to
  // tell that it is stale.
  EXPECT_FALSE(before.current()) << "switching back does not revive it";
  EXPECT_EQ(itemIds(), std::vector<std::string>{"n1"});
}

TEST_F(KnowledgeControllerTest, InvalidatingOwnershipResetsAndRefreshesTheDeviceScope) {
  saveNote("n1");
  // Saved only under the account scope, so seeing "Ann" proves that the account's catalogue was
  // loaded and its absence later that it was cleared.
  entity("person", "Ann", KnowledgeScope::of("acct"));
  run(controller.setScope(KnowledgeScope::of("acct")));
  ASSERT_EQ(entityNames(), std::vector<std::string>{"Ann"});
  const KnowledgeRepository before = controller.repository();
  const std::uint64_t revision = controller.revision();

  store.holdKnowledge = true;
  sent();
  controller.invalidateOwnership();
  EXPECT_EQ(controller.scope(), KnowledgeScope::device());
  EXPECT_TRUE(controller.entities().empty());
  // The reset itself raises the revision, before any answer of the new refresh has been released.
  EXPECT_EQ(controller.revision(), revision + 1);
  EXPECT_TRUE(controller.loading()) << "the refresh it started runs";
  EXPECT_FALSE(before.current());
  // Starting with the view list shows a full first load: the device scope reads its selection
  // again.
  EXPECT_EQ(sent().front(), "knowledge_view_list");
  store.releaseAll();
  EXPECT_FALSE(controller.loading());
  EXPECT_EQ(itemIds(), std::vector<std::string>{"n1"});
}

TEST_F(KnowledgeControllerTest, AnAnswerAfterDisposeChangesNothingAndNotifiesNobody) {
  saveNote("n1");
  store.holdKnowledge = true;
  auto refresh = start(controller.refresh());
  const KnowledgeRepository repository = controller.repository();
  controller.dispose();
  // Taken after dispose, so only notifications caused by the late answers or the refresh below
  // would count.
  const int before = notifications;
  store.releaseAll();
  EXPECT_TRUE(refresh->settled);
  EXPECT_TRUE(controller.items().empty());
  EXPECT_EQ(controller.revision(), 0u);
  EXPECT_EQ(notifications, before);
  EXPECT_FALSE(repository.current());
  // A refresh on a disposed controller still has to finish, or run would not return, but it
  // notifies nobody.
  run(controller.refresh());
  EXPECT_EQ(notifications, before);
}

TEST_F(KnowledgeControllerTest, AnAnswerAfterTheControllerIsGoneTouchesNothing) {
  store.holdKnowledge = true;
  // Held by pointer so that it can be destroyed while both of its operations still wait for the
  // store.
  auto owned = std::make_unique<KnowledgeController>(store, clock);
  auto refresh = start(owned->refresh());
  auto filter = start(owned->setFilter(KnowledgeFilter(), std::nullopt));
  owned.reset();
  store.releaseAll();  // AddressSanitizer: nothing of the controller is read
  EXPECT_TRUE(refresh->settled && filter->settled);
}

}  // namespace
}  // namespace quendrile::ui::state::testing
