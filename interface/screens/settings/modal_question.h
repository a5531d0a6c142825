// A window-modal yes-or-no question in the settings' dialog style: a title, the body, an
// optional widget 12 pixels under the body and two kit buttons. On the desktop a modal dialog
// does not close at a click outside it: Escape, the window's close button and the no button
// answer no; only the yes button answers yes.
#pragma once

#include <QDialog>
#include <functional>

#include "interface/design/qd_kinds.h"

namespace quendrile::design {
class QdButton;
class QdText;
}  // namespace quendrile::design

namespace quendrile::screens {

struct ModalQuestionTexts {
  QString title;
  QString body;
  QString noLabel;
  QString yesLabel;
};

// The element keys of the dialog and its two buttons.
struct ModalQuestionKeys {
  QString dialog;
  QString no;
  QString yes;
};

class ModalQuestion : public QDialog {
 public:
  static constexpr int dialogWidth = 400;
  static constexpr int extraGap = 12;

  // `extra` (may be null) becomes the dialog's child.
  ModalQuestion(const ModalQuestionTexts& texts, const ModalQuestionKeys& keys, QWidget* extra,
                design::QdButtonKind yesKind, QWidget* parent = nullptr);

  // Opens the question window-modal over `parent`'s window without waiting; `answered` is
  // called once, with true only for the yes button. The dialog deletes itself when closed.
  static ModalQuestion* ask(QWidget* parent, const ModalQuestionTexts& texts,
                            const ModalQuestionKeys& keys, QWidget* extra,
                            design::QdButtonKind yesKind, std::function<void(bool yes)> answered);

  design::QdText* titleText() const { return title_; }
  design::QdText* bodyText() const { return body_; }
  QWidget* extra() const { return extra_; }
  design::QdButton* noButton() const { return no_; }
  design::QdButton* yesButton() const { return yes_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  design::QdText* title_;
  design::QdText* body_;
  QWidget* extra_;
  design::QdButton* no_;
  design::QdButton* yes_;
};

}  // namespace quendrile::screens
