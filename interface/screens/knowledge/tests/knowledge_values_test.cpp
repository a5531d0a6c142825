// The shared value functions as tables: tags, day texts, role labels, typed numbers, zone
// names, and local midnight and end of day on days whose length daylight saving changes.
#include "interface/screens/knowledge/knowledge_values.h"

#include <gtest/gtest.h>

#include "interface/screens/knowledge/tests/zone_scope.h"
#include "interface/state/tests/value_printing.h"

namespace quendrile::screens::knowledge::testing {
namespace {

using channel::Value;
using Tags = std::vector<std::string>;

// Order and case both matter. "x, Y,x , y ,X,Y" gives x, Y, y, X: the second x and the second Y
// go, each tag keeps the place of its first appearance, and Y and y count as two tags.
TEST(KnowledgeTags, SplitTrimAndDropEmptiesAndRepeats) {
  const std::pair<const char*, Tags> cases[] = {
      {"", {}},
      {" , ,,  ,", {}},
      {"  one  ", {"one"}},
      {"a, b", {"a", "b"}},
      {"a,,b", {"a", "b"}},
      {"x, Y,x , y ,X,Y", {"x", "Y", "y", "X"}},
      {"later, first, later", {"later", "first"}},
      {"two words, \ttabbed\t", {"two words", "tabbed"}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(knowledgeTags(QString::fromUtf8(text)), expected) << '"' << text << '"';
  }
}

TEST(KnowledgeDate, PadsMonthAndDayAndKeepsTheYearAsItIs) {
  // Pins the zone so that the expected dates do not depend on the computer running the test.
  const ZoneScope utc("UTC");
  // Only month and day are padded: March of the year 999 gives "999-03-04", with a three-digit
  // year.
  const std::pair<std::int64_t, const char*> cases[] = {
      {utcMs(2024, 5, 1), "2024-05-01"},
      {utcMs(2024, 12, 9, 23, 59, 59, 999), "2024-12-09"},
      {utcMs(1900, 1, 1), "1900-01-01"},
      {utcMs(999, 3, 4, 12), "999-03-04"},
      {0, "1970-01-01"},
  };
  for (const auto& [instant, expected] : cases) {
    EXPECT_EQ(knowledgeDate(instant).toStdString(), expected) << instant;
  }
  // Nested in the UTC scope. Destruction runs in reverse order, so this one puts UTC back first
  // and the outer one then restores the zone of the test run. At 23:30 UTC Berlin, one hour ahead,
  // already has 00:30 on the 31st.
  const ZoneScope berlin("Europe/Berlin");
  EXPECT_EQ(knowledgeDate(utcMs(2024, 3, 30, 23, 30)).toStdString(), "2024-03-31")
      << "the local day, not the UTC one";
}

// The form is strict: four, two and two digits with hyphens and nothing around them. "+024-02-09"
// has the right length and would pass a number parser that takes a sign, so it proves that digits
// are required. "2023-02-29" has the right form but is no day of that year.
TEST(KnowledgeDay, ReadsOnlyWholeCalendarDays) {
  const std::pair<const char*, QDate> cases[] = {
      {"2024-02-29", QDate(2024, 2, 29)},
      {"1900-01-01", QDate(1900, 1, 1)},
      {"2023-02-29", QDate()},
      {"2024-2-09", QDate()},
      {"2024-02-9", QDate()},
      {" 2024-02-09", QDate()},
      {"2024/02/09", QDate()},
      {"+024-02-09", QDate()},
      {"", QDate()},
      {"2024-13-01", QDate()},
  };
  for (const auto& [text, expected] : cases) {
    const std::optional<QDate> day = knowledgeDay(QString::fromUtf8(text));
    // An invalid QDate in the table stands for "no day expected". The assertion has to come before
    // the dereference, since reading an empty optional is undefined.
    if (expected.isValid()) {
      ASSERT_TRUE(day.has_value()) << text;
      EXPECT_EQ(*day, expected) << text;
    } else {
      EXPECT_FALSE(day.has_value()) << text;
    }
  }
}

// Roles match by exact, case-sensitive text, so "Own" falls back just as "boss" and the empty text
// do. Comparing with the copy's own text for the key leaves the wording free to change.
TEST(KnowledgeRoleLabel, NamesTheSixRolesAndReadsAnythingElseAsUnidentified) {
  const native::SettingsCopy copy;
  const std::pair<const char*, const char*> cases[] = {
      {"own", "knowledge_own"},
      {"client", "knowledge_client"},
      {"partner", "knowledge_partner"},
      {"other", "knowledge_other"},
      {"internal", "knowledge_internal"},
      {"external", "knowledge_external"},
      {"unidentified", "knowledge_unidentified"},
      {"", "knowledge_unidentified"},
      {"Own", "knowledge_unidentified"},
      {"boss", "knowledge_unidentified"},
  };
  for (const auto& [role, key] : cases) {
    EXPECT_EQ(knowledgeRoleLabel(copy, role).toStdString(), copy.text(key)) << role;
  }
}

// The integer reading goes first, so "12" stays an integer while "1.0" becomes a decimal.
// 9223372036854775807 is the largest 64-bit integer; one more no longer fits and is read as the
// decimal 2^63. "1e999" overflows a double and is refused like "inf" and "nan". A comma is neither
// a decimal point nor a group separator.
TEST(KnowledgeNumber, ReadsIntegersThenDecimalsInTheCLocale) {
  const std::pair<const char*, std::optional<Value>> cases[] = {
      {" 12 ", Value(12)},
      {"12", Value(12)},
      {"-3", Value(-3)},
      {"+4", Value(4)},
      {"1.5", Value(1.5)},
      {"1.0", Value(1.0)},
      {".5", Value(0.5)},
      {"1e3", Value(1000.0)},
      {"9223372036854775807", Value(std::int64_t{9223372036854775807})},
      {"9223372036854775808", Value(9223372036854775808.0)},
      {"abc", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"-inf", std::nullopt},
      {"1e999", std::nullopt},
      {"1,5", std::nullopt},
      {"1,000", std::nullopt},
      {"12abc", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(knowledgeNumber(QString::fromUtf8(text)), expected) << '"' << text << '"';
  }
}

TEST(KnowledgeValueText, ShowsTextsNumbersAndBooleans) {
  const std::pair<Value, const char*> cases[] = {
      {Value("a b"), "a b"}, {Value(12), "12"},      {Value(1.5), "1.5"}, {Value(true), "true"},
      {Value(), ""},         {Value::list({1}), ""}, {Value(0.1), "0.1"}, {Value(-2.0), "-2"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(knowledgeValueText(value).toStdString(), expected) << describe(value);
  }
}

// An id of blanks counts as missing. The sign belongs to the whole offset: -12600 seconds is three
// and a half hours west, "UTC-03:30". Seconds are dropped, so 45 * 60 + 30 gives "UTC+00:45".
TEST(KnowledgeZoneName, TheSystemIdElseTheOffset) {
  const std::tuple<const char*, int, const char*> cases[] = {
      {"Europe/Berlin", 3600, "Europe/Berlin"},
      {"", 3600, "UTC+01:00"},
      {"", -10800, "UTC-03:00"},
      {"", 19800, "UTC+05:30"},
      {"", -12600, "UTC-03:30"},
      {"", 0, "UTC+00:00"},
      {"  ", 45 * 60 + 30, "UTC+00:45"},
  };
  for (const auto& [id, offset, expected] : cases) {
    EXPECT_EQ(knowledgeZoneName(QByteArray(id), offset), expected) << id << " " << offset;
  }
}

// Local midnight and end of day of one day; the next day's midnight one millisecond later.
struct DayCase {
  const char* zone;
  QDate day;
  std::int64_t midnight;
  // Inclusive: the last millisecond that still belongs to the day.
  std::int64_t end;
  std::int32_t offsetMinutes;  // at the first instant
};

TEST(LocalDays, MidnightAndEndOfDayFollowTheLocalCalendar) {
  const DayCase cases[] = {
      // Summer time starts at 02:00: a day of 23 hours.
      {"Europe/Berlin", QDate(2024, 3, 31), utcMs(2024, 3, 30, 23),
       utcMs(2024, 3, 31, 21, 59, 59, 999), 60},
      // Summer time ends at 03:00: a day of 25 hours.
      {"Europe/Berlin", QDate(2024, 10, 27), utcMs(2024, 10, 26, 22),
       utcMs(2024, 10, 27, 22, 59, 59, 999), 120},
      // Summer time starts at midnight: the day begins at 01:00 and has 23 hours.
      {"America/Sao_Paulo", QDate(2018, 11, 4), utcMs(2018, 11, 4, 3),
       utcMs(2018, 11, 5, 1, 59, 59, 999), -120},
      {"UTC", QDate(2024, 2, 29), utcMs(2024, 2, 29), utcMs(2024, 2, 29, 23, 59, 59, 999), 0},
  };
  for (const DayCase& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.day.toString(Qt::ISODate).toStdString());
    // Must stand before the local-time calls below; it ends with each pass, so no case inherits
    // the zone of the one before.
    const ZoneScope zone(c.zone);
    const std::int64_t midnight = localMidnight(c.day);
    EXPECT_EQ(midnight, c.midnight);
    EXPECT_EQ(endOfDay(midnight), c.end);
    EXPECT_EQ(endOfDay(c.end), c.end) << "the last millisecond ends its own day";
    // Five hours in, both Berlin days have passed their clock change, so the end must come from
    // the calendar and not from adding 24 hours.
    EXPECT_EQ(endOfDay(c.midnight + 5 * 3600 * 1000), c.end);
    EXPECT_EQ(knowledgeDate(midnight), c.day.toString(Qt::ISODate));
    EXPECT_EQ(knowledgeDate(c.end), c.day.toString(Qt::ISODate));
    EXPECT_EQ(knowledgeDate(c.end + 1), c.day.addDays(1).toString(Qt::ISODate));
    EXPECT_EQ(localMidnight(c.day.addDays(1)), c.end + 1);
    // The offset is the one at the given instant: 60 for Berlin on 31 March, although that day
    // ends at 120.
    const KnowledgeZone at = knowledgeZoneAt(midnight);
    EXPECT_EQ(at.timezone, c.zone);
    EXPECT_EQ(at.utcOffsetMinutes, c.offsetMinutes);
  }
}

// -03:06:28 is 186 minutes and 28 seconds west, so truncation gives -186 where rounding down would
// give -187.
TEST(LocalDays, OffsetsWithSecondsAreTruncatedTowardZero) {
  // Local mean times of 1900: +00:19:32 in Amsterdam, -03:06:28 in Sao Paulo.
  const std::tuple<const char*, std::int32_t> cases[] = {
      {"Europe/Amsterdam", 19},
      {"America/Sao_Paulo", -186},
  };
  for (const auto& [zone, minutes] : cases) {
    const ZoneScope scope(zone);
    EXPECT_EQ(knowledgeZoneAt(localMidnight(QDate(1900, 6, 1))).utcOffsetMinutes, minutes) << zone;
  }
}

// Escaped text shows its tags literally instead of being styled by Qt's rich text, and pre-wrap
// keeps spaces and line breaks as they are.
TEST(KnowledgePlainTooltip, EscapesMarkup) {
  EXPECT_EQ(knowledgePlainTooltip("<b>Ann</b> & Co").toStdString(),
            "<p style=\"white-space:pre-wrap\">&lt;b&gt;Ann&lt;/b&gt; &amp; Co</p>");
}

}  // namespace
}  // namespace quendrile::screens::knowledge::testing
