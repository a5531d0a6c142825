// The focused object of another application through AT-SPI (libatspi), on one thread of its
// own with a short time limit per call: the focus probe of text insertion (editable text,
// caret and selection) and the secure-field test. The focused window comes from X (its
// _NET_WM_PID names the application on the bus); a window of this process is answered by
// `ownFocus`, never through the bus, which would call this process and wait for itself.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/desktop/accessibility_focus.h"
#include "platform/desktop/focus_probe.h"
#include "platform/services/secure_field.h"

namespace quendrile::platform {

class AtspiFocus final : public FocusProbe, public SecureFieldTest {
 public:
  struct Options {
    std::string display;  // empty: $DISPLAY
    // Time limit of one call on the bus.
    std::chrono::milliseconds callTimeout{250};
    // Reads the focus inside one of this process's windows; empty: nothing is focused there.
    std::function<AccessibilityFocusReading()> ownFocus;
  };

  explicit AtspiFocus(Options options);
  ~AtspiFocus() override;

  // The focus as the bus shows it now.
  AccessibilityFocusReading read();
  AccessibilityFocusDiagnostics diagnostics();
  // Whether the accessibility bus can be reached (password fields can then be told apart).
  bool busAvailable();

  SecureFieldVerdict current() override;

  FocusElementRef focused() override;
  bool stillFocused(const FocusElementRef& element) override;
  bool isSettable(const FocusElementRef& element) override;
  bool setSelectedText(const FocusElementRef& element, const std::string& text) override;
  std::optional<std::string> fingerprint(const FocusElementRef& element) override;
  bool isWebContent(const FocusElementRef& element) override;
  std::optional<std::string> textBeforeCaret(const FocusElementRef& element) override;

  static constexpr const char* kThreadName = "Quendrile.Accessibility";

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quendrile::platform
