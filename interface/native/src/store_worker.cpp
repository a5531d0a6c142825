/*
 * Runs database requests one after another on a serial queue and hands the answers back to the
 * worker's own thread as futures. spawnWith() queues the opening first, send() stores a promise
 * under an id and queues the request, answer() settles that promise, and close() queues the
 * closing last. Queue tasks reach the worker only through Shared::post(), so pending_ and the
 * worker's own flags need no lock. A failed request ends only its own future, while a failed
 * opening or closing goes through fail(), which stops the worker and settles all that still waits.
 */
#include "interface/native/store_worker.h"

#include <cxxabi.h>
#include <qcoro/qcorofuture.h>

#include <atomic>
#include <mutex>
#include <utility>

#include "interface/native/core_bindings.h"
#include "interface/native/decode_errors.h"
#include "interface/native/json_values.h"
#include "interface/native/request_json.h"

namespace quendrile::native {

// What the worker and its queue tasks have in common; each task holds a reference, so it stays
// valid even when a task outlives the worker.
struct NativeStoreWorker::Shared {
  // Touched only by the queue's tasks, one at a time.
  std::unique_ptr<StoreConnection> connection;
  // Set by the worker when it goes: the tasks still queued do nothing.
  std::atomic<bool> stopped{false};

  // Runs `step` on the worker's own thread, unless the worker is gone by then.
  void post(std::function<void(NativeStoreWorker&)> step) {
    // Held until the step is handed over, so detach() cannot clear `port` between the check and
    // the call; once detach() returns, no queue task uses the port again.
    const std::lock_guard lock(mutex);
    if (port == nullptr) return;
    port->async([owner = owner, step = std::move(step)] { step(*owner); });
  }
  void detach() {
    const std::lock_guard lock(mutex);
    port = nullptr;
    owner = nullptr;
  }

  std::mutex mutex;
  dispatch::Queue* port = nullptr;
  NativeStoreWorker* owner = nullptr;
};

namespace {

std::exception_ptr asException(const CoreException& failure) {
  return std::make_exception_ptr(failure);
}

std::string textOf(const std::optional<QString>& text, const char* fallback) {
  return text ? text->toStdString() : std::string(fallback);
}

class CoreStoreConnection final : public StoreConnection {
 public:
  CoreStoreConnection(QuendrileBindings bindings, QuendrileStore* store)
      : bindings_(std::move(bindings)), store_(store) {}
  ~CoreStoreConnection() override {
    if (store_ == nullptr) return;
    try {
      bindings_.storeClose(std::exchange(store_, nullptr));
    } catch (...) {  // nothing more can be done for a handle on the way out
    }
  }

  std::string exec(const std::string& request) override {
    const std::optional<QString> answer =
        bindings_.storeExec(store_, QString::fromStdString(request));
    if (!answer) {
      throw CoreException(
          textOf(bindings_.lastError(), "the core could not complete the operation"));
    }
    return answer->toStdString();
  }

  // The handle is cleared before the call, so even if storeClose throws, the destructor finds null
  // and does not close it a second time.
  void close() override { bindings_.storeClose(std::exchange(store_, nullptr)); }

 private:
  QuendrileBindings bindings_;
  QuendrileStore* store_;
};

// One request on the worker's queue: the answer (the object, or the text for raw), or the
// failure text.
std::pair<channel::Value, std::optional<std::string>> run(StoreConnection& connection, bool raw,
                                                          const StoreRequest& request) {
  // Failures come back as text because they have to cross to the worker's thread in a posted step:
  // a CoreException keeps its own message, while anything else, such as an answer that is not a
  // map, gets one general text.
  try {
    const std::string answer = connection.exec(toJsonText(request));
    if (raw) return {channel::Value(answer), std::nullopt};
    channel::Value result = valueFromJsonText(answer);
    if (!result.isMap()) throw TypeError("the store answer should be a map");
    return {std::move(result), std::nullopt};
  } catch (const CoreException& failure) {
    return {nullptr, failure.message()};
  } catch (abi::__forced_unwind&) {
    // Thread cancellation unwinds the stack this way under glibc; swallowing it in the catch-all
    // below would abort the process, so it has to go on.
    throw;
  } catch (...) {
    return {nullptr, "invalid local database request or response"};
  }
}

}  // namespace

StoreOpener coreStoreOpener(QString databasePath, std::optional<QString> libraryPath) {
  // The library and the database are opened only when the returned function is called, which
  // spawnWith() does on the queue.
  return [databasePath = std::move(databasePath),
          libraryPath = std::move(libraryPath)]() -> std::unique_ptr<StoreConnection> {
    QuendrileBindings bindings = QuendrileBindings::open(libraryPath);
    QuendrileStore* store = bindings.storeOpen(databasePath);
    if (store == nullptr) {
      throw CoreException(textOf(bindings.lastError(), "the local database could not be opened"));
    }
    return std::make_unique<CoreStoreConnection>(std::move(bindings), store);
  };
}

NativeStoreWorker::NativeStoreWorker()
    : port_(std::make_unique<dispatch::QtMainQueue>("native-store-replies")),
      shared_(std::make_shared<Shared>()),
      queue_(std::make_unique<dispatch::SerialQueue>("native-store")) {
  shared_->port = port_.get();
  shared_->owner = this;
  ready_.start();
}

NativeStoreWorker::~NativeStoreWorker() {
  // Settles the waiting futures and detaches the shared state first, so requests still on the
  // queue skip their work and post nothing back.
  fail(CoreException("the local database is closed"));
  // The request running now finishes; the store is released after it, on its own thread.
  queue_->async([shared = shared_] { shared->connection.reset(); });
  queue_.reset();
}

QCoro::Task<std::unique_ptr<NativeStoreWorker>> NativeStoreWorker::spawn(
    QString databasePath, std::optional<QString> libraryPath) {
  co_return co_await spawnWith(coreStoreOpener(std::move(databasePath), std::move(libraryPath)));
}

QCoro::Task<std::unique_ptr<NativeStoreWorker>> NativeStoreWorker::spawnWith(StoreOpener open) {
  std::unique_ptr<NativeStoreWorker> worker(new NativeStoreWorker());
  // The first task on the queue, so requests sent later find the connection in place.
  worker->queue_->async([shared = worker->shared_, open = std::move(open)] {
    std::optional<std::string> failure;
    try {
      shared->connection = open();
    } catch (const CoreException& error) {
      failure = error.message();
    } catch (abi::__forced_unwind&) {
      throw;
    } catch (...) {
      failure = "the native database library could not be opened";
    }
    shared->post([failure](NativeStoreWorker& w) { w.opened(failure); });
  });
  QFuture<void> ready = worker->ready_.future();
  co_await ready;
  co_return std::move(worker);
}

void NativeStoreWorker::opened(std::optional<std::string> failure) {
  if (failure) {
    fail(CoreException(*failure));
    return;
  }
  if (!readySettled_) {
    readySettled_ = true;
    ready_.finish();
  }
}

QFuture<channel::Value> NativeStoreWorker::send(bool raw, StoreRequest request) {
  // Thrown from the call itself, not through a future; after a failure the stored reason is
  // repeated.
  if (closing_ || stopped_) {
    throw failure_.value_or(CoreException("the local database is closed"));
  }
  // `op` points into `request`, so it must be used before the request is moved into the task
  // below.
  const std::string* op = request.op();
  if (op == nullptr || op->empty()) throw CoreException("invalid local database operation");
  const std::int64_t id = nextId_++;
  // Registered before the task is queued and taken out by answer() or fail(), so each promise is
  // settled once.
  QPromise<channel::Value>& promise = pending_[id];
  promise.start();
  QFuture<channel::Value> future = promise.future();
  queue_->async([shared = shared_, id, raw, request = std::move(request)] {
    // A stopped worker has already settled this promise, so the database is left alone.
    if (shared->stopped) return;
    auto [value, failure] = run(*shared->connection, raw, request);
    shared->post([id, value = std::move(value), failure = std::move(failure)](
                     NativeStoreWorker& w) mutable { w.answer(id, std::move(value), failure); });
  });
  return future;
}

void NativeStoreWorker::answer(std::int64_t id, channel::Value value,
                               std::optional<std::string> failure) {
  const auto waiting = pending_.find(id);
  if (stopped_ || waiting == pending_.end()) return;
  // Taken out of pending_ before it is settled, so code that reacts to the finished future already
  // finds the entry gone.
  QPromise<channel::Value> promise = std::move(waiting->second);
  pending_.erase(waiting);
  if (failure) {
    promise.setException(asException(CoreException(*failure)));
  } else {
    promise.addResult(std::move(value));
  }
  promise.finish();
}

QCoro::Task<channel::Value::Map> NativeStoreWorker::execute(StoreRequest request) {
  QFuture<channel::Value> answer = send(false, std::move(request));
  channel::Value value = co_await answer;
  if (!value.isMap()) throw TypeError("the store answer should be a map");
  co_return std::move(value.asMap());
}

QCoro::Task<std::string> NativeStoreWorker::executeRaw(StoreRequest request) {
  QFuture<channel::Value> answer = send(true, std::move(request));
  channel::Value value = co_await answer;
  if (!value.isText()) throw TypeError("the store answer should be a text");
  co_return value.asText();
}

QFuture<void> NativeStoreWorker::close() {
  // Further calls share the first call's future, so the closing is queued at most once.
  if (closePromise_) return closeFuture_;
  closePromise_.emplace();
  closePromise_->start();
  closeFuture_ = closePromise_->future();
  closing_ = true;
  if (stopped_) {
    if (failure_) closePromise_->setException(asException(*failure_));
    closePromise_->finish();
    return closeFuture_;
  }
  // After every request sent earlier, on the same queue.
  queue_->async([shared = shared_] {
    if (shared->stopped) return;
    bool released = true;
    try {
      // Moved into a local, so the connection is destroyed on this thread whether or not close()
      // throws.
      std::unique_ptr<StoreConnection> connection = std::move(shared->connection);
      connection->close();
    } catch (abi::__forced_unwind&) {
      throw;
    } catch (...) {
      released = false;
    }
    shared->post([released](NativeStoreWorker& w) { w.closed(released); });
  });
  return closeFuture_;
}

void NativeStoreWorker::closed(bool released) {
  // fail() may have run while this step was on its way, and has then settled the close promise
  // itself.
  if (stopped_) return;
  if (!released) {
    fail(CoreException("the native store worker failed"));
    return;
  }
  stopped_ = true;
  shared_->stopped = true;
  shared_->detach();
  closePromise_->finish();
}

void NativeStoreWorker::fail(const CoreException& failure) {
  if (stopped_) return;
  // Set first, so a second call, even one from code reacting to the futures below, returns at
  // once.
  stopped_ = true;
  failure_ = failure;
  shared_->stopped = true;
  shared_->detach();
  if (!readySettled_) {
    readySettled_ = true;
    ready_.setException(asException(failure));
    ready_.finish();
  }
  // Moved out so that the loop does not walk a map that reactions to a finished promise could
  // change.
  std::map<std::int64_t, QPromise<channel::Value>> waiting = std::move(pending_);
  pending_.clear();
  for (auto& [id, promise] : waiting) {
    promise.setException(asException(failure));
    promise.finish();
  }
  if (closePromise_) {
    closePromise_->setException(asException(failure));
    closePromise_->finish();
  }
}

}  // namespace quendrile::native
