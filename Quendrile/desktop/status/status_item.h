// The application's item on the desktop panel: what dictation is doing as a glyph and a status
// text (tooltip, menu heading, announcements), and its menu. Drawn through a small port, so it
// runs without a system tray.
#pragma once

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Quendrile/desktop/feedback/menu_strings.h"
#include "Quendrile/desktop/feedback/native_feedback.h"
#include "Quendrile/desktop/status/status_glyph.h"

namespace quendrile::desktop {

// Where the item appears: one square image, a tooltip and a context menu.
class StatusIcon {
 public:
  virtual ~StatusIcon() = default;
  virtual void setImage(const QImage& image) = 0;
  virtual void setToolTip(const QString& text) = 0;
  virtual void setMenu(QMenu* menu) = 0;
  // What a primary (left) click on the icon does.
  virtual void setOnActivate(std::function<void()> onActivate) = 0;
  // Whether the panel behind the icon is dark.
  virtual bool darkPanel() const = 0;
};

// Speaks a text to assistive technologies without moving the focus.
class Announcer {
 public:
  virtual ~Announcer() = default;
  virtual void announce(const std::string& text) = 0;
};

struct StatusItemCallbacks {
  std::function<void()> onOpen;
  std::function<void()> onOpenSettings;
  std::function<void()> onPasteLast;
  std::function<bool()> hasLastTranscription;
  std::function<void()> onUndoPolish;
  std::function<bool()> canUndoPolish;
  std::function<void()> onFixWord;
  std::function<void(const std::string&)> onPickLanguage;
  std::function<void(const std::string&)> onPickProcessing;
  std::function<void()> onQuit;
};

class StatusItem : public QObject {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Builds the menu with the English texts and draws the resting glyph with "Ready".
  StatusItem(StatusIcon& icon, Announcer& announcer, StatusItemCallbacks callbacks,
             Clock clock = {});
  ~StatusItem() override;

  // A push of the interface's words: the key-to-text map, the languages ("code|label"), the
  // current language code and processing mode.
  void apply(const MenuStrings::Map& map, const std::vector<std::string>& languages,
             std::string language, std::string processing);
  // A change of the bridge's live state word with its optional detail word.
  void show(const std::string& state, const std::optional<std::string>& outcome);
  // Whether a speech engine is loaded. While it is not, the resting status reads as needing
  // attention instead of "Ready" (no model yet, or one still loading or failed).
  void setReady(bool ready);
  bool ready() const { return ready_; }
  // A meeting recording started (with `elapsed` seconds already recorded) or stopped.
  void showRecording(bool recording, double elapsed);
  void announceCancelConfirm();
  void announcePaste(const std::string& outcome);
  void announceNotice(const std::string& key);
  // Says the label of `feedback` to assistive technology.
  void announceFeedback(const NativeFeedback& feedback);
  // The current input level, read while the listening glyph moves.
  std::function<float()> level = [] { return 0.0f; };

  // Sets the enabled entries; runs each time the menu is about to open.
  void menuNeedsUpdate();
  // One step of the glyph animation (the 0.1-s timer).
  void tick();
  // Draws again (on each recording second and when the panel's looks change).
  void draw();

  const MenuStrings& copy() const { return copy_; }
  const NativeFeedback& feedback() const { return feedback_; }
  std::optional<StatusGlyph> shownGlyph() const { return shownGlyph_; }
  const std::vector<double>& levels() const { return levels_; }
  const QString& statusText() const { return statusText_; }
  // The elapsed time of a recording (" 62:05"), empty otherwise.
  const QString& title() const { return title_; }
  const QImage& image() const { return image_; }
  bool motionRunning() const { return motionTimer_.isActive(); }
  bool recordingTimerRunning() const { return recordingTimer_.isActive(); }
  QMenu* menu() const { return menu_.get(); }
  // Entries by role, for the tray adapter and tests.
  struct Entries {
    QAction *statusHeading, *pasteItem, *undoPolishItem, *fixWordItem, *processingItem,
        *languageItem, *openItem, *settingsItem, *quitItem;
  };
  const Entries& entries() const { return entries_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  void drawGlyph();
  void updateMotion();
  void announce(const std::string& text) { announcer_.announce(text); }
  double secondsSince(std::chrono::steady_clock::time_point start) const;

  StatusIcon& icon_;
  Announcer& announcer_;
  StatusItemCallbacks callbacks_;
  Clock clock_;
  MenuStrings copy_;
  std::vector<std::pair<std::string, std::string>> languages_;
  std::string currentLanguage_ = "auto";
  std::string currentProcessing_ = "exact_clean";
  std::unique_ptr<QMenu> menu_;
  Entries entries_{};
  std::string state_ = "idle";
  std::optional<std::string> outcome_;
  NativeFeedback feedback_ = NativeFeedback::of(NativeFeedback::Kind::ready);
  bool ready_ = true;
  std::optional<std::chrono::steady_clock::time_point> recordingSince_;
  QTimer recordingTimer_;
  QTimer motionTimer_;
  std::chrono::steady_clock::time_point motionStart_;
  std::optional<StatusGlyph> shownGlyph_;
  std::vector<double> levels_{0, 0, 0};
  QString statusText_;
  QString title_;
  QImage image_;
};

// The processing entry's choice word for a mode: "verbatim", "polish", else the cleaned text.
std::string processingTitle(const MenuStrings& copy, const std::string& processing);

}  // namespace quendrile::desktop
