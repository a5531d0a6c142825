/*
 * Builds dictation note ids from a device id and a row id, and reads a row id back only from ids
 * without a device part.
 */
#include "core/storage/src/note_ids.h"

#include <limits>

namespace quendrile::storage::note_ids {

namespace {
constexpr std::string_view kPrefix = "dictation-";
}

std::string dictation_note_id(std::string_view device_id, std::int64_t rowid) {
  std::string id(kPrefix);
  id += device_id;
  id += '-';
  id += std::to_string(rowid);
  return id;
}

std::optional<std::int64_t> legacy_dictation_rowid(std::string_view note_id) {
  if (!note_id.starts_with(kPrefix)) return std::nullopt;
  std::string_view digits = note_id.substr(kPrefix.size());
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    int digit = c - '0';
    // Tested before multiplying, since signed overflow is undefined: value * 10 + digit fits
    // exactly when value is at most (kMax - digit) / 10.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace quendrile::storage::note_ids
