#include "Quendrile/desktop/insertion/text_insertion.h"

#include <thread>
#include <utility>

#include "Quendrile/desktop/insertion/word_spacing.h"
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

InsertionOutcome TextInsertion::copy(const std::string& text) {
  std::lock_guard lock(restore_->lock);
  restore_->saved.reset();
  return services_.pasteboard->setString(text)
             ? InsertionOutcome::copied()
             : InsertionOutcome::failed(std::string(platform::kClipboardWriteFailed));
}

std::string TextInsertion::spaced(const platform::FocusElementRef& element,
                                  const std::string& text) {
  if (!element) return text;
  const std::optional<std::string> before = services_.probe->textBeforeCaret(element);
  return before && needsSpaceBetween(*before, text) ? " " + text : text;
}

InsertionOutcome TextInsertion::insert(const std::string& text, bool allowPasteFallback,
                                       const platform::InsertionGate& gate) {
  platform::FocusElementRef element = takePrepared();
  if (text.empty()) return InsertionOutcome::inserted();
  platform::Pasteboard& pasteboard = *services_.pasteboard;
  if (!allowPasteFallback) return copy(text);
  // The place the text was meant for has lost the focus already: nothing will be typed, so
  // the text is on the clipboard at once, with no look-up of a field it will not go into.
  if (gate && !gate()) return copy(text);
  // One look-up of the focused element serves the direct write and the paste check: each
  // costs a walk of the application's accessibility tree. The one prepare began serves
  // when that element still has the focus.
  platform::FocusProbe& probe = *services_.probe;
  if (!element || !probe.stillFocused(element)) element = probe.focused();
  const std::string typed = spaced(element, text);
  const DirectWrite direct = writeDirectly(element, typed, gate);
  if (direct == DirectWrite::landed) return InsertionOutcome::inserted();

  // The clipboard is checked and written under the restore's lock: an earlier paste's restore
  // either ran before (and this snapshot is the user's clipboard) or never runs (and its
  // snapshot, the user's clipboard, is this paste's to put back).
  std::unique_lock restoreLock(restore_->lock);
  platform::PasteboardSnapshot saved;
  if (restore_->saved && pasteboard.changeCount() == restore_->changeCount) {
    saved = std::move(*restore_->saved);
  } else {
    saved = pasteboard.snapshot();
  }
  restore_->saved.reset();
  if (!pasteboard.setString(typed)) {
    return InsertionOutcome::failed(std::string(platform::kClipboardWriteFailed));
  }
  const std::int64_t changeCount = pasteboard.changeCount();
  restoreLock.unlock();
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
  std::uint64_t id = 0;
  {
    std::lock_guard lock(restore_->lock);
    // Someone wrote to the clipboard meanwhile: theirs stays.
    if (pasteboard.changeCount() != changeCount) return InsertionOutcome::pasted();
    id = ++restore_->id;
    restore_->saved = std::move(saved);
    restore_->changeCount = changeCount;
  }
  restoreQueue().after(restoreAfter, [board = services_.pasteboard, restore = restore_, id] {
    std::lock_guard lock(restore->lock);
    // A later paste took the snapshot over, or the restore was dropped for a copy.
    if (restore->id != id || !restore->saved) return;
    const platform::PasteboardSnapshot saved = std::move(*restore->saved);
    restore->saved.reset();
    if (board->changeCount() != restore->changeCount) return;  // someone wrote meanwhile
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
