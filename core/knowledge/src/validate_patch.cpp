/*
 * Checks a classification patch before it is applied, and provides the date and custom value tests
 * that go with it. check_patch runs from cheap to costly: counts first, then the time zone pair,
 * then the references, which are looked up through the caller's PatchLookups. It stops at the
 * first failure and returns its text; no value means the patch passed. The custom value test
 * settles the kinds that need no entity and leaves person and company values undecided.
 */
#include <array>
#include <string>
#include <string_view>

#include "core/knowledge/checks.h"
#include "core/unicode/white_space.h"

namespace quendrile::knowledge {
namespace {

constexpr std::size_t kMaxEntries = 100;
constexpr std::size_t kMaxTimeZoneBytes = 64;
// 840 minutes are 14 hours; the bound applies in both directions and is itself allowed.
constexpr std::int32_t kMaxOffsetMinutes = 840;
constexpr std::size_t kMaxTagBytes = 64;
constexpr std::size_t kMaxTextValueBytes = 4096;
constexpr std::size_t kMaxSelections = 100;

// Roles are compared exactly, so "Internal" is not accepted for "internal".
constexpr std::array<std::string_view, 3> kPersonRoles = {"internal", "external", "unidentified"};
constexpr std::array<std::string_view, 4> kCompanyRoles = {"own", "client", "partner", "other"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& words, std::string_view word) {
  for (const std::string_view w : words)
    if (w == word) return true;
  return false;
}

// Not blank, free of NUL and at most `max_bytes` long.
bool usable_text(std::string_view text, std::size_t max_bytes) {
  return !unicode::is_blank(text) && text.size() <= max_bytes &&
         text.find('\0') == std::string_view::npos;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal value of a run of ASCII digits; none when any byte is not a digit (a sign
// included).
std::optional<int> digits_number(std::string_view text) {
  // An empty run gives 0, and overflow is not tested. The date check passes runs of two or four
  // digits, so the value stays at or below 9999.
  int value = 0;
  for (const char c : text) {
    if (!is_digit(c)) return std::nullopt;
    // "2026" builds up as 2, 20, 202, 2026.
    value = value * 10 + (c - '0');
  }
  return value;
}

int days_in_month(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // By this rule 2024 and 2000 are leap years, while 1900 is not, being divisible by 100 but not
  // by 400.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month indexes the table directly, so the caller must have checked that it is 1 to 12.
  return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

bool is_option_id(const FieldDefinition& definition, const json::Tree& value) {
  if (!value.is_string()) return false;
  const std::string& id = value.get_ref<const std::string&>();
  // The archived flag is not consulted, so an archived option's id still counts.
  for (const FieldOption& option : definition.options)
    if (option.id == id) return true;
  return false;
}

}  // namespace

bool is_calendar_date(std::string_view text) {
  // The length is tested first, which keeps the index and substr calls that follow within the
  // text.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  const auto year = digits_number(text.substr(0, 4));
  const auto month = digits_number(text.substr(5, 2));
  const auto day = digits_number(text.substr(8, 2));
  if (!year || !month || !day) return false;
  // Must come before the day test, because days_in_month indexes by month. "2023-02-29" gets past
  // this line and fails on the next, with 29 against 28 days.
  if (*month < 1 || *month > 12) return false;
  return *day >= 1 && *day <= days_in_month(*year, *month);
}

namespace detail {

// True and false are final answers; no value means that the kind refers to an entity and the
// caller has to look it up.
std::optional<bool> custom_value_fits_without_entities(const FieldDefinition& definition,
                                                       const json::Tree& value) {
  switch (definition.kind) {
    case FieldKind::Text:
      return value.is_string() && value.get_ref<const std::string&>().size() <= kMaxTextValueBytes;
    case FieldKind::Number:
      return value.is_number();
    case FieldKind::Date:
      return value.is_string() && is_calendar_date(value.get_ref<const std::string&>());
    case FieldKind::SingleSelect:
      return is_option_id(definition, value);
    case FieldKind::MultiSelect: {
      // An empty array fits, and the same option may appear more than once, as elements are not
      // compared with each other.
      if (!value.is_array() || value.size() > kMaxSelections) return false;
      for (const json::Tree& element : value)
        if (!is_option_id(definition, element)) return false;
      return true;
    }
    case FieldKind::Person:
    case FieldKind::Company:
      return std::nullopt;
  }
  // Reached when the kind holds a number that matches no enumerator; such a value does not fit.
  return false;
}

}  // namespace detail

Refusal check_patch(const ClassificationPatch& patch, PatchLookups& lookups) {
  // The counts come before the loops, so they also bound how many lookups one patch can cause.
  if (patch.people.size() > kMaxEntries) return "more than 100 people";
  if (patch.companies.size() > kMaxEntries) return "more than 100 companies";
  if (patch.department_ids.size() > kMaxEntries) return "more than 100 departments";
  if (patch.tags && patch.tags->size() > kMaxEntries) return "more than 100 tags";
  if (patch.custom_values.size() > kMaxEntries) return "more than 100 custom values";

  if (patch.timezone && !usable_text(*patch.timezone, kMaxTimeZoneBytes))
    return "time zone blank, over 64 bytes or holding NUL";
  // Both or neither: an offset without a zone is refused, and so is a zone without an offset.
  if (patch.utc_offset_minutes.has_value() != patch.timezone.has_value())
    return "offset and time zone not given together";
  if (patch.utc_offset_minutes && (*patch.utc_offset_minutes < -kMaxOffsetMinutes ||
                                   *patch.utc_offset_minutes > kMaxOffsetMinutes))
    return "offset outside -840 to 840";

  for (const PersonRef& person : patch.people) {
    // The role is tested before any lookup, so an entry with both a bad role and an unknown id is
    // reported for its role.
    if (!one_of(kPersonRoles, person.role)) return "unknown person role";
    if (!lookups.has_entity(person.entity_id, EntityKind::Person)) return "unknown person";
    // Company and department of a person are optional; when given, each must exist as an entity of
    // its own kind.
    if (person.company_id && !lookups.has_entity(*person.company_id, EntityKind::Company))
      return "unknown company of a person";
    if (person.department_id && !lookups.has_entity(*person.department_id, EntityKind::Department))
      return "unknown department of a person";
  }
  for (const CompanyRef& company : patch.companies) {
    if (!one_of(kCompanyRoles, company.role)) return "unknown company role";
    if (!lookups.has_entity(company.entity_id, EntityKind::Company)) return "unknown company";
  }
  for (const std::string& department : patch.department_ids)
    if (!lookups.has_entity(department, EntityKind::Department)) return "unknown department";
  // Absent tags are skipped, while a present but empty list passes with nothing to test.
  if (patch.tags)
    for (const std::string& tag : *patch.tags)
      if (!usable_text(tag, kMaxTagBytes)) return "tag blank, over 64 bytes or holding NUL";
  for (const auto& [field_id, value] : patch.custom_values)
    if (!lookups.accepts_custom_value(field_id, value)) return "custom value not accepted";
  return std::nullopt;
}

}  // namespace quendrile::knowledge
