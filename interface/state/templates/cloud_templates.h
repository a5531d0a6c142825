// Cloud templates on notes for the application state: runTemplate reads the note, sends its text
// (or a local recording's allowed summary) to the relay, and stores the one field the relay
// filled by a fresh read-modify-write, with the state's per-note bookkeeping of runs and
// failures. A companion of the state, reached through AppState::templates().
#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "interface/native/sync_store.h"
#include "interface/state/account/account_flows.h"
#include "interface/state/app_state.h"
#include "interface/state/notes/note_actions.h"
#include "interface/state/owner_guard.h"
#include "interface/state/recording/local_recording.h"
#include "interface/state/templates/template_runner.h"

namespace quendrile::templates {

using RecordingRef = std::shared_ptr<ui::state::LocalRecording>;

// What other parts give the templates; each may stay empty.
struct TemplateHooks {
  // The recording of that id; the state's recording controller is asked when empty.
  std::function<RecordingRef(const std::string& noteId)> findRecording;
  // The recording summary run that a "summary" template on a locally processed recording is
  // handed to. While it is empty such a run stays a template run and ends with
  // "summary_consent" without sending anything.
  std::function<QCoro::Task<bool>(RecordingRef recording)> recordingSummary;
};

class CloudTemplates : public QObject {
  Q_OBJECT

 public:
  // The store outlives this object. An empty relay address sends nothing (runs end "network").
  CloudTemplates(native::SyncStore& store, std::string relayBaseUrl);
  ~CloudTemplates() override;

  TemplateHooks& hooks() { return hooks_; }
  // The build can run templates on the relay: it has the relay's address and a sign-in (a run
  // needs a signed-in account). Without both no screen offers them.
  bool offered() const;
  // Joins the state, its account side (the session, its renewal) and the note actions (the
  // notes refresh and the vault run after a stored result); makes it AppState::templates().
  void attach(ui::state::AppState& state, account::AccountFlows& account,
              notes::NoteActions* notes);

  // True when the result was stored in the note. Never throws; every failure ends as the note's
  // code in AppState::templateFailures().
  QCoro::Task<bool> runTemplate(std::string noteId, std::string templateName);

  // Stands in for the relay's time limits in tests.
  void setRelayLimits(cloud::CloudLimits limits) { runner_.setLimits(limits); }

 private:
  template <class T>
  QCoro::Task<T> alive(QCoro::Task<T> task) {
    return ui::state::whileAlive(this, std::move(task));
  }
  std::string userId() const;
  RecordingRef findRecording(const std::string& noteId) const;
  bool localRecordingNote(const channel::Value::Map& note, const std::string& noteId) const;
  // The failure code of a run, nothing once the result is stored.
  QCoro::Task<std::optional<std::string>> runSteps(std::string noteId, std::string templateName,
                                                   std::string user);

  native::SyncStore& store_;
  bool relayBuiltIn_;
  TemplateRunner runner_;
  TemplateHooks hooks_;
  QPointer<ui::state::AppState> state_;
  QPointer<account::AccountFlows> account_;
  QPointer<notes::NoteActions> notes_;
};

}  // namespace quendrile::templates
