/*
 * Turns a note, the entity catalogue and the board's context into the plain values a card shows.
 * boardCard() gathers them from the smaller functions before it, and cardAccessibleName() later
 * joins a finished card into one line of text. copiedText() and cutToBytes() stand apart: one
 * works on a raw note, the other on any string. The functions keep no state between calls.
 */
#include "interface/screens/board/board_rules.h"

#include <algorithm>
#include <unordered_set>

#include "interface/screens/knowledge/knowledge_values.h"

namespace quendrile::screens::board {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// The "entity_id" of every map in the list `key` of the classification.
void collectEntityIds(const channel::Value::Map& values, const char* key,
                      std::unordered_set<std::string>& ids) {
  const auto found = values.find(key);
  if (found == values.end() || !found->second.isList()) return;
  for (const channel::Value& entry : found->second.asList()) {
    if (const channel::Value* id = entry.find("entity_id"); id != nullptr && id->isText())
      ids.insert(id->asText());
  }
}

}  // namespace

// A meeting or mobile capture is named after its recording if that title is known. An origin with
// no case of its own is shown as it is stored.
QString originLabel(const std::string& origin, const native::SettingsCopy& copy,
                    const std::optional<std::string>& recordingTitle) {
  if (origin == "meeting" || origin == "mobile_capture") {
    return recordingTitle ? qt(*recordingTitle) : qt(copy.text("pane_board"));
  }
  if (origin == "quicknote") return qt(copy.text("board_quicknote"));
  return qt(origin);
}

SyncBadge syncBadge(const native::NoteSummary& summary, const std::string& userId, bool canSync) {
  if (summary.syncState == "pending") {
    // A pending note counts as pending only for a user who owns it and can sync; otherwise it is
    // local only. The empty test keeps an empty user id from matching an empty owner.
    const bool ours = canSync && !userId.empty() && summary.syncOwner == userId;
    return ours ? SyncBadge::pending : SyncBadge::localOnly;
  }
  if (summary.syncState == "local_only") return SyncBadge::localOnly;
  if (summary.syncState == "conflict") return SyncBadge::conflict;
  return SyncBadge::none;
}

QString syncBadgeText(SyncBadge badge, const native::SettingsCopy& copy) {
  switch (badge) {
    case SyncBadge::pending:
      return qt(copy.text("board_pending"));
    case SyncBadge::localOnly:
      return qt(copy.text("board_local_only"));
    case SyncBadge::conflict:
      return qt(copy.text("board_conflict"));
    case SyncBadge::none:
      break;
  }
  return {};
}

// The ids go into a set, so an entity named twice gives one label, and the labels follow the
// catalogue's order, not the note's. An id without an entity gives no label. Tags come last and
// are not checked against the entity names.
QStringList classificationLabels(const ui::state::KnowledgeItem& item,
                                 const std::vector<ui::state::KnowledgeEntity>& entities) {
  const channel::Value::Map& values = item.classification.values;
  std::unordered_set<std::string> ids;
  collectEntityIds(values, "people", ids);
  collectEntityIds(values, "companies", ids);
  // Departments are a plain list of ids, not maps with an "entity_id".
  if (const auto departments = values.find("department_ids");
      departments != values.end() && departments->second.isList()) {
    for (const channel::Value& id : departments->second.asList()) {
      if (id.isText()) ids.insert(id.asText());
    }
  }
  QStringList labels;
  if (!ids.empty()) {
    for (const ui::state::KnowledgeEntity& entity : entities) {
      if (ids.contains(entity.id)) labels.push_back(qt(entity.name));
    }
  }
  for (const std::string& tag : item.classification.tags()) labels.push_back(qt(tag));
  return labels;
}

QString classificationDate(const ui::state::KnowledgeItem& item) {
  if (item.classification.localDate) return qt(*item.classification.localDate);
  return knowledge::knowledgeDate(item.eventAtMs);
}

BoardCard boardCard(const ui::state::KnowledgeItem& item,
                    const std::vector<ui::state::KnowledgeEntity>& entities,
                    const BoardContext& context, const native::SettingsCopy& copy) {
  const native::NoteSummary& note = item.summary;
  BoardCard card;
  card.id = note.id;
  card.origin = originLabel(note.origin, copy, context.recordingTitle);
  const QString title = note.title ? qt(*note.title) : QString();
  const QString preview = qt(note.preview);
  // An untitled note shows its preview as the title, and one without either shows its origin.
  card.title = !title.isEmpty() ? title : !preview.isEmpty() ? preview : card.origin;
  // The preview is kept only beside a real title; otherwise it already stands as the title and
  // would appear twice.
  if (!title.isEmpty() && !preview.isEmpty()) card.preview = preview;
  card.date = classificationDate(item);
  card.labels = classificationLabels(item, entities);
  card.sync = syncBadge(note, context.userId, context.canSync);
  card.conflict = note.syncState == "conflict";
  card.dimmed = note.dimmed || context.dimmedIds.contains(note.id);
  return card;
}

QString cardAccessibleName(const BoardCard& card, const native::SettingsCopy& copy) {
  QStringList parts{card.title};
  if (!card.preview.isEmpty()) parts.push_back(card.preview);
  parts.push_back(card.origin);
  if (!card.date.isEmpty()) parts.push_back(card.date);
  // Takes the whole list of labels, also those that the card itself only counts in its +n chip.
  parts += card.labels;
  if (card.sync != SyncBadge::none) parts.push_back(syncBadgeText(card.sync, copy));
  if (card.conflict) {
    parts.push_back(qt(copy.text("board_conflict_body")));
    parts.push_back(qt(copy.text("board_keep_mine")));
    parts.push_back(qt(copy.text("board_take_theirs")));
  }
  parts.push_back(qt(copy.text("history_copy")));
  parts.push_back(qt(copy.text("history_delete")));
  // Empty parts would leave doubled commas in the joined text.
  parts.removeAll(QString());
  return parts.join(QStringLiteral(", "));
}

// Notes of the three origins tested below keep their text in the summary of "fields", either as
// text or as a map holding markdown; other notes keep it in "text". A missing or mistyped step
// gives an empty string.
std::string copiedText(const channel::Value::Map& note) {
  const auto text = [&](const channel::Value::Map& map, const char* key) -> std::string {
    const auto found = map.find(key);
    return found != map.end() && found->second.isText() ? found->second.asText() : std::string();
  };
  const std::string origin = text(note, "origin");
  if (origin == "meeting" || origin == "call" || origin == "ambient") {
    const auto fields = note.find("fields");
    if (fields == note.end() || !fields->second.isMap()) return {};
    const channel::Value* summary = fields->second.find("summary");
    if (summary == nullptr) return {};
    if (summary->isText()) return summary->asText();
    if (const channel::Value* markdown = summary->find("markdown");
        markdown != nullptr && markdown->isText())
      return markdown->asText();
    return {};
  }
  return text(note, "text");
}

// Returns the longest start of the text whose UTF-8 form fits maxBytes, without splitting a code
// point. With a limit of 5, characters of 1, 2 and 3 bytes stop after the second: 1 + 2 = 3, and 3
// more would make 6.
QString cutToBytes(const QString& text, int maxBytes) {
  int bytes = 0;
  qsizetype end = 0;
  while (end < text.size()) {
    // A valid surrogate pair is read as one code point of 4 bytes and 2 units; a lone surrogate
    // counts as 3 bytes.
    const char32_t code =
        text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate()
            ? QChar::surrogateToUcs4(text.at(end), text.at(end + 1))
            : text.at(end).unicode();
    const int units = code > 0xFFFF ? 2 : 1;
    const int size = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    if (bytes + size > maxBytes) break;
    bytes += size;
    end += units;
  }
  return end == text.size() ? text : text.left(end);
}

}  // namespace quendrile::screens::board
