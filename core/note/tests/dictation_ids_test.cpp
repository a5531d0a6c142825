/*
 * Pins the text form of dictation note ids in both directions. The builder joins a device id and a
 * row number into the current form; one parser takes that form apart again with the device id as a
 * key, and another accepts only the legacy form, which has no device in it. Both forms begin with
 * `dictation-`, so the tables and the round trip also check that ids of one form are refused by
 * the parser of the other.
 */
#include "core/note/dictation_ids.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quendrile::note {
namespace {

TEST(DictationIds, FormsTheCurrentId) {
  EXPECT_EQ(dictation_note_id("dev-1", 42), "dictation-dev-1-42");
  EXPECT_EQ(dictation_note_id("dev-1", -5), "dictation-dev-1--5");
  // With an empty device the two separators meet. The reader below refuses this same id for an
  // empty device, so such an id cannot be read back.
  EXPECT_EQ(dictation_note_id("", 5), "dictation--5");
  EXPECT_EQ(dictation_note_id("dev-0a1b", 9223372036854775807),
            "dictation-dev-0a1b-9223372036854775807");
}

struct HistoryCase {
  std::string note_id;
  std::string device_id;
  std::optional<std::int64_t> rowid;
};

TEST(DictationIds, ReadsTheHistoryRowBack) {
  // The device id must match as a whole and the rest must be digits only. Leading zeros do not
  // count against the range: 23 digits ending in 42 read as 42, while 9223372036854775808, one
  // above the int64 maximum, gives no row.
  const HistoryCase cases[] = {
      {"dictation-dev-1-42", "dev-1", 42},
      {"dictation-dev-1-42", "dev", std::nullopt},  // 1-42 is not only digits
      {"dictation-dev-1-42", "dev-12", std::nullopt},
      {"dictation-dev-1-42", "", std::nullopt},
      {"dictation--5", "", std::nullopt},
      {"dictation-dev-1-007", "dev-1", 7},
      {"dictation-dev-1-0", "dev-1", 0},
      {"dictation-dev-1", "dev-1", std::nullopt},
      {"dictation-dev-1-", "dev-1", std::nullopt},
      {"dictation-dev-1-+7", "dev-1", std::nullopt},
      {"dictation-dev-1--7", "dev-1", std::nullopt},
      {"dictation-dev-1-7x", "dev-1", std::nullopt},
      {"dictation-dev-1- 7", "dev-1", std::nullopt},
      {"dictation-dev-1-9223372036854775807", "dev-1", 9223372036854775807},
      {"dictation-dev-1-9223372036854775808", "dev-1", std::nullopt},
      {"dictation-dev-1-99999999999999999999999", "dev-1", std::nullopt},
      {"dictation-dev-1-00000000000000000000042", "dev-1", 42},
      {"Dictation-dev-1-42", "dev-1", std::nullopt},
      {"dictation-42", "dev-1", std::nullopt},
      {"xdictation-dev-1-42", "dev-1", std::nullopt},
  };
  for (const HistoryCase& c : cases) {
    EXPECT_EQ(dictation_history_rowid(c.note_id, c.device_id), c.rowid)
        << c.note_id << " with " << c.device_id;
  }
}

TEST(DictationIds, RoundTripsEveryNonNegativeRow) {
  for (const std::int64_t rowid : {std::int64_t{0}, std::int64_t{1}, std::int64_t{123456789},
                                   std::int64_t{9223372036854775807}}) {
    // Hyphens inside or at the end of a device id must not confuse the reader: device "-" with row
    // 0 forms "dictation---0" and still reads back as 0.
    for (const char* device : {"dev-1", "dev-0123456789abcdef01234567", "-", "a-b-"}) {
      EXPECT_EQ(dictation_history_rowid(dictation_note_id(device, rowid), device), rowid)
          << device << " " << rowid;
      EXPECT_EQ(legacy_dictation_rowid(dictation_note_id(device, rowid)), std::nullopt);
    }
  }
}

TEST(DictationIds, ReadsTheLegacyForm) {
  const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
      {"dictation-42", 42},
      {"dictation-0", 0},
      {"dictation-00042", 42},
      {"dictation-9223372036854775807", 9223372036854775807},
      {"dictation-", std::nullopt},
      {"dictation-4a", std::nullopt},
      {"dictation-+4", std::nullopt},
      {"dictation--4", std::nullopt},
      {"dictation- 4", std::nullopt},
      {"dictation-dev-1-42", std::nullopt},
      {"dictation-9223372036854775808", std::nullopt},
      {"Dictation-42", std::nullopt},
      {"dictation42", std::nullopt},
  };
  for (const auto& [id, rowid] : cases) EXPECT_EQ(legacy_dictation_rowid(id), rowid) << id;
}

}  // namespace
}  // namespace quendrile::note
