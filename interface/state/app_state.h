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

namespace quendrile::ui::state {

// The companions the boot attaches to the state; each stays empty until then and empties
// itself again when it goes first.
struct AttachedCompanions {
  account::AccountFlows* account = nullptr;
  notes::NoteActions* noteActions = nullptr;
  sync::Synchronisation* synchronisation = nullptr;
  templates::CloudTemplates* templates = nullptr;
  publication::SummaryPublications* publications = nullptr;
};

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
  templates::TemplateRuns& templateRuns() const { return *templateRuns_; }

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
  // Where each companion attaches itself (and detaches when it goes first).
  AttachedCompanions& attached() { return attached_; }
  // The account side (sign-in, session, deletion); nothing until the boot attaches it.
  account::AccountFlows* account() const { return attached_.account; }
  // The listeners of a change of the signed-in account (synchronisation, recordings,
  // knowledge): `accountChanges().add(listener)` registers one.
  AccountChangeListeners& accountChanges() { return accountChanges_; }
  // The meeting recordings' controller; none without a data folder.
  RecordingController* recordings() const { return context_.companions.recordings; }
  // The note actions and the note and dictionary synchronisation; nothing until attached.
  notes::NoteActions* noteActions() const { return attached_.noteActions; }
  sync::Synchronisation* synchronisation() const { return attached_.synchronisation; }
  // The summary publication operations; attached whenever there is a recording controller.
  publication::SummaryPublications* publications() const { return attached_.publications; }
  // The cloud templates companion; nothing until the boot attaches it.
  templates::CloudTemplates* templates() const { return attached_.templates; }

  // --- Marks ---
  const channel::Value::Map& marks() const { return marks_; }
  // The one marks writer: a copy of the marks with `key` set to `value` (removed when
  // nothing), announced, then written whole. A failed write keeps the changed marks.
  void writeMark(const std::string& key, std::optional<channel::Value> value);

  // --- Surroundings ---
  // The store (with the core's synchronous checks), the channel, the clock, the locale, the
  // marks file and what the boot handed in.
  const StateContext& context() const { return context_; }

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
  std::unique_ptr<templates::TemplateRuns> templateRuns_ =
      std::make_unique<templates::TemplateRuns>();

  AttachedCompanions attached_;
  AccountChangeListeners accountChanges_;

  std::unique_ptr<KnowledgeController> knowledge_;
  std::unique_ptr<native::LocalAsrController> localAsr_;
  bool disposed_ = false;
  LoadState loadState_ = LoadState::loading;
  channel::Value::Map marks_;
};

}  // namespace quendrile::ui::state
