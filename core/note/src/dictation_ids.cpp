/*
 * Builds note ids from a prefix, a device id, a dash and a row number, and reads the row number
 * back. A second reader takes ids whose number directly follows the prefix; both readers end in
 * the same strict digit parser.
 */
#include "core/note/dictation_ids.h"

#include <limits>

namespace quendrile::note {
namespace {

constexpr std::string_view kPrefix = "dictation-";

// At least one ASCII digit and nothing else; leading zeros allowed; absent
// above the signed 64-bit range.
std::optional<std::int64_t> read_digits(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying so the result cannot pass kMax: after 922337203685477580 a digit 7
    // is accepted and an 8 refused.
    if (value > (kMax - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return static_cast<std::int64_t>(value);
}

}  // namespace

std::string dictation_note_id(std::string_view device_id, std::int64_t rowid) {
  std::string id(kPrefix);
  id += device_id;
  id += '-';
  id += std::to_string(rowid);
  return id;
}

std::optional<std::int64_t> dictation_history_rowid(std::string_view note_id,
                                                    std::string_view device_id) {
  // With an empty device id, "dictation--5" would otherwise read as row 5.
  if (device_id.empty()) return std::nullopt;
  if (!note_id.starts_with(kPrefix)) return std::nullopt;
  std::string_view rest = note_id.substr(kPrefix.size());
  if (!rest.starts_with(device_id)) return std::nullopt;
  rest.remove_prefix(device_id.size());
  // The dash stops a device id from matching a longer one: for device "a", "dictation-ab-5" fails
  // here.
  if (!rest.starts_with('-')) return std::nullopt;
  rest.remove_prefix(1);
  return read_digits(rest);
}

// Ids made by dictation_note_id are refused, since the dash before their row number is not a
// digit.
std::optional<std::int64_t> legacy_dictation_rowid(std::string_view note_id) {
  if (!note_id.starts_with(kPrefix)) return std::nullopt;
  return read_digits(note_id.substr(kPrefix.size()));
}

}  // namespace quendrile::note
