// A small muted line of explanation in the settings list, with 8 pixels of space below it.
#pragma once

#include <QWidget>

namespace quendrile::design {
class QdText;
}

namespace quendrile::screens::settings_rows {

class Hint : public QWidget {
 public:
  static constexpr int spaceBelow = 8;

  explicit Hint(const QString& text, QWidget* parent = nullptr);
  void setText(const QString& text);
  design::QdText* textView() const { return text_; }

 private:
  design::QdText* text_;
};

}  // namespace quendrile::screens::settings_rows
