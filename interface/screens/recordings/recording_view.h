// The recording screens over the application state's recording controller. RecordingView
// comes in two forms over one set of operations: embedded, the library pane's meetings page
// (capture section, rows, detail); stand-alone, the scrolling list that RecordingScreen shows
// under its own title. Every action is an operation of the controller or the state; the view
// keeps no recording data.
#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "interface/screens/recordings/recording_text.h"
#include "interface/state/listening.h"
#include "interface/state/recording/recording_controller.h"

namespace quendrile::ui::state {
class AppState;
}

namespace quendrile::screens::recordings {

using Recording = ui::state::RecordingController::Recording;

class DesktopRecordingBody;
class RecordingList;

// What the application gives the view beyond the state; each member may stay empty.
struct RecordingViewHooks {
  // Summarises the recording again with its speaker labels for the workspace and department
  // (the recording summaries' refresh); without it the speaker sheet offers no summary.
  std::function<QCoro::Task<bool>(Recording recording, std::optional<std::string> departmentId,
                                  std::string workspaceId)>
      refreshSummary;
};

class RecordingView : public QWidget {
  Q_OBJECT

 public:
  // The state must hold a recording controller (a programming error otherwise).
  RecordingView(ui::state::AppState& state, bool embedded, RecordingViewHooks hooks = {},
                QWidget* parent = nullptr);
  // The operations without a page or list (the summary-consent flow on its own).
  struct Bare {};
  RecordingView(Bare, ui::state::AppState& state, RecordingViewHooks hooks, QWidget* parent);
  ~RecordingView() override;

  ui::state::AppState& state() const { return state_; }
  ui::state::RecordingController& controller() const { return controller_; }
  bool embedded() const { return embedded_; }
  const RecordingViewHooks& hooks() const { return hooks_; }
  // The page (embedded) or the list (stand-alone); the other is none.
  DesktopRecordingBody* desktop() const { return desktop_; }
  RecordingList* list() const { return list_; }

  // The plan's recording texts (empty without a plan).
  RecordingCopy copy() const;
  // The text of a copy key; a missing key reads as the "engine_start" text.
  QString word(std::string_view key) const;
  static QString time(double seconds);
  // The signed-in user id, none while signed out.
  std::optional<std::string> userId() const;
  // The recording is listed for the controller's account.
  bool visible(const Recording& recording) const;

  // The start dialog, then the start with what it chose.
  QCoro::Task<> start();
  // Saves the recording (the current one when none) and refreshes the notes.
  QCoro::Task<> save(Recording recording = nullptr);
  // Asks, then deletes the recording and refreshes the notes, only while the view is shown,
  // the same account is signed in and the recording is still listed.
  QCoro::Task<> remove(Recording recording);
  // Asks, then transcribes the recording again (same checks as remove).
  QCoro::Task<> retryProcessing(Recording recording);
  // Shows the recording's file in the file manager. When nothing could show it, the view keeps
  // its path (revealFailure) until the next reveal, and the recording's actions say so.
  QCoro::Task<> reveal(Recording recording);
  // The file that could not be shown, for that recording; none otherwise.
  std::optional<QString> revealFailure(const Recording& recording) const;
  // Allows the recording's summary: without a dialog for a remembered consent to the one
  // personal workspace, else through the summary-consent dialog.
  QCoro::Task<> enableSummary(Recording recording, bool useSpeakerLabels = false);
  // Asks the native side for the microphone, opens the settings pane when refused, then
  // refreshes the platform state.
  QCoro::Task<> allowMicrophone();

  // The processing block of one recording: status, progress, problem, one action, the
  // speaker row and the summary lines.
  QWidget* processing(const Recording& recording, QWidget* parent);

  // The workspace selection over the controller's workspaces.
  std::optional<std::string> personalWorkspace() const;
  std::optional<std::string> selectedOrg(const std::optional<std::string>& candidate) const;
  std::optional<std::string> selectedDept(const std::optional<std::string>& workspaceId,
                                          const std::optional<std::string>& candidate) const;
  // The destination chooser: a workspace drop-down with more than one workspace, a department
  // drop-down when the workspace has departments.
  QWidget* summaryDestination(
      const std::optional<std::string>& workspaceId, const std::optional<std::string>& departmentId,
      std::function<void(std::optional<std::string>, std::optional<std::string>)> changed,
      QWidget* parent);

  // Opens the note sheet of a saved recording's note (the note's id is the recording's) over
  // `from`'s window.
  void openNote(const Recording& recording, QWidget* from);
  // The "Open note" button of a saved recording with a saved note ("recording-note-<id>"),
  // disabled while its transcription runs; none otherwise.
  QWidget* noteButton(const Recording& recording, QWidget* parent);

  // Opens the detail of a listed recording (nothing otherwise) and completes once it closes.
  QCoro::Task<> openDetail(Recording recording);
  // Starts an action without waiting for it.
  void launch(QCoro::Task<> task, std::string_view what);

 Q_SIGNALS:
  // A dialog or detail of the view opened (for tests and the gallery).
  void dialogOpened(QWidget* dialog);
  // A reveal failed or a failure was cleared.
  void revealChanged();
  // The state around the recordings changed: the plan, the account, the notes or a summary
  // run.
  void stateChanged();

 private:
  // Asks a yes-or-no question; true only for the yes button.
  QCoro::Task<bool> confirm(const char* titleKey, const char* bodyKey, const char* yesKey,
                            const QString& dialogKey);
  // Forwards the announcements of what the recordings show besides the controller.
  void follow();

  ui::state::AppState& state_;
  ui::state::Listening listening_;
  ui::state::RecordingController& controller_;
  bool embedded_;
  RecordingViewHooks hooks_;
  DesktopRecordingBody* desktop_ = nullptr;
  RecordingList* list_ = nullptr;
  // The recording whose file could not be shown, and that file.
  std::optional<std::pair<std::string, QString>> revealFailure_;
};

// The stand-alone page: a title bar with the "title" text and a back button, then the view in
// its list form.
class RecordingScreen : public QWidget {
 public:
  RecordingScreen(ui::state::AppState& state, std::function<void()> onBack = {},
                  RecordingViewHooks hooks = {}, QWidget* parent = nullptr);
  RecordingView* view() const { return view_; }

 private:
  RecordingView* view_;
};

// The summary-consent flow on its own, for callers outside the view; completes when it ends.
QCoro::Task<> showRecordingSummaryConsent(QWidget* context, ui::state::AppState& state,
                                          Recording recording, bool useSpeakerLabels = false,
                                          RecordingViewHooks hooks = {});

}  // namespace quendrile::screens::recordings
