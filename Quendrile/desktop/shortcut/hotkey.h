// One global shortcut: watches the key stream through a tap, recognises its combination and
// the cancel key, and hands timed edges to its handler on the main queue, in order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "Quendrile/desktop/shortcut/hotkey_combo.h"
#include "Quendrile/desktop/shortcut/hotkey_matcher.h"
#include "core/names/names.h"
#include "platform/desktop/key_event_tap.h"
#include "platform/dispatch/queue.h"
#include "platform/log/log_sink.h"
#include "platform/services/permissions.h"

namespace quendrile::desktop {

class Hotkey {
 public:
  using Combo = HotkeyCombo;
  using Edge = HotkeyEdge;

  struct TimedEdge {
    Edge edge = Edge::down;
    double timestamp = 0;  // seconds on the tap's clock (time since system start-up)
    friend bool operator==(const TimedEdge&, const TimedEdge&) = default;
  };

  enum class StartError {
    inputMonitoringNotGranted,
    inputMonitoringDenied,
    notTrusted,
    grantedButNotWorking,
    tapCreationFailed,
  };

  using TimedHandler = std::function<void(const TimedEdge&)>;
  // Carries a block to the handler's thread; the default submits it to the main queue.
  using Enqueue = std::function<void(dispatch::Task)>;

  struct Services {
    std::shared_ptr<platform::KeyEventTap> tap;
    std::shared_ptr<platform::Permissions> permissions;
    Enqueue enqueue;        // empty: the main queue
    platform::LogSink log;  // empty: standard error
  };

  // A stopped shortcut. `cancelKeyCode` absent means no cancel key; so does a key pressed as
  // part of the combination (which the cancel rule would take from it), with a log line.
  Hotkey(Combo combo, std::optional<std::uint16_t> cancelKeyCode, TimedHandler handler,
         Services services);
  // Stops the tap; queued edges are dropped.
  ~Hotkey();
  Hotkey(const Hotkey&) = delete;
  Hotkey& operator=(const Hotkey&) = delete;

  // A handler for owners that want only the edge.
  static TimedHandler edgesOnly(std::function<void(Edge)> handler);

  // Stops any earlier tap, checks the permissions and installs the tap. Nothing on success.
  [[nodiscard]] std::optional<StartError> start();
  // Removes the tap and discards every queued edge; safe when not started.
  void stop();
  // Whether a dictation is listening or processing: the cancel key is taken only then (or
  // while a start is on its way to the handler), and after, while the combination is still
  // held or for a second after a press of the cancel key (the second of a double press).
  void publishSessionLive(bool live);

  bool isStarted() const;
  const Combo& combo() const;
  const std::optional<std::uint16_t>& cancelKeyCode() const;

  // Whether another application keeps the cancel key where it matters (pressed alone or with
  // the combination's modifiers): nothing until the tap first tried to take it, which it does
  // once started and whenever a dictation takes it.
  std::optional<bool> cancelKeyHeldElsewhere() const;
  // Told on the handler's thread whenever that answer changes; set before start().
  void onCancelKeyHeldElsewhere(std::function<void(bool heldElsewhere)> observer);

 private:
  struct Shared;
  // Tap-thread side: one event, and one edge handed to the handler's thread.
  static platform::KeyVerdict handle(const std::shared_ptr<Shared>& shared,
                                     const platform::KeyEvent& event);
  static void emit(const std::shared_ptr<Shared>& shared, Edge edge, dispatch::Duration stamp);
  // Tap-thread side: the tap's word on the cancel key.
  static void cancelKeyReported(const std::shared_ptr<Shared>& shared, bool heldElsewhere);

  std::shared_ptr<Shared> shared_;
};

// The case names of the start errors, as the owner shows them ("tapCreationFailed", ...).
constexpr auto name_table(names::Of<Hotkey::StartError>) {
  using E = Hotkey::StartError;
  return names::table<E>({{E::inputMonitoringNotGranted, "inputMonitoringNotGranted"},
                          {E::inputMonitoringDenied, "inputMonitoringDenied"},
                          {E::notTrusted, "notTrusted"},
                          {E::grantedButNotWorking, "grantedButNotWorking"},
                          {E::tapCreationFailed, "tapCreationFailed"}});
}

// A shortcut text as this platform can register it: the combination it names, or nothing
// when it names none or names Fn (which never reaches applications on Linux keyboards).
std::optional<HotkeyCombo> platformCombo(std::string_view text);

}  // namespace quendrile::desktop
