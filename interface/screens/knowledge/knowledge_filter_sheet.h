// The notes board's filter sheet: edits a copy of the board's filter (date range, people,
// companies and their roles, departments, tags, conditions on custom fields) and, on Apply or
// Clear, hands it to the board while the board still shows the scope it was opened for.
// Cancel and Escape (which stands for a click outside) change nothing.
#pragma once

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QPointer>
#include <vector>

#include "interface/native/copy_records.h"
#include "interface/state/knowledge/knowledge_controller.h"
#include "platform/channel/value.h"

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace quendrile::design {
class QdButton;
}

namespace quendrile::screens {
class SettingsIconButton;
}

namespace quendrile::screens::knowledge {

class KnowledgeChips;
class KnowledgeDateInput;
class KnowledgeEntityChips;
class KnowledgeScopeGuard;
class KnowledgeSelect;
class KnowledgeValueInput;

class KnowledgeFilterSheet : public QDialog {
  Q_OBJECT

 public:
  static constexpr int contentWidth = 460;
  static constexpr int maxContentHeight = 520;

  // One condition of "custom" as shown; a condition whose field is gone shows nothing (its
  // controls are nullptr) and stays in the filter.
  struct Condition {
    QWidget* block = nullptr;
    KnowledgeSelect* op = nullptr;
    SettingsIconButton* remove = nullptr;
    KnowledgeValueInput* value = nullptr;
  };

  KnowledgeFilterSheet(ui::state::KnowledgeController& controller, const native::SettingsCopy& copy,
                       QWidget* parent = nullptr);

  // The edited copy of the filter, and the scope the sheet was opened for.
  const channel::Value::Map& filter() const { return filter_; }
  const ui::state::KnowledgeScope& scope() const { return scope_; }
  // Whether the sheet still speaks for the board's scope as it was opened.
  bool current() const;
  // True once closed by Apply or Clear.
  bool answer() const { return answer_; }

  KnowledgeDateInput* fromInput() const { return from_; }
  KnowledgeDateInput* toInput() const { return to_; }
  KnowledgeEntityChips* peopleChips() const { return people_; }
  KnowledgeEntityChips* companyChips() const { return companies_; }
  KnowledgeChips* roleChips() const { return roles_; }
  KnowledgeEntityChips* departmentChips() const { return departments_; }
  QLineEdit* tagsField() const { return tags_; }
  KnowledgeSelect* addCondition() const { return add_; }
  const std::vector<Condition>& conditions() const { return conditions_; }
  design::QdButton* cancelButton() const { return cancel_; }
  design::QdButton* clearButton() const { return clear_; }
  design::QdButton* applyButton() const { return apply_; }
  KnowledgeScopeGuard* guard() const { return guard_; }

  void reject() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void finish(bool answer);
  void set(const char* key, channel::Value value);
  channel::Value::List custom() const;
  void storeCustom(channel::Value::List custom);
  std::size_t indexOf(const QWidget* block) const;
  Condition makeCondition(const channel::Value::Map& condition);
  void replaceCondition(std::size_t index);
  void changeCondition(const QWidget* block, const char* key, channel::Value value);
  void removeCondition(const QWidget* block);
  void appendCondition(const std::string& fieldId);
  void renderAddChoices();
  void renderCatalogues();
  void renderDates();
  void refit();

  QPointer<ui::state::KnowledgeController> controller_;
  native::SettingsCopy copy_;
  channel::Value::Map filter_;
  ui::state::KnowledgeScope scope_;
  ui::state::KnowledgeRepository repository_;
  bool answer_ = false;

  QScrollArea* scroll_;
  KnowledgeDateInput* from_;
  KnowledgeDateInput* to_;
  KnowledgeEntityChips* people_;
  KnowledgeEntityChips* companies_;
  KnowledgeChips* roles_;
  KnowledgeEntityChips* departments_;
  QLineEdit* tags_;
  QVBoxLayout* conditionColumn_;
  std::vector<Condition> conditions_;
  KnowledgeSelect* add_;
  design::QdButton* cancel_;
  design::QdButton* clear_;
  design::QdButton* apply_;
  KnowledgeScopeGuard* guard_;
};

// Opens the sheet modally over the board's controller; completes once it closed and, when
// applied, once the board took the filter (with no saved view).
QCoro::Task<> showKnowledgeFilters(QWidget* parent, ui::state::KnowledgeController& controller,
                                   native::SettingsCopy copy);

}  // namespace quendrile::screens::knowledge
