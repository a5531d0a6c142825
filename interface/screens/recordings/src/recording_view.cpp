/*
 * Builds the recordings view, its framed screen and a short-lived bodyless variant, and runs the
 * user's actions on recordings as coroutines. A typical action opens a dialog, waits for it to
 * close, checks again what may have changed meanwhile, and only then calls the shared controller.
 * Views and dialogs can vanish during a wait, so values are held in copies and QPointer guards
 * across it. Changes in the followed state objects come back as one stateChanged signal, while
 * reveal failures have their own revealChanged.
 */
#include "interface/screens/recordings/recording_view.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <memory>
#include <stdexcept>

#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/screens/knowledge/dialog_closed.h"
#include "interface/screens/notes/note_sheet.h"
#include "interface/screens/recordings/recording_dialogs.h"
#include "interface/screens/recordings/recording_list.h"
#include "interface/screens/recordings/recording_page.h"
#include "interface/screens/recordings/recording_widgets.h"
#include "interface/screens/recordings/speaker_sheet.h"
#include "interface/screens/settings/modal_question.h"
#include "interface/state/account/account_flows.h"
#include "interface/state/account/summary_consent.h"
#include "interface/state/app_state.h"
#include "interface/state/detached_task.h"
#include "interface/state/notes/note_actions.h"
#include "interface/state/owner_guard.h"
#include "interface/state/settings_copy.h"

namespace quendrile::screens::recordings {

using design::QdButton;
using design::QdButtonKind;
using design::QdColors;
using design::QdScale;
using design::QdText;

namespace {

// Runs in the constructors' initializer lists, so a state without a controller makes construction
// fail with an exception before controller_ is bound.
ui::state::RecordingController& controllerOf(ui::state::AppState& state) {
  if (state.recordings() == nullptr)
    throw std::logic_error("the recording view needs the state's recording controller");
  return *state.recordings();
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Copies the facts out of the controller's stream so that a caller works on one reading. nullopt
// means there is no stream for the recording, which differs from a run that exists but has
// stopped.
std::optional<RunFacts> runFacts(const ui::state::RecordingController& controller,
                                 const ui::state::LocalRecording& recording) {
  const auto run = controller.streamFor(recording);
  if (!run) return std::nullopt;
  return RunFacts{run->status(), run->problem(), run->progress(), run->running()};
}

}  // namespace

// The body receives *this before the constructor has ended, so the state, controller, mode and
// hooks must be set in the initializer list, ahead of it.
RecordingView::RecordingView(ui::state::AppState& state, bool embedded, RecordingViewHooks hooks,
                             QWidget* parent)
    : QWidget(parent),
      state_(state),
      controller_(controllerOf(state)),
      embedded_(embedded),
      hooks_(std::move(hooks)) {
  follow();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  if (embedded_) {
    desktop_ = new DesktopRecordingBody(*this, this);
    column->addWidget(desktop_);
  } else {
    list_ = new RecordingList(*this, this);
    column->addWidget(list_);
  }
}

// Builds no body and hides itself: this variant only lends dialogs and coroutines an owner and a
// window, as showRecordingSummaryConsent needs. Without hide() it would appear as an empty area
// together with a parent that is shown later.
RecordingView::RecordingView(Bare, ui::state::AppState& state, RecordingViewHooks hooks,
                             QWidget* parent)
    : QWidget(parent),
      state_(state),
      controller_(controllerOf(state)),
      embedded_(true),
      hooks_(std::move(hooks)) {
  follow();
  hide();
}

// Funnels four state objects into one signal, so a listener can refresh without knowing which
// source changed. The controller is not among them; its changes do not raise stateChanged from
// here.
void RecordingView::follow() {
  const auto changed = [this] { Q_EMIT stateChanged(); };
  listening_.follow(&state_.readinessPart(), this, changed);
  listening_.follow(&state_.templateRuns(), this, changed);
  listening_.follow(state_.account(), this, changed);
  listening_.follow(state_.noteActions(), this, changed);
}

RecordingView::~RecordingView() = default;

// Falls back to a default RecordingCopy until a readiness plan exists. Nothing is cached, so the
// next call after the plan arrives already gives its texts.
RecordingCopy RecordingView::copy() const {
  return state_.readinessPart().plan() ? state_.readinessPart().plan()->recording : RecordingCopy{};
}

QString RecordingView::word(std::string_view key) const { return qs(recordingWord(copy(), key)); }

QString RecordingView::time(double seconds) { return qs(clockText(seconds)); }

std::optional<std::string> RecordingView::userId() const {
  return account::signedInUserId(state_.account());
}

// Compares the Recording values themselves, not their ids, with the controller's present list.
// remove, retryProcessing and openDetail use it to drop a request whose recording has left that
// list.
bool RecordingView::visible(const Recording& recording) const {
  if (!recording) return false;
  for (const Recording& item : controller_.visibleItems()) {
    if (item == recording) return true;
  }
  return false;
}

// Starts a task that nobody awaits, tied to this view. Steps that belong to the controller wrap
// their own call in whileAlive with the controller instead.
void RecordingView::launch(QCoro::Task<> task, std::string_view what) {
  ui::state::runDetached(ui::state::whileAlive(this, std::move(task)), what);
}

// Keeps only the latest failure. An older one is cleared and announced before the new attempt, so
// its message does not stay up while that attempt runs.
QCoro::Task<> RecordingView::reveal(Recording recording) {
  if (!recording) co_return;
  QPointer<RecordingView> self(this);
  if (revealFailure_) {
    revealFailure_.reset();
    Q_EMIT revealChanged();
  }
  // Read before the wait, so that a failure names the place that was asked for.
  const QString path = qs(controller_.filePath(*recording));
  try {
    co_await controller_.reveal(recording);
  } catch (const std::exception&) {
    // The view may have been destroyed during the wait, and storing the failure or emitting would
    // then touch a dead object. Success touches no member afterwards and so needs no such check.
    if (!self) co_return;
    revealFailure_.emplace(recording->id, path);
    Q_EMIT revealChanged();
  }
}

// Matches by id, so the path comes back only for the recording whose reveal failed.
std::optional<QString> RecordingView::revealFailure(const Recording& recording) const {
  if (!recording || !revealFailure_ || revealFailure_->first != recording->id) return std::nullopt;
  return revealFailure_->second;
}

void RecordingView::openNote(const Recording& recording, QWidget* from) {
  if (!recording) return;
  launch(notes::showNoteSheet(from ? from->window() : window(), state_, recording->id),
         "note sheet");
}

// Returns nullptr unless both the recording and its note are saved, so a caller must test the
// result before adding it to a layout.
QWidget* RecordingView::noteButton(const Recording& recording, QWidget* parent) {
  if (!recording || recording->phase != ui::state::RecordingPhase::saved || !recording->noteSaved)
    return nullptr;
  const auto run = controller_.streamFor(*recording);
  const bool running = run && run->running();
  QPointer<RecordingView> self(this);
  Recording item = recording;
  // During a run the button gets an empty handler. Otherwise the handler holds the recording by
  // value and the view through a guard; the raw parent pointer stays valid because the button is
  // its child and dies with it.
  auto* button = new design::QdButton(
      word("open_note"),
      running ? std::function<void()>() : std::function<void()>([self, item, parent] {
        if (self) self->openNote(item, parent);
      }),
      design::QdButtonKind::primary, parent);
  button->setObjectName(QStringLiteral("recording-note-") + QString::fromStdString(recording->id));
  return button;
}

// Collects consent and choices in a dialog, then starts a recording. A cancelled dialog, or the
// loss of the view or the dialog, ends the coroutine before the controller's start is reached.
QCoro::Task<> RecordingView::start() {
  QPointer<RecordingView> self(this);
  // Runs beside the dialog instead of before it, so opening does not wait for the check.
  ui::state::runDetached(ui::state::whileAlive(&controller_, controller_.checkProcessing()),
                         "recording processing check");
  QPointer<StartDialog> dialog = new StartDialog(*this, StartChoices{}, window());
  dialog->open();
  Q_EMIT dialogOpened(dialog);
  co_await knowledge::DialogClosed(dialog);
  // The dialog is parented to the window, not to this view, so either can be gone without the
  // other and both are tested.
  if (!self || !dialog) co_return;
  const StartChoices choices = dialog->choices();
  // Accepting the dialog is not enough: without the participants' consent the answer counts as a
  // refusal.
  const bool accepted = dialog->result() == QDialog::Accepted && choices.participantConsent;
  dialog->deleteLater();
  if (!accepted) co_return;
  const std::optional<std::string> workspace = selectedOrg(choices.selectedOrgId);
  // Summary consent counts only for the account that gave it. If another account signs in while
  // the dialog is open, the recording still starts, but without a summary. The has_value() test
  // matters because with nobody signed in both ids would be nullopt and compare equal.
  const bool summary = choices.summaryConsent && choices.consentAccount.has_value() &&
                       choices.consentAccount == userId() && controller_.summaryAvailable() &&
                       workspace.has_value();
  // Every argument is a named value before the wait (a conditional temporary inside a
  // co_await expression is destroyed twice by this compiler).
  std::optional<std::string> department;
  // Both destinations stay nullopt without a summary, so a workspace picked in the dialog is not
  // passed on.
  std::optional<std::string> startWorkspace;
  if (summary) {
    department = selectedDept(workspace, choices.selectedDeptId);
    startWorkspace = workspace;
  }
  std::string language = state_.context().localeTag;
  QCoro::Task<> starting = controller_.start(std::move(language), summary,
                                             std::move(startWorkspace), std::move(department));
  co_await ui::state::whileAlive(&controller_, std::move(starting));
}

// Refreshes the notes only after the save has finished. The note actions are looked up after the
// wait, since they may be absent by then.
QCoro::Task<> RecordingView::save(Recording recording) {
  QPointer<RecordingView> self(this);
  ui::state::AppState* state = &state_;
  co_await ui::state::whileAlive(&controller_, controller_.save(std::move(recording)));
  if (!self || state->noteActions() == nullptr) co_return;
  co_await ui::state::whileAlive(state->noteActions(), state->noteActions()->refreshNotes());
}

// Yields true only if the question reported yes; closing it without an answer leaves the initial
// false. The answer is shared with the callback, which can outlive this coroutine's frame.
// dialogKey is a reference and is read only before the wait.
QCoro::Task<bool> RecordingView::confirm(const char* titleKey, const char* bodyKey,
                                         const char* yesKey, const QString& dialogKey) {
  auto answer = std::make_shared<bool>(false);
  // One key gives three: recording-delete-dialog also yields recording-delete-dialog-cancel and
  // recording-delete-dialog-confirm.
  auto* question = ModalQuestion::ask(
      this, {word(titleKey), word(bodyKey), word("cancel"), word(yesKey)},
      {dialogKey, dialogKey + QStringLiteral("-cancel"), dialogKey + QStringLiteral("-confirm")},
      nullptr, QdButtonKind::primary, [answer](bool yes) { *answer = yes; });
  Q_EMIT dialogOpened(question);
  co_await knowledge::DialogClosed(question);
  co_return *answer;
}

QCoro::Task<> RecordingView::remove(Recording recording) {
  QPointer<RecordingView> self(this);
  // Remembered before asking, so that a yes given under one account is not carried out under
  // another.
  const std::optional<std::string> asked = userId();
  const bool yes = co_await confirm("delete", "delete_body", "delete",
                                    QStringLiteral("recording-delete-dialog"));
  // The order matters: self must be tested before userId() and visible(), which read members. A
  // changed account or a recording that has left the list voids the yes.
  if (!yes || !self || userId() != asked || !visible(recording)) co_return;
  ui::state::AppState* state = &state_;
  co_await ui::state::whileAlive(&controller_, controller_.remove(recording));
  if (!self || state->noteActions() == nullptr) co_return;
  co_await ui::state::whileAlive(state->noteActions(), state->noteActions()->refreshNotes());
}

// Applies the same checks after the question as remove does, but leaves the notes alone.
QCoro::Task<> RecordingView::retryProcessing(Recording recording) {
  QPointer<RecordingView> self(this);
  const std::optional<std::string> asked = userId();
  const bool yes = co_await confirm("processing_retry", "processing_retry_body", "processing_retry",
                                    QStringLiteral("recording-retry-dialog"));
  if (!yes || !self || userId() != asked || !visible(recording)) co_return;
  co_await ui::state::whileAlive(&controller_, controller_.retryProcessing(recording));
}

// Three ways lead on from here: a remembered consent enables the summary without a dialog, a
// request with speaker labels goes to the refreshSummary hook, and the rest goes through the
// dialog to the controller.
QCoro::Task<> RecordingView::enableSummary(Recording recording, bool useSpeakerLabels) {
  QPointer<RecordingView> self(this);
  SummaryChoices choices;
  choices.account = userId();
  const std::optional<std::string> personal = personalWorkspace();
  // The shortcut always targets the personal workspace and passes no department. A request with
  // speaker labels goes through the dialog even when consent is remembered.
  if (!useSpeakerLabels && personal && choices.account &&
      account::summaryConsentRemembered(state_) && controller_.summaryAvailable()) {
    co_await ui::state::whileAlive(&controller_,
                                   controller_.enableSummary(recording, *personal, std::nullopt));
    co_return;
  }
  ui::state::runDetached(ui::state::whileAlive(&controller_, controller_.checkProcessing()),
                         "recording processing check");
  QPointer<SummaryConsentDialog> dialog =
      new SummaryConsentDialog(*this, choices, useSpeakerLabels, window());
  dialog->open();
  Q_EMIT dialogOpened(dialog);
  co_await knowledge::DialogClosed(dialog);
  if (!self || !dialog) co_return;
  choices = dialog->choices();
  const bool accepted = dialog->result() == QDialog::Accepted;
  dialog->deleteLater();
  const std::optional<std::string> workspace = selectedOrg(choices.selectedOrgId);
  // The signed-in user must still be the account in the dialog's choices. Testing that account for
  // a value as well rejects the signed-out case, where two empty ids would compare equal.
  if (!accepted || choices.accountChanged || !workspace || userId() != choices.account ||
      !choices.account)
    co_return;
  const std::optional<std::string> department = selectedDept(workspace, choices.selectedDeptId);
  if (useSpeakerLabels) {
    if (hooks_.refreshSummary)
      co_await ui::state::whileAlive(this,
                                     hooks_.refreshSummary(recording, department, *workspace));
    co_return;
  }
  // Only consent for the personal workspace is remembered, which is the one the shortcut above
  // uses. workspace is known to hold a value here, so two empty ids cannot match.
  if (workspace == personalWorkspace()) account::rememberSummaryConsent(state_);
  co_await ui::state::whileAlive(&controller_,
                                 controller_.enableSummary(recording, *workspace, department));
}

// Asks the platform first, and moves on to the settings step and a refresh only if the status read
// afterwards does not count as granted. A missing native status counts as not granted.
QCoro::Task<> RecordingView::allowMicrophone() {
  QPointer<RecordingView> self(this);
  ui::state::AppState* state = &state_;
  co_await ui::state::whileAlive(state, state->readinessPart().requestMicrophone());
  if (!self) co_return;
  const bool granted = state->readinessPart().nativeStatus() &&
                       state->readinessPart().nativeStatus()->microphone == 3;
  if (granted) co_return;
  // On this desktop the settings pane is not opened; the refresh shows the microphone as
  // the sound server reports it.
  co_await ui::state::whileAlive(state, state->readinessPart().openSettings("microphone"));
  if (!self) co_return;
  co_await ui::state::whileAlive(state, state->readinessPart().refreshFromPlatform());
}

// The namespace prefix is required here and in the two methods below: the member's name hides the
// free function, so an unqualified call would find the member itself.
std::optional<std::string> RecordingView::personalWorkspace() const {
  return recordings::personalWorkspace(controller_.workspaces());
}

std::optional<std::string> RecordingView::selectedOrg(
    const std::optional<std::string>& candidate) const {
  return recordings::selectedOrg(controller_.workspaces(), candidate);
}

std::optional<std::string> RecordingView::selectedDept(
    const std::optional<std::string>& workspaceId,
    const std::optional<std::string>& candidate) const {
  return recordings::selectedDept(controller_.workspaces(), workspaceId, candidate);
}

QWidget* RecordingView::summaryDestination(
    const std::optional<std::string>& workspaceId, const std::optional<std::string>& departmentId,
    std::function<void(std::optional<std::string>, std::optional<std::string>)> changed,
    QWidget* parent) {
  return new SummaryDestination(*this, workspaceId, departmentId, std::move(changed), parent);
}

// Builds the block from top to bottom: status, progress, problem, one action, and after completed
// processing the speakers and the summary state. Values are read once while building. The
// recording must not be empty, as it is dereferenced at once.
QWidget* RecordingView::processing(const Recording& recording, QWidget* parent) {
  auto* block = new QWidget(parent);
  block->setObjectName(QStringLiteral("recording-processing-") + qs(recording->id));
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  const RecordingCopy texts = copy();
  const std::optional<RunFacts> run = runFacts(controller_, *recording);
  // This key steers the rest: it picks the status text, suppresses a duplicate problem, decides on
  // a retry and gates the speaker and summary part.
  const std::string statusKey = processingStatusKey(*recording, run);
  const bool saved = recording->phase == ui::state::RecordingPhase::saved;

  auto* status = new LiveText(qs(recordingWord(texts, statusKey)), QdScale::bodySm(),
                              &QdColors::textSecondary, block);
  status->setObjectName(QStringLiteral("recording-processing-status"));
  column->addWidget(status);
  if (run && run->running) {
    auto* progress = new design::QdProgress(clampedProgress(run->progress), QString(), block);
    progress->setObjectName(QStringLiteral("recording-local-progress-") + qs(recording->id));
    progress->setAccessibleDescription(qs(progressPercent(run->progress)));
    progress->labelText()->hide();
    column->addWidget(progress);
  }
  if (run && run->problem) {
    const std::string problemKey = processingProblemKey(run->problem, texts);
    // A problem can map to the same key as the status, and showing it again would repeat the
    // sentence.
    if (problemKey != statusKey) {
      auto* problem = new QdText(qs(recordingWord(texts, problemKey)), QdScale::bodySm(),
                                 &QdColors::negativeText, block);
      problem->setObjectName(QStringLiteral("recording-processing-problem"));
      column->addWidget(problem);
    }
  }
  // One action: stop a running run, or retry an unfinished one of a saved recording.
  QdButton* action = nullptr;
  // The stop handler captures the controller and a copy of the recording, not this view or
  // anything in this call's frame.
  if (run && run->running) {
    ui::state::RecordingController* controller = &controller_;
    action = new QdButton(
        word("processing_stop"),
        [controller, recording] { controller->stopProcessing(*recording); }, QdButtonKind::quiet,
        block);
    action->setObjectName(QStringLiteral("recording-processing-stop"));
  } else if (saved && statusKey != "processing_complete") {
    // Reached only when no run is active, so stop and retry never stand together. An unsaved
    // recording without a run gets neither.
    action = new QdButton(
        word("processing_retry"),
        [this, recording] { launch(retryProcessing(recording), "recording retry"); },
        QdButtonKind::quiet, block);
    action->setObjectName(QStringLiteral("recording-processing-retry"));
  }
  if (action) column->addWidget(action, 0, Qt::AlignLeft);

  if (statusKey != "processing_complete") return block;
  const std::optional<std::string> user = userId();
  const bool owner = ownerMatches(*recording, user);
  // When the owner does not match, open stays empty: the speaker row is still added, but without a
  // handler.
  if (saved && !isLegacy(*recording)) {
    std::function<void()> open;
    if (owner) {
      QPointer<RecordingView> self(this);
      open = [self, recording] {
        if (!self) return;
        ui::state::AppState* state = &self->state_;
        RecordingViewHooks hooks = self->hooks_;
        QPointer<QWidget> context(self->window());
        // The sheet may outlast this view, so the action carries a guarded window, the state
        // pointer and a copy of the hooks instead of the view.
        SheetAction summarise = [context, state, recording, hooks]() -> QCoro::Task<> {
          if (!context) co_return;
          // The true asks for speaker labels, which sends the consent on to the refreshSummary
          // hook and not to the controller.
          co_await showRecordingSummaryConsent(context, *state, recording, true, hooks);
        };
        self->launch(showLocalSpeakerSheet(self, *state, recording, summarise,
                                           self->controller_.speakersFor(*recording)),
                     "speaker sheet");
      };
    }
    column->addWidget(new LocalSpeakerRow(controller_.speakersFor(*recording), texts,
                                          std::move(open), recording->seconds, block));
  }
  // Captures locals by reference, so it may only be called within this function and must not be
  // stored in a handler.
  auto line = [&](const QString& text, design::QdColorRole color, const char* name) {
    auto* shown = new QdText(text, QdScale::bodySm(), color, block);
    shown->setObjectName(QLatin1String(name));
    column->addWidget(shown);
  };
  if (!owner) {
    line(word("processing_account"), &QdColors::textSecondary, "recording-summary-account");
    return block;
  }
  // A build without recording summaries says nothing of them.
  if (!controller_.summariesBuiltIn()) return block;
  // Tested before the failure lookup, so a failure still on record is not shown while a summary is
  // running.
  if (state_.templateRuns().isRunning(recording->id, "summary")) {
    line(word("summary_running"), &QdColors::textSecondary, "recording-summary-running");
    return block;
  }
  const auto failure = state_.templateRuns().failures().find(recording->id);
  const bool failed = failure != state_.templateRuns().failures().end();
  const bool allowed = summaryAllowed(*recording);
  // Allowed without a failure shows only this line. Allowed with a failure shows the failure and
  // the button, so the user can try again. Not allowed shows the button, preceded by a failure if
  // there is one.
  if (allowed && !failed)
    line(word("summary_enabled"), &QdColors::textSecondary, "recording-summary-enabled");
  if (failed) {
    line(
        qs(templateFailureText(ui::state::settingsCopyOf(state_.readinessPart()), failure->second)),
        &QdColors::negativeText, "recording-summary-failure");
  }
  if (!allowed || failed) {
    const bool available = controller_.summaryAvailable();
    auto* button = new QdButton(word("summary_action"),
                                available ? std::function<void()>([this, recording] {
                                  launch(enableSummary(recording), "recording summary");
                                })
                                          : std::function<void()>(),
                                QdButtonKind::secondary, block);
    button->setObjectName(QStringLiteral("recording-summary-") + qs(recording->id));
    column->addWidget(button, 0, Qt::AlignLeft);
    // The reason depends on the account: with a user signed in the summary is unavailable, without
    // one the text speaks of the account.
    if (!allowed && !available) {
      line(word(user ? "summary_unavailable" : "summary_account"), &QdColors::textMuted,
           "recording-summary-unavailable");
    }
  }
  return block;
}

// A recording that is no longer listed opens nothing. The coroutine ends when the dialog closes,
// so a caller can await the whole visit.
QCoro::Task<> RecordingView::openDetail(Recording recording) {
  if (!visible(recording)) co_return;
  auto* detail = new RecordingDetail(*this, recording, window());
  detail->open();
  Q_EMIT dialogOpened(detail);
  co_await knowledge::DialogClosed(detail);
}

RecordingScreen::RecordingScreen(ui::state::AppState& state, std::function<void()> onBack,
                                 RecordingViewHooks hooks, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("recording-screen-bar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(8);
  if (onBack) {
    auto* back = new IconButton(RecordingIcons::chevronLeft(), &QdColors::text, QString(),
                                std::move(onBack), bar);
    back->setObjectName(QStringLiteral("recording-screen-back"));
    row->addWidget(back);
  }
  // Created before the title, which takes its text from the view. The bar still ends up on top
  // because it is added to the column first.
  view_ = new RecordingView(state, false, std::move(hooks), this);
  auto* title = new QdText(view_->word("title"), QdScale::title(), &QdColors::text, bar);
  row->addWidget(title, 1);
  column->addWidget(bar);
  column->addWidget(view_, 1);
}

// Runs the consent flow for callers that have no RecordingView, using a bare one as a temporary
// child of context.
QCoro::Task<> showRecordingSummaryConsent(QWidget* context, ui::state::AppState& state,
                                          Recording recording, bool useSpeakerLabels,
                                          RecordingViewHooks hooks) {
  auto* view = new RecordingView(RecordingView::Bare{}, state, std::move(hooks), context);
  // context can be destroyed during the wait and takes the view with it, so deletion goes through
  // this guard. Both the normal and the throwing exit need it, or hidden views would pile up under
  // context.
  QPointer<RecordingView> guard(view);
  try {
    co_await view->enableSummary(std::move(recording), useSpeakerLabels);
  } catch (...) {
    if (guard) guard->deleteLater();
    throw;
  }
  if (guard) guard->deleteLater();
}

}  // namespace quendrile::screens::recordings
