/*
 * Plays the key tap for a test: install stores a handler, send passes events to it on the caller's
 * thread, and the remaining calls record requests or report them back. One mutex guards the stored
 * state. The handler and the cancel-key watcher are copied under the lock and called after it is
 * released.
 */
#include "platform/desktop/fake/fake_key_event_tap.h"

namespace quendrile::platform::fake {

void FakeKeyEventTap::failNextInstall(std::string reason) {
  std::lock_guard lock(mutex_);
  failNext_ = std::move(reason);
}

KeyVerdict FakeKeyEventTap::send(const KeyEvent& event) {
  Handler handler;
  {
    // Calling the handler with the lock held would deadlock as soon as it called back into the
    // tap, for example takeCancelKey, since std::mutex is not recursive.
    std::lock_guard lock(mutex_);
    handler = handler_;
  }
  return handler ? handler(event) : KeyVerdict::pass;
}

bool FakeKeyEventTap::installed() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(handler_);
}

bool FakeKeyEventTap::cancelKeyTaken() const {
  std::lock_guard lock(mutex_);
  return cancelTaken_;
}

std::optional<KeyTapRequest> FakeKeyEventTap::lastRequest() const {
  std::lock_guard lock(mutex_);
  return request_;
}

int FakeKeyEventTap::installCount() const {
  std::lock_guard lock(mutex_);
  return installs_;
}

std::vector<bool> FakeKeyEventTap::cancelKeyRequests() const {
  std::lock_guard lock(mutex_);
  return cancelRequests_;
}

bool FakeKeyEventTap::install(const KeyTapRequest& request, Handler handler, std::string& failure) {
  std::lock_guard lock(mutex_);
  request_ = request;
  // A scripted failure still records the request, but drops any earlier handler and is not counted
  // as an install.
  if (failNext_) {
    failure = *failNext_;
    failNext_.reset();
    handler_ = nullptr;
    return false;
  }
  ++installs_;
  handler_ = std::move(handler);
  return true;
}

void FakeKeyEventTap::remove() {
  std::lock_guard lock(mutex_);
  handler_ = nullptr;
  // Removal releases the cancel key, while the recorded requests and counters stay readable.
  cancelTaken_ = false;
}

void FakeKeyEventTap::takeCancelKey(bool take) {
  std::lock_guard lock(mutex_);
  cancelTaken_ = take;
  cancelRequests_.push_back(take);
}

void FakeKeyEventTap::breakLoneModifier() {
  std::lock_guard lock(mutex_);
  ++lonesBroken_;
}

void FakeKeyEventTap::watchCancelKey(CancelKeyWatcher watcher) {
  std::lock_guard lock(mutex_);
  cancelWatcher_ = std::move(watcher);
}

void FakeKeyEventTap::reportCancelKey(bool heldElsewhere) {
  CancelKeyWatcher watcher;
  {
    std::lock_guard lock(mutex_);
    watcher = cancelWatcher_;
  }
  if (watcher) watcher(heldElsewhere);
}

int FakeKeyEventTap::lonesBroken() const {
  std::lock_guard lock(mutex_);
  return lonesBroken_;
}

}  // namespace quendrile::platform::fake
