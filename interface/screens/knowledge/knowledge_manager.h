// The manager of a scope's knowledge catalogues: people, companies, departments, custom fields
// and saved views, each section listed from the board's controller, with add, edit, archive
// and delete. One action at a time; an error stays until the next action starts. Escape is
// its Cancel (a click outside does nothing on this desktop).
#pragma once

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

#include "interface/design/qd_icons.h"
#include "interface/native/copy_records.h"
#include "interface/screens/settings/focus_ring_button.h"
#include "interface/state/knowledge/knowledge_controller.h"

class QProgressBar;
class QVBoxLayout;

namespace quendrile::design {
class QdButton;
class QdSegment;
class QdText;
}  // namespace quendrile::design

namespace quendrile::screens {
class SettingsIconButton;
}

namespace quendrile::screens::knowledge {

class KnowledgeScopeGuard;

// One row of a section: its name (with the kind beneath for a field) and a trailing button.
class KnowledgeManagerRow : public FocusRingButton {
  Q_OBJECT

 public:
  KnowledgeManagerRow(const QString& name, const QString& detail, design::QdIcon icon,
                      const QString& iconTooltip, std::function<void()> onTap,
                      std::function<void()> onTrailing, QWidget* parent);

  const QString& name() const { return name_; }
  SettingsIconButton* trailing() const { return trailing_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
  SettingsIconButton* trailing_;
};

class KnowledgeManager : public QDialog {
  Q_OBJECT

 public:
  static constexpr int contentWidth = 560;
  static constexpr int contentHeight = 380;

  KnowledgeManager(ui::state::KnowledgeController& controller, const native::SettingsCopy& copy,
                   QWidget* parent = nullptr);

  // "person", "company", "department", "fields" or "views".
  const QString& section() const { return section_; }
  void setSection(const QString& section);
  bool busy() const { return busy_; }
  const std::optional<QString>& error() const { return error_; }
  bool stillShown() const { return !closed_; }

  const std::vector<KnowledgeManagerRow*>& rows() const { return rows_; }
  design::QdButton* addButton() const { return add_; }
  design::QdButton* cancelButton() const { return cancel_; }
  design::QdSegment* sections() const { return sections_; }
  QProgressBar* progress() const { return progress_; }
  KnowledgeScopeGuard* guard() const { return guard_; }

  void reject() override;
  void done(int result) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  using Action = std::function<QCoro::Task<>()>;
  static QCoro::Task<> running(QPointer<KnowledgeManager> self,
                               QPointer<ui::state::KnowledgeController> controller, Action action);
  void run(Action action);
  void render();
  void fillRows();
  void tapEntity(const ui::state::KnowledgeEntity& entity);
  void tapField(const ui::state::KnowledgeField& field);
  void tapView(const ui::state::KnowledgeView& view);
  void add();

  QPointer<ui::state::KnowledgeController> controller_;
  native::SettingsCopy copy_;
  QString section_ = QStringLiteral("person");
  bool busy_ = false;
  bool closed_ = false;
  std::optional<QString> error_;

  design::QdSegment* sections_;
  design::QdText* errorText_;
  QProgressBar* progress_;
  QVBoxLayout* list_;
  design::QdButton* add_;
  design::QdButton* cancel_;
  KnowledgeScopeGuard* guard_;
  std::vector<KnowledgeManagerRow*> rows_;
};

// Opens the manager modally over the controller's scope as it is now; completes once closed.
QCoro::Task<> showKnowledgeManager(QWidget* parent, ui::state::KnowledgeController& controller,
                                   native::SettingsCopy copy);

}  // namespace quendrile::screens::knowledge
