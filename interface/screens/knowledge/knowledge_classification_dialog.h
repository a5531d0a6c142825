// The classification dialog of one note: when it happened, which people (with their roles and
// affiliations) and companies it involved, its departments, tags and custom field values.
// It loads the classification with the scope's catalogues and writes the whole draft back in
// one patch carrying the revision it read (and the tags it read, when they changed). A click
// outside does nothing; Escape is Cancel, and like Cancel does nothing while a save runs.
#pragma once

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "interface/native/copy_records.h"
#include "interface/state/knowledge/knowledge_records.h"
#include "interface/state/knowledge/knowledge_repository.h"
#include "platform/channel/value.h"

class QLineEdit;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

namespace quendrile::design {
class QdButton;
class QdText;
}  // namespace quendrile::design

namespace quendrile::screens {
class SettingsIconButton;
}

namespace quendrile::screens::knowledge {

class KnowledgeDateInput;
class KnowledgeEntityChips;
class KnowledgeIconTextButton;
class KnowledgeScopeGuard;
class KnowledgeSelect;
class KnowledgeValueInput;

class KnowledgeClassificationDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int contentWidth = 480;
  static constexpr int maxContentHeight = 560;

  // One person on the note as shown: the name, role, the two affiliations and Remove.
  struct PersonRow {
    QWidget* row = nullptr;
    design::QdText* name = nullptr;
    KnowledgeSelect* role = nullptr;
    KnowledgeSelect* company = nullptr;
    KnowledgeSelect* department = nullptr;
    SettingsIconButton* remove = nullptr;
  };
  // One company on the note as shown.
  struct CompanyRow {
    QWidget* row = nullptr;
    design::QdText* name = nullptr;
    KnowledgeSelect* role = nullptr;
    SettingsIconButton* remove = nullptr;
  };

  // Starts loading at once. `onSaved` runs after a save that was applied, before the dialog
  // closes.
  KnowledgeClassificationDialog(ui::state::KnowledgeRepository repository, std::string noteId,
                                const native::SettingsCopy& copy, std::function<void()> onSaved,
                                QWidget* parent = nullptr);

  const std::optional<ui::state::KnowledgeClassification>& classification() const {
    return classification_;
  }
  const std::optional<QString>& localDate() const { return localDate_; }
  const channel::Value::Map& draft() const { return draft_; }
  const std::vector<ui::state::KnowledgeEntity>& entities() const { return entities_; }
  const std::vector<ui::state::KnowledgeField>& fields() const { return fields_; }
  bool loading() const { return loading_; }
  bool saving() const { return saving_; }
  bool conflict() const { return conflict_; }
  const std::optional<QString>& error() const { return error_; }
  bool stillShown() const { return !closed_; }

  // Loads again (Retry, Reload latest); runs the save (Save). Each does nothing while one of
  // them runs.
  void load();
  void save();

  KnowledgeDateInput* dateInput() const { return date_; }
  const std::vector<PersonRow>& peopleRows() const { return peopleRows_; }
  const std::vector<CompanyRow>& companyRows() const { return companyRows_; }
  // The pickers of existing people and companies; nullptr when nobody is left to add.
  KnowledgeSelect* peoplePicker() const { return peoplePicker_; }
  KnowledgeSelect* companyPicker() const { return companyPicker_; }
  KnowledgeEntityChips* departmentChips() const { return departments_; }
  QLineEdit* tagsField() const { return tags_; }
  const std::vector<KnowledgeValueInput*>& valueInputs() const { return valueInputs_; }
  KnowledgeIconTextButton* addButton(const std::string& kind) const;
  KnowledgeIconTextButton* addFieldButton() const { return addField_; }
  design::QdButton* retryButton() const { return retry_; }
  design::QdButton* cancelButton() const { return cancel_; }
  design::QdButton* reloadButton() const { return reload_; }
  design::QdButton* saveButton() const { return save_; }
  QProgressBar* progress() const { return progress_; }
  KnowledgeScopeGuard* guard() const { return guard_; }

  void reject() override;
  void done(int result) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static QCoro::Task<> runLoad(QPointer<KnowledgeClassificationDialog> self);
  static QCoro::Task<> runSave(QPointer<KnowledgeClassificationDialog> self);
  static QCoro::Task<> runAdd(QPointer<KnowledgeClassificationDialog> self, std::string kind);
  static QCoro::Task<> runAddField(QPointer<KnowledgeClassificationDialog> self);

  channel::Value::List list(const char* key) const;
  void set(const char* key, channel::Value value);
  QString nameOf(const std::string& id) const;
  void chooseDate(std::optional<std::int64_t> midnight);
  void changeReference(const char* section, std::size_t index, const char* key,
                       channel::Value value);
  void removeReference(const char* section, std::size_t index);
  void appendReference(const char* section, const std::string& id);
  void changeCustom(const std::string& fieldId, const channel::Value& value);

  void render();
  void renderButtons();
  void renderPeople();
  void renderCompanies();
  void renderDepartments();
  void renderCustom();
  // The text fields take their text from the draft: after each load, never while typing.
  void fillTexts();
  void refit();

  ui::state::KnowledgeRepository repository_;
  std::string noteId_;
  native::SettingsCopy copy_;
  std::function<void()> onSaved_;

  std::optional<ui::state::KnowledgeClassification> classification_;
  std::optional<QString> localDate_;
  channel::Value::Map draft_;
  std::vector<ui::state::KnowledgeEntity> entities_;
  std::vector<ui::state::KnowledgeField> fields_;
  bool loading_ = true;
  bool saving_ = false;
  bool conflict_ = false;
  bool closed_ = false;
  std::optional<QString> error_;

  QScrollArea* scroll_;
  QProgressBar* progress_;
  QWidget* notice_;
  QWidget* errorBox_;
  design::QdText* errorText_;
  design::QdButton* retry_;
  QWidget* sections_;
  KnowledgeDateInput* date_;
  QVBoxLayout* peopleColumn_;
  QVBoxLayout* companyColumn_;
  QVBoxLayout* customColumn_;
  std::vector<QWidget*> peopleWidgets_;
  std::vector<QWidget*> companyWidgets_;
  std::vector<PersonRow> peopleRows_;
  std::vector<CompanyRow> companyRows_;
  KnowledgeSelect* peoplePicker_ = nullptr;
  KnowledgeSelect* companyPicker_ = nullptr;
  KnowledgeEntityChips* departments_;
  QLineEdit* tags_;
  std::vector<KnowledgeValueInput*> valueInputs_;
  KnowledgeIconTextButton* addPerson_;
  KnowledgeIconTextButton* addCompany_;
  KnowledgeIconTextButton* addDepartment_;
  KnowledgeIconTextButton* addField_;
  design::QdButton* cancel_;
  design::QdButton* reload_;
  design::QdButton* save_;
  KnowledgeScopeGuard* guard_;
};

// Opens the dialog modally inside a scope guard over `repository`; completes once it closed.
QCoro::Task<> showKnowledgeClassification(QWidget* parent, native::SettingsCopy copy,
                                          std::string noteId, std::function<void()> onSaved,
                                          ui::state::KnowledgeRepository repository);

}  // namespace quendrile::screens::knowledge
