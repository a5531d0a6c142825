/*
 * Holds the board's notes as ready-made cards and announces no more of a change than it has to.
 * items_ and cards_ run in parallel, one card for each item in the same order. setRows() compares
 * new input with what is stored and ends in no signal, an insertion at the end, dataChanged for
 * altered rows, or a reset. setContext() rebuilds the cards from the stored items when the context
 * or the copy changes.
 */
#include "interface/screens/board/board_model.h"

#include <algorithm>

namespace quendrile::screens::board {

BoardModel::BoardModel(QObject* parent) : QAbstractListModel(parent) {}

std::vector<BoardCard> BoardModel::build(
    const std::vector<ui::state::KnowledgeItem>& items,
    const std::vector<ui::state::KnowledgeEntity>& entities) const {
  std::vector<BoardCard> made;
  made.reserve(items.size());
  for (const ui::state::KnowledgeItem& item : items)
    made.push_back(boardCard(item, entities, context_, copy_));
  return made;
}

namespace {

// Has to cover what boardCard() reads from an item. If cards start to use a field that is not
// compared here, setRows() takes a changed item for an old one and keeps the stale card.
bool sameItem(const ui::state::KnowledgeItem& a, const ui::state::KnowledgeItem& b) {
  const native::NoteSummary& x = a.summary;
  const native::NoteSummary& y = b.summary;
  return x.id == y.id && x.origin == y.origin && x.title == y.title && x.preview == y.preview &&
         x.createdAt == y.createdAt && x.syncState == y.syncState && x.syncOwner == y.syncOwner &&
         x.dimmed == y.dimmed && a.eventAtMs == b.eventAtMs &&
         a.classification.revision == b.classification.revision &&
         a.classification.localDate == b.classification.localDate &&
         a.classification.values == b.classification.values;
}

bool sameEntities(const std::vector<ui::state::KnowledgeEntity>& a,
                  const std::vector<ui::state::KnowledgeEntity>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const ui::state::KnowledgeEntity& x, const ui::state::KnowledgeEntity& y) {
                      return x.id == y.id && x.name == y.name && x.revision == y.revision &&
                             x.archived == y.archived && x.kind == y.kind;
                    });
}

}  // namespace

void BoardModel::setRows(const std::vector<ui::state::KnowledgeItem>& items,
                         const std::vector<ui::state::KnowledgeEntity>& entities) {
  const std::size_t kept = items_.size();
  // Entity names feed the labels of existing cards, so a changed catalogue rules out the append
  // path.
  const bool sameCatalogue = sameEntities(entities, entities_);
  // The size test has to come first: std::equal would read past the end of a shorter items.
  const bool keepsStart = sameCatalogue && items.size() >= kept &&
                          std::equal(items_.begin(), items_.end(), items.begin(), sameItem);
  if (keepsStart && items.size() == kept) return;
  // With 50 rows kept and 80 items given, rows 50 to 79 are inserted. A first fill of an empty
  // model goes on to the reset.
  if (keepsStart && kept > 0) {
    // The next page arrived: only its rows are made.
    const std::vector<ui::state::KnowledgeItem> tail(
        items.begin() + static_cast<std::ptrdiff_t>(kept), items.end());
    std::vector<BoardCard> added = build(tail, entities);
    beginInsertRows({}, static_cast<int>(kept), static_cast<int>(items.size()) - 1);
    items_.insert(items_.end(), tail.begin(), tail.end());
    cards_.insert(cards_.end(), std::make_move_iterator(added.begin()),
                  std::make_move_iterator(added.end()));
    endInsertRows();
    ++insertions_;
    return;
  }
  std::vector<BoardCard> updated = build(items, entities);
  items_ = items;
  entities_ = entities;
  // An item can differ in a field no card shows, such as createdAt. It is stored by now, but no
  // signal is needed.
  if (updated == cards_) return;
  if (updated.size() == cards_.size() && !cards_.empty() &&
      std::equal(updated.begin(), updated.end(), cards_.begin(),
                 [](const BoardCard& a, const BoardCard& b) { return a.id == b.id; })) {
    // The same notes with other contents (a catalogue renamed, a badge changed).
    announceChanged(std::move(updated));
    return;
  }
  beginResetModel();
  cards_ = std::move(updated);
  endResetModel();
  ++resets_;
}

bool BoardModel::setContext(BoardContext context, native::SettingsCopy copy) {
  if (context == context_ && copy == copy_) return false;
  context_ = std::move(context);
  copy_ = std::move(copy);
  // Built after both members are stored, since build() reads them. The items are the same, so the
  // number of cards matches, as announceChanged() requires.
  announceChanged(build(items_, entities_));
  return true;
}

// Needs updated to be as long as cards_. Differing rows are gathered into runs first and announced
// after the swap, so a slot that reads the model sees the new cards. Changes in rows 1, 2 and 5
// give the runs 1 to 2 and 5 to 5, hence two signals.
void BoardModel::announceChanged(std::vector<BoardCard> updated) {
  std::size_t row = 0;
  std::vector<std::pair<int, int>> runs;
  while (row < cards_.size()) {
    if (cards_[row] == updated[row]) {
      ++row;
      continue;
    }
    const std::size_t first = row;
    while (row < cards_.size() && !(cards_[row] == updated[row])) ++row;
    runs.emplace_back(static_cast<int>(first), static_cast<int>(row) - 1);
  }
  cards_ = std::move(updated);
  for (const auto& [first, last] : runs) {
    Q_EMIT dataChanged(index(first), index(last));
    ++changes_;
  }
}

int BoardModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(cards_.size());
}

QVariant BoardModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const BoardCard& shown = card(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return shown.title;
    case Qt::AccessibleTextRole:
      return cardAccessibleName(shown, copy_);
    case kNoteIdRole:
      return QString::fromStdString(shown.id);
    default:
      return {};
  }
}

}  // namespace quendrile::screens::board
