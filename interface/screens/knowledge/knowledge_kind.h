// The kinds of knowledge records with their display texts: entity kinds (person, company,
// department) and custom field kinds, in the order the field editor offers them.
#pragma once

#include <QString>
#include <array>
#include <string_view>

#include "interface/native/copy_records.h"

namespace quendrile::screens::knowledge {

inline constexpr std::array<std::string_view, 3> kEntityKinds{"person", "company", "department"};
inline constexpr std::array<std::string_view, 7> kFieldKinds{
    "text", "number", "date", "single_select", "multi_select", "person", "company"};

// A select kind holds options: its name ends in "select".
inline bool isSelectKind(std::string_view kind) { return kind.ends_with("select"); }

// The display text of an entity or field kind; a kind the copy has no text for is shown as
// itself.
QString knowledgeKindLabel(const native::SettingsCopy& copy, std::string_view kind);

}  // namespace quendrile::screens::knowledge
