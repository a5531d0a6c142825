/*
 * Keeps a queue of posted keys that claim consumes one by one; each public call first drops
 * expired entries.
 */
#include "platform/desktop/synthetic_keys.h"

#include <algorithm>

namespace quendrile::platform {

SyntheticKeyRecord::SyntheticKeyRecord(const dispatch::Clock& clock) : clock_(clock) {}

void SyntheticKeyRecord::posting(std::uint32_t keycode, bool down) {
  std::lock_guard lock(mutex_);
  expire();
  entries_.push_back({keycode, down, clock_.uptime()});
}

bool SyntheticKeyRecord::claim(std::uint32_t keycode, bool down) {
  std::lock_guard lock(mutex_);
  expire();
  // Takes the oldest match, so two identical presses need two claims.
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.keycode == keycode && e.down == down; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

std::size_t SyntheticKeyRecord::pending() {
  std::lock_guard lock(mutex_);
  expire();
  return entries_.size();
}

// Callers hold mutex_. Entries are appended in time order, so checking from the front until one is
// young enough suffices.
void SyntheticKeyRecord::expire() {
  const dispatch::Duration now = clock_.uptime();
  while (!entries_.empty() && now - entries_.front().postedAt > kLifetime) entries_.pop_front();
}

}  // namespace quendrile::platform
