#include "Quendrile/desktop/insertion/text_insertion.h"

#include <thread>
#include <utility>

#include "platform/dispatch/main_queue.h"

namespace quendrile::desktop {

using platform::InsertionOutcome;

TextInsertion::TextInsertion(Services services) : services_(std::move(services)) {}

void TextInsertion::wait() const {
  if (services_.sleep) {
    services_.sleep(kCheckInterval);
  } else {
    std::this_thread::sleep_for(kCheckInterval);
  }
}

dispatch::Queue& TextInsertion::restoreQueue() const {
  return services_.restoreQueue ? *services_.restoreQueue : dispatch::mainQueue();
}

void TextInsertion::prepare() {
  auto prepared = std::make_shared<Prepared>();
  {
    std::lock_guard lock(preparedLock_);
    prepared_ = prepared;
  }
  dispatch::Queue& queue = services_.probeQueue
                               ? *services_.probeQueue
                               : dispatch::globalQueue(dispatch::QualityOfService::userInitiated);
  queue.async([probe = services_.probe, prepared] {
    platform::FocusElementRef element = probe->focused();
    std::lock_guard lock(prepared->lock);
    prepared->element = std::move(element);
  });
}

platform::FocusElementRef TextInsertion::takePrepared() {
  std::shared_ptr<Prepared> prepared;
  {
    std::lock_guard lock(preparedLock_);
    prepared = std::exchange(prepared_, nullptr);
  }
  if (!prepared) return nullptr;
  std::lock_guard lock(prepared->lock);
  return prepared->element;
}

InsertionOutcome TextInsertion::insert(const std::string& text, bool allowPasteFallback,
                                       const platform::InsertionGate& gate) {
  platform::FocusElementRef element = takePrepared();
  if (text.empty()) return InsertionOutcome::inserted();
  platform::Pasteboard& pasteboard = *services_.pasteboard;
  if (!allowPasteFallback) {
    return pasteboard.setString(text)
               ? InsertionOutcome::copied()
               : InsertionOutcome::failed(std::string(platform::kClipboardWriteFailed));
  }
  // One look-up of the focused element serves the direct write and the paste check: each
  // costs a walk of the application's accessibility tree. The one prepare began serves
  // when that element still has the focus.
  platform::FocusProbe& probe = *services_.probe;
  if (!element || !probe.stillFocused(element)) element = probe.focused();
  const DirectWrite direct = writeDirectly(element, text, gate);
  if (direct == DirectWrite::landed) return InsertionOutcome::inserted();

  platform::PasteboardSnapshot saved = pasteboard.snapshot();
  if (!pasteboard.setString(text)) {
    return InsertionOutcome::failed(std::string(platform::kClipboardWriteFailed));
  }
  const std::int64_t changeCount = pasteboard.changeCount();
  if (direct == DirectWrite::refused) return InsertionOutcome::copied();

  // While a write that never showed was being checked, the focus may have moved on.
  if (direct == DirectWrite::unseen) element = probe.focused();
  const std::optional<std::string> before =
      element ? probe.fingerprint(element) : std::optional<std::string>();
  // Nothing waits between the gate and the keystroke: a window that took the focus meanwhile
  // never receives the paste, and the text stays on the clipboard. So does a paste that could
  // not be posted, which typed nothing.
  if (gate && !gate()) return InsertionOutcome::copied();
  if (!services_.keys->postPaste()) return InsertionOutcome::copied();
  // A posted paste types the text, seen or not, so the clipboard is the user's again
  // afterwards: a dictation is typed or copied, never both. An unseen paste waits longer
  // before the restore, for an application slow to read the clipboard.
  dispatch::Duration restoreAfter = kUnconfirmedRestoreDelay;
  if (element && before) {
    for (int check = 0; check < kPasteChecks; ++check) {
      wait();
      const std::optional<std::string> now = probe.fingerprint(element);
      if (now && *now != *before) {
        restoreAfter = kRestoreDelay;
        break;
      }
    }
  }
  std::shared_ptr<platform::Pasteboard> board = services_.pasteboard;
  restoreQueue().after(restoreAfter, [board, changeCount, saved = std::move(saved)] {
    if (board->changeCount() != changeCount) return;  // someone wrote meanwhile
    board->clear();
    if (!saved.empty()) board->write(saved);
  });
  return InsertionOutcome::pasted();
}

TextInsertion::DirectWrite TextInsertion::writeDirectly(const platform::FocusElementRef& element,
                                                        const std::string& text,
                                                        const platform::InsertionGate& gate) {
  platform::FocusProbe& probe = *services_.probe;
  if (!element || probe.isWebContent(element) || !probe.isSettable(element)) {
    return DirectWrite::declined;
  }
  const std::optional<std::string> before = probe.fingerprint(element);
  if (!before) return DirectWrite::declined;
  if (gate && !gate()) return DirectWrite::refused;
  if (!probe.setSelectedText(element, text)) return DirectWrite::declined;
  for (int check = 0; check < kDirectWriteChecks; ++check) {
    const std::optional<std::string> now = probe.fingerprint(element);
    if (now && *now != *before) return DirectWrite::landed;
    wait();
  }
  return DirectWrite::unseen;
}

bool TextInsertion::replaceBackwards(int count, const std::string& text) {
  if (count < 1 || count > platform::kMaxBackwardsDelete) return false;
  if (!services_.keys->postDeletes(count)) return false;
  return insert(text).kind != InsertionOutcome::Kind::failed;
}

bool TextInsertion::pasteAllowed() const {
  std::lock_guard lock(pasteLock_);
  return pasteAllowed_;
}

void TextInsertion::setPasteAllowed(bool allowed) {
  std::lock_guard lock(pasteLock_);
  pasteAllowed_ = allowed;
}

}  // namespace quendrile::desktop
