// The cards of the notes board as a list model over the knowledge controller's rows. It keeps
// one BoardCard per row: new rows at the end (Load more) are inserted, a page that replaces
// the rows resets the model, and a change of what the state feeds (signed-in user, whether
// notes sync, dimmed ids, origin labels) only announces the rows it changed.
#pragma once

#include <QAbstractListModel>
#include <vector>

#include "interface/native/copy_records.h"
#include "interface/screens/board/board_rules.h"
#include "interface/state/knowledge/knowledge_records.h"

namespace quendrile::screens::board {

class BoardModel : public QAbstractListModel {
  Q_OBJECT

 public:
  // The card of a row, for the delegate.
  static constexpr int kCardRole = Qt::UserRole + 1;
  static constexpr int kNoteIdRole = Qt::UserRole + 2;

  explicit BoardModel(QObject* parent = nullptr);

  // Takes the controller's rows and catalogue.
  void setRows(const std::vector<ui::state::KnowledgeItem>& items,
               const std::vector<ui::state::KnowledgeEntity>& entities);
  // Takes what the state feeds and the copy; answers whether anything differed.
  bool setContext(BoardContext context, native::SettingsCopy copy);

  const BoardCard& card(int row) const { return cards_.at(static_cast<std::size_t>(row)); }
  const std::vector<BoardCard>& cards() const { return cards_; }
  const BoardContext& context() const { return context_; }
  const native::SettingsCopy& copy() const { return copy_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // How often the model was reset, rows were inserted and rows were announced changed.
  int resets() const { return resets_; }
  int insertions() const { return insertions_; }
  int changes() const { return changes_; }

 private:
  std::vector<BoardCard> build(const std::vector<ui::state::KnowledgeItem>& items,
                               const std::vector<ui::state::KnowledgeEntity>& entities) const;
  // Announces the runs of rows whose card differs from `updated`, then keeps `updated`.
  void announceChanged(std::vector<BoardCard> updated);

  std::vector<ui::state::KnowledgeItem> items_;
  std::vector<ui::state::KnowledgeEntity> entities_;
  std::vector<BoardCard> cards_;
  BoardContext context_;
  native::SettingsCopy copy_;
  int resets_ = 0;
  int insertions_ = 0;
  int changes_ = 0;
};

}  // namespace quendrile::screens::board
