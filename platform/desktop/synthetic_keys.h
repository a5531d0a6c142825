// The marker of this application's own synthetic keystrokes. X11 events carry no user data,
// so the key synthesiser records each key it posts and the shortcut tap claims the record.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/dispatch/clock.h"

namespace quendrile::platform {

class SyntheticKeyRecord {
 public:
  // A posted key that nobody claimed within this time is forgotten, so a lost record never
  // marks a real keystroke.
  static constexpr dispatch::Duration kLifetime = std::chrono::seconds(2);

  explicit SyntheticKeyRecord(const dispatch::Clock& clock = dispatch::SystemClock::shared());

  // Called by the synthesiser before it posts a press (`down`) or release of `keycode`.
  void posting(std::uint32_t keycode, bool down);
  // Called by the tap for an event that came from the synthetic input device: true (and the
  // record is used up) when it is one of ours.
  bool claim(std::uint32_t keycode, bool down);
  // Records not yet claimed (and not expired).
  std::size_t pending();

 private:
  struct Entry {
    std::uint32_t keycode;
    bool down;
    dispatch::Duration postedAt;
  };
  void expire();

  const dispatch::Clock& clock_;
  std::mutex mutex_;
  std::deque<Entry> entries_;
};

}  // namespace quendrile::platform
