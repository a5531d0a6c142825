// The values the knowledge inputs share: calendar days of instants in the local zone (text,
// local midnight, end of day), tags from a typed text, role labels, numbers typed into fields,
// the zone of an instant, and tooltips that show names as they are.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interface/native/copy_records.h"
#include "platform/channel/value.h"

namespace quendrile::screens::knowledge {

// The first and the last day a date picker offers.
QDate firstPickableDay();
QDate lastPickableDay();

// The local calendar day of an instant (Unix milliseconds): the year as it is, then the month
// and the day as two digits, joined by hyphens ("2024-05-01").
QString knowledgeDate(std::int64_t instantMs);
// The first instant of a local calendar day: midnight, or the first minute after a
// daylight-saving change that skips midnight.
std::int64_t localMidnight(const QDate& day);
// The last millisecond of the local calendar day that holds the instant: one millisecond
// before the next day's first instant, so days of 23 or 25 hours come out right.
std::int64_t endOfDay(std::int64_t instantMs);
// A day written "YYYY-MM-DD" (four-digit year, two-digit month and day, a real date); none
// for any other text.
std::optional<QDate> knowledgeDay(const QString& text);

// The tags in a typed text: split at commas, trimmed, empties and repeats dropped (the first
// of a repeat keeps its place; letter case counts).
std::vector<std::string> knowledgeTags(const QString& text);

// The display text of a company or person role; any other text reads as unidentified.
QString knowledgeRoleLabel(const native::SettingsCopy& copy, std::string_view role);

// A typed number in the C locale: trimmed, a 64-bit integer, else a decimal; none for
// anything else and for numbers that are not finite.
std::optional<channel::Value> knowledgeNumber(const QString& text);
// A value as the text a field first shows: texts as they are, numbers in the C locale,
// Booleans as words; empty for anything else.
QString knowledgeValueText(const channel::Value& value);

// The local zone at an instant as the store keeps it: the zone's name and its offset from
// UTC in whole minutes (truncated toward zero).
struct KnowledgeZone {
  std::string timezone;
  std::int32_t utcOffsetMinutes = 0;
};
KnowledgeZone knowledgeZoneAt(std::int64_t instantMs);
// The system's zone id, or "UTC+hh:mm" / "UTC-hh:mm" of the offset when it names none.
std::string knowledgeZoneName(const QByteArray& systemZoneId, int offsetSeconds);

// A tooltip that shows `text` as it is: Qt would guess rich text from a name with tags in it.
QString knowledgePlainTooltip(const QString& text);

}  // namespace quendrile::screens::knowledge
