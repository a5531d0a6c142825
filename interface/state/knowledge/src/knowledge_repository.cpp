/*
 * Sends named knowledge requests to the store for one scope and rejects answers that arrive once
 * that scope is no longer current. Calls to get, mutate and patch each start a coroutine holding
 * its own copy of the repository, and all of them go through execute, which validates the
 * arguments, builds the request and hands it to send. Currency is checked twice, before sending
 * and after the answer. Failures reach the caller through the returned task, including those found
 * before anything is sent.
 */
#include "interface/state/knowledge/knowledge_repository.h"

#include <chrono>

#include "interface/native/core_exception.h"
#include "interface/state/knowledge/knowledge_controller.h"

namespace quendrile::ui::state {

using channel::Value;

namespace {

// The coroutines take the repository by value: the caller's copy may be a temporary.
QCoro::Task<Value::Map> send(KnowledgeRepository repository, native::KnowledgeStore* store,
                             native::StoreRequest request) {
  Value::Map answer = co_await store->knowledge(std::move(request));
  // The scope can change while the store works, so the check is repeated after the wait. For a
  // write this means KnowledgeScopeExpired does not prove that nothing was stored.
  if (!repository.current()) throw KnowledgeScopeExpired();
  co_return answer;
}

QCoro::Task<KnowledgeClassification> getting(KnowledgeRepository repository, std::string noteId) {
  Value::Map arguments{{"note_id", Value(std::move(noteId))}};
  const Value::Map answer = co_await repository.execute("get", std::move(arguments));
  const auto found = answer.find("classification");
  // An answer without a classification is decoded as an empty map and so throws for the missing
  // note_id instead of returning a blank record.
  co_return KnowledgeClassification::fromJson(
      knowledgeMap(found == answer.end() ? Value() : found->second));
}

QCoro::Task<> mutating(KnowledgeRepository repository, std::string name, Value::Map arguments) {
  const Value::Map answer = co_await repository.execute(std::move(name), std::move(arguments));
  if (!knowledgeApplied(answer)) throw KnowledgeConflict();
}

QCoro::Task<KnowledgeClassification> patching(KnowledgeRepository repository, std::string noteId,
                                              std::int64_t expectedRevision, Value::Map patch) {
  Value::Map arguments{{"note_id", Value(std::move(noteId))},
                       {"expected_revision", Value(expectedRevision)},
                       {"patch", Value(std::move(patch))},
                       {"now", Value(repository.nowMilliseconds())}};
  const Value::Map answer = co_await repository.execute("patch", std::move(arguments));
  if (!knowledgeApplied(answer)) throw KnowledgeConflict();
  const auto found = answer.find("classification");
  co_return KnowledgeClassification::fromJson(
      knowledgeMap(found == answer.end() ? Value() : found->second));
}

template <class T>
QCoro::Task<T> failing(std::exception_ptr failure) {
  // The co_return below is never reached, but it makes this a coroutine: the exception is kept in
  // the task and surfaces when awaited, not at the call.
  std::rethrow_exception(failure);
  co_return T();
}

}  // namespace

bool knowledgeApplied(const Value::Map& answer) {
  const auto applied = answer.find("applied");
  // Only an explicit true counts. A missing or non-boolean "applied" reads as a conflict, so an
  // unclear answer is not taken for success.
  return applied != answer.end() && applied->second.isBool() && applied->second.asBool();
}

KnowledgeRepository::KnowledgeRepository(native::KnowledgeStore& store, KnowledgeScope scope,
                                         const dispatch::Clock& clock, Check isCurrent,
                                         KnowledgeController* controller)
    : store_(&store),
      scope_(std::move(scope)),
      clock_(&clock),
      isCurrent_(std::move(isCurrent)),
      controller_(controller) {}

KnowledgeController* KnowledgeRepository::controller() const { return controller_.data(); }

std::int64_t KnowledgeRepository::nowMicroseconds() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(clock_->wallNow().time_since_epoch())
      .count();
}

// Integer division drops the rest: 1500999 microseconds give 1500 milliseconds.
std::int64_t KnowledgeRepository::nowMilliseconds() const { return nowMicroseconds() / 1000; }

QCoro::Task<Value::Map> KnowledgeRepository::execute(std::string name, Value::Map arguments) const {
  if (!current()) return failing<Value::Map>(std::make_exception_ptr(KnowledgeScopeExpired()));
  // These two members are filled in below from the name and the repository's own scope, so a
  // caller may not supply them through the arguments.
  if (arguments.contains("op") || arguments.contains("scope")) {
    return failing<Value::Map>(
        std::make_exception_ptr(native::ArgumentError("knowledge_reserved_argument")));
  }
  // The name is the bare word: "patch" becomes the op "knowledge_patch".
  native::StoreRequest request{{"op", "knowledge_" + name}, {"scope", scope_.toJson()}};
  for (auto& [key, value] : arguments) request.set(key, std::move(value));
  return send(*this, store_, std::move(request));
}

QCoro::Task<KnowledgeClassification> KnowledgeRepository::get(std::string noteId) const {
  return getting(*this, std::move(noteId));
}

QCoro::Task<> KnowledgeRepository::mutate(std::string name, Value::Map arguments) const {
  return mutating(*this, std::move(name), std::move(arguments));
}

QCoro::Task<KnowledgeClassification> KnowledgeRepository::patch(std::string noteId,
                                                                std::int64_t expectedRevision,
                                                                Value::Map patch) const {
  return patching(*this, std::move(noteId), expectedRevision, std::move(patch));
}

}  // namespace quendrile::ui::state
