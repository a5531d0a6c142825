/*
 * Converts between stored values and the text that is shown or typed: days, tags, numbers, roles
 * and time zones. The functions share no state. Instants are milliseconds since the epoch and are
 * read in the local time zone, and the day and number parsers return nullopt for input they cannot
 * read.
 */
#include "interface/screens/knowledge/knowledge_values.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace quendrile::screens::knowledge {

using channel::Value;

namespace {

QString twoDigits(int number) { return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')); }

QDate localDayOf(std::int64_t instantMs) {
  return QDateTime::fromMSecsSinceEpoch(instantMs, Qt::LocalTime).date();
}

// The C locale reading numbers only as written: no group separators.
QLocale numberLocale() {
  // Rejecting separators makes "1,000" fail to parse instead of being read as a thousand.
  QLocale locale = QLocale::c();
  locale.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
  return locale;
}

}  // namespace

QDate firstPickableDay() { return QDate(1900, 1, 1); }
QDate lastPickableDay() { return QDate(2200, 1, 1); }

QString knowledgeDate(std::int64_t instantMs) {
  const QDate day = localDayOf(instantMs);
  return QString::number(day.year()) + QLatin1Char('-') + twoDigits(day.month()) +
         QLatin1Char('-') + twoDigits(day.day());
}

// Where a clock change skips midnight, Qt gives the first moment that exists on that day.
std::int64_t localMidnight(const QDate& day) {
  return day.startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
}

// Steps back one millisecond from the start of the next day. Adding 24 hours would miss on days
// that a clock change makes 23 or 25 hours long.
std::int64_t endOfDay(std::int64_t instantMs) {
  return localMidnight(localDayOf(instantMs).addDays(1)) - 1;
}

// Accepts exactly four, two and two ASCII digits: "2024-2-9" fails on length and "2023-02-30" on
// validity. The digits are tested one by one because toInt() alone would let a sign through.
std::optional<QDate> knowledgeDay(const QString& text) {
  if (text.size() != 10 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-')) {
    return std::nullopt;
  }
  for (qsizetype at : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[at] < QLatin1Char('0') || text[at] > QLatin1Char('9')) return std::nullopt;
  }
  const QDate day(text.left(4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt());
  if (!day.isValid()) return std::nullopt;
  return day;
}

// Keeps the order of first appearance and drops blanks and exact repeats: " a, b,,a" gives "a" and
// "b". Case counts, so "A" and "a" both stay.
std::vector<std::string> knowledgeTags(const QString& text) {
  std::vector<std::string> tags;
  for (const QString& piece : text.split(QLatin1Char(','))) {
    const std::string tag = piece.trimmed().toStdString();
    if (tag.empty() || std::find(tags.begin(), tags.end(), tag) != tags.end()) continue;
    tags.push_back(tag);
  }
  return tags;
}

QString knowledgeRoleLabel(const native::SettingsCopy& copy, std::string_view role) {
  static constexpr std::pair<std::string_view, std::string_view> keys[] = {
      {"own", "knowledge_own"},           {"client", "knowledge_client"},
      {"partner", "knowledge_partner"},   {"other", "knowledge_other"},
      {"internal", "knowledge_internal"}, {"external", "knowledge_external"},
  };
  for (const auto& [name, key] : keys) {
    if (name == role) return QString::fromStdString(copy.text(key));
  }
  return QString::fromStdString(copy.text("knowledge_unidentified"));
}

std::optional<Value> knowledgeNumber(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const QLocale locale = numberLocale();
  bool ok = false;
  // Integers are tried first, so "5" stays an integer and "5.5" becomes floating. A whole number
  // too large for 64 bits falls through to the floating form.
  const qlonglong integer = locale.toLongLong(trimmed, &ok);
  if (ok) return Value(static_cast<std::int64_t>(integer));
  const double decimal = locale.toDouble(trimmed, &ok);
  if (!ok || !std::isfinite(decimal)) return std::nullopt;
  return Value(decimal);
}

QString knowledgeValueText(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::text:
      return QString::fromStdString(value.asText());
    case Value::Kind::integer:
      return QString::number(value.asInt());
    case Value::Kind::floating:
      // The shortest digits that still read back as the same number.
      return numberLocale().toString(value.asDouble(), 'g', QLocale::FloatingPointShortest);
    case Value::Kind::boolean:
      return value.asBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
      return QString();
  }
}

KnowledgeZone knowledgeZoneAt(std::int64_t instantMs) {
  // The offset is the one in force at that instant, so summer and winter dates can differ.
  const int offsetSeconds =
      QDateTime::fromMSecsSinceEpoch(instantMs, Qt::LocalTime).offsetFromUtc();
  // Integer division truncates toward zero.
  return KnowledgeZone{knowledgeZoneName(QTimeZone::systemTimeZoneId(), offsetSeconds),
                       static_cast<std::int32_t>(offsetSeconds / 60)};
}

// Without a system zone name it builds one from the offset: 19800 seconds are 330 minutes and give
// "UTC+05:30". The sign is written apart, so -12600 gives "UTC-03:30".
std::string knowledgeZoneName(const QByteArray& systemZoneId, int offsetSeconds) {
  if (!systemZoneId.trimmed().isEmpty()) return systemZoneId.toStdString();
  const int minutes = offsetSeconds / 60;
  const int whole = std::abs(minutes);
  return QStringLiteral("UTC%1%2:%3")
      .arg(minutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
      .arg(twoDigits(whole / 60), twoDigits(whole % 60))
      .toStdString();
}

// The explicit markup stops Qt from guessing whether the text is rich; escaping keeps it literal,
// and pre-wrap keeps its spaces and line breaks.
QString knowledgePlainTooltip(const QString& text) {
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
         QStringLiteral("</p>");
}

}  // namespace quendrile::screens::knowledge
