// The scripted store's knowledge requests: the core's real store over a temporary database,
// answers held back on request.
#include <QDir>

#include "core/ffi/quendrile.h"
#include "interface/native/core_exception.h"
#include "interface/native/json_values.h"
#include "interface/native/request_json.h"
#include "interface/state/tests/scripted_store.h"

namespace quendrile::ui::state::testing {

using channel::Value;

// The destructor body runs before the members are destroyed, so the database is closed before
// folder_ deletes its directory.
ScriptedStore::~ScriptedStore() { quendrile_store_close(store_); }

Value::Map ScriptedStore::storeRequest(const Value& request) {
  // The database is opened by the first request that needs it; later requests share it, so what
  // one stores the next can read.
  if (!store_) {
    folder_ = std::make_unique<QTemporaryDir>();
    const std::string path = QDir(folder_->path()).filePath("quendrile.db").toStdString();
    store_ = quendrile_store_open(path.c_str());
    if (!store_) throw native::CoreException(quendrile_last_error());
  }
  const std::string text = native::toJsonText(request);
  char* answer = quendrile_store_exec(store_, text.c_str());
  if (!answer) {
    const char* error = quendrile_last_error();
    throw native::CoreException(error ? error : "the store gave no answer");
  }
  Value decoded = native::valueFromJsonText(answer);
  quendrile_string_free(answer);
  return decoded.asMap();
}

QCoro::Task<Value::Map> ScriptedStore::knowledge(native::StoreRequest request) {
  auto held = std::make_shared<Held>();
  held->op = request.op() ? *request.op() : std::string();
  Value::Map map;
  // A key given twice keeps its last value.
  for (const auto& member : request.members()) map.insert_or_assign(member.key, member.value);
  knowledgeRequests.push_back(map);
  try {
    // A due failure throws before the store is asked, so the database stays unchanged although the
    // request is already recorded. The exception is kept for the moment of delivery.
    this->request(held->op);
    held->answer = storeRequest(Value(map));
    if (adjustKnowledge) adjustKnowledge(held->op, held->answer);
  } catch (...) {
    held->failure = std::current_exception();
  }
  // The flag is read once per request; clearing it later does not free answers already held.
  if (holdKnowledge) {
    held_.push_back(held);
    co_await HeldAwaiter{held.get()};
  }
  if (held->failure) std::rethrow_exception(held->failure);
  Value::Map answer = std::move(held->answer);
  co_return answer;
}

std::vector<std::string> ScriptedStore::heldKnowledge() const {
  std::vector<std::string> ops;
  for (const auto& each : held_) ops.push_back(each->op);
  return ops;
}

void ScriptedStore::deliver(std::shared_ptr<Held> held) {
  // Set before resuming, so a waiter that has not suspended yet passes straight through
  // await_ready().
  held->released = true;
  if (held->waiter) held->waiter.resume();
}

void ScriptedStore::release(std::size_t index) {
  std::shared_ptr<Held> held = held_.at(index);
  // The entry leaves the list before the waiter resumes, because the resumed code may send
  // requests that grow held_.
  held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(index));
  deliver(std::move(held));
}

void ScriptedStore::releaseOp(const std::string& op) {
  for (std::size_t index = 0; index < held_.size(); ++index) {
    // Answers are held in sending order, so the first match is the oldest.
    if (held_[index]->op == op) return release(index);
  }
  throw std::logic_error("no held answer of " + op);
}

// The list is checked again after each delivery, so answers that become held meanwhile are
// released as well.
void ScriptedStore::releaseAll() {
  while (!held_.empty()) release(0);
}

void ScriptedStore::releaseAllNewestFirst() {
  while (!held_.empty()) release(held_.size() - 1);
}

std::vector<Value::Map> ScriptedStore::knowledgeRequestsOf(const std::string& op) const {
  std::vector<Value::Map> found;
  for (const auto& each : knowledgeRequests) {
    const auto named = each.find("op");
    // Requests without an "op", or with one that is not text, are passed over.
    if (named != each.end() && named->second.isText() && named->second.asText() == op) {
      found.push_back(each);
    }
  }
  return found;
}

}  // namespace quendrile::ui::state::testing
