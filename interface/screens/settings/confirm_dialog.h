// A yes-or-no question in the settings' dialog style: a title, the question and two buttons.
// Escape, the no button and a click outside all answer no; only the yes button answers yes.
#pragma once

#include <QDialog>
#include <functional>

namespace quendrile::design {
class QdButton;
class QdText;
}  // namespace quendrile::design

namespace quendrile::screens {

class ConfirmDialog : public QDialog {
 public:
  static constexpr int dialogWidth = 380;

  ConfirmDialog(const QString& title, const QString& body, const QString& noLabel,
                const QString& yesLabel, QWidget* parent = nullptr);

  // Opens the question over `parent`'s window; `answered` is called once, with true only for
  // the yes button. The dialog deletes itself when closed.
  static ConfirmDialog* ask(QWidget* parent, const QString& title, const QString& body,
                            const QString& noLabel, const QString& yesLabel,
                            std::function<void(bool yes)> answered);

  design::QdText* titleText() const { return title_; }
  design::QdText* bodyText() const { return body_; }
  design::QdButton* noButton() const { return no_; }
  design::QdButton* yesButton() const { return yes_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  design::QdText* title_;
  design::QdText* body_;
  design::QdButton* no_;
  design::QdButton* yes_;
};

}  // namespace quendrile::screens
