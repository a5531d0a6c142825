// The local engine block of the general pane: the choice between Whisper and the optional Qwen
// model, the model's state, its install (with progress and cancel), repair and removal, and
// the button that opens the licence notices. It is a view of one LocalAsrController: it holds
// nothing of its own, calls the controller's operations and follows its changes.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "interface/native/copy_records.h"
#include "interface/native/local_asr_controller.h"
#include "interface/screens/settings/confirm_dialog.h"

class QHBoxLayout;

namespace quendrile::design {
class QdButton;
class QdProgress;
class QdSelectFrame;
class QdStatusBadge;
class QdText;
}  // namespace quendrile::design

namespace quendrile::screens {

namespace settings_rows {
class ChoiceSelector;
}

class LocalEngineSettings : public QWidget {
 public:
  // The licence page's standard title, the label of the licences button.
  QString licencesLabel() const { return t("local_engine_licences"); }
  static constexpr int menuWidth = 260;

  // Asks `controller` for a fresh status. `openLicences` opens the notices page over the
  // widget it is given.
  LocalEngineSettings(native::LocalAsrController& controller, native::SettingsCopy copy,
                      std::function<void(QWidget* context)> openLicences,
                      QWidget* parent = nullptr);
  ~LocalEngineSettings() override;

  // Follows another controller (asking it for a fresh status) or the same one.
  void setController(native::LocalAsrController& controller);
  void setCopy(native::SettingsCopy copy);

  // --- What the tests read ---
  settings_rows::ChoiceSelector* menu() const { return menu_; }
  bool qwenEntryEnabled() const;
  design::QdProgress* busyBar() const { return busy_; }
  // The badge, none while no status is known.
  design::QdStatusBadge* badge() const { return badge_; }
  design::QdText* availabilityText() const { return availability_; }
  design::QdText* switchFailedText() const { return switchFailed_; }
  design::QdText* failureText() const { return failure_; }
  design::QdText* localNoteText() const { return localNote_; }
  QWidget* installArea() const { return installing_; }
  design::QdProgress* installProgress() const { return progress_; }
  design::QdText* percentText() const { return percent_; }
  design::QdButton* cancelButton() const { return cancel_; }
  design::QdText* downloadNoteText() const { return downloadNote_; }
  design::QdButton* installButton() const { return install_; }
  design::QdButton* removeButton() const { return remove_; }
  design::QdButton* refreshButton() const { return refresh_; }
  design::QdText* removeHintText() const { return removeHint_; }
  design::QdButton* licencesButton() const { return licences_; }
  // The removal question while it is open.
  ConfirmDialog* removalDialog() const { return dialog_; }

 private:
  QString t(const char* key) const;
  void follow(native::LocalAsrController& controller);
  void refresh();
  void refreshMenu();
  void refreshBadge();
  void refreshInstallArea();
  // Sets a shown text that assistive technology announces when it changes.
  void announce(design::QdText* label, const QString& text);
  void choose(int index);
  void askRemoval();

  QPointer<native::LocalAsrController> controller_;
  QMetaObject::Connection listening_;
  native::SettingsCopy copy_;
  std::function<void(QWidget*)> openLicences_;
  // What the badge was built for: installed, needs repair, or neither.
  std::optional<int> badgeShown_;

  design::QdText* description_;
  settings_rows::ChoiceSelector* menu_;
  design::QdSelectFrame* menuFrame_;
  design::QdProgress* busy_;
  design::QdText* qwenName_;
  QHBoxLayout* qwenLine_;
  design::QdStatusBadge* badge_ = nullptr;
  design::QdText* availability_;
  design::QdText* switchFailed_;
  design::QdText* failure_;
  design::QdText* localNote_;
  QWidget* installing_;
  design::QdProgress* progress_;
  design::QdText* percent_;
  design::QdButton* cancel_;
  design::QdText* downloadNote_;
  design::QdButton* install_;
  design::QdButton* remove_;
  design::QdButton* refresh_;
  design::QdText* removeHint_;
  design::QdButton* licences_;
  QPointer<ConfirmDialog> dialog_;
};

}  // namespace quendrile::screens
