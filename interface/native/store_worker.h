// The one background worker that owns the native store handle: a serial queue of its own runs
// the requests strictly in the order sent, and the answers come back on the thread that made
// the worker.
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

#include "interface/native/core_exception.h"
#include "interface/native/store_request.h"
#include "platform/channel/value.h"
#include "platform/dispatch/qt_main_queue.h"
#include "platform/dispatch/serial_queue.h"

namespace quendrile::native {

// The store as the worker's queue holds it; only that queue's thread calls it.
class StoreConnection {
 public:
  virtual ~StoreConnection() = default;
  // The answer text of one request text. CoreException with the failure text; anything else
  // is a request or answer that does not fit.
  virtual std::string exec(const std::string& request) = 0;
  // Releases the store; called at most once, after every request.
  virtual void close() = 0;
};

// Opens the store on the worker's queue: CoreException with the start-up text; anything else
// is a library that could not be opened.
using StoreOpener = std::function<std::unique_ptr<StoreConnection>()>;

// The core's store through its bindings: opened with quendrile_store_open on the database.
StoreOpener coreStoreOpener(QString databasePath, std::optional<QString> libraryPath);

class NativeStoreWorker {
 public:
  // A ready worker on the database, or the start-up CoreException.
  static QCoro::Task<std::unique_ptr<NativeStoreWorker>> spawn(
      QString databasePath, std::optional<QString> libraryPath = std::nullopt);
  // The same over any store; the store worker is spawnWith(coreStoreOpener(...)).
  static QCoro::Task<std::unique_ptr<NativeStoreWorker>> spawnWith(StoreOpener open);

  NativeStoreWorker(const NativeStoreWorker&) = delete;
  NativeStoreWorker& operator=(const NativeStoreWorker&) = delete;
  // Fails what still waits with "the local database is closed", lets the request that is
  // running finish, skips the rest and releases the store.
  ~NativeStoreWorker();

  // The decoded answer object of the request.
  QCoro::Task<channel::Value::Map> execute(StoreRequest request);
  // The answer text exactly as the core wrote it.
  QCoro::Task<std::string> executeRaw(StoreRequest request);
  // Completes once the store is closed; every request sent earlier is answered first. A second
  // call answers the same future.
  QFuture<void> close();

  // What the queue's tasks share with the worker: the store and the way back.
  struct Shared;

 private:
  NativeStoreWorker();
  QFuture<channel::Value> send(bool raw, StoreRequest request);
  void answer(std::int64_t id, channel::Value value, std::optional<std::string> failure);
  void opened(std::optional<std::string> failure);
  void closed(bool released);
  void fail(const CoreException& failure);

  // Runs the answers on the thread that made the worker; what it still holds is dropped with
  // it. Declared before the queue, so that it outlives the queue's last task.
  std::unique_ptr<dispatch::QtMainQueue> port_;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<dispatch::SerialQueue> queue_;
  QPromise<void> ready_;
  bool readySettled_ = false;
  std::map<std::int64_t, QPromise<channel::Value>> pending_;
  std::int64_t nextId_ = 1;
  bool closing_ = false;
  bool stopped_ = false;
  std::optional<CoreException> failure_;
  std::optional<QPromise<void>> closePromise_;
  QFuture<void> closeFuture_;
};

}  // namespace quendrile::native
