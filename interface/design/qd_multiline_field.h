// The kit's multi-line text field: a plain-text editor drawn like the one-line fields (filled,
// rounded, the primary border while it has the keyboard focus; framed with a neutral border while
// the editor is read-only), 5 to 8 lines of body text high.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>

namespace quendrile::design {

class QdMultilineField : public QWidget {
 public:
  // `preferredWidth` is the width the field asks for; it takes what its layout gives.
  explicit QdMultilineField(int preferredWidth, QWidget* parent = nullptr);

  QPlainTextEdit* editor() const { return editor_; }

  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QPlainTextEdit* editor_;
  int preferredWidth_;
};

}  // namespace quendrile::design
