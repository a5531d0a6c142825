// The test program's Qt application and main queue, and a way to run interface coroutines to
// their end: the event loop turns until the task settles (a generous deadline stops a hang).
#pragma once

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace quendrile::core::testing {

// Makes the application object and installs the Qt main queue, once per program.
void ensureEventLoop();

// Turns the event loop until `done` holds; false when the deadline passed first.
bool spinUntil(const std::function<bool()>& done, int milliseconds = 20000);
// Turns the event loop until nothing more is posted for a moment.
void settle();

template <class T>
struct Outcome {
  bool settled = false;
  std::optional<T> value;
  std::exception_ptr error;
};
struct Done {};

namespace detail {
template <class T, class V>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<Outcome<V>> outcome) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      outcome->value = Done{};
    } else {
      outcome->value = co_await std::move(task);
    }
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->settled = true;
}
}  // namespace detail

// Starts the task; its outcome settles while the loop turns.
template <class T>
auto start(QCoro::Task<T>&& task) {
  using V = std::conditional_t<std::is_void_v<T>, Done, T>;
  ensureEventLoop();
  auto outcome = std::make_shared<Outcome<V>>();
  detail::drive<T, V>(std::move(task), outcome);
  return outcome;
}

// Runs the task to its end (or the deadline) and answers its outcome.
template <class T>
auto run(QCoro::Task<T>&& task) {
  auto outcome = start(std::move(task));
  spinUntil([&] { return outcome->settled; });
  return outcome;
}

}  // namespace quendrile::core::testing
