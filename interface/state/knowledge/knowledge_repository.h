// The scope-bound door through which every knowledge request of the interface is built and
// sent: it adds the "knowledge_" prefix and the scope, and refuses to send, or to deliver an
// answer, once it is no longer current. A cheap value; copies share nothing but the store.
#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>

#include "interface/native/knowledge_store.h"
#include "interface/state/knowledge/knowledge_records.h"
#include "interface/state/knowledge/knowledge_scope.h"
#include "platform/channel/value.h"
#include "platform/dispatch/clock.h"

namespace quendrile::ui::state {

class KnowledgeController;

class KnowledgeRepository {
 public:
  // Whether the repository may still be used; an empty check means always.
  using Check = std::function<bool()>;

  // The store and clock must outlive every copy. `controller` is the controller that made the
  // repository (users listen to it to learn that the repository may have gone stale).
  KnowledgeRepository(native::KnowledgeStore& store, KnowledgeScope scope,
                      const dispatch::Clock& clock, Check isCurrent = {},
                      KnowledgeController* controller = nullptr);

  const KnowledgeScope& scope() const { return scope_; }
  KnowledgeController* controller() const;
  bool current() const { return !isCurrent_ || isCurrent_(); }
  // The wall clock in Unix milliseconds and microseconds.
  std::int64_t nowMilliseconds() const;
  std::int64_t nowMicroseconds() const;

  // Sends "knowledge_" + `name` with the scope and `arguments`, answers the store's object.
  // KnowledgeScopeExpired when stale before sending (nothing sent) or when the answer
  // arrives; ArgumentError (nothing sent) for an argument named "op" or "scope"; the store's
  // CoreException as it comes.
  QCoro::Task<channel::Value::Map> execute(std::string name,
                                           channel::Value::Map arguments = {}) const;
  // The stored classification of a note.
  QCoro::Task<KnowledgeClassification> get(std::string noteId) const;
  // A change operation; KnowledgeConflict when the answer's "applied" is not exactly true.
  QCoro::Task<> mutate(std::string name, channel::Value::Map arguments) const;
  // A classification patch carrying the revision read and the time now; the new
  // classification, or KnowledgeConflict.
  QCoro::Task<KnowledgeClassification> patch(std::string noteId, std::int64_t expectedRevision,
                                             channel::Value::Map patch) const;

 private:
  native::KnowledgeStore* store_;
  KnowledgeScope scope_;
  const dispatch::Clock* clock_;
  Check isCurrent_;
  QPointer<KnowledgeController> controller_;
};

// True when the answer's "applied" is the value true itself.
bool knowledgeApplied(const channel::Value::Map& answer);

}  // namespace quendrile::ui::state
