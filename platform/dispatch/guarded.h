// A value behind its own mutex, for state that several threads read and write: every access
// goes through the lock, and a replaced value is destroyed after the lock is released.
#pragma once

#include <mutex>
#include <type_traits>
#include <utility>

namespace quendrile::dispatch {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // A copy of the value.
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  // Replaces the value; answers the previous one (destroyed by the caller, outside the lock).
  T exchange(T next) {
    {
      std::lock_guard lock(mutex_);
      std::swap(value_, next);
    }
    return next;
  }

  // Replaces the value; the previous one is destroyed outside the lock.
  void set(T next) { exchange(std::move(next)); }

  // Runs `fn` on the value under the lock and answers what it answers. `fn` must not call
  // back into this object.
  template <class F>
  auto with(F&& fn) -> std::invoke_result_t<F&, T&> {
    std::lock_guard lock(mutex_);
    return fn(value_);
  }
  template <class F>
  auto with(F&& fn) const -> std::invoke_result_t<F&, const T&> {
    std::lock_guard lock(mutex_);
    return fn(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace quendrile::dispatch
