#include "interface/native/store_worker.h"

#include <cxxabi.h>
#include <qcoro/qcorofuture.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>

#include "interface/native/core_bindings.h"
#include "interface/native/decode_errors.h"
#include "interface/native/json_values.h"
#include "interface/native/request_json.h"

namespace quendrile::native {

struct NativeStoreWorker::Message {
  enum class Type { reply, exited, uncaughtError };
  Type type = Type::reply;
  WorkerReply reply;
};

// The state both threads touch, each part under the one lock.
class WorkerLink {
 public:
  void enqueue(WorkerRequest request) {
    {
      const std::lock_guard lock(mutex_);
      if (requestsClosed_ || stopped_) return;
      requests_.push_back(std::move(request));
    }
    wake_.notify_one();
  }

  std::optional<WorkerRequest> next() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return stopped_ || !requests_.empty(); });
    if (stopped_) return std::nullopt;
    WorkerRequest request = std::move(requests_.front());
    requests_.pop_front();
    return request;
  }

  void closeRequests() {
    const std::lock_guard lock(mutex_);
    requestsClosed_ = true;
    requests_.clear();
  }

  // Ends the worker's wait: it stops after the request it is running.
  void stop() {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
      requests_.clear();
    }
    wake_.notify_one();
  }

  void attach(dispatch::Queue* port, NativeStoreWorker* owner) {
    const std::lock_guard lock(mutex_);
    port_ = port;
    owner_ = owner;
  }

  // Closes the main side's port: later messages are dropped.
  void detach() {
    const std::lock_guard lock(mutex_);
    port_ = nullptr;
    owner_ = nullptr;
  }

  // The port's tasks run only while the port exists, and the port dies with its owner.
  void post(NativeStoreWorker::Message message) {
    const std::lock_guard lock(mutex_);
    if (port_ == nullptr) return;
    port_->async([owner = owner_, message = std::move(message)]() mutable {
      owner->receive(std::move(message));
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<WorkerRequest> requests_;
  bool requestsClosed_ = false;
  bool stopped_ = false;
  dispatch::Queue* port_ = nullptr;
  NativeStoreWorker* owner_ = nullptr;
};

std::optional<WorkerRequest> WorkerPort::receive() { return link_->next(); }

void WorkerPort::send(WorkerReply reply) {
  link_->post({NativeStoreWorker::Message::Type::reply, std::move(reply)});
}

void WorkerPort::closeRequests() { link_->closeRequests(); }

namespace {

std::exception_ptr asException(const CoreException& failure) {
  return std::make_exception_ptr(failure);
}

std::string textOf(const std::optional<QString>& text, const char* fallback) {
  return text ? text->toStdString() : std::string(fallback);
}

void runStore(WorkerPort& port, const QString& databasePath,
              const std::optional<QString>& libraryPath) {
  std::optional<QuendrileBindings> bindings;
  QuendrileStore* store = nullptr;
  try {
    bindings.emplace(QuendrileBindings::open(libraryPath));
    store = bindings->storeOpen(databasePath);
    if (store == nullptr) {
      throw CoreException(textOf(bindings->lastError(), "the local database could not be opened"));
    }
  } catch (const CoreException& failure) {
    port.closeRequests();
    port.send({0, WorkerReplyKind::error, failure.message()});
    return;
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    port.closeRequests();
    port.send({0, WorkerReplyKind::error, "the native database library could not be opened"});
    return;
  }

  // A worker stopped from the main side still releases its handle on the way out.
  struct ReleaseOnExit {
    QuendrileBindings& bindings;
    QuendrileStore*& store;
    ~ReleaseOnExit() {
      if (store == nullptr) return;
      try {
        bindings.storeClose(store);
      } catch (...) {  // nothing more can be done for a handle on the way out
      }
    }
  } release{*bindings, store};

  port.send({0, WorkerReplyKind::ready, nullptr});
  while (std::optional<WorkerRequest> request = port.receive()) {
    if (request->kind == WorkerRequestKind::close) {
      struct CloseRequestsOnExit {
        WorkerPort& port;
        ~CloseRequestsOnExit() { port.closeRequests(); }
      } closeRequests{port};
      QuendrileStore* closing = std::exchange(store, nullptr);
      bindings->storeClose(closing);
      port.send({request->id, WorkerReplyKind::closed, nullptr});
      return;
    }
    try {
      const std::string json = toJsonText(request->payload);
      const std::optional<QString> answer =
          bindings->storeExec(store, QString::fromStdString(json));
      if (!answer) {
        throw CoreException(
            textOf(bindings->lastError(), "the core could not complete the operation"));
      }
      channel::Value result;
      if (request->kind == WorkerRequestKind::raw) {
        result = answer->toStdString();
      } else {
        result = valueFromJsonText(answer->toStdString());
        if (!result.isMap()) throw TypeError("the store answer should be a map");
      }
      port.send({request->id, WorkerReplyKind::ok, std::move(result)});
    } catch (const CoreException& failure) {
      port.send({request->id, WorkerReplyKind::error, failure.message()});
    } catch (abi::__forced_unwind&) {
      throw;
    } catch (...) {
      port.send(
          {request->id, WorkerReplyKind::error, "invalid local database request or response"});
    }
  }
}

}  // namespace

WorkerBody storeWorkerBody(QString databasePath, std::optional<QString> libraryPath) {
  return [databasePath = std::move(databasePath), libraryPath = std::move(libraryPath)](
             WorkerPort& port) { runStore(port, databasePath, libraryPath); };
}

NativeStoreWorker::NativeStoreWorker()
    : port_(std::make_unique<dispatch::QtMainQueue>("native-store-replies")),
      link_(std::make_shared<WorkerLink>()) {
  link_->attach(port_.get(), this);
  ready_.start();
}

NativeStoreWorker::~NativeStoreWorker() {
  fail(CoreException("the local database is closed"));
  stopLink();
  if (thread_.joinable()) thread_.join();
}

void NativeStoreWorker::stopLink() {
  link_->detach();
  link_->stop();
}

QCoro::Task<std::unique_ptr<NativeStoreWorker>> NativeStoreWorker::spawn(
    QString databasePath, std::optional<QString> libraryPath) {
  co_return co_await spawnWith(storeWorkerBody(std::move(databasePath), std::move(libraryPath)));
}

QCoro::Task<std::unique_ptr<NativeStoreWorker>> NativeStoreWorker::spawnWith(WorkerBody body) {
  std::unique_ptr<NativeStoreWorker> worker(new NativeStoreWorker());
  worker->start(std::move(body));
  QFuture<void> ready = worker->ready_.future();
  co_await ready;
  co_return std::move(worker);
}

void NativeStoreWorker::start(WorkerBody body) {
  try {
    thread_ = std::thread([link = link_, body = std::move(body)] {
      // The exit notice follows whatever way the body ends, a thread exit included.
      struct ExitNotice {
        WorkerLink& link;
        ~ExitNotice() { link.post({Message::Type::exited, {}}); }
      } exitNotice{*link};
      WorkerPort port(link);
      try {
        body(port);
      } catch (abi::__forced_unwind&) {
        throw;
      } catch (...) {
        link->post({Message::Type::uncaughtError, {}});
      }
    });
  } catch (const std::system_error&) {
    fail(CoreException("the native store worker could not start"));
  }
}

QFuture<channel::Value> NativeStoreWorker::send(WorkerRequestKind kind, StoreRequest request) {
  if (closing_ || stopped_) {
    throw failure_.value_or(CoreException("the local database is closed"));
  }
  const std::string* op = request.op();
  if (op == nullptr || op->empty()) throw CoreException("invalid local database operation");
  const std::int64_t id = nextId_++;
  QPromise<channel::Value>& promise = pending_[id];
  promise.start();
  QFuture<channel::Value> future = promise.future();
  link_->enqueue({id, kind, std::move(request)});
  return future;
}

QCoro::Task<channel::Value::Map> NativeStoreWorker::execute(StoreRequest request) {
  QFuture<channel::Value> answer = send(WorkerRequestKind::exec, std::move(request));
  channel::Value value = co_await answer;
  if (!value.isMap()) throw TypeError("the store answer should be a map");
  co_return std::move(value.asMap());
}

QCoro::Task<std::string> NativeStoreWorker::executeRaw(StoreRequest request) {
  QFuture<channel::Value> answer = send(WorkerRequestKind::raw, std::move(request));
  channel::Value value = co_await answer;
  if (!value.isText()) throw TypeError("the store answer should be a text");
  co_return value.asText();
}

QFuture<void> NativeStoreWorker::close() {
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
  link_->enqueue({nextId_++, WorkerRequestKind::close, {}});
  return closeFuture_;
}

void NativeStoreWorker::receive(Message message) {
  if (stopped_) return;
  switch (message.type) {
    case Message::Type::exited:
      if (closed_ && pending_.empty()) {
        stopped_ = true;
        link_->detach();
        if (closePromise_) closePromise_->finish();
      } else {
        fail(CoreException("the native store worker exited unexpectedly"));
      }
      return;
    case Message::Type::uncaughtError:
      fail(CoreException("the native store worker failed"));
      return;
    case Message::Type::reply:
      break;
  }
  WorkerReply& reply = message.reply;
  const std::string* text = reply.payload.isText() ? &reply.payload.asText() : nullptr;
  if (reply.id != 0) {
    if (reply.kind == WorkerReplyKind::closed) {
      closed_ = true;
      return;
    }
    const auto waiting = pending_.find(reply.id);
    if (waiting == pending_.end()) {
      fail(CoreException("invalid native store worker response"));
      return;
    }
    QPromise<channel::Value> promise = std::move(waiting->second);
    pending_.erase(waiting);
    if (reply.kind == WorkerReplyKind::error) {
      promise.setException(
          asException(CoreException(text != nullptr ? *text : describe(reply.payload))));
    } else {
      promise.addResult(std::move(reply.payload));
    }
    promise.finish();
    return;
  }
  if (reply.kind == WorkerReplyKind::ready) {
    if (!readySettled_) {
      readySettled_ = true;
      ready_.finish();
    }
    return;
  }
  fail(CoreException(text != nullptr ? *text : describe(reply.payload)));
}

void NativeStoreWorker::fail(const CoreException& failure) {
  if (stopped_) return;
  stopped_ = true;
  failure_ = failure;
  stopLink();
  if (!readySettled_) {
    readySettled_ = true;
    ready_.setException(asException(failure));
    ready_.finish();
  }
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
