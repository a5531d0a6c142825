// The fix-a-word panel: a small floating sheet that shows the last dictated text for editing
// and hands back the corrected text; it gives the keyboard focus back when it closes.
#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Quendrile/desktop/feedback/menu_strings.h"
#include "platform/desktop/window_focus.h"

namespace quendrile::desktop {

class CorrectionPanel {
 public:
  static constexpr int width = 440;
  static constexpr int height = 190;

  // `focus`, when given, is asked for the focused window before the panel shows and gets it
  // back when the panel closes.
  explicit CorrectionPanel(platform::WindowFocus* focus = nullptr);
  ~CorrectionPanel();
  CorrectionPanel(const CorrectionPanel&) = delete;
  CorrectionPanel& operator=(const CorrectionPanel&) = delete;

  // Shows `text` for editing in the words of `copy`; `onApply` receives the corrected text.
  // While the panel is open another call only raises it, keeping the edits.
  void present(const std::string& text, const MenuStrings& copy,
               std::function<void(const std::string&)> onApply);
  // Hides the panel and forgets it.
  void close();

  bool isOpen() const { return panel_ != nullptr; }
  QWidget* panel() const { return panel_; }
  QPlainTextEdit* textView() const { return textView_; }

  // The trimmed edited text, or nothing when it is empty or the same as the trimmed original.
  static std::optional<std::string> corrected(std::string_view original, std::string_view edited);
  // The top-left corner of the panel on a screen with the available area `area`: centred
  // across, its middle one third down.
  static QPoint placement(const QRect& area);

 private:
  class Window;
  void applyPressed();
  void cancelPressed();
  void forget();

  platform::WindowFocus* focus_;
  QPointer<QWidget> panel_;
  QPointer<QPlainTextEdit> textView_;
  std::string original_;
  std::function<void(const std::string&)> onApply_;
  std::optional<platform::WindowFocus::WindowId> returnTo_;
};

// Whether one of this application's windows has the keyboard focus: keystrokes meant for the
// application the user dictated into would land here instead.
bool ownWindowHasFocus();

}  // namespace quendrile::desktop
