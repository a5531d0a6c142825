/*
 * Shows either the wrapped child or a notice with a cancel button, depending on whether the
 * repository is still current. The answer is taken at construction and again at each change the
 * controller reports. Expiry is final: once set, expired_ is not cleared, and the child stays
 * hidden.
 */
#include "interface/screens/knowledge/knowledge_scope_guard.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "interface/design/qd_button.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/state/knowledge/knowledge_controller.h"

namespace quendrile::screens::knowledge {

using design::QdColors;
using design::QdScale;
using design::QdText;

KnowledgeScopeGuard::KnowledgeScopeGuard(ui::state::KnowledgeRepository repository,
                                         const native::SettingsCopy& copy, QWidget* child,
                                         QWidget* parent)
    : QWidget(parent), repository_(std::move(repository)), child_(child) {
  notice_ = new QWidget(this);
  notice_->setObjectName(QStringLiteral("knowledge-scope-expired"));
  notice_->setMinimumWidth(noticeWidth);
  auto* column = new QVBoxLayout(notice_);
  column->setContentsMargins(20, 20, 20, 16);
  column->setSpacing(0);
  auto* text = new QdText(QString::fromStdString(copy.text("note_load_failed")), QdScale::body(),
                          &QdColors::textSecondary, notice_);
  cancel_ = new design::QdButton(
      QString::fromStdString(copy.text("knowledge_cancel")),
      [this] {
        // Calls done() and not reject(), because the knowledge dialogs ignore reject() while an
        // action is running.
        if (auto* dialog = qobject_cast<QDialog*>(window())) {
          dialog->done(QDialog::Rejected);
        } else {
          window()->close();
        }
      },
      design::QdButtonKind::secondary, notice_);
  column->addWidget(text);
  column->addSpacing(18);
  column->addWidget(cancel_, 0, Qt::AlignRight);

  // Both in one column, one of them hidden, so that the host fits what is shown.
  auto* pages = new QVBoxLayout(this);
  pages->setContentsMargins(0, 0, 0, 0);
  pages->setSpacing(0);
  child_->setParent(this);
  pages->addWidget(child_);
  pages->addWidget(notice_);
  // The scope may have expired before the dialog opened, in which case the notice is there from
  // the start.
  expired_ = !repository_.current();
  child_->setVisible(!expired_);
  notice_->setVisible(expired_);
  // With no controller there is nothing to listen to, and the first answer stands.
  if (ui::state::KnowledgeController* controller = repository_.controller()) {
    connect(controller, &ui::state::KnowledgeController::changed, this, [this] { check(); });
  }
}

void KnowledgeScopeGuard::check() {
  if (expired_ || repository_.current()) return;
  expired_ = true;
  child_->hide();
  notice_->show();
  // The host shrinks to the notice.
  if (QWidget* host = window(); host != this) {
    // A minimum left from the larger content would stop adjustSize() from shrinking the window.
    host->setMinimumSize(0, 0);
    host->adjustSize();
  }
}

}  // namespace quendrile::screens::knowledge
