// Blocking waits of the runtime. On the main thread a wait keeps running the main queue's
// sync requests, so work that waits for the main thread cannot deadlock against it.
#pragma once

#include <atomic>

namespace quendrile::dispatch::detail {

// Blocks until `done` is true. Whoever sets `done` must call notifyWaiters() afterwards.
void waitUntil(const std::atomic<bool>& done);

}  // namespace quendrile::dispatch::detail

namespace quendrile::dispatch {
class Queue;
namespace detail {
// Removes a dying queue from the main queue and global override slots if installed there.
void forgetMainQueue(Queue* queue);
}  // namespace detail
}  // namespace quendrile::dispatch
