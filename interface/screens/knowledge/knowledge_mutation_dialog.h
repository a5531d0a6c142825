// The shared Save/Cancel dialog of knowledge edits: a title, the edit's form, and the one store
// request its save action sends. It maps a failure to its text (the typed values stay), closes
// itself on success, and sits inside a scope guard over its repository. A click outside does
// nothing; Escape is Cancel, and like Cancel does nothing while a save runs.
#pragma once

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

#include "interface/native/copy_records.h"
#include "interface/state/knowledge/knowledge_repository.h"

class QScrollArea;

namespace quendrile::design {
class QdButton;
class QdText;
}  // namespace quendrile::design

namespace quendrile::screens::knowledge {

class KnowledgeScopeGuard;

// What a save action throws for values it refuses before sending (a blank name); `field` is
// the object name of the text field the dialog marks.
class KnowledgeFormatError : public std::invalid_argument {
 public:
  explicit KnowledgeFormatError(QString field = {})
      : std::invalid_argument("knowledge_invalid"), field_(std::move(field)) {}
  const QString& field() const { return field_; }

 private:
  QString field_;
};

class KnowledgeMutationDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int contentWidth = 420;

  // Validates, sends the one request; completes on success, fails otherwise. It may throw
  // before returning its task (a refused value).
  using SaveAction = std::function<QCoro::Task<>()>;

  // The dialog owns `form` and every text field in it.
  KnowledgeMutationDialog(ui::state::KnowledgeRepository repository, const QString& title,
                          const native::SettingsCopy& copy, QWidget* form, SaveAction action,
                          QWidget* parent = nullptr);

  bool busy() const { return busy_; }
  // The text of the last failure, shown under the form.
  const std::optional<QString>& error() const { return error_; }
  // Runs the save (the Save button); does nothing while one runs.
  void save();
  // Lays the form out again after it changed shape.
  void refit();

  design::QdButton* saveButton() const { return save_; }
  design::QdButton* cancelButton() const { return cancel_; }
  KnowledgeScopeGuard* guard() const { return guard_; }
  QWidget* form() const { return form_; }

  void reject() override;
  void done(int result) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static QCoro::Task<> running(QPointer<KnowledgeMutationDialog> self, SaveAction action);
  void setBusy(bool busy);
  void showError();
  // Marks the named text field with the error border; an empty name clears the mark.
  void markField(const QString& name);

  native::SettingsCopy copy_;
  SaveAction action_;
  QWidget* form_;
  QScrollArea* scroll_;
  design::QdText* errorText_;
  design::QdButton* save_;
  design::QdButton* cancel_;
  KnowledgeScopeGuard* guard_;
  bool busy_ = false;
  bool closed_ = false;
  std::optional<QString> error_;
  QPointer<QWidget> marked_;
};

// A text field of a knowledge form: its caption above the field.
QWidget* knowledgeLabelled(const QString& caption, QWidget* field, QWidget* parent = nullptr);

}  // namespace quendrile::screens::knowledge
