// The sync block of the general pane, under the account block: whether the text of new notes
// syncs with the signed-in account's note vault, the note and dictionary sync switches, the
// status, a failed choice with its retry, and the availability check; and the one-time consent
// question before dictionary sync is first switched on for an account. It keeps nothing of its
// own: it shows the state's synchronisation (AppState::synchronisation()) and follows the
// state's changed().
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "interface/native/copy_records.h"
#include "interface/screens/settings/modal_question.h"
#include "interface/state/listening.h"

namespace quendrile::ui::state {
class AppState;
}

namespace quendrile::design {
class QdButton;
class QdStatusBadge;
class QdText;
}  // namespace quendrile::design

namespace quendrile::screens {

namespace settings_rows {
class Toggle;
}

// The status line of the block, by signed in, available and note sync on.
enum class VaultStatus { signIn, on, off, paused, unavailable };
VaultStatus vaultStatus(bool signedIn, bool available, bool noteSyncOn);
// The copy key of a status line.
const char* vaultStatusKey(VaultStatus status);

// Asks once per account before dictionary sync is switched on (key "lexicon-consent-sheet"),
// window-modal over `parent`'s window. `answered` gets true only for "Turn on" (key
// "lexicon-consent-on"); Cancel, Escape and the window's close button answer false.
ModalQuestion* showLexiconConsentSheet(QWidget* parent, const ui::state::AppState& state,
                                       std::function<void(bool yes)> answered);

class VaultSettings : public QWidget {
 public:
  VaultSettings(ui::state::AppState& state, native::SettingsCopy copy, QWidget* parent = nullptr);
  ~VaultSettings() override;

  void setCopy(native::SettingsCopy copy);
  // Shows what the state holds now.
  void refresh();

  // --- What the tests read ---
  design::QdStatusBadge* badge() const { return badge_; }
  std::optional<VaultStatus> shownStatus() const { return shownStatus_; }
  settings_rows::Toggle* noteSwitch() const { return noteSwitch_; }
  settings_rows::Toggle* dictionarySwitch() const { return dictionarySwitch_; }
  // The consent question while it is open.
  ModalQuestion* consentSheet() const { return sheet_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QString t(const char* key) const;
  void refreshBadge(VaultStatus status);
  void changeDictionarySync(bool on);
  void setDictionarySync(bool on);

  ui::state::AppState& state_;
  native::SettingsCopy copy_;
  ui::state::Listening listening_;
  bool checkScheduled_ = false;
  std::optional<VaultStatus> shownStatus_;
  QPointer<ModalQuestion> sheet_;

  design::QdText* title_;
  design::QdText* scope_;
  design::QdText* processing_;
  design::QdText* stopNotice_;
  settings_rows::Toggle* noteSwitch_;
  settings_rows::Toggle* dictionarySwitch_;
  QWidget* badgeRow_;
  design::QdStatusBadge* badge_ = nullptr;
  design::QdText* choiceFailed_;
  design::QdButton* retry_;
  design::QdButton* check_;
};

}  // namespace quendrile::screens
