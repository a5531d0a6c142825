// One knowledge controller over the scripted store, whose knowledge requests run on the
// core's real store over a temporary database, on a fixed wall clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interface/state/knowledge/knowledge_controller.h"
#include "interface/state/tests/event_loop.h"
#include "interface/state/tests/scripted_store.h"
#include "interface/state/tests/value_printing.h"
#include "platform/dispatch/clock.h"

namespace quendrile::ui::state::testing {

// 2026-03-05 10:00:00.250 UTC.
inline constexpr std::int64_t kKnowledgeNowMs = 1772704800250;

// Tests reach the store in two ways: through the controller, whose requests are recorded and can
// be held, and through the helpers below, which write directly to set up data.
class KnowledgeFixture : public ::testing::Test {
 protected:
  using Value = channel::Value;

  KnowledgeFixture() {
    ensureEventLoop();
    // Connected in the constructor body, so notifications counts the changed signals sent after
    // the controller was built.
    QObject::connect(&controller, &KnowledgeController::changed, [this] { ++notifications; });
  }
  // Runs before any member is destroyed, so coroutines still waiting on held requests resume while
  // the store, clock and controller exist.
  ~KnowledgeFixture() override { store.releaseAll(); }

  // A quick note straight into the store, created at `seconds`.
  void saveNote(const std::string& id, std::int64_t seconds = 1772000000) {
    store.storeRequest(Value::map({{"op", "note_save"},
                                   {"note", Value::map({{"id", id},
                                                        {"schema", 1},
                                                        {"origin", "quicknote"},
                                                        {"created_at", seconds},
                                                        {"updated_at", seconds},
                                                        {"text", "text of " + id}})}}));
  }

  // A catalogue record straight into the store; its id.
  std::string upsert(const std::string& what, Value record,
                     const KnowledgeScope& scope = KnowledgeScope::device()) {
    const Value::Map answer =
        store.storeRequest(Value::map({{"op", "knowledge_" + what + "_upsert"},
                                       {"scope", scope.toJson()},
                                       {what, std::move(record)},
                                       {"expected_revision", 0}}));
    return answer.at(what).asMap().at("id").asText();
  }
  std::string entity(const std::string& kind, const std::string& name,
                     const KnowledgeScope& scope = KnowledgeScope::device()) {
    return upsert("entity", Value::map({{"id", ""}, {"kind", kind}, {"name", name}}), scope);
  }
  std::string view(const std::string& name, Value::Map filter,
                   const KnowledgeScope& scope = KnowledgeScope::device()) {
    return upsert("view", Value::map({{"id", ""}, {"name", name}, {"filter", Value(filter)}}),
                  scope);
  }
  void select(const std::string& viewId, const KnowledgeScope& scope = KnowledgeScope::device()) {
    // Direct requests like this one do not appear in knowledgeRequests, so sent() and the tests
    // see only what the controller sends.
    store.storeRequest(Value::map(
        {{"op", "knowledge_view_selection_set"}, {"scope", scope.toJson()}, {"view_id", viewId}}));
  }

  // The "op" words of the knowledge requests sent since the last call.
  std::vector<std::string> sent() {
    std::vector<std::string> ops;
    for (std::size_t i = seen_; i < store.knowledgeRequests.size(); ++i) {
      ops.push_back(store.knowledgeRequests[i].at("op").asText());
    }
    // Moves the mark even if the caller ignores the result, which is how tests discard earlier
    // requests. After a first refresh with five requests it stands at 5, and the next call starts
    // there.
    seen_ = store.knowledgeRequests.size();
    return ops;
  }

  std::vector<std::string> itemIds() const {
    std::vector<std::string> ids;
    for (const auto& item : controller.items()) ids.push_back(item.summary.id);
    return ids;
  }

  // Declaration order matters: the store takes the log, and the controller takes the store and the
  // clock. Destruction runs in reverse, so the controller goes before the things it refers to.
  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  ScriptedStore store{log};
  // The monotonic time starts at zero and the wall time at kKnowledgeNowMs, so results do not
  // depend on when the tests run.
  dispatch::FakeClock clock{dispatch::Duration::zero(),
                            dispatch::WallTime(std::chrono::milliseconds(kKnowledgeNowMs))};
  KnowledgeController controller{store, clock};
  int notifications = 0;

 private:
  std::size_t seen_ = 0;
};

}  // namespace quendrile::ui::state::testing
