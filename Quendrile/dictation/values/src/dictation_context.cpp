/*
 * Replaces the shared context by copying it, changing the copy and swapping that in, so a snapshot
 * already held keeps its values.
 */
#include "Quendrile/dictation/values/dictation_context.h"

#include <utility>

namespace quendrile::dictation {

void SharedDictationContext::update(const std::function<void(DictationContext&)>& change) {
  // Declared outside the lambda so that a last reference to the old context is released only after
  // value_.with returns.
  std::shared_ptr<const DictationContext> previous;
  value_.with([&](std::shared_ptr<const DictationContext>& present) {
    auto next = std::make_shared<DictationContext>(*present);
    change(*next);
    previous = std::exchange(present, std::move(next));
  });
}

}  // namespace quendrile::dictation
