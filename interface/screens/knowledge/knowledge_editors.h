// The knowledge edit dialogs built on the mutation dialog: the custom field editor, the entity
// editor and the save-view dialog. Each show function opens its dialog modally over `parent`
// and completes once it closed, whether something was saved or not; the make functions build
// the dialog without showing it.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "interface/native/copy_records.h"
#include "interface/screens/knowledge/knowledge_mutation_dialog.h"
#include "interface/state/knowledge/knowledge_controller.h"
#include "interface/state/knowledge/knowledge_records.h"
#include "interface/state/knowledge/knowledge_repository.h"

namespace quendrile::screens::knowledge {

// A new custom field, or `field` edited (its kind cannot change). Option ids of new options
// are "option-" + the clock's microseconds + "-" + their number.
KnowledgeMutationDialog* makeKnowledgeFieldEditor(QWidget* parent,
                                                  ui::state::KnowledgeRepository repository,
                                                  const native::SettingsCopy& copy,
                                                  std::optional<ui::state::KnowledgeField> field);
QCoro::Task<> showKnowledgeFieldEditor(
    QWidget* parent, ui::state::KnowledgeRepository repository, native::SettingsCopy copy,
    std::optional<ui::state::KnowledgeField> field = std::nullopt);

// A new person, company or department (`kind`), or `entity` renamed.
KnowledgeMutationDialog* makeKnowledgeEntityEditor(
    QWidget* parent, ui::state::KnowledgeRepository repository, const native::SettingsCopy& copy,
    const std::string& kind, std::optional<ui::state::KnowledgeEntity> entity);
QCoro::Task<> showKnowledgeEntityEditor(
    QWidget* parent, ui::state::KnowledgeRepository repository, native::SettingsCopy copy,
    std::string kind, std::optional<ui::state::KnowledgeEntity> entity = std::nullopt);

// Saves the board's filter as it is when the dialog opens, as a new view or over `view`; once
// saved and still in the same scope, the board switches to that view and reloads its
// catalogues before this completes.
QCoro::Task<> showKnowledgeSaveView(QWidget* parent, ui::state::KnowledgeController& controller,
                                    native::SettingsCopy copy,
                                    std::optional<ui::state::KnowledgeView> view = std::nullopt);

}  // namespace quendrile::screens::knowledge
