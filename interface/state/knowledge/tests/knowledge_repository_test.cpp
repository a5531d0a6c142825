// The repository: the request it builds, its expiry before sending and when the answer
// arrives, conflicts, refused arguments and the classification it decodes.
#include "interface/native/core_exception.h"
#include "interface/state/knowledge/tests/knowledge_fixture.h"

namespace quendrile::ui::state::testing {
namespace {

using channel::Value;

// The store, the clock and the helpers come from the fixture. run() gives a finished outcome,
// while start() gives one that may still be waiting for the store.
class KnowledgeRepositoryTest : public KnowledgeFixture {};

TEST_F(KnowledgeRepositoryTest, BuildsTheRequestWithPrefixScopeAndArguments) {
  const KnowledgeRepository repository(store, KnowledgeScope::of("acct"), clock);
  const auto outcome = run(repository.execute("entity_list", {{"include_archived", Value(true)}}));
  ASSERT_TRUE(outcome.ok()) << outcome.failure();
  // The whole map is compared, so an extra member would fail as well. The op "entity_list" gains
  // its "knowledge_" prefix here, and the caller's argument sits beside "op" and "scope" at the
  // top level.
  EXPECT_EQ(store.knowledgeRequests.back(),
            Value::map({{"op", "knowledge_entity_list"},
                        {"scope", Value::map({{"kind", "account"}, {"account", "acct"}})},
                        {"include_archived", true}})
                .asMap());
  EXPECT_TRUE(outcome.value->contains("entities"));
}

TEST_F(KnowledgeRepositoryTest, RefusesTheScopeAndOpAsArgumentsBeforeSending) {
  const KnowledgeRepository repository(store, KnowledgeScope::device(), clock);
  // The repository fills in both names itself; a caller's value under either would compete with
  // the op or the scope it was built for.
  for (const char* reserved : {"op", "scope"}) {
    const auto outcome = run(repository.execute("view_list", {{reserved, Value("x")}}));
    EXPECT_TRUE(outcome.failedWith<native::ArgumentError>("knowledge_reserved_argument"))
        << reserved << ": " << outcome.failure();
  }
  // Checked after both rounds: the refusal comes before the store sees any request.
  EXPECT_TRUE(store.knowledgeRequests.empty());
}

TEST_F(KnowledgeRepositoryTest, ExpiresBeforeSendingAndWhenTheAnswerArrives) {
  bool current = false;
  // The check captures the flag by reference, so the test can make the same repository stale or
  // current again without building a new one.
  const KnowledgeRepository repository(store, KnowledgeScope::device(), clock,
                                       [&] { return current; });
  EXPECT_FALSE(repository.current());
  EXPECT_TRUE(run(repository.execute("view_list"))
                  .failedWith<KnowledgeScopeExpired>("knowledge_scope_expired"));
  EXPECT_TRUE(store.knowledgeRequests.empty()) << "nothing is sent for a stale repository";

  current = true;
  // Holding the answer opens a gap between sending and receiving, in which the flag can change.
  store.holdKnowledge = true;
  auto outcome = start(repository.execute("view_list"));
  // Confirms that the request was really sent before the flag flips; without this the failure
  // below could be the earlier check before sending.
  ASSERT_EQ(store.heldKnowledge(), std::vector<std::string>{"knowledge_view_list"});
  current = false;
  store.releaseAll();
  // The store did answer, but the answer is dropped because the repository expired in the
  // meantime.
  EXPECT_TRUE(outcome->failedWith<KnowledgeScopeExpired>("knowledge_scope_expired"));
}

TEST_F(KnowledgeRepositoryTest, MutateAndPatchFailWithAConflictUnlessApplied) {
  const KnowledgeRepository repository(store, KnowledgeScope::device(), clock);
  const std::string id = entity("person", "Ann");
  // The entity's revision is 1; expecting 0 is a conflict.
  auto stale = run(repository.mutate(
      "entity_upsert", {{"entity", Value::map({{"id", id}, {"kind", "person"}, {"name", "Bo"}})},
                        {"expected_revision", Value(0)}}));
  EXPECT_TRUE(stale.failedWith<KnowledgeConflict>("knowledge_conflict")) << stale.failure();
  // The same change with only the expected revision raised from 0 to 1 goes through, so the
  // revision alone caused the conflict.
  auto fresh = run(repository.mutate(
      "entity_upsert", {{"entity", Value::map({{"id", id}, {"kind", "person"}, {"name", "Bo"}})},
                        {"expected_revision", Value(1)}}));
  EXPECT_TRUE(fresh.ok()) << fresh.failure();

  // "applied" must be the value true itself.
  store.adjustKnowledge = [](const std::string&, Value::Map& answer) {
    // Replaces the member in the store's answer with the number 1, which a loose truth test would
    // accept.
    answer.insert_or_assign("applied", Value(1));
  };
  auto numeric = run(repository.mutate("view_selection_set", {{"view_id", Value()}}));
  EXPECT_TRUE(numeric.failedWith<KnowledgeConflict>("knowledge_conflict"));
}

TEST_F(KnowledgeRepositoryTest, PatchCarriesTheClockAndAnswersTheNewClassification) {
  saveNote("n1");
  const KnowledgeRepository repository(store, KnowledgeScope::device(), clock);
  // The revision read here is the one the patch must name; it is kept to be used a second time
  // below.
  const auto before = run(repository.get("n1"));
  ASSERT_TRUE(before.ok()) << before.failure();
  EXPECT_EQ(store.knowledgeRequests.back().at("note_id"), Value("n1"));

  const auto patched = run(
      repository.patch("n1", before.value->revision,
                       {{"tags", Value::list({"plan"})}, {"expected_tags", Value(Value::List{})}}));
  ASSERT_TRUE(patched.ok()) << patched.failure();
  // The caller passed no time; patch() adds "now" from the clock given to the repository.
  EXPECT_EQ(store.knowledgeRequests.back().at("now"), Value(kKnowledgeNowMs));
  EXPECT_EQ(patched.value->tags(), std::vector<std::string>{"plan"});
  // Only growth is required, not a step of exactly one.
  EXPECT_GT(patched.value->revision, before.value->revision);

  // The first patch moved the revision on, so the old number is now stale. The conflict arises
  // even though this patch carries no changes.
  const auto again = run(repository.patch("n1", before.value->revision, {}));
  EXPECT_TRUE(again.failedWith<KnowledgeConflict>("knowledge_conflict")) << again.failure();
}

TEST_F(KnowledgeRepositoryTest, StoreFailuresAndMalformedAnswersReachTheCaller) {
  const KnowledgeRepository repository(store, KnowledgeScope::device(), clock);
  store.failWithCore("knowledge_get", 1, "disk I/O error");
  // The store's error arrives with its own type and text, not turned into a conflict or an expiry.
  EXPECT_TRUE(run(repository.get("n1")).failedWith<native::CoreException>("disk I/O error"));
  saveNote("n1");
  store.adjustKnowledge = [](const std::string&, Value::Map& answer) {
    answer.insert_or_assign("classification", Value("not an object"));
  };
  // Saving the note first leaves the malformed classification as the reason for the failure. Only
  // the failure is required, not a particular error type.
  EXPECT_FALSE(run(repository.get("n1")).ok());
}

}  // namespace
}  // namespace quendrile::ui::state::testing
