// The read-only library offered while setup is unfinished: the entry control below the
// readiness steps, which shows an "Open Library" button only when this computer holds notes or
// recordings the user may read, and the page it opens, which lists one knowledge scope's notes
// page by page and that scope's meeting recordings with play, stop and reveal. Nothing on the
// page writes. The page belongs to the account and load state it was opened in; when either
// changes it stops its playback and shows only a fixed "account changed" text for good.
#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "interface/design/qd_button.h"
#include "interface/state/app_state.h"
#include "interface/state/knowledge/knowledge_records.h"
#include "interface/state/knowledge/knowledge_scope.h"
#include "interface/state/listening.h"
#include "interface/state/recording/local_recording.h"
#include "platform/channel/value.h"

class QScrollArea;

namespace quendrile::screens::library {

// Notes asked for per page.
inline constexpr std::int64_t kLibraryPageSize = 50;

// The signed-in user id, none when signed out (or when the session carries no id).
std::optional<std::string> signedInUser(const ui::state::AppState& state);
// Whether a recording belongs to `account` (none: the device, i.e. recordings without owner).
bool ownedBy(const ui::state::LocalRecording& recording, const std::optional<std::string>& account);
// The full date of Unix seconds in local time, in the long date form of `localeTag`.
QString fullDate(std::int64_t unixSeconds, const std::string& localeTag);

class LocalLibraryEntry : public QWidget {
  Q_OBJECT

 public:
  // `open` pushes the library page; it is called only while the button may be used.
  LocalLibraryEntry(ui::state::AppState& state, std::function<void()> open,
                    QWidget* parent = nullptr);
  ~LocalLibraryEntry() override;

  bool available() const { return available_; }
  // The button, none while it is not offered.
  design::QdButton* button() const { return button_; }
  // Presses the button as a click does.
  void press();

 private:
  bool ownedRecordingAvailable() const;
  void check(bool force);
  QCoro::Task<> probe(std::int64_t generation, std::optional<std::string> account);
  void setAvailable(bool available);
  void recordingsChanged();
  void knowledgeChanged();
  void rebuild();

  ui::state::AppState& state_;
  ui::state::Listening listening_;
  std::function<void()> open_;
  std::optional<std::string> lastAccount_;
  std::optional<ui::state::LoadState> lastLoadState_;
  bool available_ = false;
  std::int64_t generation_ = 0;
  std::uint64_t knowledgeRevision_ = 0;
  bool knowledgeQueued_ = false;
  bool ownedRecording_ = false;
  bool alive_ = true;
  QPointer<design::QdButton> button_;
};

class LocalLibraryScreen : public QWidget {
  Q_OBJECT

 public:
  // `onBack`, when given, is what the header's back button does (closing the page).
  explicit LocalLibraryScreen(ui::state::AppState& state, std::function<void()> onBack = {},
                              QWidget* parent = nullptr);
  ~LocalLibraryScreen() override;

  // --- What tests and the gallery read ---
  bool current() const;
  bool stale() const { return stale_; }
  bool loading() const { return loading_; }
  bool failed() const { return failed_; }
  // The file Show in folder could not show, until the next reveal.
  const std::optional<QString>& revealFailed() const { return revealFailed_; }
  bool playing() const { return playing_; }
  const ui::state::KnowledgeScope& scope() const { return scope_; }
  const std::vector<ui::state::KnowledgeItem>& items() const { return items_; }
  const std::optional<channel::Value::Map>& cursor() const { return cursor_; }
  // The recordings the page lists now.
  std::vector<std::shared_ptr<ui::state::LocalRecording>> recordingsShown() const;
  // The scrolling area around the page's body (which each rebuild replaces).
  QScrollArea* scrollArea() const { return scroll_; }

  // --- What the page's controls do ---
  void load(bool more = false);
  void selectScope(const ui::state::KnowledgeScope& scope);
  void playOrStop(const std::shared_ptr<ui::state::LocalRecording>& recording);
  void reveal(const std::shared_ptr<ui::state::LocalRecording>& recording);
  void openNote(const std::string& noteId);

 private:
  bool allowed(const std::shared_ptr<ui::state::LocalRecording>& recording) const;
  QCoro::Task<> request(std::int64_t generation, ui::state::KnowledgeScope scope, bool more);
  QCoro::Task<> play(std::shared_ptr<ui::state::LocalRecording> recording);
  QCoro::Task<> revealRecording(std::shared_ptr<ui::state::LocalRecording> recording);
  void stopPlayback();
  void changed();
  void knowledgeChanged();
  void recordingsChanged();
  // What the page shows of the recording controller, to tell its many notifications (levels,
  // clock) that change nothing here from those that do.
  std::string recordingsDigest() const;
  void rebuild();
  QWidget* buildBody();
  QWidget* buildKnowledge();
  QWidget* buildRecordings(const std::vector<std::shared_ptr<ui::state::LocalRecording>>& shown);

  ui::state::AppState& state_;
  ui::state::Listening listening_;
  const std::optional<std::string> account_;
  ui::state::KnowledgeScope scope_;
  std::vector<ui::state::KnowledgeItem> items_;
  std::optional<channel::Value::Map> cursor_;
  bool loading_ = true;
  bool failed_ = false;
  bool stale_ = false;
  bool playing_ = false;
  std::optional<QString> revealFailed_;
  std::int64_t generation_ = 0;
  std::uint64_t knowledgeRevision_ = 0;
  bool knowledgeQueued_ = false;
  bool alive_ = true;
  std::string shownRecordings_;
  // Where the reader scrolled to; a body shorter for a moment (a page loading) does not lose it.
  int scrolledTo_ = 0;
  bool rebuilding_ = false;
  QScrollArea* scroll_ = nullptr;
};

}  // namespace quendrile::screens::library
