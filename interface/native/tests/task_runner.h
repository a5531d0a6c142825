// Runs interface coroutines to completion in tests: the Qt event loop turns until the task or
// future settles (or a generous deadline passes), and the outcome is kept, failure included.
#pragma once

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QString>
#include <QTimer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace quendrile::native::testing {

// The one application object of the test program, made on first use.
QCoreApplication& testApplication();

// Turns the event loop until `done` holds or the deadline passes; false on the deadline.
bool spinUntil(const std::function<bool()>& done, int milliseconds = 30000);

struct Unit {};

template <class T>
struct Outcome {
  bool settled = false;
  std::optional<T> value;
  std::exception_ptr error;

  bool ok() const { return settled && !error; }
  // The failure's type and message, "" when it succeeded.
  std::string failure() const;
  template <class E>
  bool failedWith(const std::string& message) const {
    if (!error) return false;
    try {
      std::rethrow_exception(error);
    } catch (const E& failure) {
      return failure.what() == message;
    } catch (...) {
    }
    return false;
  }
};

std::string describeFailure(const std::exception_ptr& error);

template <class T>
std::string Outcome<T>::failure() const {
  if (!settled) return "did not settle";
  return error ? describeFailure(error) : std::string();
}

namespace detail {

template <class T, class Awaitable>
QCoro::Task<void> drive(Awaitable awaitable, Outcome<T>* outcome) {
  try {
    if constexpr (std::is_same_v<T, Unit>) {
      co_await std::move(awaitable);
      outcome->value = Unit{};
    } else {
      outcome->value = co_await std::move(awaitable);
    }
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->settled = true;
}

template <class T>
struct ValueOf {
  using type = T;
};
template <>
struct ValueOf<void> {
  using type = Unit;
};

}  // namespace detail

// Starts driving the task; the outcome settles while the event loop turns.
template <class T>
auto start(QCoro::Task<T>&& task) {
  using V = typename detail::ValueOf<T>::type;
  testApplication();
  auto outcome = std::make_shared<Outcome<V>>();
  detail::drive<V>(std::move(task), outcome.get());
  return outcome;
}

template <class T>
auto start(QFuture<T> future) {
  using V = typename detail::ValueOf<T>::type;
  testApplication();
  auto outcome = std::make_shared<Outcome<V>>();
  detail::drive<V>(std::move(future), outcome.get());
  return outcome;
}

template <class T>
auto run(QCoro::Task<T>&& task) {
  using V = typename detail::ValueOf<T>::type;
  testApplication();
  Outcome<V> outcome;
  detail::drive<V>(std::move(task), &outcome);
  spinUntil([&] { return outcome.settled; });
  return outcome;
}

template <class T>
auto run(QFuture<T> future) {
  using V = typename detail::ValueOf<T>::type;
  testApplication();
  Outcome<V> outcome;
  detail::drive<V>(std::move(future), &outcome);
  spinUntil([&] { return outcome.settled; });
  return outcome;
}

}  // namespace quendrile::native::testing
