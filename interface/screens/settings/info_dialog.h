// The alert that explains a setting: a title, the explanation and one close button labelled
// with the platform's own word for closing.
#pragma once

#include <QDialog>

namespace quendrile::design {
class QdButton;
class QdText;
}  // namespace quendrile::design

namespace quendrile::screens {

class InfoDialog : public QDialog {
 public:
  static constexpr int width = 380;

  InfoDialog(const QString& title, const QString& body, QWidget* parent = nullptr);

  design::QdText* titleText() const { return title_; }
  design::QdText* bodyText() const { return body_; }
  design::QdButton* closeButton() const { return close_; }

  // The close label of the platform's standard buttons, without its mnemonic marker.
  static QString platformCloseLabel();

  // Opens (window-modal) right below `control`, centred on it, kept inside the control's
  // window and screen: the explanation stands by what it explains.
  void openOver(QWidget* control);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  design::QdText* title_;
  design::QdText* body_;
  design::QdButton* close_;
};

}  // namespace quendrile::screens
