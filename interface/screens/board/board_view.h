// The notes board: the notes of one knowledge scope as painted cards, with the scope and
// saved-view menus, the filter sheet, Save view and Manage classifications, a debounced search,
// paging by Load more, and a quick-note composer. It keeps no note data of its own: the rows
// come from the application state's knowledge controller, the rest from the state.
#pragma once

#include <qcoro/qcorotask.h>

#include <QListView>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "interface/native/copy_records.h"
#include "interface/screens/board/board_delegate.h"
#include "interface/screens/board/board_model.h"
#include "interface/state/knowledge/knowledge_scope.h"
#include "interface/state/listening.h"
#include "platform/channel/value.h"
#include "platform/dispatch/queue.h"

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace quendrile::ui::state {
class AppState;
class KnowledgeController;
}  // namespace quendrile::ui::state

namespace quendrile::design {
class QdButton;
class QdDesktopPage;
class QdEmptyState;
class QdMultilineField;
class QdProgress;
class QdText;
}  // namespace quendrile::design

namespace quendrile::screens {
class SettingsIconButton;
}

namespace quendrile::screens::board {

// What the application hands the board.
struct BoardServices {
  // Opens the note sheet of a note in the board's scope; without one a card opens nothing.
  std::function<void(const std::string& noteId, const ui::state::KnowledgeScope& scope)> openNote;
  // Where the search waits its debounce; the main queue when none.
  dispatch::Queue* timers = nullptr;
  // Reads a stored note for Copy; the state's store when it reads notes, else Copy copies
  // nothing.
  std::function<QCoro::Task<std::optional<channel::Value::Map>>(std::string id)> readNote;
};

// The card list: the focused card takes Return (open), Ctrl+C (copy) and Delete.
class BoardList : public QListView {
  Q_OBJECT

 public:
  explicit BoardList(QWidget* parent = nullptr);

 Q_SIGNALS:
  void openRequested(int row);
  void copyRequested(int row);
  void deleteRequested(int row);
  void left();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
};

class BoardView : public QWidget {
  Q_OBJECT

 public:
  // From this toolbar width on, the search field stands at the end of the menu row.
  static constexpr int kWideToolbar = 700;
  static constexpr std::chrono::milliseconds kSearchDelay{170};

  explicit BoardView(ui::state::AppState& state, BoardServices services = {},
                     QWidget* parent = nullptr);
  ~BoardView() override;

  BoardModel& model() { return model_; }
  BoardDelegate& delegate() { return *delegate_; }
  BoardList* list() const { return list_; }
  QLineEdit* searchField() const { return search_; }
  QComboBox* scopeMenu() const { return scopeMenu_; }
  QComboBox* viewsMenu() const { return viewsMenu_; }
  design::QdText* countLine() const { return count_; }
  design::QdProgress* progress() const { return progress_; }
  QWidget* failureRow() const { return failureRow_; }
  design::QdButton* retryButton() const { return retry_; }
  design::QdText* notesErrorText() const { return notesError_; }
  design::QdEmptyState* emptyState() const { return empty_; }
  design::QdButton* moreButton() const { return more_; }
  design::QdButton* newNoteButton() const { return openComposer_; }
  SettingsIconButton* closeComposerButton() const { return closeComposer_; }
  QPlainTextEdit* composerField() const;
  design::QdButton* composerSaveButton() const { return composerSave_; }
  bool composerOpen() const { return composerOpen_; }
  bool saving() const { return saving_; }
  bool searchPending() const { return searchTimer_.has_value(); }
  // The search field stands in the menu row.
  bool searchInMenuRow() const { return searchWide_; }

  // What the parts of a card do.
  void openNote(int row);
  QCoro::Task<> copyNote(int row);
  QCoro::Task<> deleteNote(int row);
  QCoro::Task<> resolveConflict(int row, bool keepMine);
  // The composer.
  void openComposer();
  void closeComposer();
  QCoro::Task<> commitComposer();
  // Enter in the search field: the typed text at once.
  void submitSearch();
  // Choices of the two menus, by value.
  void chooseScope(const QString& value);
  void chooseView(const QString& value);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ui::state::KnowledgeController& knowledge() const;
  native::SettingsCopy copy() const;
  QString say(const char* key) const;
  std::string signedInUser() const;
  BoardContext context() const;

  // Whether what the board reads of the state changed since the last call.
  bool stateMoved();
  void onStateChanged();
  void onKnowledgeChanged();
  void syncSearchFromKnowledge();
  void scheduleSearch();
  void cancelPendingSearch();
  void applySearch(const QString& text);
  void refreshToolbar();
  void refreshBody();
  void placeSearch();
  void fitComposer();
  // Closes the composer, also while a note is saved (the signed-in user changed).
  void hideComposer();
  void activate(int row, CardPart part);

  ui::state::AppState& state_;
  ui::state::Listening listening_;
  BoardServices services_;
  BoardModel model_;
  BoardDelegate* delegate_ = nullptr;

  design::QdDesktopPage* page_ = nullptr;
  design::QdButton* openComposer_ = nullptr;
  SettingsIconButton* closeComposer_ = nullptr;
  QWidget* toolbar_ = nullptr;
  QHBoxLayout* menuRow_ = nullptr;
  QHBoxLayout* searchRow_ = nullptr;
  QComboBox* scopeMenu_ = nullptr;
  QComboBox* viewsMenu_ = nullptr;
  SettingsIconButton* filters_ = nullptr;
  SettingsIconButton* menu_ = nullptr;
  QLineEdit* search_ = nullptr;
  design::QdText* count_ = nullptr;
  design::QdProgress* progress_ = nullptr;
  QWidget* failureRow_ = nullptr;
  design::QdText* failure_ = nullptr;
  design::QdButton* retry_ = nullptr;
  design::QdText* notesError_ = nullptr;
  QWidget* composerRow_ = nullptr;
  design::QdMultilineField* composer_ = nullptr;
  design::QdButton* composerSave_ = nullptr;
  BoardList* list_ = nullptr;
  design::QdEmptyState* empty_ = nullptr;
  QWidget* emptyHost_ = nullptr;
  QWidget* filler_ = nullptr;
  QWidget* moreRow_ = nullptr;
  design::QdButton* more_ = nullptr;

  // Search.
  std::optional<dispatch::DelayedWork> searchTimer_;
  std::uint64_t searchGeneration_ = 0;
  bool writingSearch_ = false;
  bool searchWide_ = true;
  // The signed-in user id last seen.
  std::string userId_;
  // What the board read of the state last (see stateMoved).
  struct SeenState {
    std::string userId;
    std::string email;
    bool canSync = false;
    const void* notes = nullptr;
    std::size_t noteCount = 0;
    std::optional<std::string> notesError;
  };
  SeenState seen_;
  // The readiness area (the plan and its texts) announced a change.
  bool planMoved_ = true;
  // Composer.
  bool composerOpen_ = false;
  bool saving_ = false;
  // What the menus were last filled from: (label, value) pairs.
  std::vector<std::pair<QString, QString>> scopeEntries_;
  std::vector<std::pair<QString, QString>> viewEntries_;
};

}  // namespace quendrile::screens::board
