// The shortcut row of the general pane: the label, the shortcut in a key-cap box (or the "off"
// text), a Change button and, where the shortcut may be turned off, a button that does so.
// One line from 460 pixels without the off option, label and shortcut beside the buttons from
// 360 pixels, else everything stacked.
#pragma once

#include <QWidget>
#include <functional>

namespace quendrile::design {
class QdButton;
class QdText;
}  // namespace quendrile::design

namespace quendrile::screens {

class ShortcutCap;

struct HotkeyFieldTexts {
  QString label;   // "Shortcut", "Capture shortcut"
  QString change;  // "Change"
  QString off;     // "Off — take no key": shown for no shortcut, and the off button's label
};

class HotkeyField : public QWidget {
 public:
  static constexpr int oneLineFrom = 460;
  static constexpr int besideFrom = 360;
  static constexpr int paddingY = 6;
  static constexpr int gap = 8;
  static constexpr int lineGap = 4;

  enum class Arrangement { oneLine, beside, stacked };
  static Arrangement arrangementAt(int width, bool allowOff);
  // The stored value means no shortcut.
  static bool isOff(const QString& value) { return value.isEmpty() || value == "none"; }

  // `onOff` is called by the off button, shown only when `allowOff` and a shortcut is set.
  HotkeyField(HotkeyFieldTexts texts, const QString& value, bool allowOff,
              std::function<void()> onChange, std::function<void()> onOff = {},
              QWidget* parent = nullptr);

  void setTexts(HotkeyFieldTexts texts);
  void setValue(const QString& value);
  void setActions(std::function<void()> onChange, std::function<void()> onOff);

  const QString& value() const { return value_; }
  // What the row shows for the shortcut: its spelling, or the off text.
  QString shownShortcut() const;
  Arrangement arrangement() const { return arrangementAt(width(), allowOff_); }
  design::QdText* labelText() const { return label_; }
  design::QdButton* changeButton() const { return change_; }
  // Null when the field has no off option; hidden while no shortcut is set.
  design::QdButton* offButton() const { return off_; }
  ShortcutCap* cap() const { return cap_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int arrange(int width, bool apply) const;
  void refresh();

  HotkeyFieldTexts texts_;
  QString value_;
  bool allowOff_;
  design::QdText* label_;
  ShortcutCap* cap_;
  design::QdButton* change_;
  design::QdButton* off_ = nullptr;
};

// The shortcut in a bordered key-cap box; the off text plainly, in the muted colour.
class ShortcutCap : public QWidget {
 public:
  static constexpr int height = 26;
  static constexpr int paddingX = 8;
  static constexpr double radius = 6;

  explicit ShortcutCap(QWidget* parent = nullptr);
  void setShortcut(const QString& text, bool boxed);
  const QString& text() const { return text_; }
  bool boxed() const { return boxed_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  bool boxed_ = true;
};

}  // namespace quendrile::screens
