/*
 * Builds and runs the dialogs that create or edit a custom field, an entity or a saved view. Each
 * builder fills a form from an optional existing record and hands a KnowledgeMutationDialog a
 * callback that reads the form when a save runs and turns it into one repository command. With no
 * record the command carries an empty id and expected revision 0; with one it carries that
 * record's id and revision. The show functions are coroutines that open a dialog, wait for it to
 * close and delete it. Saving a view goes one step further: the stored id comes back through
 * shared state and the view is then applied to the controller.
 */
#include "interface/screens/knowledge/knowledge_editors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/screens/knowledge/dialog_closed.h"
#include "interface/screens/knowledge/knowledge_inputs.h"
#include "interface/screens/knowledge/knowledge_kind.h"

namespace quendrile::screens::knowledge {

using channel::Value;
using ui::state::KnowledgeRepository;

namespace {

QString say(const native::SettingsCopy& copy, const char* key) {
  return QString::fromStdString(copy.text(key));
}

// The trimmed name, or a format error for a blank one.
std::string requiredName(const QLineEdit* field) {
  // The error carries the widget's object name, so the field must have been given one, as
  // nameField does. Input of spaces trims to nothing and throws here, before a request is sent.
  const QString name = field->text().trimmed();
  if (name.isEmpty()) throw KnowledgeFormatError(field->objectName());
  return name.toStdString();
}

// The key becomes the object name, which requiredName later reports as the field at fault.
QLineEdit* nameField(const QString& text, const char* key, QWidget* parent) {
  auto* field = new QLineEdit(text, parent);
  field->setObjectName(QString::fromLatin1(key));
  return field;
}

// Opens the dialog, suspends until it has closed, then disposes of it. The caller gives up the
// dialog and must not use it afterwards.
QCoro::Task<> shown(KnowledgeMutationDialog* dialog) {
  // The dialog can be destroyed together with its parent while this coroutine is suspended; the
  // QPointer then reads null and the deletion below is skipped.
  const QPointer<KnowledgeMutationDialog> held(dialog);
  dialog->open();
  co_await DialogClosed(dialog);
  if (held) held->deleteLater();
}

// --- Custom field editor ---

// The editor's working copy: the option maps are the dialog's own, never the controller's.
struct FieldDraft {
  // Plain pointers to widgets that Qt's parent tree owns; the draft does not keep them alive.
  QLineEdit* name = nullptr;
  QComboBox* kind = nullptr;
  QPlainTextEdit* newOptions = nullptr;
  // The row handlers write to this vector by index, so its size and order must stay fixed once the
  // rows are built.
  std::vector<Value::Map> options;
};

// The options text between 3 and 8 lines high.
void fitOptionsHeight(QPlainTextEdit* edit) { fitPlainTextHeight(edit, 3, 8); }

// Turns the draft into the arguments of field_upsert. It reads the widgets and leaves the draft
// untouched, so it can run again after a failed save.
Value::Map fieldRequest(const KnowledgeRepository& repository, const FieldDraft& draft,
                        const std::optional<ui::state::KnowledgeField>& field) {
  const std::string name = requiredName(draft.name);
  // The item's data holds the kind's stored name; its visible text is a label taken from the
  // settings copy and must not be sent.
  const std::string kind = draft.kind->currentData().toString().toStdString();
  // A fresh copy on every Save, so that a retried save never repeats the new options.
  Value::List options;
  // Existing options go first and as whole maps, so ids and other keys the editor does not show
  // survive the save.
  for (const Value::Map& option : draft.options) options.emplace_back(option);
  std::int64_t number = 0;
  for (const QString& line : draft.newOptions->toPlainText().split(QLatin1Char('\n'))) {
    const QString label = line.trimmed();
    if (label.isEmpty()) continue;
    // The clock is read per line and may not have moved on, so the counter keeps the ids apart.
    // With the lines "Red", "" and "Blue" and the clock at 1000 for both reads, the ids are
    // option-1000-0 and option-1000-1; the blank line uses up no number.
    const std::string id =
        "option-" + std::to_string(repository.nowMicroseconds()) + "-" + std::to_string(number++);
    options.push_back(Value::map({{"id", id}, {"label", label.toStdString()}}));
  }
  // Options typed before the user switched to a kind without a selection are still in the hidden
  // text box, so the list is emptied here by kind.
  Value fieldMap = Value::map({{"id", field ? field->id : std::string()},
                               {"name", name},
                               {"kind", kind},
                               {"options", isSelectKind(kind) ? Value(options) : Value::List{}}});
  return {{"field", std::move(fieldMap)},
          {"expected_revision", Value(field ? field->revision : std::int64_t{0})}};
}

// Sends the view and passes the id found in the answer out through savedId. The parameters are
// taken by value because the coroutine may resume after its caller has returned.
QCoro::Task<> savedView(KnowledgeRepository repository, Value::Map arguments,
                        std::shared_ptr<std::optional<std::string>> savedId) {
  const Value::Map answer = co_await repository.execute("view_upsert", std::move(arguments));
  // A refused change throws before savedId is touched, so a later successful save is the one that
  // fills it.
  if (!ui::state::knowledgeApplied(answer)) throw ui::state::KnowledgeConflict();
  const auto view = answer.find("view");
  const Value::Map stored = ui::state::knowledgeMap(view == answer.end() ? Value() : view->second);
  const auto id = stored.find("id");
  // Without a text id savedId stays empty, and showKnowledgeSaveView then leaves the controller's
  // filter alone.
  if (id != stored.end() && id->second.isText()) *savedId = id->second.asText();
}

}  // namespace

// Returns the dialog unopened. Label and archive edits of existing options go into the shared
// draft as they happen, while the name, the kind and the new options are read from their widgets
// at save time.
KnowledgeMutationDialog* makeKnowledgeFieldEditor(QWidget* parent, KnowledgeRepository repository,
                                                  const native::SettingsCopy& copy,
                                                  std::optional<ui::state::KnowledgeField> field) {
  // Shared because the handlers and the save callback go on using the draft after this function
  // has returned.
  auto draft = std::make_shared<FieldDraft>();
  auto* form = new QWidget;
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  draft->name = nameField(field ? QString::fromStdString(field->name) : QString(),
                          "knowledge-field-name", form);
  column->addWidget(knowledgeLabelled(say(copy, "knowledge_name"), draft->name, form));
  column->addSpacing(12);

  draft->kind = new QComboBox(form);
  draft->kind->setObjectName(QStringLiteral("knowledge-field-kind"));
  for (std::string_view kind : kFieldKinds) {
    draft->kind->addItem(knowledgeKindLabel(copy, kind),
                         QString::fromUtf8(kind.data(), static_cast<qsizetype>(kind.size())));
  }
  const QString chosen = QString::fromStdString(field ? field->kind : std::string("text"));
  const int at = draft->kind->findData(chosen);
  if (at < 0) draft->kind->addItem(chosen, chosen);  // a kind this editor does not offer
  // The unlisted kind was appended last: if four kinds were listed, it sits at index 4 and count()
  // - 1 is 5 - 1 = 4.
  draft->kind->setCurrentIndex(at < 0 ? draft->kind->count() - 1 : at);
  // The kind can be picked for a new field only; an existing one keeps its kind, even one missing
  // from the list.
  draft->kind->setEnabled(!field.has_value());
  column->addWidget(knowledgeLabelled(say(copy, "knowledge_type"), draft->kind, form));

  auto* optionsArea = new QWidget(form);
  optionsArea->setObjectName(QStringLiteral("knowledge-field-options-area"));
  auto* optionsColumn = new QVBoxLayout(optionsArea);
  optionsColumn->setContentsMargins(0, 12, 0, 0);
  optionsColumn->setSpacing(8);
  if (field) {
    for (const Value::Map& option : field->options) draft->options.push_back(option);
  }
  if (!draft->options.empty()) {
    // The boxes' column is captioned: their tooltip alone would leave it unexplained.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addStretch(1);
    header->addWidget(new design::QdText(say(copy, "knowledge_archive"), design::QdScale::label(),
                                         &design::QdColors::textMuted, optionsArea));
    optionsColumn->addLayout(header);
  }
  for (std::size_t index = 0; index < draft->options.size(); ++index) {
    const Value::Map& option = draft->options[index];
    const auto label = option.find("label");
    const auto archived = option.find("archived");
    auto* row = new QWidget(optionsArea);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    // A missing label, or one that is not text, shows as empty. The text is set before textChanged
    // is connected, so filling the row does not write to the option.
    auto* text = new QLineEdit(label != option.end() && label->second.isText()
                                   ? QString::fromStdString(label->second.asText())
                                   : QString(),
                               row);
    text->setObjectName(QStringLiteral("knowledge-option-label-%1").arg(index));
    text->setPlaceholderText(say(copy, "knowledge_name"));
    text->setAccessibleName(say(copy, "knowledge_name"));
    QObject::connect(text, &QLineEdit::textChanged, row, [draft, index](const QString& now) {
      draft->options[index].insert_or_assign("label", Value(now.toStdString()));
    });
    auto* box = new QCheckBox(row);
    box->setObjectName(QStringLiteral("knowledge-option-archived-%1").arg(index));
    box->setToolTip(say(copy, "knowledge_archive"));
    box->setAccessibleName(say(copy, "knowledge_archive"));
    // Set before toggled is connected, so an option without an "archived" key does not gain one
    // just by being shown.
    box->setChecked(archived != option.end() && archived->second.isBool() &&
                    archived->second.asBool());
    QObject::connect(box, &QCheckBox::toggled, row, [draft, index](bool checked) {
      draft->options[index].insert_or_assign("archived", Value(checked));
    });
    line->addWidget(text, 1);
    line->addWidget(box);
    optionsColumn->addWidget(row);
  }
  draft->newOptions = new QPlainTextEdit(optionsArea);
  draft->newOptions->setObjectName(QStringLiteral("knowledge-field-options"));
  // Tab moves on to the next control instead of typing a tab into the options.
  draft->newOptions->setTabChangesFocus(true);
  fitOptionsHeight(draft->newOptions);
  // Connected before the dialog's handler for the same signal. Qt calls slots in the order of
  // connection, so the box has its new height by the time the dialog refits.
  QObject::connect(draft->newOptions, &QPlainTextEdit::textChanged, draft->newOptions,
                   [edit = draft->newOptions] { fitOptionsHeight(edit); });
  optionsColumn->addWidget(knowledgeLabelled(say(copy, "knowledge_options"),
                                             knowledgeFilledText(draft->newOptions), optionsArea));
  column->addWidget(optionsArea);
  optionsArea->setVisible(isSelectKind(chosen.toStdString()));

  const KnowledgeRepository guarded = repository;
  auto* dialog = new KnowledgeMutationDialog(
      guarded, say(copy, "knowledge_custom"), copy, form,
      [draft, field, repository]() -> QCoro::Task<> {
        // The callback is a plain function that returns a task, so a blank name throws out of the
        // call itself and mutate is not reached.
        Value::Map arguments = fieldRequest(repository, *draft, field);
        return repository.mutate("field_upsert", std::move(arguments));
      },
      parent);
  QObject::connect(
      draft->kind, &QComboBox::currentIndexChanged, dialog,
      [dialog, optionsArea, kind = draft->kind] {
        // Visibility changes first, because a layout leaves hidden widgets out of the size that
        // refit works from.
        optionsArea->setVisible(isSelectKind(kind->currentData().toString().toStdString()));
        dialog->refit();
      });
  QObject::connect(draft->newOptions, &QPlainTextEdit::textChanged, dialog,
                   [dialog] { dialog->refit(); });
  draft->name->setFocus(Qt::OtherFocusReason);
  return dialog;
}

QCoro::Task<> showKnowledgeFieldEditor(QWidget* parent, KnowledgeRepository repository,
                                       native::SettingsCopy copy,
                                       std::optional<ui::state::KnowledgeField> field) {
  co_await shown(makeKnowledgeFieldEditor(parent, std::move(repository), copy, std::move(field)));
}

// Builds the dialog for an entity, whose one editable value is its name. The kind comes from the
// argument and is sent as given, also when an existing entity is edited.
KnowledgeMutationDialog* makeKnowledgeEntityEditor(
    QWidget* parent, KnowledgeRepository repository, const native::SettingsCopy& copy,
    const std::string& kind, std::optional<ui::state::KnowledgeEntity> entity) {
  auto* name = nameField(entity ? QString::fromStdString(entity->name) : QString(),
                         "knowledge-entity-name", nullptr);
  QWidget* form = knowledgeLabelled(say(copy, "knowledge_name"), name);
  auto* dialog = new KnowledgeMutationDialog(
      repository, knowledgeKindLabel(copy, kind), copy, form,
      [repository, name, kind, entity]() -> QCoro::Task<> {
        // Built anew on each save from the field's current text, with the id and revision the
        // entity had when the dialog was made.
        Value::Map arguments{
            {"entity", Value::map({{"id", entity ? entity->id : std::string()},
                                   {"kind", kind},
                                   {"name", requiredName(name)}})},
            {"expected_revision", Value(entity ? entity->revision : std::int64_t{0})}};
        return repository.mutate("entity_upsert", std::move(arguments));
      },
      parent);
  QObject::connect(name, &QLineEdit::returnPressed, dialog, [dialog] { dialog->save(); });
  name->setFocus(Qt::OtherFocusReason);
  return dialog;
}

QCoro::Task<> showKnowledgeEntityEditor(QWidget* parent, KnowledgeRepository repository,
                                        native::SettingsCopy copy, std::string kind,
                                        std::optional<ui::state::KnowledgeEntity> entity) {
  co_await shown(
      makeKnowledgeEntityEditor(parent, std::move(repository), copy, kind, std::move(entity)));
}

// Saves the controller's filter as a named view and, once stored, makes that view the active one.
QCoro::Task<> showKnowledgeSaveView(QWidget* parent, ui::state::KnowledgeController& controller,
                                    native::SettingsCopy copy,
                                    std::optional<ui::state::KnowledgeView> view) {
  // The controller may be destroyed while the dialog is open, and the reference parameter would
  // then dangle.
  const QPointer<ui::state::KnowledgeController> board(&controller);
  const KnowledgeRepository repository = controller.repository();
  // A copy taken before the dialog opens: the view stores this filter and the same one is applied
  // afterwards, whatever the controller's filter becomes meanwhile.
  const ui::state::KnowledgeFilter filter = controller.filter();
  // The save callback fills this and the code after the dialog reads it; empty means that no view
  // was stored.
  auto savedId = std::make_shared<std::optional<std::string>>();

  auto* name = nameField(view ? QString::fromStdString(view->name) : QString(),
                         "knowledge-view-name", nullptr);
  QWidget* form = knowledgeLabelled(say(copy, "knowledge_view_name"), name);
  auto* dialog = new KnowledgeMutationDialog(
      repository, say(copy, "knowledge_save_view"), copy, form,
      [repository, name, filter, view, savedId]() -> QCoro::Task<> {
        Value::Map arguments{{"view", Value::map({{"id", view ? view->id : std::string()},
                                                  {"name", requiredName(name)},
                                                  {"filter", Value(filter.toJson())}})},
                             {"expected_revision", Value(view ? view->revision : std::int64_t{0})}};
        return savedView(repository, std::move(arguments), savedId);
      },
      parent);
  QObject::connect(name, &QLineEdit::returnPressed, dialog, [dialog] { dialog->save(); });
  name->setFocus(Qt::OtherFocusReason);
  co_await shown(dialog);

  // A cancelled dialog ends here with savedId empty, as does one whose controller is gone or whose
  // repository is no longer current.
  if (!board || !repository.current() || !savedId->has_value()) co_return;
  co_await board->setFilter(filter, **savedId);
  // Tested again because the controller can also disappear while setFilter is suspended.
  if (board) co_await board->refresh();
}

}  // namespace quendrile::screens::knowledge
