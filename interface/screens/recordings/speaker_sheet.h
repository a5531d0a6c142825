// Speaker identification on screen: the compact speaker row under a recording, the speaker
// sheet that follows and drives an identification, and showLocalSpeakerSheet, which opens the
// sheet with every query and action it needs. The sheet reads everything through its inputs at
// each rebuild; once its account or recording goes away it shows only the account-changed text.
#pragma once

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "interface/screens/recordings/recording_text.h"
#include "interface/state/recording/recording_controller.h"

class QVBoxLayout;

namespace quendrile::ui::state {
class AppState;
}

namespace quendrile::design {
class QdButton;
class QdText;
}  // namespace quendrile::design

namespace quendrile::screens::recordings {

// "Speakers", the status line of the snapshot bounded by `seconds`, and an open button
// ("speakers_view" once identified or while processing, else "speakers_identify") when an
// open action is given.
class LocalSpeakerRow : public QWidget {
 public:
  LocalSpeakerRow(const ui::state::SpeakerSnapshot& snapshot, const RecordingCopy& copy,
                  std::function<void()> onOpen, std::optional<double> seconds,
                  QWidget* parent = nullptr);
  design::QdText* statusText() const { return status_; }
  design::QdButton* openButton() const { return open_; }

 private:
  design::QdText* status_;
  design::QdButton* open_ = nullptr;
};

using Recording = ui::state::RecordingController::Recording;
using SheetAction = std::function<QCoro::Task<>()>;

// Subscribes `notify` to one object's changed() signal for as long as `context` lives.
using ChangeSource = std::function<void(QObject* context, std::function<void()> notify)>;
template <class T>
ChangeSource changesOf(T* object) {
  QPointer<T> source(object);
  return [source](QObject* context, std::function<void()> notify) {
    if (source) QObject::connect(source.data(), &T::changed, context, std::move(notify));
  };
}

// What the opener hands the sheet; every getter is read at each rebuild.
struct SpeakerSheetInputs {
  RecordingCopy copy;
  // The sources whose notifications rebuild the sheet.
  std::vector<ChangeSource> changes;
  std::function<ui::state::SpeakerSnapshot()> snapshot;
  std::function<bool()> isCurrent;
  SheetAction onIdentify;
  SheetAction onCancel;
  SheetAction onUseInSummary;
  std::function<bool()> summaryAllowed;
  std::function<QString()> summaryUnavailableText;
  std::function<bool()> summaryRunning;
  std::function<bool()> identifyAllowed;
  std::function<std::optional<QString>()> summaryError;
};

class LocalSpeakerSheet : public QWidget {
 public:
  LocalSpeakerSheet(SpeakerSheetInputs inputs, QWidget* parent = nullptr);

  bool expired() const { return expired_; }
  bool acting() const { return acting_; }
  bool cancelling() const { return cancelling_; }
  bool failed() const { return failed_; }
  // The footer's buttons, present only when offered.
  design::QdButton* identifyButton() const { return identify_; }
  design::QdButton* cancelButton() const { return cancel_; }
  design::QdButton* summaryButton() const { return summary_; }
  design::QdButton* closeButton() const { return close_; }
  design::QdText* statusText() const { return status_; }
  // Every text shown in the body, top to bottom.
  QStringList bodyTexts() const;

 private:
  QCoro::Task<> act(SheetAction action);
  QCoro::Task<> cancel();
  void changed();
  void rebuild();

  SpeakerSheetInputs inputs_;
  bool expired_ = false;
  bool acting_ = false;
  bool cancelling_ = false;
  bool failed_ = false;
  QVBoxLayout* column_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* body_ = nullptr;
  design::QdButton* identify_ = nullptr;
  design::QdButton* cancel_ = nullptr;
  design::QdButton* summary_ = nullptr;
  design::QdButton* close_ = nullptr;
  design::QdText* status_ = nullptr;
};

// The sheet's dialog over `context`'s window, at most 520 by 600 pixels; deletes itself when
// closed. `recording` may be none (no bound, no identify or cancel action).
QDialog* openLocalSpeakerSheet(QWidget* context, ui::state::AppState& state, Recording recording,
                               SheetAction summarise, const ui::state::SpeakerSnapshot& snapshot,
                               bool readOnly = false);
// Opens the sheet and completes once it closes.
QCoro::Task<> showLocalSpeakerSheet(QWidget* context, ui::state::AppState& state,
                                    Recording recording, SheetAction summarise,
                                    ui::state::SpeakerSnapshot snapshot, bool readOnly = false);

}  // namespace quendrile::screens::recordings
