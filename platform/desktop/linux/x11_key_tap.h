// The global shortcut's tap on an X11 display. XInput2 raw key events on the root window show
// every key and bare modifier; the combination and (while taken) the cancel key are grabbed in
// synchronous mode, so a press the rules pass on is replayed to the focused window; the cancel
// key is taken so that a window manager holding it with a modifier never sees it (CancelGrab). A
// modifier-only combination is only watched; its lone tap is broken by breakLoneModifier. Events
// are read on a thread of the tap's own ("Quendrile.InputRouting") with its own connection. When
// the X server goes away the tap says so, gives the handler a `tapDisabled` event (a held
// press ends) and connects again with growing pauses until the server is back.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/desktop/key_event_tap.h"
#include "platform/desktop/synthetic_keys.h"
#include "platform/dispatch/clock.h"
#include "platform/log/log_sink.h"

namespace quendrile::platform {

class X11KeyTap final : public KeyEventTap {
 public:
  struct Options {
    std::string display;                                              // empty: $DISPLAY
    const dispatch::Clock* clock = &dispatch::SystemClock::shared();  // stamps events
    // Keys this application posts; their events reach the handler marked synthetic.
    std::shared_ptr<SyntheticKeyRecord> syntheticKeys;
    LogSink log;  // empty: standard error
    // Told on the tap's threads when the connection broke (with the reason) and when the tap
    // works again after that.
    std::function<void(const std::string& reason)> lost;
    std::function<void()> restored;
    // The first pause before connecting again; each failed attempt doubles it up to the most.
    std::chrono::milliseconds firstRetry{250};
    std::chrono::milliseconds mostRetry{8000};
  };

  explicit X11KeyTap(Options options);
  ~X11KeyTap() override;

  bool install(const KeyTapRequest& request, Handler handler, std::string& failure) override;
  void remove() override;
  void takeCancelKey(bool take) override;
  void watchCancelKey(CancelKeyWatcher watcher) override;
  void performAndWait(const std::function<void()>& work) override;
  // Posts a tap of a key the keyboard map gives no symbol through XTEST; only from the
  // handler, on the tap thread (elsewhere nothing happens).
  void breakLoneModifier() override;

  static constexpr const char* kThreadName = "Quendrile.InputRouting";

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quendrile::platform
