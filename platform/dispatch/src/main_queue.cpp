/*
 * Keeps two process-wide atomic pointers, one to the main queue and one to an override for the
 * global queues, and creates the global pools on demand, one per quality of service. Neither
 * pointer owns its queue, so a dying queue has to be taken out of both through forgetMainQueue.
 * Lookups take no lock on the pointers, so whoever installs a queue must keep it alive while
 * others use the reference.
 */
#include "platform/dispatch/main_queue.h"

#include <array>
#include <atomic>
#include <memory>
#include <stdexcept>

#include "platform/dispatch/guarded.h"
#include "platform/dispatch/serial_queue.h"

namespace quendrile::dispatch {
namespace {

std::atomic<Queue*> gMain{nullptr};
std::atomic<Queue*> gGlobalOverride{nullptr};

const char* globalLabel(QualityOfService qos) {
  switch (qos) {
    case QualityOfService::background:
      return "com.zembo.quendrile.global.background";
    case QualityOfService::utility:
      return "com.zembo.quendrile.global.utility";
    case QualityOfService::standard:
      return "com.zembo.quendrile.global.default";
    case QualityOfService::userInitiated:
      return "com.zembo.quendrile.global.user-initiated";
    case QualityOfService::userInteractive:
      return "com.zembo.quendrile.global.user-interactive";
  }
  return "com.zembo.quendrile.global";
}

}  // namespace

Queue& mainQueue() {
  Queue* queue = gMain.load(std::memory_order_acquire);
  if (!queue) throw std::logic_error("no main queue is installed");
  return *queue;
}

bool hasMainQueue() { return gMain.load(std::memory_order_acquire) != nullptr; }

bool isMainThread() {
  Queue* queue = gMain.load(std::memory_order_acquire);
  return queue && queue->isCurrent();
}

Queue* setMainQueue(Queue* queue) { return gMain.exchange(queue, std::memory_order_acq_rel); }

Queue* setGlobalQueueOverride(Queue* queue) {
  return gGlobalOverride.exchange(queue, std::memory_order_acq_rel);
}

Queue& globalQueue(QualityOfService qos) {
  if (Queue* override = gGlobalOverride.load(std::memory_order_acquire)) return *override;
  static Guarded<std::array<std::unique_ptr<ConcurrentQueue>, 5>> queues;
  // The reference stays valid after the lock is released, because a filled slot is not replaced.
  // The enum value is the index, so the array needs as many slots as there are classes.
  return queues.with([qos](auto& slots) -> Queue& {
    auto& slot = slots[static_cast<std::size_t>(qos)];
    if (!slot) slot = std::make_unique<ConcurrentQueue>(globalLabel(qos), 0, qos);
    return *slot;
  });
}

namespace detail {
// Removes `queue` from the main slot if it is installed there (called by dying queues).
void forgetMainQueue(Queue* queue) {
  Queue* expected = queue;
  gMain.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
  // A failed exchange writes the pointer it found into `expected`. Without this reset, if A held
  // both slots while B was dying, the second exchange would compare against A and remove it.
  expected = queue;
  gGlobalOverride.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}
}  // namespace detail

}  // namespace quendrile::dispatch
