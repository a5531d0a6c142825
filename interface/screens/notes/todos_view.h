// The to-dos of the library: the to-do lines of every listed note in one list, each with a
// round check mark. Marks live in the local marks file, so ticking a line changes no note.
// The list reloads only when a notes refresh replaced the notes list; other changes of the
// state (a mark) only redraw it.
#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "interface/state/listening.h"
#include "interface/state/notes/note_outputs.h"

class QVBoxLayout;

namespace quendrile::ui::state {
class AppState;
}
namespace quendrile::design {
class QdDesktopPage;
class QdText;
}  // namespace quendrile::design

namespace quendrile::screens::notes {

class TodosView : public QWidget {
  Q_OBJECT

 public:
  // Opens a note's sheet; the note sheet with its default options when empty.
  using OpenNote = std::function<void(QWidget* from, const std::string& noteId)>;

  explicit TodosView(ui::state::AppState& state, OpenNote openNote = {}, QWidget* parent = nullptr);

  // Follows another state object: its notifications, and a new load.
  void setState(ui::state::AppState& state);
  // The entries of the last completed load; none until the first completes.
  const std::optional<std::vector<quendrile::notes::TodoEntry>>& todos() const { return todos_; }
  std::uint64_t loads() const { return loadGeneration_; }
  design::QdDesktopPage* page() const { return page_; }

 private:
  static QCoro::Task<> runReload(QPointer<TodosView> self);
  void changed();
  void rebuild();
  QWidget* rowFor(const quendrile::notes::TodoEntry& entry);
  std::string shell(const std::string& key) const;

  QPointer<ui::state::AppState> state_;
  OpenNote openNote_;
  std::optional<std::vector<quendrile::notes::TodoEntry>> todos_;
  std::optional<std::uint64_t> seenNotes_;
  std::uint64_t loadGeneration_ = 0;
  ui::state::Listening listening_;

  design::QdDesktopPage* page_;
  design::QdText* count_;
  QVBoxLayout* column_;
};

}  // namespace quendrile::screens::notes
