// The root of the interface's state: owns the parts (settings, readiness, live dictation,
// vocabulary), the template-run bookkeeping, the marks and the controllers, loads and disposes
// them in order, and holds the companions the boot attaches. Screens take the part they show.
#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <memory>
#include <optional>
#include <string>

#include "interface/native/local_asr_controller.h"
#include "interface/state/account_changes.h"
#include "interface/state/knowledge/knowledge_controller.h"
#include "interface/state/live_dictation_state.h"
#include "interface/state/readiness_state.h"
#include "interface/state/settings_state.h"
#include "interface/state/state_context.h"
#include "interface/state/templates/template_runs.h"
#include "interface/state/vocabulary_state.h"
#include "platform/channel/value.h"

namespace quendrile::account {
class AccountFlows;
}
namespace quendrile::notes {
class NoteActions;
}
namespace quendrile::sync {
class Synchronisation;
}
namespace quendrile::templates {
class CloudTemplates;
}
namespace quendrile::publication {
class SummaryPublications;
}

namespace quendrile::core {

class AppState : public QObject {
  Q_OBJECT

 public:
  // The store, channel and marks belong to the caller and must outlive the state. `clock`
  // gives the wall time of backup names and history pruning.
  AppState(StoreApi& api, native::DictationChannel& channel, std::string localeTag,
           FileLocalMarks& localMarks, const dispatch::Clock& clock,
           AppStateCompanions companions = {}, native::AppleSignInChannel* appleSignIn = nullptr,
           QObject* parent = nullptr);
  ~AppState() override;

  // Loads settings, pushes them, reads the plan and the lists; never fails outwards (a
  // failure leaves loadState failed with the settings part's error). May run again after a
  // failure.
  QCoro::Task<> load();
  // Releases what the state owns; nothing is announced afterwards.
  void dispose();
  bool disposed() const { return disposed_; }
  LoadState loadState() const { return loadState_; }

  // --- Parts ---
  SettingsState& settingsPart() const { return *parts_.settings; }
  ReadinessState& readinessPart() const { return *parts_.readiness; }
  LiveDictationState& dictationPart() const { return *parts_.dictation; }
  VocabularyState& vocabularyPart() const { return *parts_.vocabulary; }
  // Which template and recording-summary runs are in progress and each note's last failure.
  templates::TemplateRuns& templateRuns() { return templateRuns_; }
  const templates::TemplateRuns& templateRuns() const { return templateRuns_; }

  // --- Controllers ---
  // The one knowledge board controller, created over the store on the first read and kept
  // until disposal (a controller first read after disposal is born disposed).
  KnowledgeController& knowledge();
  // The controller when a read created it, else nothing; creates nothing.
  KnowledgeController* existingKnowledge() const { return knowledge_.get(); }
  // The one local engine controller, created on the first read with the engine of the
  // settings and the settings' persistLocalEngine as its persistence, kept until disposal (one
  // first read after disposal is born disposed). The full push refreshes it only once it
  // exists.
  native::LocalAsrController& localAsr();
  // The controller when a read created it, else nothing; creates nothing.
  native::LocalAsrController* existingLocalAsr() const { return localAsr_.get(); }

  // --- Companions (each announces through its own changed()) ---
  // The account side (sign-in, session, deletion); nothing until the boot attaches it.
  account::AccountFlows* account() const { return account_; }
  void attachAccount(account::AccountFlows* account) { account_ = account; }
  // The listeners of a change of the signed-in account (synchronisation, recordings,
  // knowledge): `accountChanges().add(listener)` registers one.
  AccountChangeListeners& accountChanges() { return accountChanges_; }
  // The meeting recordings' controller; none without a data folder.
  RecordingController* recordings() const { return context_.companions.recordings; }
  // The note actions and the note and dictionary synchronisation; nothing until attached.
  notes::NoteActions* noteActions() const { return noteActions_; }
  void attachNoteActions(notes::NoteActions* actions) { noteActions_ = actions; }
  sync::Synchronisation* synchronisation() const { return synchronisation_; }
  void attachSynchronisation(sync::Synchronisation* part) { synchronisation_ = part; }
  // The summary publication operations; attached whenever there is a recording controller.
  publication::SummaryPublications* publications() const { return publications_; }
  void attachPublications(publication::SummaryPublications* part) { publications_ = part; }
  // The cloud templates companion; nothing until the boot attaches it.
  templates::CloudTemplates* templates() const { return templates_; }
  void attachTemplates(templates::CloudTemplates* part) { templates_ = part; }

  // --- Marks ---
  const channel::Value::Map& marks() const { return marks_; }
  // The one marks writer: a copy of the marks with `key` set to `value` (removed when
  // nothing), announced, then written whole. A failed write keeps the changed marks.
  void writeMark(const std::string& key, std::optional<channel::Value> value);

  // --- Surroundings ---
  // The store and the core's synchronous checks (the shortcut check of the picker).
  StoreApi& api() const { return context_.api; }
  // The wall clock of the state (consent stamps, backup names, the history's relative times).
  const dispatch::Clock& clock() const { return context_.clock; }
  const std::string& localeTag() const { return context_.localeTag; }
  FileLocalMarks& localMarks() const { return context_.localMarks; }
  native::AppleSignInChannel* appleSignIn() const { return context_.appleSignIn; }

 Q_SIGNALS:
  // The load state or the marks changed, or a part or an attached companion announced.
  void changed();
  // The marks changed (before changed()).
  void marksChanged();

 private:
  // changed(), unless disposed.
  void announce();
  void announceParts();
  QCoro::Task<> loadSteps();

  StateContext context_;
  StateParts parts_;
  SettingsState settings_;
  ReadinessState readiness_;
  LiveDictationState dictation_;
  VocabularyState vocabulary_;
  templates::TemplateRuns templateRuns_;

  account::AccountFlows* account_ = nullptr;
  AccountChangeListeners accountChanges_;
  notes::NoteActions* noteActions_ = nullptr;
  sync::Synchronisation* synchronisation_ = nullptr;
  templates::CloudTemplates* templates_ = nullptr;
  publication::SummaryPublications* publications_ = nullptr;

  std::unique_ptr<KnowledgeController> knowledge_;
  std::unique_ptr<native::LocalAsrController> localAsr_;
  bool disposed_ = false;
  LoadState loadState_ = LoadState::loading;
  channel::Value::Map marks_;
};

}  // namespace quendrile::core
