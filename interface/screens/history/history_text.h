// The rules of the dictation history screen as plain functions: relative times, the search,
// the count and mode labels, removed words, when an open entry is still the one shown, and
// the diff drawn with text formats (never markup, so dictated text shows as typed).
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interface/native/copy_records.h"
#include "interface/native/store_records.h"
#include "platform/dispatch/clock.h"

class QColor;
class QTextCursor;

namespace quendrile::screens::history {

// "Just now", "{count} min ago", "{count} h ago", "{count} d ago", else the local date as
// year-MM-dd, for an entry created at `createdAt` (Unix seconds) seen at `now`.
QString relativeTime(std::int64_t createdAt, dispatch::WallTime now,
                     const native::SettingsCopy& copy);

// The entries whose final text contains the query (trimmed, compared lower-cased); every entry
// for an empty query. The list's order is kept.
std::vector<const native::HistoryEntry*> listedEntries(
    const std::vector<native::HistoryEntry>& history, const QString& query);

// "1 dictation" or "{count} dictations" for `count` listed entries.
QString countLabel(std::size_t count, const native::SettingsCopy& copy);

// The label of the processing option named `mode`, else the mode word itself.
QString modeLabel(const std::string& mode, const native::SettingsCopy& copy);

// The entry keeps its raw text and the clean-up cut at least one part of it.
bool hasRemovedWords(const native::HistoryEntry& entry);

// The entry a detail dialog was opened for is still shown: the same user is signed in (none
// and none are the same) and the history still holds the entry with the same final text.
bool entryStillShown(const std::vector<native::HistoryEntry>& history, std::int64_t id,
                     const std::string& text, const std::optional<std::string>& openedFor,
                     const std::optional<std::string>& signedIn);

// Writes the parts at the cursor: every part as it is, except that the words of a cut part
// are struck out in `muted` (the white space around them stays plain).
void writeDiff(QTextCursor& cursor, const std::vector<native::HistoryDiffPart>& parts,
               const QColor& text, const QColor& muted);

// The copy text of `key` with every "{count}" replaced by `count`.
QString withCount(const native::SettingsCopy& copy, const char* key, std::int64_t count);

}  // namespace quendrile::screens::history
