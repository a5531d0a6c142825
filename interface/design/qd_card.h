// Card containers: QdCard (a bordered surface box), QdCardSlice (one band of a card made of
// stacked slices) and QdCardHeader (the slice-top row with a title and a trailing widget).
#pragma once

#include <QWidget>

namespace quendrile::design {

class QdText;

class QdCard : public QWidget {
 public:
  static constexpr int paddingX = 16;
  static constexpr int paddingY = 12;
  static constexpr double radius = 12;

  explicit QdCard(QWidget* child, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class QdCardSlice : public QWidget {
 public:
  static constexpr double radius = 12;
  static constexpr double innerRadius = 11;

  QdCardSlice(QWidget* child, bool first, bool last, QWidget* parent = nullptr);
  bool first() const { return first_; }
  bool last() const { return last_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool first_;
  bool last_;
};

class QdCardHeader : public QWidget {
 public:
  static constexpr int minimumHeight = 38;

  explicit QdCardHeader(const QString& title, QWidget* trailing = nullptr,
                        QWidget* parent = nullptr);
  QdText* titleText() const { return title_; }

 private:
  QdText* title_;
};

}  // namespace quendrile::design
