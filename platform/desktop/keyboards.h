// Whether an Apple keyboard is attached (the keyboards that can send the Fn key), and a cache
// in front of that query so that bursts of callers within 3 seconds share one answer.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "platform/dispatch/clock.h"

namespace quendrile::platform {

class Keyboards {
 public:
  virtual ~Keyboards() = default;
  // True or false, or nothing when it cannot be told (no keyboard, or no device list).
  virtual std::optional<bool> hasAppleKeyboard() = 0;
};

// Any thread may ask; callers wait on one lock, so at most one query runs at a time.
class KeyboardCache {
 public:
  // An answer younger than this (strictly) is answered again without a query.
  static constexpr dispatch::Duration maxAge = std::chrono::seconds(3);

  // `clock` must outlive the cache.
  KeyboardCache(std::shared_ptr<Keyboards> keyboards, const dispatch::Clock& clock);

  // The source's answer, taken at most maxAge ago; an unknown answer is kept as well.
  std::optional<bool> hasAppleKeyboardCached();

 private:
  struct Taken {
    std::optional<bool> answer;
    dispatch::Duration at;
  };

  std::shared_ptr<Keyboards> keyboards_;
  const dispatch::Clock& clock_;
  std::mutex mutex_;
  std::optional<Taken> last_;
};

}  // namespace quendrile::platform
