// Scripted inputs of the summary share sheet: every operation is a call that a test answers
// when it likes (at once through `answer`, or later through the pending call), so the order of
// answers, late answers and failures can be staged.
#pragma once

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "interface/screens/notes/summary_share_sheet.h"
#include "interface/state/publication/publication_records.h"

namespace quendrile::screens::notes::testing {

// One call waiting for its answer.
template <class T>
struct Pending {
  std::optional<T> value;
  std::exception_ptr error;
  std::coroutine_handle<> waiter;
  bool done = false;

  void resolve(T answer) {
    value = std::move(answer);
    finish();
  }
  // Fails as the publication operations do, with a code.
  void fail(const std::string& code) {
    error = std::make_exception_ptr(publication::SummaryPublicationFailure(code));
    finish();
  }
  void finish() {
    done = true;
    if (waiter) std::exchange(waiter, {}).resume();
  }
};

template <class T>
struct Awaiting {
  std::shared_ptr<Pending<T>> pending;
  bool await_ready() const { return pending->done; }
  void await_suspend(std::coroutine_handle<> waiting) { pending->waiter = waiting; }
  T await_resume() {
    if (pending->error) std::rethrow_exception(pending->error);
    return std::move(*pending->value);
  }
};

// The calls of one operation, in order.
template <class T>
struct Calls {
  std::vector<std::shared_ptr<Pending<T>>> pending;
  // Answers each call at once when set.
  std::function<void(Pending<T>&)> answer;

  QCoro::Task<T> call() {
    auto made = std::make_shared<Pending<T>>();
    pending.push_back(made);
    if (answer) answer(*made);
    // A named awaiter: a temporary holding a shared pointer inside the await expression is
    // destroyed twice by this compiler.
    Awaiting<T> awaiting{made};
    T result = co_await awaiting;
    co_return result;
  }
  std::size_t count() const { return pending.size(); }
  Pending<T>& last() { return *pending.back(); }
  void answerWith(T value) {
    answer = [value](Pending<T>& call) { call.resolve(value); };
  }
  void failWith(std::string code) {
    answer = [code](Pending<T>& call) { call.fail(code); };
  }
  void hold() { answer = nullptr; }
  // Fails every call still waiting, so that no waiting coroutine is left behind.
  void drain() {
    for (const auto& each : pending) {
      if (!each->done) each->fail("abandoned");
    }
  }
};

struct ShareScript {
  Calls<std::vector<channel::Value::Map>> workspaces;
  Calls<std::optional<publication::Json>> record;
  Calls<std::vector<publication::Json>> destinations;
  std::vector<std::pair<std::string, std::optional<std::string>>> destinationScopes;
  Calls<publication::Json> publish;
  std::vector<ShareRequest> published;
  Calls<publication::Json> refresh;
  Calls<publication::Json> resume;
  Calls<publication::Json> revoke;
  Calls<bool> open;
  std::optional<std::string> failure;
  bool current = true;

  // Ends every waiting call (before the script is replaced or goes).
  void drain() {
    workspaces.drain();
    record.drain();
    destinations.drain();
    publish.drain();
    refresh.drain();
    resume.drain();
    revoke.drain();
    open.drain();
  }

  ShareScript() {
    workspaces.answerWith({});
    record.answerWith(std::nullopt);
    destinations.answerWith({});
  }

  SummaryShareInputs inputs(std::map<std::string, std::string> copy, std::string title,
                            std::string summary, bool signedIn, ui::state::AppState* state) {
    SummaryShareInputs made;
    made.copy = std::move(copy);
    made.title = std::move(title);
    made.summary = std::move(summary);
    made.signedIn = signedIn;
    made.state = state;
    made.isCurrent = [this] { return current; };
    made.loadWorkspaces = [this] { return workspaces.call(); };
    made.loadRecord = [this] { return record.call(); };
    made.loadDestinations = [this](std::string org, std::optional<std::string> dept) {
      destinationScopes.emplace_back(std::move(org), std::move(dept));
      return destinations.call();
    };
    made.publish = [this](ShareRequest request) {
      published.push_back(std::move(request));
      return publish.call();
    };
    made.refresh = [this] { return refresh.call(); };
    made.resume = [this] { return resume.call(); };
    made.revoke = [this] { return revoke.call(); };
    made.failureCode = [this] { return failure; };
    made.open = [this] { return open.call(); };
    return made;
  }
};

// Shapes of what the publication operations answer.
inline channel::Value::Map workspace(
    const std::string& id, const std::string& name,
    std::vector<std::pair<std::string, std::string>> departments = {}) {
  channel::Value::List list;
  for (const auto& [departmentId, departmentName] : departments) {
    list.push_back(channel::Value::map({{"id", departmentId}, {"name", departmentName}}));
  }
  return channel::Value::Map{{"id", id}, {"name", name}, {"departments", channel::Value(list)}};
}

inline publication::Json destination(const std::string& id, const std::string& kind,
                                     const std::string& name) {
  publication::Json made = publication::Json::object();
  made["id"] = id;
  made["kind"] = kind;
  made["name"] = name;
  return made;
}

struct DeliveryShape {
  std::string destinationId;
  std::string kind;
  std::string status;
};

// A publication view; a receipt only with a receipt status.
inline publication::Json view(const std::string& status,
                              const std::optional<std::string>& receiptStatus,
                              std::vector<DeliveryShape> deliveries = {},
                              const std::string& title = "Stored title",
                              const std::string& summary = "Stored summary",
                              const std::optional<std::string>& dept = std::nullopt) {
  publication::Json made = publication::Json::object();
  made["org_id"] = "org-a";
  made["dept_id"] = dept ? publication::Json(*dept) : publication::Json(nullptr);
  made["title"] = title;
  made["summary"] = summary;
  publication::Json ids = publication::Json::array();
  for (const DeliveryShape& each : deliveries) ids.push_back(each.destinationId);
  made["destination_ids"] = ids;
  made["status"] = status;
  if (receiptStatus) {
    publication::Json receipt = publication::Json::object();
    receipt["status"] = *receiptStatus;
    publication::Json rows = publication::Json::array();
    for (const DeliveryShape& each : deliveries) {
      publication::Json row = publication::Json::object();
      row["destination_id"] = each.destinationId;
      row["kind"] = each.kind;
      row["status"] = each.status;
      rows.push_back(row);
    }
    receipt["deliveries"] = rows;
    made["receipt"] = receipt;
  } else {
    made["receipt"] = nullptr;
  }
  return made;
}

}  // namespace quendrile::screens::notes::testing
