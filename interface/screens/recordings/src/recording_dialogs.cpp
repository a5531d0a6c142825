/*
 * Builds the two questions asked about a recording, one before it starts and one before its
 * summary is requested, and the workspace and department chooser that both share. Each dialog's
 * constructor lays out its rows once, subscribes refresh() to the view and the controller, and
 * runs it a first time. From then on refresh() derives what is shown, ticked or enabled from the
 * live state and the dialog's own choices_. A tick or a pick writes choices_ first and then calls
 * refresh(). The confirm button gets accept() as its action only while refresh() finds the
 * conditions met.
 */
#include "interface/screens/recordings/recording_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/screens/recordings/recording_widgets.h"
#include "interface/screens/settings/dialog_frame.h"
#include "interface/state/app_state.h"

namespace quendrile::screens::recordings {

using design::QdButton;
using design::QdButtonKind;
using design::QdColors;
using design::QdScale;
using design::QdText;

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Reads the id stored with an entry. An index of -1, or an entry added with an empty QVariant as
// the default department is, comes back as no value rather than as an empty string.
std::optional<std::string> boxValue(const QComboBox* box, int index) {
  const QVariant value = box->itemData(index);
  if (!value.isValid() || value.isNull()) return std::nullopt;
  return value.toString().toStdString();
}

// A text of the dialogs' small style in the secondary colour.
QdText* smallText(const QString& text, QWidget* parent) {
  return new QdText(text, QdScale::bodySm(), &QdColors::textSecondary, parent);
}

// Gives the scrolling column the height of its content, up to `limit` pixels.
void fitColumn(QWidget* content, int limit) {
  // QScrollArea::setWidget puts the content inside the viewport, so the scroll area is two parents
  // up. Under any other kind of grandparent the cast fails and the height is left alone.
  auto* scroll = qobject_cast<QScrollArea*>(content->parentWidget()->parentWidget());
  if (scroll == nullptr) return;
  QLayout* layout = content->layout();
  // Wrapping texts make the height depend on the width, so it is asked for at the content's own
  // width. With a limit of 520, a wanted height of 300 gives a minimum of 300, while 700 gives 520
  // and leaves the rest to scrolling.
  const int wanted = layout->hasHeightForWidth() ? layout->totalHeightForWidth(content->width())
                                                 : content->sizeHint().height();
  scroll->setMinimumHeight(std::min(wanted, limit));
}

// The scrolling column of a dialog's content, `width` wide, with its buttons under it.
QVBoxLayout* dialogColumn(QDialog& dialog, int width, const QString& title, QWidget** content) {
  auto* outer = new QVBoxLayout(&dialog);
  outer->setContentsMargins(20, 20, 20, 16);
  outer->setSpacing(14);
  auto* heading = new QdText(title, QdScale::heading(), &QdColors::text, &dialog);
  outer->addWidget(heading);
  auto* scroll = new QScrollArea(&dialog);
  // A resizable content is stretched to the height of the viewport, so the stretch at its end
  // takes up the slack and the rows stay at the top.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  *content = new QWidget;
  (*content)->setFixedWidth(width);
  auto* column = new QVBoxLayout(*content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  scroll->setWidget(*content);
  scroll->setFixedWidth(width + 4);
  scroll->viewport()->setAutoFillBackground(false);
  (*content)->setAutoFillBackground(false);
  outer->addWidget(scroll, 1);
  dialog.setWindowTitle(title);
  dialog.setAccessibleName(title);
  return column;
}

// Returns the buttons as {no, yes}. The no button rejects the dialog at once; the yes button
// starts without an action, and the dialog's refresh() supplies one when its conditions hold.
std::pair<QdButton*, QdButton*> answerRow(QDialog& dialog, const QString& no, const QString& yes) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addStretch(1);
  auto* cancel = new QdButton(
      no, [&dialog] { dialog.reject(); }, QdButtonKind::secondary, &dialog);
  auto* confirm = new QdButton(yes, {}, QdButtonKind::primary, &dialog);
  row->addWidget(cancel);
  row->addWidget(confirm);
  // The cast relies on dialogColumn having installed a QVBoxLayout on the dialog, so that call has
  // to come first.
  static_cast<QVBoxLayout*>(dialog.layout())->addLayout(row);
  return {cancel, confirm};
}

// A check box with the box leading and a wrapping label beside it.
QCheckBox* checkRow(const QString& text, const QString& name, QVBoxLayout* column,
                    QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  auto* box = new QCheckBox(row);
  box->setObjectName(name);
  // The label is a separate widget and the box has no text of its own, so a screen reader depends
  // on this name.
  box->setAccessibleName(text);
  line->addWidget(box, 0, Qt::AlignTop);
  auto* label = new QdText(text, QdScale::body(), &QdColors::text, row);
  line->addWidget(label, 1);
  column->addWidget(row);
  return box;
}

}  // namespace

// Offers a workspace box when there is more than one workspace and a department box when the
// workspace has departments; with neither, the widget stays empty. It keeps no choice itself: a
// pick goes out through `changed`, and the owner builds a new chooser to show the result. Both
// boxes listen to activated, which Qt emits for a user's pick but not for setCurrentIndex, so
// filling them reports nothing.
SummaryDestination::SummaryDestination(const RecordingView& view,
                                       const std::optional<std::string>& workspaceId,
                                       const std::optional<std::string>& departmentId,
                                       Changed changed, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  const Workspaces& workspaces = view.controller().workspaces();
  if (workspaces.size() > 1) {
    auto* label = new QdText(view.word("summary_workspace"), QdScale::caption(),
                             &QdColors::textSecondary, this);
    column->addWidget(label);
    workspace_ = new QComboBox;
    workspace_->setObjectName(QStringLiteral("recording-summary-workspace-") +
                              qs(workspaceId.value_or(std::string())));
    workspace_->setAccessibleName(view.word("summary_workspace"));
    // -1 leaves the box on its placeholder when workspaceId is none or matches no entry.
    int selected = -1;
    for (const auto& workspace : workspaces) {
      const std::string id = textMember(workspace, "id");
      if (id.empty()) continue;
      // Names are plain text: a combo box never reads markup.
      workspace_->addItem(qs(textMember(workspace, "name")), qs(id));
      // The index comes from the box's count because workspaces without an id are skipped: if the
      // second of three has none, the third lands at index 1.
      if (workspaceId == id) selected = workspace_->count() - 1;
    }
    workspace_->setPlaceholderText(view.word("summary_workspace"));
    workspace_->setCurrentIndex(selected);
    column->addWidget(new design::QdSelectFrame(workspace_, this));
    QObject::connect(workspace_, &QComboBox::activated, this, [this, changed](int index) {
      // Departments are looked up per workspace, so picking a workspace drops the department
      // chosen before.
      changed(boxValue(workspace_, index), std::nullopt);
    });
  }
  const std::vector<channel::Value::Map> departments = departmentsOf(workspaces, workspaceId);
  if (!departments.empty()) {
    column->addWidget(new QdText(view.word("summary_department"), QdScale::caption(),
                                 &QdColors::textSecondary, this));
    const std::optional<std::string> department =
        selectedDept(workspaces, workspaceId, departmentId);
    department_ = new QComboBox;
    department_->setObjectName(QStringLiteral("recording-summary-department-") +
                               qs(workspaceId.value_or(std::string())) + QStringLiteral("-") +
                               qs(department.value_or(std::string())));
    department_->setAccessibleName(view.word("summary_department"));
    // The empty QVariant makes boxValue report no department for this entry. It sits at index 0,
    // so the departments start at 1 and a choice that matches none of them falls back to it.
    department_->addItem(view.word("summary_org_default"), QVariant());
    int selected = 0;
    for (const auto& entry : departments) {
      department_->addItem(qs(textMember(entry, "name")), qs(textMember(entry, "id")));
      if (department == textMember(entry, "id")) selected = department_->count() - 1;
    }
    department_->setCurrentIndex(selected);
    column->addWidget(new design::QdSelectFrame(department_, this));
    const std::optional<std::string> workspace = workspaceId;
    QObject::connect(department_, &QComboBox::activated, this,
                     [this, changed, workspace](int index) {
                       // `changed` replaces both halves of the choice, so the workspace has to go
                       // along. Picking a department therefore also stores a workspace that the
                       // view had resolved and the user never picked.
                       changed(workspace, boxValue(department_, index));
                     });
  }
}

namespace {

// Puts a destination chooser for the choices' workspace and department into `slot`, again only
// when the choice or the workspace list changed; a pick updates the choices, then `refresh`.
template <class Choices>
void placeChooser(RecordingView& view, Choices& choices, QVBoxLayout& slot,
                  SummaryDestination*& destination, std::string& shown,
                  std::function<void()> refresh) {
  const std::optional<std::string> workspace = view.selectedOrg(choices.selectedOrgId);
  // The key describes what the chooser was built from: workspace w1, no department and the
  // workspaces w1 and w2 give "w1|-|w1,w2,".
  std::string now = workspace.value_or("-") + "|" + choices.selectedDeptId.value_or("-") + "|";
  for (const auto& entry : view.controller().workspaces()) now += textMember(entry, "id") + ",";
  // Keeping the chooser when the key is unchanged lets an open drop-down survive refreshes that
  // have nothing to do with it. It also lets each refresh() call this freely.
  if (destination && now == shown) return;
  shown = now;
  if (destination) {
    // A pick reaches this point from inside the old chooser's own signal, so the chooser must not
    // be deleted on the spot. Hiding it frees its place in the layout until the deferred deletion
    // runs.
    destination->hide();
    destination->deleteLater();
  }
  // The callback writes through this pointer, so the choices must live as long as the chooser can
  // report a pick; both dialogs pass their choices_ member.
  Choices* chosen = &choices;
  destination = new SummaryDestination(
      view, workspace, choices.selectedDeptId,
      [chosen, refresh](std::optional<std::string> org, std::optional<std::string> dept) {
        chosen->selectedOrgId = std::move(org);
        chosen->selectedDeptId = std::move(dept);
        refresh();
      });
  // The chooser is created without a parent and gets one here, which requires that the slot
  // already belongs to the content's layout.
  slot.addWidget(destination);
}

}  // namespace

// Runs `refresh` on each change of the view or the controller until the dialog finishes or the
// view is destroyed. Both ending handlers share one connection list, so each of them sees the
// entries added after it was created and drops them all.
void followWhileOpen(QDialog& dialog, RecordingView& view, std::function<void()> refresh) {
  auto connections = std::make_shared<std::vector<QMetaObject::Connection>>();
  connections->push_back(QObject::connect(&view, &RecordingView::stateChanged, &dialog, refresh));
  connections->push_back(QObject::connect(
      &view.controller(), &ui::state::RecordingController::changed, &dialog, refresh));
  // Also when the view goes first: the dialog may outlive it until its deletion.
  connections->push_back(QObject::connect(&view, &QObject::destroyed, &dialog, [connections] {
    for (const auto& connection : *connections) QObject::disconnect(connection);
  }));
  // A finished dialog may exist for a while before it is deleted; without this it would go on
  // refreshing in the meantime.
  QObject::connect(&dialog, &QDialog::finished, &dialog, [connections] {
    for (const auto& connection : *connections) QObject::disconnect(connection);
  });
}

// --- Start ---

StartDialog::StartDialog(RecordingView& view, StartChoices choices, QWidget* parent)
    : QDialog(parent), view_(view), choices_(std::move(choices)) {
  setObjectName(QStringLiteral("recording-start-dialog"));
  QWidget* content = nullptr;
  QVBoxLayout* column = dialogColumn(*this, contentWidth, view_.word("start"), &content);
  column->addWidget(smallText(view_.word("boundary"), content));
  consent_ = checkRow(view_.word("consent"), QStringLiteral("recording-participant-consent"),
                      column, content);
  connect(consent_, &QCheckBox::toggled, this, [this](bool on) {
    choices_.participantConsent = on;
    refresh();
  });
  checking_ = new design::QdProgress(std::nullopt, QString(), content);
  checking_->labelText()->hide();
  column->addWidget(checking_);
  model_ = smallText(view_.word("processing_model_required"), content);
  model_->setObjectName(QStringLiteral("recording-model-required"));
  column->addWidget(model_);
  // The summary part only where the build can summarise.
  summaries_ = view_.controller().summariesBuiltIn();
  auto* divider = new Divider(content);
  column->addWidget(divider);
  auto* boundary = smallText(view_.word("summary_boundary"), content);
  column->addWidget(boundary);
  divider->setVisible(summaries_);
  boundary->setVisible(summaries_);
  destinationSlot_ = new QVBoxLayout;
  destinationSlot_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(destinationSlot_);
  summary_ = checkRow(view_.word("processing_consent"),
                      QStringLiteral("recording-processing-consent"), column, content);
  // The consent is stored with the account signed in at the click, which lets refresh() withdraw
  // it when the account changes. Unlike toggled, clicked is not emitted by setChecked.
  connect(summary_, &QCheckBox::clicked, this, [this](bool on) {
    choices_.summaryConsent = on;
    choices_.consentAccount = view_.userId();
    refresh();
  });
  loading_ = new design::QdProgress(std::nullopt, QString(), content);
  loading_->labelText()->hide();
  column->addWidget(loading_);
  summaryText_ = smallText(QString(), content);
  summaryText_->setObjectName(QStringLiteral("recording-summary-unavailable"));
  column->addWidget(summaryText_);
  column->addStretch(1);
  auto [cancel, start] = answerRow(*this, view_.word("cancel"), view_.word("start"));
  cancel_ = cancel;
  start_ = start;
  cancel_->setObjectName(QStringLiteral("recording-start-cancel"));
  start_->setObjectName(QStringLiteral("recording-start-confirm"));
  followWhileOpen(*this, view_, [this] { refresh(); });
  // This has to run before fitColumn: hidden rows take no room in a layout, so the height is right
  // only once refresh() has decided which rows show.
  refresh();
  fitColumn(content, 520);
}

void StartDialog::placeDestination() {
  placeChooser(view_, choices_, *destinationSlot_, destination_, destinationShown_,
               [this] { refresh(); });
}

void StartDialog::refresh() {
  const std::optional<std::string> user = view_.userId();
  // A consent counts only for the account that gave it. If it was ticked under account a and the
  // user is now b or signed out, both fields are cleared, and a return to a does not bring the
  // tick back.
  if (choices_.consentAccount && choices_.consentAccount != user) {
    choices_.summaryConsent = false;
    choices_.consentAccount.reset();
  }
  ui::state::RecordingController& controller = view_.controller();
  const bool workspace = view_.selectedOrg(choices_.selectedOrgId).has_value();
  const bool available = controller.summaryAvailable();
  // The final test for a user matters when nobody is signed in: a click then stores no account,
  // which equals the current none, and the box would otherwise show as ticked.
  const bool ticked = choices_.summaryConsent && choices_.consentAccount == user && user;
  {
    // Without the blocker setChecked would emit toggled, whose handler calls refresh() again from
    // inside this one.
    const QSignalBlocker quiet(consent_);
    consent_->setChecked(choices_.participantConsent);
  }
  {
    const QSignalBlocker quiet(summary_);
    summary_->setChecked(ticked);
  }
  summary_->setEnabled(available && workspace);
  summary_->setVisible(summaries_);
  checking_->setVisible(controller.checkingProcessing());
  model_->setVisible(!controller.checkingProcessing() && !controller.processingReady());
  loading_->setVisible(summaries_ && controller.workspacesLoading());
  // The explanation waits until the workspaces have loaded, since the loading bar is showing until
  // then.
  const bool explain = summaries_ && !available && !controller.workspacesLoading();
  summaryText_->setText(explain ? view_.word(user ? "summary_unavailable" : "summary_account")
                                : QString());
  summaryText_->setVisible(explain);
  if (summaries_) placeDestination();
  // Consent of the participants is the only condition for starting; a missing model or an
  // unavailable summary does not take the action away.
  start_->setOnPressed(choices_.participantConsent ? std::function<void()>([this] { accept(); })
                                                   : std::function<void()>());
}

void StartDialog::paintEvent(QPaintEvent*) { paintDialogSurface(*this); }

// --- Summary consent ---

SummaryConsentDialog::SummaryConsentDialog(RecordingView& view, SummaryChoices choices,
                                           bool useSpeakerLabels, QWidget* parent)
    : QDialog(parent), view_(view), choices_(std::move(choices)) {
  setObjectName(QStringLiteral("recording-summary-dialog"));
  // `useSpeakerLabels` affects the wording alone: the title, the confirm button's label and one
  // extra boundary text.
  const QString title = view_.word(useSpeakerLabels ? "speakers_summary" : "summary_action");
  QWidget* content = nullptr;
  QVBoxLayout* column = dialogColumn(*this, contentWidth, title, &content);
  column->addWidget(smallText(view_.word("summary_boundary"), content));
  if (useSpeakerLabels)
    column->addWidget(smallText(view_.word("speakers_summary_boundary"), content));
  destinationSlot_ = new QVBoxLayout;
  destinationSlot_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(destinationSlot_);
  loading_ = new design::QdProgress(std::nullopt, QString(), content);
  loading_->labelText()->hide();
  column->addWidget(loading_);
  unavailable_ = smallText(QString(), content);
  unavailable_->setObjectName(QStringLiteral("recording-summary-unavailable"));
  column->addWidget(unavailable_);
  column->addStretch(1);
  auto [cancel, confirm] = answerRow(*this, view_.word("cancel"), title);
  cancel_ = cancel;
  confirm_ = confirm;
  cancel_->setObjectName(QStringLiteral("recording-summary-cancel"));
  confirm_->setObjectName(QStringLiteral("recording-summary-confirm"));
  followWhileOpen(*this, view_, [this] { refresh(); });
  refresh();
  fitColumn(content, 480);
}

void SummaryConsentDialog::placeDestination() {
  placeChooser(view_, choices_, *destinationSlot_, destination_, destinationShown_,
               [this] { refresh(); });
}

void SummaryConsentDialog::refresh() {
  const std::optional<std::string> user = view_.userId();
  // This flag is set here and not cleared again. If the dialog was opened for account a and the
  // user switches to b and back, the accounts match once more but confirming stays impossible.
  if (user != choices_.account) choices_.accountChanged = true;
  ui::state::RecordingController& controller = view_.controller();
  const bool available = controller.summaryAvailable();
  const bool workspace = view_.selectedOrg(choices_.selectedOrgId).has_value();
  // Requiring a value keeps two absent accounts from counting as a match, so nobody can confirm
  // while signed out.
  const bool confirmable = !choices_.accountChanged && choices_.account.has_value() &&
                           choices_.account == user && available && workspace;
  loading_->setVisible(controller.workspacesLoading());
  // The wording follows the account held in the choices, not the one signed in now.
  unavailable_->setText(
      available ? QString()
                : view_.word(choices_.account ? "summary_unavailable" : "summary_account"));
  unavailable_->setVisible(!available);
  placeDestination();
  // Set anew on each refresh, so an open dialog loses its confirm action as soon as one condition
  // fails.
  confirm_->setOnPressed(confirmable ? std::function<void()>([this] { accept(); })
                                     : std::function<void()>());
}

void SummaryConsentDialog::paintEvent(QPaintEvent*) { paintDialogSurface(*this); }

}  // namespace quendrile::screens::recordings
