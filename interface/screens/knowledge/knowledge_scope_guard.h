// The wrapper around every knowledge dialog: it shows its content while the scope the dialog
// was opened for is current, and from the moment it is not (sign-in or sign-out, the board
// switched scope) for good a short notice whose Cancel closes the hosting dialog.
#pragma once

#include <QWidget>

#include "interface/native/copy_records.h"
#include "interface/state/knowledge/knowledge_repository.h"

namespace quendrile::design {
class QdButton;
}

namespace quendrile::screens::knowledge {

class KnowledgeScopeGuard : public QWidget {
  Q_OBJECT

 public:
  // The notice's least width, so that it still reads as a dialog.
  static constexpr int noticeWidth = 360;

  // Takes `child` over. Listens to the repository's controller, when it has one.
  KnowledgeScopeGuard(ui::state::KnowledgeRepository repository, const native::SettingsCopy& copy,
                      QWidget* child, QWidget* parent = nullptr);

  bool expired() const { return expired_; }
  QWidget* child() const { return child_; }
  // The Cancel of the expired notice.
  design::QdButton* expiredCancel() const { return cancel_; }

 private:
  void check();

  ui::state::KnowledgeRepository repository_;
  QWidget* child_;
  QWidget* notice_;
  design::QdButton* cancel_;
  bool expired_ = false;
};

}  // namespace quendrile::screens::knowledge
