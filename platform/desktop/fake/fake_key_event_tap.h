// A key tap driven by a test: events are fed by hand on the calling thread (which stands in
// for the tap thread), and every request the shortcut makes of the tap is recorded.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/key_event_tap.h"

namespace quendrile::platform::fake {

class FakeKeyEventTap final : public KeyEventTap {
 public:
  // The next install fails with this reason (once).
  void failNextInstall(std::string reason);
  // Feeds one event to the installed handler; nothing (and pass) when none is installed.
  KeyVerdict send(const KeyEvent& event);

  bool installed() const;
  bool cancelKeyTaken() const;
  std::optional<KeyTapRequest> lastRequest() const;
  int installCount() const;
  // Every value given to takeCancelKey, in order.
  std::vector<bool> cancelKeyRequests() const;
  // Tells the watcher what became of the cancel key, as the tap thread would.
  void reportCancelKey(bool heldElsewhere);

  bool install(const KeyTapRequest& request, Handler handler, std::string& failure) override;
  void remove() override;
  void takeCancelKey(bool take) override;
  void performAndWait(const std::function<void()>& work) override { work(); }
  void breakLoneModifier() override;
  void watchCancelKey(CancelKeyWatcher watcher) override;
  // How often breakLoneModifier was called.
  int lonesBroken() const;

 private:
  mutable std::mutex mutex_;
  Handler handler_;
  CancelKeyWatcher cancelWatcher_;
  std::optional<KeyTapRequest> request_;
  std::optional<std::string> failNext_;
  int installs_ = 0;
  int lonesBroken_ = 0;
  bool cancelTaken_ = false;
  std::vector<bool> cancelRequests_;
};

}  // namespace quendrile::platform::fake
