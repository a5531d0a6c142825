// Reads arbitrary text as one of the knowledge records (chosen by the first byte). Whatever
// reads must write back to text that reads as the same record and writes the same bytes,
// and its sorted answer form must read back as the same record too. The pure checks run on
// every filter and classification that reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/knowledge/knowledge.h"

namespace {

namespace json = quendrile::json;
namespace k = quendrile::knowledge;

template <class T>
void round_trip(std::string_view text) {
  T record;
  try {
    record = json::from_text<T>(text);
  } catch (const json::Error& e) {
    if (!e.position()) std::abort();  // text failures are always positioned
    return;
  }
  const std::string written = T::json_record().to_text(record);
  const T again = json::from_text<T>(written);
  if (!(again == record)) std::abort();
  if (T::json_record().to_text(again) != written) std::abort();
  if (!(json::from_tree<T>(T::json_record().to_tree(record)) == record)) std::abort();
  // The buffered reader agrees with the text reader.
  if (!(json::from_held<T>(json::parse_held(text)) == record)) std::abort();
}

void check_filter(std::string_view text) {
  k::KnowledgeFilter filter;
  try {
    filter = k::filter_from_json(text);
  } catch (const json::Error&) {
    return;
  }
  (void)k::validate_filter(filter);
  k::Classification c;
  c.note_id = "n";
  for (const auto& p : filter.custom)
    if (p.value) c.custom_values[p.field_id] = *p.value;
  for (const auto& p : filter.custom) (void)k::predicate_holds(p, c.custom_values);
  (void)k::matches_classification(filter, c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 7) {
    case 0:
      round_trip<k::Classification>(text);
      break;
    case 1:
      round_trip<k::PersonRef>(text);
      break;
    case 2:
      round_trip<k::Entity>(text);
      break;
    case 3:
      round_trip<k::FieldDefinition>(text);
      break;
    case 4:
      round_trip<k::KnowledgeFilter>(text);
      check_filter(text);
      break;
    case 5:
      round_trip<k::SavedView>(text);
      break;
    case 6:
      round_trip<k::KnowledgeCursor>(text);
      try {
        (void)k::account(k::scope_from_json(text));
      } catch (const json::Error&) {
      } catch (const k::InvalidAccountScope&) {
      }
      break;
  }
  return 0;
}
