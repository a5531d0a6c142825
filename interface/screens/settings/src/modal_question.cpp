/*
 * Builds a yes/no dialog, with an optional extra widget between the body and the buttons, and
 * reports the answer through a callback. ask() is the usual way in: it creates the dialog, sizes
 * it, opens it and returns without waiting for the answer.
 */
#include "interface/screens/settings/modal_question.h"

#include <QLayout>

#include "interface/design/qd_button.h"
#include "interface/screens/settings/dialog_frame.h"

namespace quendrile::screens {

using design::QdButton;
using design::QdButtonKind;

ModalQuestion::ModalQuestion(const ModalQuestionTexts& texts, const ModalQuestionKeys& keys,
                             QWidget* extra, QdButtonKind yesKind, QWidget* parent)
    : QDialog(parent), extra_(extra) {
  setObjectName(keys.dialog);
  setWindowModality(Qt::WindowModal);
  const DialogFrame frame = buildDialogFrame(*this, dialogWidth, texts.title, texts.body);
  title_ = frame.title;
  body_ = frame.body;
  // Without an extra widget the frame's own closing space stays in place. With one, that space is
  // replaced by a gap above the widget and a new space below it.
  if (extra_ != nullptr) {
    // The frame ends with the space above the buttons: the widget goes in before it.
    delete frame.column->takeAt(frame.column->count() - 1);
    frame.column->addSpacing(extraGap);
    frame.column->addWidget(extra_);
    frame.column->addSpacing(18);
  }
  const DialogButtons buttons =
      addDialogButtons(*this, frame.column, texts.noLabel, texts.yesLabel, yesKind);
  no_ = buttons.no;
  yes_ = buttons.yes;
  no_->setObjectName(keys.no);
  yes_->setObjectName(keys.yes);
}

// The returned dialog deletes itself when closed, so callers must not delete it or keep a plain
// pointer past the answer.
ModalQuestion* ModalQuestion::ask(QWidget* parent, const ModalQuestionTexts& texts,
                                  const ModalQuestionKeys& keys, QWidget* extra,
                                  QdButtonKind yesKind, std::function<void(bool yes)> answered) {
  auto* dialog =
      new ModalQuestion(texts, keys, extra, yesKind, parent ? parent->window() : nullptr);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Anything but Accepted counts as no, including closing with Escape.
  QObject::connect(dialog, &QDialog::finished, dialog, [answered](int result) {
    if (answered) answered(result == QDialog::Accepted);
  });
  // Wrapped texts take the height they need at the dialog's width.
  dialog->layout()->activate();
  // totalSizeHint() alone ignores how text wraps at a fixed width, so it serves only layouts whose
  // height does not depend on width.
  const int height = dialog->layout()->hasHeightForWidth()
                         ? dialog->layout()->totalHeightForWidth(dialogWidth)
                         : dialog->layout()->totalSizeHint().height();
  dialog->resize(dialogWidth, height);
  dialog->open();
  // An extra widget that takes focus gets it first. Otherwise focus starts on the no button, so a
  // stray key press does not confirm.
  if (extra != nullptr && extra->focusPolicy() != Qt::NoFocus) {
    extra->setFocus(Qt::OtherFocusReason);
  } else {
    dialog->no_->setFocus(Qt::OtherFocusReason);
  }
  return dialog;
}

void ModalQuestion::paintEvent(QPaintEvent*) { paintDialogSurface(*this); }

}  // namespace quendrile::screens
