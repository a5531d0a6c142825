// The recording summary runs of the application state: a meeting transcribed on this device is
// sent to the summary API, the draft is checked against the store's transcript, and summary,
// to-dos, decisions and outline are stored in the recording's note by one guarded apply. A
// companion of the state beside the cloud templates, with which it shares the per-note run
// bookkeeping ("<id>:summary").
#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interface/state/account/account_flows.h"
#include "interface/state/app_state.h"
#include "interface/state/notes/note_actions.h"
#include "interface/state/owner_guard.h"
#include "interface/state/recording/recording_controller.h"
#include "interface/state/recording/recording_store.h"
#include "interface/state/summary/recording_summary_client.h"
#include "platform/channel/value.h"

namespace quendrile::templates {

class CloudTemplates;

// The longest action item, decision or chapter title, in UTF-16 code units.
inline constexpr std::size_t kSummaryItemLimit = 4'096;
// The largest stored summary, in UTF-8 bytes.
inline constexpr std::size_t kSummaryMarkdownLimit = 65'536;

class RecordingSummaries : public QObject {
  Q_OBJECT

 public:
  using Recording = ui::state::RecordingController::Recording;

  // The store outlives this object.
  RecordingSummaries(ui::state::RecordingStore& store, summary::RecordingSummaryClient client);
  ~RecordingSummaries() override;

  // Joins the state, its account side and the note actions (the notes refresh after a stored
  // summary). `controller` is the state's recording controller when none is given.
  void attach(ui::state::AppState& state, account::AccountFlows& account, notes::NoteActions* notes,
              ui::state::RecordingController* controller = nullptr);
  // Makes this the controller's summary runner and workspace loader and the templates' summary
  // run; `templates` may be none.
  void install(CloudTemplates* templates);

  // True when the note holds a summary at the end (stored now, or already there and
  // `replaceExisting` false). Never throws: a failure ends as the note's code in
  // AppState::templateFailures(), a run overtaken by a change of account, recording or
  // authorisation ends without one.
  QCoro::Task<bool> run(Recording recording, bool replaceExisting = false);
  // Authorises the workspace and department for the signed-in account and summarises the
  // recording again, replacing its summary; the controller's own run is held back meanwhile.
  // Errors of the authorisation and the run propagate.
  QCoro::Task<bool> refreshRecordingSummary(Recording recording,
                                            std::optional<std::string> departmentId,
                                            std::string workspaceId);
  // The workspaces the account may summarise into; none without a signed-in session of that
  // account.
  QCoro::Task<std::vector<channel::Value::Map>> loadWorkspaces(std::string account);

 private:
  struct Snapshot {
    std::string account;
    std::optional<std::string> workspace;
    std::optional<std::string> department;
    std::optional<std::int64_t> consentAt;
    std::int64_t consentRevision = 0;
    std::string language;
    std::int64_t vaultGeneration = 0;
  };
  template <class T>
  QCoro::Task<T> alive(QCoro::Task<T> task) {
    return ui::state::whileAlive(this, std::move(task));
  }
  ui::state::RecordingController* controller() const;
  std::string userId() const;
  std::int64_t vaultGeneration() const;
  bool current(const Recording& recording, const Snapshot& snapshot) const;
  // The failure code of a run, nothing once it holds a summary; Superseded when overtaken.
  QCoro::Task<std::optional<std::string>> runSteps(Recording recording, bool replaceExisting,
                                                   Snapshot snapshot);
  std::int64_t nowMilliseconds() const;

  ui::state::RecordingStore& store_;
  summary::RecordingSummaryClient client_;
  QPointer<ui::state::AppState> state_;
  QPointer<account::AccountFlows> account_;
  QPointer<notes::NoteActions> notes_;
  QPointer<ui::state::RecordingController> controller_;
};

}  // namespace quendrile::templates
