/*
 * Puts a form into a modal dialog and runs a save action supplied by the caller. Save starts the
 * running() coroutine, which sets the busy state, awaits the action and then either accepts the
 * dialog or shows an error and marks the refused field. After an error the dialog stays open with
 * the form in place, so the user can correct it and save again. A KnowledgeScopeGuard around the
 * body replaces it with a notice when the scope expires.
 */
#include "interface/screens/knowledge/knowledge_mutation_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "interface/design/qd_button.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_style.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/screens/knowledge/knowledge_scope_guard.h"
#include "interface/state/knowledge/knowledge_records.h"

namespace quendrile::screens::knowledge {

using design::QdButton;
using design::QdColors;
using design::QdScale;
using design::QdText;

namespace {

// The form's column fits its content up to this height, and scrolls beyond it.
constexpr int kMaxFormHeight = 460;

}  // namespace

// The field is moved under the new box, which then owns it; deleting the box deletes the field
// too.
QWidget* knowledgeLabelled(const QString& caption, QWidget* field, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(new QdText(caption, QdScale::label(), &QdColors::textMuted, box));
  field->setParent(box);
  column->addWidget(field);
  return box;
}

// Takes over the form by placing it in its own layout. Fields that a save may refuse need an
// object name equal to the name in the KnowledgeFormatError, since markField() searches by it.
KnowledgeMutationDialog::KnowledgeMutationDialog(ui::state::KnowledgeRepository repository,
                                                 const QString& title,
                                                 const native::SettingsCopy& copy, QWidget* form,
                                                 SaveAction action, QWidget* parent)
    : QDialog(parent), copy_(copy), action_(std::move(action)), form_(form) {
  setWindowTitle(title);
  setModal(true);
  setObjectName(QStringLiteral("knowledge-mutation-dialog"));

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 20, 20, 16);
  column->setSpacing(0);
  column->addWidget(new QdText(title, QdScale::heading(), &QdColors::text, body));
  column->addSpacing(14);

  auto* inner = new QWidget;
  auto* innerColumn = new QVBoxLayout(inner);
  innerColumn->setContentsMargins(0, 0, 0, 0);
  innerColumn->setSpacing(0);
  innerColumn->addWidget(form_);
  errorText_ = new QdText(QString(), QdScale::bodySm(), &QdColors::negativeText, inner);
  errorText_->setObjectName(QStringLiteral("knowledge-error"));
  innerColumn->addSpacing(12);
  innerColumn->addWidget(errorText_);
  errorText_->hide();
  innerColumn->addStretch(1);
  // The width is settled before any height is measured, so refit() measures the form at the width
  // it is shown with.
  inner->setFixedWidth(contentWidth);

  scroll_ = new QScrollArea(body);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  scroll_->setWidget(inner);
  scroll_->viewport()->setAutoFillBackground(false);
  inner->setAutoFillBackground(false);
  column->addWidget(scroll_);
  column->addSpacing(18);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  cancel_ = new QdButton(
      QString::fromStdString(copy_.text("knowledge_cancel")), [this] { reject(); },
      design::QdButtonKind::secondary, body);
  cancel_->setObjectName(QStringLiteral("knowledge-cancel"));
  save_ = new QdButton(
      QString::fromStdString(copy_.text("knowledge_save")), [this] { save(); },
      design::QdButtonKind::primary, body);
  save_->setObjectName(QStringLiteral("knowledge-save"));
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  column->addLayout(buttons);

  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  guard_ = new KnowledgeScopeGuard(std::move(repository), copy_, body, this);
  frame->addWidget(guard_);
  // Comes last, because the dialog can take its size only once the guard and the body are in its
  // layout.
  refit();
}

// Fits the scroll area to the form up to the limit: a form 300 high gets 300, while one of 700
// gets 460 and scrolls. Must run after each change to what the form's column shows.
void KnowledgeMutationDialog::refit() {
  QWidget* inner = scroll_->widget();
  inner->adjustSize();
  const int wanted = inner->layout()->sizeHint().height();
  scroll_->setFixedSize(contentWidth, std::min(wanted, kMaxFormHeight));
  adjustSize();
}

// Hands over a copy of the action and keeps the original, so that a failed save can be tried
// again.
void KnowledgeMutationDialog::save() {
  if (busy_ || closed_) return;
  // Runs on by itself; the dialog is looked at again only while it is still shown.
  QCoro::Task<> task = running(QPointer<KnowledgeMutationDialog>(this), action_);
}

QCoro::Task<> KnowledgeMutationDialog::running(QPointer<KnowledgeMutationDialog> self,
                                               SaveAction action) {
  // The busy state is set before the first wait, so a second press of Save returns early. The old
  // error and mark are cleared at the same time and do not linger during the new attempt.
  self->setBusy(true);
  self->error_.reset();
  self->markField({});
  self->showError();
  const char* failure = nullptr;
  QString refusedField;
  try {
    co_await action();
  } catch (const ui::state::KnowledgeConflict&) {
    failure = "knowledge_conflict";
  } catch (const KnowledgeFormatError& refused) {
    failure = "knowledge_invalid";
    // Only a format error names a field. After other failures the name stays empty, and
    // markField() then leaves nothing marked.
    refusedField = refused.field();
  } catch (...) {
    failure = "content_save_failed";
  }
  // The dialog can be closed or destroyed during the save, and the outcome is then dropped without
  // touching it.
  if (!self || self->closed_) co_return;
  self->setBusy(false);
  if (!failure) {
    self->accept();
    co_return;
  }
  self->error_ = QString::fromStdString(self->copy_.text(failure));
  self->markField(refusedField);
  self->showError();
}

// Keeps at most one field marked: the previous mark is removed first. An empty name, or one that
// matches no child, just clears it.
void KnowledgeMutationDialog::markField(const QString& name) {
  // The kit's style reads the mark when it paints the field.
  if (marked_) {
    marked_->setProperty(design::kQdErrorProperty, false);
    marked_->update();
  }
  marked_ = name.isEmpty() ? nullptr : findChild<QWidget*>(name);
  if (!marked_) return;
  marked_->setProperty(design::kQdErrorProperty, true);
  marked_->update();
}

// Keeps the flag and both buttons in step. Cancel loses its handler while busy and gets it back
// afterwards.
void KnowledgeMutationDialog::setBusy(bool busy) {
  busy_ = busy;
  save_->setBusy(busy);
  cancel_->setOnPressed(busy ? std::function<void()>() : [this] { reject(); });
}

void KnowledgeMutationDialog::showError() {
  errorText_->setText(error_.value_or(QString()));
  errorText_->setVisible(error_.has_value());
  // The error line appears, disappears or changes its length, so the height has to be worked out
  // again.
  refit();
}

// Escape would otherwise close the dialog in the middle of a save, leaving a failure with nowhere
// to be shown.
void KnowledgeMutationDialog::reject() {
  if (busy_) return;
  QDialog::reject();
}

// Every way of closing passes through here, also the guard's direct call during a save, so
// running() can rely on closed_.
void KnowledgeMutationDialog::done(int result) {
  closed_ = true;
  QDialog::done(result);
}

void KnowledgeMutationDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QdColors::c(design::QdThemeAccess::qd(this).surface));
}

}  // namespace quendrile::screens::knowledge
