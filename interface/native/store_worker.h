// The one background worker that owns the native store handle: requests numbered and run
// strictly in the order sent, answers delivered back on the thread that made the worker.
#pragma once

#include <qcoro/qcorotask.h>

#include <QFuture>
#include <QPromise>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "interface/native/core_exception.h"
#include "interface/native/store_request.h"
#include "platform/channel/value.h"
#include "platform/dispatch/qt_main_queue.h"

namespace quendrile::native {

// What the main side sends: [id, kind, request].
enum class WorkerRequestKind { exec, raw, close };
struct WorkerRequest {
  std::int64_t id = 0;
  WorkerRequestKind kind = WorkerRequestKind::exec;
  StoreRequest payload;
};

// What the worker answers: [id, kind, payload]. Id 0 is reserved for start-up messages.
enum class WorkerReplyKind { ready, ok, error, closed };
struct WorkerReply {
  std::int64_t id = 0;
  WorkerReplyKind kind = WorkerReplyKind::ok;
  channel::Value payload;  // ok: the answer (map, or text for raw); error: the message
};

class WorkerLink;

// The worker thread's end: requests in arrival order, replies to the main side.
class WorkerPort {
 public:
  explicit WorkerPort(std::shared_ptr<WorkerLink> link) : link_(std::move(link)) {}
  // Waits for the next request; nullopt once the worker has been stopped from the main side.
  std::optional<WorkerRequest> receive();
  void send(WorkerReply reply);
  // Closes the request port: later requests are dropped.
  void closeRequests();

 private:
  std::shared_ptr<WorkerLink> link_;
};

// The body a worker thread runs; returning ends the worker (the main side then gets its exit
// notice), throwing is its uncaught error.
using WorkerBody = std::function<void(WorkerPort&)>;

// The store worker's own body: opens the bindings and the store, then runs one request at a
// time until "close".
WorkerBody storeWorkerBody(QString databasePath, std::optional<QString> libraryPath);

class NativeStoreWorker {
 public:
  // A ready worker on the database, or the start-up CoreException.
  static QCoro::Task<std::unique_ptr<NativeStoreWorker>> spawn(
      QString databasePath, std::optional<QString> libraryPath = std::nullopt);
  // The same with any body; the store worker is spawnWith(storeWorkerBody(...)).
  static QCoro::Task<std::unique_ptr<NativeStoreWorker>> spawnWith(WorkerBody body);

  NativeStoreWorker(const NativeStoreWorker&) = delete;
  NativeStoreWorker& operator=(const NativeStoreWorker&) = delete;
  // Stops the worker (after the request it is running) and fails what still waits with
  // "the local database is closed".
  ~NativeStoreWorker();

  // The decoded answer object of the request.
  QCoro::Task<channel::Value::Map> execute(StoreRequest request);
  // The answer text exactly as the core wrote it.
  QCoro::Task<std::string> executeRaw(StoreRequest request);
  // Completes once the store is closed and the worker has exited; every request sent earlier
  // is answered first. A second call answers the same future.
  QFuture<void> close();

  // What reaches the main side: a reply, the exit notice or the uncaught-error notice.
  struct Message;

 private:
  friend class WorkerLink;
  NativeStoreWorker();
  void start(WorkerBody body);
  QFuture<channel::Value> send(WorkerRequestKind kind, StoreRequest request);
  void receive(Message message);
  void fail(const CoreException& failure);
  void stopLink();

  // The main side's port: runs the worker's messages on the thread that made the worker;
  // what it still holds is dropped with it.
  std::unique_ptr<dispatch::QtMainQueue> port_;
  std::shared_ptr<WorkerLink> link_;
  std::thread thread_;
  QPromise<void> ready_;
  bool readySettled_ = false;
  std::map<std::int64_t, QPromise<channel::Value>> pending_;
  std::int64_t nextId_ = 1;
  bool closing_ = false;
  bool closed_ = false;
  bool stopped_ = false;
  std::optional<CoreException> failure_;
  std::optional<QPromise<void>> closePromise_;
  QFuture<void> closeFuture_;
};

}  // namespace quendrile::native
