/*
 * Turns a kind string, of an entity or of a field, into display text by a linear search of a fixed
 * key table. A kind that the table lacks is shown as its own raw text, so "foo" stays "foo".
 */
#include "interface/screens/knowledge/knowledge_kind.h"

#include <utility>

namespace quendrile::screens::knowledge {

QString knowledgeKindLabel(const native::SettingsCopy& copy, std::string_view kind) {
  static constexpr std::pair<std::string_view, std::string_view> keys[] = {
      {"person", "knowledge_people"},
      {"company", "knowledge_companies"},
      {"department", "knowledge_departments"},
      {"text", "knowledge_text"},
      {"number", "knowledge_number"},
      {"date", "knowledge_date"},
      {"single_select", "knowledge_single_select"},
      {"multi_select", "knowledge_multi_select"},
  };
  for (const auto& [name, key] : keys) {
    if (name == kind) return QString::fromStdString(copy.text(key));
  }
  return QString::fromUtf8(kind.data(), static_cast<qsizetype>(kind.size()));
}

}  // namespace quendrile::screens::knowledge
