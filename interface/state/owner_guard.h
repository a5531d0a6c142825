// The guard of the state's coroutines: a task awaited through whileAlive resumes its
// coroutine only while the owner lives. Once the owner is gone the coroutine unwinds with
// Abandoned instead, touching nothing of the owner, up to the task that started it
// (runDetached drops it without a word).
#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <utility>

namespace quendrile::ui::state {

// Not a std::exception, so that no handler of failures takes it for one; a catch-all that
// touches its owner rethrows it first.
struct Abandoned {};

// The result of `task` while `owner` lives; Abandoned once it is gone, in place of the
// task's result or failure alike.
template <class T>
QCoro::Task<T> whileAlive(QObject* owner, QCoro::Task<T> task) {
  const QPointer<QObject> alive(owner);
  std::exception_ptr failure;
  try {
    T value = co_await std::move(task);
    if (!alive) throw Abandoned{};
    co_return value;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) throw Abandoned{};
  std::rethrow_exception(failure);
}

inline QCoro::Task<> whileAlive(QObject* owner, QCoro::Task<> task) {
  const QPointer<QObject> alive(owner);
  std::exception_ptr failure;
  try {
    co_await std::move(task);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) throw Abandoned{};
  if (failure) std::rethrow_exception(failure);
}

}  // namespace quendrile::ui::state
