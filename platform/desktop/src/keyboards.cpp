/*
 * Remembers the Apple keyboard answer until it is maxAge old.
 */
#include "platform/desktop/keyboards.h"

#include <utility>

namespace quendrile::platform {

KeyboardCache::KeyboardCache(std::shared_ptr<Keyboards> keyboards, const dispatch::Clock& clock)
    : keyboards_(std::move(keyboards)), clock_(clock) {}

std::optional<bool> KeyboardCache::hasAppleKeyboardCached() {
  const std::lock_guard lock(mutex_);
  const dispatch::Duration now = clock_.uptime();
  if (last_ && now - last_->at < maxAge) return last_->answer;
  // An empty answer is cached as well. The lock stays held during the query, so simultaneous
  // callers wait and share its result.
  const std::optional<bool> answer = keyboards_->hasAppleKeyboard();
  last_ = Taken{answer, now};
  return answer;
}

}  // namespace quendrile::platform
