// The rules of the notes board as functions: what a card shows of a row (title line, second
// line, origin label, date, classification labels, sync badge), what Copy puts on the
// clipboard, and the byte limit of the search text.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "interface/native/copy_records.h"
#include "interface/state/knowledge/knowledge_records.h"
#include "platform/channel/value.h"

namespace quendrile::screens::board {

// The longest search text the store takes, in UTF-8 bytes.
inline constexpr int kSearchBytes = 512;

enum class SyncBadge { none, pending, localOnly, conflict };

// What the application state feeds the cards besides the controller's rows.
struct BoardContext {
  // The signed-in user id; empty when nobody is signed in.
  std::string userId;
  bool canSync = false;
  // Ids of the state's notes list whose dimmed flag is set.
  std::set<std::string> dimmedIds;
  // The "title" of the plan's recording texts, when the plan carries one.
  std::optional<std::string> recordingTitle;
  bool operator==(const BoardContext&) const = default;
};

// What one card shows.
struct BoardCard {
  std::string id;
  QString title;    // the one-line title
  QString preview;  // the second line; empty when there is none
  QString origin;   // the origin label
  QString date;     // YYYY-MM-DD
  QStringList labels;
  SyncBadge sync = SyncBadge::none;
  bool conflict = false;
  bool dimmed = false;
  bool operator==(const BoardCard&) const = default;

  // Labels shown as tags (the first two) and those behind "+N".
  QStringList shownLabels() const { return labels.mid(0, 2); }
  QStringList moreLabels() const { return labels.mid(2); }
};

QString originLabel(const std::string& origin, const native::SettingsCopy& copy,
                    const std::optional<std::string>& recordingTitle);
SyncBadge syncBadge(const native::NoteSummary& summary, const std::string& userId, bool canSync);
// The badge's text; empty for none.
QString syncBadgeText(SyncBadge badge, const native::SettingsCopy& copy);
// Names of the catalogue entities the classification names (people, companies, departments),
// in the catalogue's order, then the classification's tags.
QStringList classificationLabels(const ui::state::KnowledgeItem& item,
                                 const std::vector<ui::state::KnowledgeEntity>& entities);
// The classification's local date, else the local calendar day of the row's event time.
QString classificationDate(const ui::state::KnowledgeItem& item);
BoardCard boardCard(const ui::state::KnowledgeItem& item,
                    const std::vector<ui::state::KnowledgeEntity>& entities,
                    const BoardContext& context, const native::SettingsCopy& copy);
// What the assistive technology reads for a card: title, second line, badges and actions.
QString cardAccessibleName(const BoardCard& card, const native::SettingsCopy& copy);

// The text the card's preview is cut from: for meeting, call and ambient notes the summary
// ("summary" of "fields" as text, else its "markdown"), else "text"; empty when absent.
std::string copiedText(const channel::Value::Map& note);

// The longest start of `text` whose UTF-8 form takes at most `maxBytes`, cut between
// characters (never inside a surrogate pair).
QString cutToBytes(const QString& text, int maxBytes);

}  // namespace quendrile::screens::board
