// A short message that appears at the bottom of a page and goes away by itself: the
// confirmation of an action that changes nothing on the page (a reset link was sent). One
// line per page; a new one replaces the one shown.
#pragma once

#include <QTimer>
#include <QWidget>
#include <chrono>

namespace quendrile::design {
class QdText;
}

namespace quendrile::screens {

class TransientLine : public QWidget {
 public:
  static constexpr std::chrono::milliseconds lifetime{4000};
  static constexpr int margin = 16;
  static constexpr int maxWidth = 480;

  // Shows `text` at the bottom of `page` for `lifetime`; the line deletes itself.
  static TransientLine* show(QWidget* page, const QString& text);
  // The line shown over `page` now, or null.
  static TransientLine* shownOver(const QWidget* page);

  design::QdText* textView() const { return text_; }
  // Ends the line before its time.
  void dismiss();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TransientLine(const QString& text, QWidget* page);
  void place();

  design::QdText* text_;
  QTimer timer_;
};

}  // namespace quendrile::screens
