// Small widgets the recording screens share: their icons, the message box of a problem or
// notice, the level meter, live texts that assistive technology announces, the card that
// holds the recording rows and the icon-only button.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "interface/design/qd_colors.h"
#include "interface/design/qd_icons.h"
#include "interface/design/qd_kinds.h"
#include "interface/design/qd_text.h"

class QLabel;
class QVBoxLayout;

namespace quendrile::screens::recordings {

struct RecordingIcons {
  static design::QdIcon record();    // a filled dot
  static design::QdIcon pause();     // two bars
  static design::QdIcon play();      // a triangle
  static design::QdIcon stop();      // a square
  static design::QdIcon waveform();  // five bars of different heights
  static design::QdIcon restore();   // a circular arrow
  static design::QdIcon people();    // two heads and shoulders
  static design::QdIcon person();    // one head and shoulders
  static design::QdIcon chevronRight();
  static design::QdIcon chevronLeft();  // back
  static design::QdIcon document();
  static design::QdIcon trash();
  static design::QdIcon info();
};

// Marks a widget as a live region (property "qdLive") and announces it now.
void announceLive(QWidget* widget);

// A text that is a live region: announced when shown and whenever its text changes.
class LiveText : public design::QdText {
 public:
  LiveText(const QString& text, const design::QdTextStyle& style, design::QdColorRole color,
           QWidget* parent = nullptr);
  void setLiveText(const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;
};

// A problem, notice or warning: a rounded tinted box with a 16-pixel icon and the text, a
// live region. Error, warning and information tones. A `detail` (a file's path) stands under
// the text, selectable.
class RecordingMessage : public QWidget {
 public:
  enum class Tone { error, warning, info };
  RecordingMessage(const QString& text, Tone tone, QWidget* parent = nullptr,
                   const QString& detail = {});
  Tone tone() const { return tone_; }
  design::QdText* text() const { return text_; }
  QLabel* detail() const { return detail_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  Tone tone_;
  design::QdText* text_;
  QLabel* detail_ = nullptr;
};

// The failure of Show in folder: the "reveal_failed" text with the file's path, selectable.
RecordingMessage* revealFailureMessage(const QString& text, const QString& path,
                                       QWidget* parent = nullptr);

// A thin 4-pixel bar showing a level from 0 to 1, named for assistive technology.
class LevelBar : public QWidget {
 public:
  LevelBar(const QString& name, double level, QWidget* parent = nullptr);
  void setLevel(double level);
  double level() const { return level_; }
  QSize sizeHint() const override { return {120, 4}; }
  // How many times the bar painted (the capture section's repaint count in tests).
  int paints() const { return paints_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void describeLevel();
  double level_;
  int paints_ = 0;
};

// The rows' card: a hairline outline with rounded corners, hairline separators between rows.
class RowsCard : public QWidget {
 public:
  explicit RowsCard(QWidget* parent = nullptr);
  QVBoxLayout* column() const { return column_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* column_;
};

// A one-pixel line in the line colour across its width.
class Divider : public QWidget {
 public:
  explicit Divider(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A square button showing one icon in a colour token, with a tooltip that is also its name.
class IconButton : public QWidget {
 public:
  IconButton(design::QdIcon icon, design::QdColorRole color, const QString& tooltip,
             std::function<void()> onPressed, QWidget* parent = nullptr);
  void click();
  QSize sizeHint() const override { return {28, 28}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  design::QdIcon icon_;
  design::QdColorRole color_;
  std::function<void()> onPressed_;
  bool hovered_ = false;
};

}  // namespace quendrile::screens::recordings
