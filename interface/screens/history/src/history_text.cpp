/*
 * Turns history entries and the plan's texts into what the history screen shows, and decides which
 * entries match a search and whether an opened one still stands. The functions keep no state:
 * time, query, user and copy texts come in as arguments. Only writeDiff() changes something it is
 * given, the document behind its cursor.
 */
#include "interface/screens/history/history_text.h"

#include <QColor>
#include <QDateTime>
#include <QTextCharFormat>
#include <QTextCursor>
#include <chrono>

#include "interface/state/settings_copy.h"

namespace quendrile::screens::history {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Pads to two digits, so 3 becomes "03".
QString padded(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

}  // namespace

QString withCount(const native::SettingsCopy& copy, const char* key, std::int64_t count) {
  return qt(ui::state::filledCopy(copy, key, "{count}", std::to_string(count)));
}

QString relativeTime(std::int64_t createdAt, dispatch::WallTime now,
                     const native::SettingsCopy& copy) {
  using std::chrono::microseconds;
  const std::int64_t nowMicros =
      std::chrono::duration_cast<microseconds>(now.time_since_epoch()).count();
  // Seconds are scaled to microseconds to match the clock. An entry dated after now gives a
  // negative value and reads as just now.
  const std::int64_t elapsed = nowMicros - createdAt * 1'000'000;
  const std::int64_t minutes = elapsed / 60'000'000;
  const std::int64_t hours = elapsed / 3'600'000'000;
  const std::int64_t days = elapsed / 86'400'000'000;
  // The divisions cut off the remainder and the checks go from small to large unit. After 90
  // minutes, minutes is 90, hours 1 and days 0, so the hours text is used with 1. From 7 full days
  // on, the date is shown.
  if (minutes < 1) return qt(copy.text("history_just_now"));
  if (hours < 1) return withCount(copy, "history_ago_minutes", minutes);
  if (days < 1) return withCount(copy, "history_ago_hours", hours);
  if (days < 7) return withCount(copy, "history_ago_days", days);
  const QDate date = QDateTime::fromSecsSinceEpoch(createdAt).toLocalTime().date();
  return QString::number(date.year()) + QLatin1Char('-') + padded(date.month()) + QLatin1Char('-') +
         padded(date.day());
}

std::vector<const native::HistoryEntry*> listedEntries(
    const std::vector<native::HistoryEntry>& history, const QString& query) {
  const QString wanted = query.trimmed().toLower();
  std::vector<const native::HistoryEntry*> listed;
  for (const native::HistoryEntry& entry : history) {
    // The pointers lead into the caller's list, so they hold only while that list is unchanged.
    // The query " Report " finds "quarterly report".
    if (wanted.isEmpty() || qt(entry.text).toLower().contains(wanted)) listed.push_back(&entry);
  }
  return listed;
}

QString countLabel(std::size_t count, const native::SettingsCopy& copy) {
  return qt(ui::state::countedCopy(copy, "history_count_one", "history_count_many",
                                   static_cast<std::int64_t>(count)));
}

QString modeLabel(const std::string& mode, const native::SettingsCopy& copy) {
  for (const native::CopyOption& option : copy.processingOptions) {
    if (option.value == mode) return qt(option.label);
  }
  return qt(mode);
}

bool hasRemovedWords(const native::HistoryEntry& entry) {
  // Without a raw text there is no original to offer, whatever the diff holds.
  if (!entry.raw) return false;
  for (const native::HistoryDiffPart& part : entry.diff) {
    if (part.isCut()) return true;
  }
  return false;
}

bool entryStillShown(const std::vector<native::HistoryEntry>& history, std::int64_t id,
                     const std::string& text, const std::optional<std::string>& openedFor,
                     const std::optional<std::string>& signedIn) {
  // Two empty optionals compare equal, so an entry opened with nobody signed in stands until
  // someone signs in.
  if (openedFor != signedIn) return false;
  for (const native::HistoryEntry& entry : history) {
    // The id alone isn't enough: an entry whose text has changed counts as gone.
    if (entry.id == id) return entry.text == text;
  }
  return false;
}

void writeDiff(QTextCursor& cursor, const std::vector<native::HistoryDiffPart>& parts,
               const QColor& text, const QColor& muted) {
  // Each insert names its format, so the strike-out can't carry over into the next part.
  QTextCharFormat plain;
  plain.setForeground(text);
  QTextCharFormat struck;
  struck.setForeground(muted);
  struck.setFontStrikeOut(true);
  for (const native::HistoryDiffPart& part : parts) {
    const QString whole = qt(part.text);
    if (!part.isCut()) {
      cursor.insertText(whole, plain);
      continue;
    }
    // For " um " start is 1 and end is 3: a plain space, a struck "um", a plain space. For a part
    // of two spaces both are 2, so the first insert writes it all and the other two are skipped.
    qsizetype start = 0;
    while (start < whole.size() && whole.at(start).isSpace()) ++start;
    qsizetype end = whole.size();
    while (end > start && whole.at(end - 1).isSpace()) --end;
    if (start > 0) cursor.insertText(whole.left(start), plain);
    if (end > start) cursor.insertText(whole.mid(start, end - start), struck);
    if (end < whole.size()) cursor.insertText(whole.mid(end), plain);
  }
}

}  // namespace quendrile::screens::history
