// Renders the shortcut picker in its states (idle, checking, refused, valid, no presets) in the
// light and the dark theme to PNG files for review.
//
//   quendrile_hotkey_gallery [output-folder] [--scale N]
//
// Writes picker-<theme>-<state>.png.

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <functional>
#include <vector>

#include "interface/design/qd_font_faces.h"
#include "interface/design/qd_still_render.h"
#include "interface/design/qd_theme.h"
#include "interface/screens/hotkey/hotkey_picker.h"

using namespace quendrile::design;
using namespace quendrile::screens::hotkey;

namespace {

// Holds every check unanswered until the sample answers it.
struct HeldCheck {
  // Checks are kept in the order they were asked, so replies.back() is the answer to the newest
  // one.
  std::vector<HotkeyCheckReply> replies;
  HotkeyCheckFunction function() {
    // The callback holds this object's address, so a HeldCheck has to stay in place and outlive
    // the picker that uses it.
    return [this](const QString&, HotkeyCheckReply reply) { replies.push_back(std::move(reply)); };
  }
};

// sendEvent delivers straight to the capture area before returning, so the picker's state is up to
// date at the next line. The event carries no modifier flags because the picker tracks held
// modifiers from their own presses and releases.
void key(HotkeyPicker& picker, QEvent::Type type, int qtKey, const QString& text = {}) {
  QKeyEvent event(type, qtKey, Qt::NoModifier, text);
  QApplication::sendEvent(picker.captureArea(), &event);
}

bool save(QWidget& widget, const QString& path) {
  widget.show();
  // Each pass delivers pending layout events and then resizes, so a height changed by one pass can
  // settle in the next.
  for (int pass = 0; pass < 4; ++pass) {
    QApplication::processEvents();
    widget.adjustSize();
  }
  QApplication::processEvents();
  return qdSaveGrab(widget, path);
}

}  // namespace

int main(int argc, char** argv) {
  const QString folder = qdPrepareStillRendering(argc, argv, QStringLiteral("hotkey-gallery"));
  QApplication app(argc, argv);
  QdFontFaces::registerAll();
  const QDir out(folder);

  const QStringList presets{"RightAlt", "Control+Alt+Space", "Meta+Shift+D"};
  const std::vector<std::pair<QString, std::function<void(HotkeyPicker&, HeldCheck&)>>> states{
      {"idle", [](HotkeyPicker&, HeldCheck&) {}},
      {"checking",
       [](HotkeyPicker& picker, HeldCheck&) {
         key(picker, QEvent::KeyPress, Qt::Key_Control);
         key(picker, QEvent::KeyPress, Qt::Key_Alt);
         // The third press captures "Control+Alt+Space" and starts a check that is left
         // unanswered, which keeps the spinner state for the picture.
         key(picker, QEvent::KeyPress, Qt::Key_Space, " ");
       }},
      {"refused",
       [](HotkeyPicker& picker, HeldCheck& check) {
         key(picker, QEvent::KeyPress, Qt::Key_Control);
         key(picker, QEvent::KeyPress, Qt::Key_Shift);
         key(picker, QEvent::KeyRelease, Qt::Key_Shift);
         // Releasing Shift still leaves Control held. This release empties the held set and starts
         // the check of "Control+Shift", so it must come before replies.back().
         key(picker, QEvent::KeyRelease, Qt::Key_Control);
         check.replies.back()(HotkeyVerdict{false, std::nullopt, "reserved"});
       }},
      {"refused-long",
       [](HotkeyPicker& picker, HeldCheck& check) {
         key(picker, QEvent::KeyPress, Qt::Key_Alt);
         key(picker, QEvent::KeyRelease, Qt::Key_Alt);
         check.replies.back()(HotkeyVerdict{false, std::nullopt, "typing_modifier"});
       }},
      {"valid",
       [](HotkeyPicker& picker, HeldCheck& check) {
         key(picker, QEvent::KeyPress, Qt::Key_AltGr);
         key(picker, QEvent::KeyRelease, Qt::Key_AltGr);
         check.replies.back()(HotkeyVerdict{true, "RightAlt", std::nullopt});
       }},
      {"no-presets", [](HotkeyPicker&, HeldCheck&) {}},
  };

  bool ok = true;
  for (const auto brightness : {QdBrightness::light, QdBrightness::dark}) {
    const QString theme = brightness == QdBrightness::light ? "light" : "dark";
    applyQdTheme(app, buildQdTheme(brightness));
    for (const auto& [name, reach] : states) {
      // Declared before the picker so that it is destroyed after it.
      HeldCheck check;
      HotkeyPickerInputs inputs;
      inputs.current = name == "no-presets" ? QString() : QStringLiteral("Meta+Shift+Space");
      if (name != "no-presets") inputs.presets = presets;
      inputs.check = check.function();
      HotkeyPicker picker(std::move(inputs));
      picker.show();
      QApplication::processEvents();
      reach(picker, check);
      // save() stands before && so that one failed picture does not skip the remaining ones; the
      // failure still reaches the exit code.
      ok = save(picker, out.filePath(QString("picker-%1-%2.png").arg(theme, name))) && ok;
    }
  }
  return ok ? 0 : 1;
}
