// The dialogs of the recording screens: the start dialog with its consent and summary choices,
// the summary-consent dialog, and the summary destination chooser both share. Both dialogs
// follow the state and the controller while open; Escape and the window's close button are
// Cancel.
#pragma once

#include <QDialog>
#include <QMetaObject>
#include <functional>
#include <optional>
#include <string>

#include "interface/screens/recordings/recording_view.h"

class QCheckBox;
class QComboBox;
class QVBoxLayout;

namespace quendrile::design {
class QdButton;
class QdProgress;
class QdText;
}  // namespace quendrile::design

namespace quendrile::screens::recordings {

// Follows the state and the controller with `refresh` until the dialog finishes.
void followWhileOpen(QDialog& dialog, RecordingView& view, std::function<void()> refresh);

// What one start dialog chooses.
struct StartChoices {
  bool participantConsent = false;
  bool summaryConsent = false;
  std::optional<std::string> consentAccount;
  std::optional<std::string> selectedOrgId;
  std::optional<std::string> selectedDeptId;
};

// What one summary-consent dialog chooses.
struct SummaryChoices {
  std::optional<std::string> account;
  bool accountChanged = false;
  std::optional<std::string> selectedOrgId;
  std::optional<std::string> selectedDeptId;
};

// The workspace and department drop-downs; `changed` gets the picked workspace and department.
class SummaryDestination : public QWidget {
 public:
  using Changed = std::function<void(std::optional<std::string>, std::optional<std::string>)>;
  SummaryDestination(const RecordingView& view, const std::optional<std::string>& workspaceId,
                     const std::optional<std::string>& departmentId, Changed changed,
                     QWidget* parent = nullptr);
  QComboBox* workspaceBox() const { return workspace_; }
  QComboBox* departmentBox() const { return department_; }

 private:
  QComboBox* workspace_ = nullptr;
  QComboBox* department_ = nullptr;
};

class StartDialog : public QDialog {
 public:
  static constexpr int contentWidth = 440;
  StartDialog(RecordingView& view, StartChoices choices, QWidget* parent);
  // What the dialog chose so far.
  const StartChoices& choices() const { return choices_; }

  QCheckBox* consentBox() const { return consent_; }
  QCheckBox* summaryBox() const { return summary_; }
  design::QdButton* startButton() const { return start_; }
  design::QdButton* cancelButton() const { return cancel_; }
  design::QdText* modelText() const { return model_; }
  design::QdText* summaryText() const { return summaryText_; }
  SummaryDestination* destination() const { return destination_; }
  // Re-reads the state and the controller (also on each of their notifications).
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void placeDestination();

  RecordingView& view_;
  StartChoices choices_;
  QVBoxLayout* destinationSlot_ = nullptr;
  SummaryDestination* destination_ = nullptr;
  std::string destinationShown_;
  QCheckBox* consent_ = nullptr;
  // The build can summarise recordings; else the dialog has no summary part.
  bool summaries_ = false;
  QCheckBox* summary_ = nullptr;
  design::QdProgress* checking_ = nullptr;
  design::QdProgress* loading_ = nullptr;
  design::QdText* model_ = nullptr;
  design::QdText* summaryText_ = nullptr;
  design::QdButton* cancel_ = nullptr;
  design::QdButton* start_ = nullptr;
};

class SummaryConsentDialog : public QDialog {
 public:
  static constexpr int contentWidth = 440;
  SummaryConsentDialog(RecordingView& view, SummaryChoices choices, bool useSpeakerLabels,
                       QWidget* parent);
  const SummaryChoices& choices() const { return choices_; }

  design::QdButton* confirmButton() const { return confirm_; }
  design::QdButton* cancelButton() const { return cancel_; }
  design::QdText* unavailableText() const { return unavailable_; }
  SummaryDestination* destination() const { return destination_; }
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void placeDestination();

  RecordingView& view_;
  SummaryChoices choices_;
  QVBoxLayout* destinationSlot_ = nullptr;
  SummaryDestination* destination_ = nullptr;
  std::string destinationShown_;
  design::QdProgress* loading_ = nullptr;
  design::QdText* unavailable_ = nullptr;
  design::QdButton* cancel_ = nullptr;
  design::QdButton* confirm_ = nullptr;
};

}  // namespace quendrile::screens::recordings
