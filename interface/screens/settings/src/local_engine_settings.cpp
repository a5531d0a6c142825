/*
 * Shows the local speech engine choice and drives a LocalAsrController for picking, installing,
 * repairing and removing the Qwen model. The constructor builds the widgets, most of them without
 * text, and follow() subscribes to the controller. From then on refresh() redraws the block from
 * the controller's present state, so the widgets keep no state of their own apart from the badge
 * kind and the announced names. User actions go the other way, as detached controller tasks, and
 * their effects come back through the changed signal. The controller is referred to, not owned.
 */
#include "interface/screens/settings/local_engine_settings.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <cmath>

#include "interface/design/qd_badge.h"
#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_icons.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/screens/settings/block_controls.h"
#include "interface/screens/settings/choice_row.h"
#include "interface/screens/settings/confirm_dialog.h"
#include "interface/state/detached_task.h"

namespace quendrile::screens {

using design::QdButton;
using design::QdButtonKind;
using design::QdColors;
using design::QdIcons;
using design::QdProgress;
using design::QdScale;
using design::QdStatusBadge;
using design::QdStatusTone;
using design::QdText;
using native::LocalAsrController;
using native::LocalAsrEngine;
using native::LocalAsrFailure;
using native::LocalModelState;

namespace {

// These indexes must match the order in which the constructor adds the menu entries.
constexpr int kWhisperIndex = 0;
constexpr int kQwenIndex = 1;

// The kind last drawn is kept in badgeShown_, where no value stands for no badge.
enum BadgeKind { kNotInstalled, kInstalled, kNeedsRepair };

// What the block derives from the controller's state.
struct Derived {
  // False until the controller has a status. The other fields that read the status test this
  // first, since dereferencing an empty optional is undefined.
  bool known = false;
  // Only a ready model counts. An invalid one sets needsRepair instead, so the two are never true
  // together.
  bool installed = false;
  bool needsRepair = false;
  bool helperUnavailable = false;
  // The controller's engine is Qwen, but the status does not confirm it: it is absent, not ready
  // for Qwen, or names another selected engine. With engine qwen and no status yet this is already
  // true.
  bool switchFailed = false;
  // Loading is not part of this, so controls that must also wait for a status check test loading()
  // as well.
  bool busy = false;  // installing, selecting or removing

  explicit Derived(const LocalAsrController& c) {
    const auto& status = c.status();
    known = status.has_value();
    installed = known && status->modelState == LocalModelState::ready;
    needsRepair = known && status->modelState == LocalModelState::invalid;
    helperUnavailable = known && status->problem == "helper_unavailable";
    switchFailed = c.engine() == LocalAsrEngine::qwen &&
                   !(known && status->qwenReady() && status->selected == LocalAsrEngine::qwen);
    busy = c.installing() || c.selecting() || c.removing();
  }
};

}  // namespace

// The widgets are created in the order they appear from top to bottom. Texts and visibility are
// mostly left to refresh(), which is why follow() has to come last: it refreshes at once and
// touches all of these widgets.
LocalEngineSettings::LocalEngineSettings(LocalAsrController& controller, native::SettingsCopy copy,
                                         std::function<void(QWidget*)> openLicences,
                                         QWidget* parent)
    : QWidget(parent), copy_(std::move(copy)), openLicences_(std::move(openLicences)) {
  setObjectName(QStringLiteral("local-engine"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 10, 0, 10);
  column->setSpacing(8);

  description_ = new QdText(QString(), QdScale::body(), &QdColors::textSecondary, this);
  column->addWidget(description_);

  menu_ = new settings_rows::ChoiceSelector;
  menu_->setObjectName(QStringLiteral("local-engine-menu"));
  menu_->addItem(QString(), QStringLiteral("whisper"));
  menu_->addItem(QString(), QStringLiteral("qwen"));
  menuFrame_ = new design::QdSelectFrame(menu_, this);
  menuFrame_->setFixedWidth(menuWidth);
  column->addWidget(menuFrame_, 0, Qt::AlignLeft);
  // QComboBox emits activated only when the user picks an entry. The setCurrentIndex() in
  // refreshMenu() therefore never comes back here as a new choice.
  connect(menu_, qOverload<int>(&QComboBox::activated), this, [this](int index) { choose(index); });

  busy_ = new QdProgress(std::nullopt, QString(), this);
  column->addWidget(busy_);

  // Kept as a member because refreshBadge() inserts the badge into this line later, between the
  // name and the stretch.
  qwenLine_ = new QHBoxLayout;
  qwenLine_->setSpacing(8);
  qwenName_ = new QdText(QString(), QdScale::bodyStrong(), &QdColors::text, this);
  qwenLine_->addWidget(qwenName_);
  qwenLine_->addStretch(1);
  column->addLayout(qwenLine_);

  availability_ = new QdText(QString(), QdScale::caption(), &QdColors::textSecondary, this);
  switchFailed_ = new QdText(QString(), QdScale::caption(), &QdColors::warningText, this);
  failure_ = new QdText(QString(), QdScale::caption(), &QdColors::negativeText, this);
  localNote_ = new QdText(QString(), QdScale::caption(), &QdColors::textSecondary, this);
  for (QdText* text : {availability_, switchFailed_, failure_, localNote_}) {
    column->addWidget(text);
  }

  // One container holds the progress line and the cancel button, so a single setVisible() shows or
  // hides the whole group.
  installing_ = new QWidget(this);
  auto* installColumn = new QVBoxLayout(installing_);
  installColumn->setContentsMargins(0, 0, 0, 0);
  installColumn->setSpacing(8);
  auto* progressLine = new QHBoxLayout;
  progressLine->setSpacing(10);
  progress_ = new QdProgress(std::nullopt, QString(), installing_);
  percent_ = new QdText(QString(), QdScale::meta(), &QdColors::textMuted, installing_);
  percent_->setAlignment(Qt::AlignRight | Qt::AlignBottom);
  progressLine->addWidget(progress_, 1);
  progressLine->addWidget(percent_, 0, Qt::AlignBottom);
  installColumn->addLayout(progressLine);
  // This button and the three below start with no label and no action. refreshInstallArea()
  // supplies both, according to the state.
  cancel_ = new QdButton(QString(), {}, QdButtonKind::secondary, installing_);
  cancel_->setObjectName(QStringLiteral("local-engine-cancel"));
  installColumn->addWidget(cancel_, 0, Qt::AlignLeft);
  column->addWidget(installing_);

  downloadNote_ = new QdText(QString(), QdScale::caption(), &QdColors::textMuted, this);
  column->addWidget(downloadNote_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  install_ = new QdButton(QString(), {}, QdButtonKind::primary, this);
  remove_ = new QdButton(QString(), {}, QdButtonKind::secondary, this);
  refresh_ = new QdButton(QString(), {}, QdButtonKind::quiet, this);
  install_->setObjectName(QStringLiteral("local-engine-install"));
  remove_->setObjectName(QStringLiteral("local-engine-remove"));
  refresh_->setObjectName(QStringLiteral("local-engine-refresh"));
  buttons->addWidget(install_);
  buttons->addWidget(remove_);
  buttons->addWidget(refresh_);
  buttons->addStretch(1);
  column->addLayout(buttons);
  removeHint_ = new QdText(QString(), QdScale::caption(), &QdColors::textMuted, this);
  column->addWidget(removeHint_);

  licences_ = new QdButton(
      licencesLabel(),
      [this] {
        if (openLicences_) openLicences_(this);
      },
      QdButtonKind::quiet, this);
  licences_->setObjectName(QStringLiteral("local-engine-licences"));
  // Without a callback there is nothing to open, so the button stays hidden.
  licences_->setVisible(static_cast<bool>(openLicences_));
  column->addWidget(licences_, 0, Qt::AlignLeft);

  follow(controller);
}

// Qt would drop the connection only in QObject's destructor, after members such as copy_ are gone.
// Cutting it here keeps a late signal from running refresh() on a half-destroyed block.
LocalEngineSettings::~LocalEngineSettings() { disconnect(listening_); }

QString LocalEngineSettings::t(const char* key) const {
  return QString::fromStdString(copy_.text(key));
}

// Drops the old subscription first, so that only one controller can trigger a redraw. The block is
// then drawn from what the new controller already knows, before a fresh check is started.
void LocalEngineSettings::follow(LocalAsrController& controller) {
  disconnect(listening_);
  controller_ = &controller;
  listening_ = connect(&controller, &LocalAsrController::changed, this, [this] { refresh(); });
  refresh();
  ui::state::runDetached(controller.refresh(), "checking the local engines");
}

// The same controller only causes a redraw: no second subscription and no new check of the
// engines.
void LocalEngineSettings::setController(LocalAsrController& controller) {
  if (controller_ == &controller) {
    refresh();
    return;
  }
  follow(controller);
}

// An equal copy changes nothing on screen and is ignored. The licences label is set here because
// refresh() does not touch it.
void LocalEngineSettings::setCopy(native::SettingsCopy copy) {
  if (copy == copy_) return;
  copy_ = std::move(copy);
  badgeShown_.reset();  // its label is a text of the copy
  licences_->setLabel(licencesLabel());
  refresh();
}

// Reads the enabled flag back from the menu's own item, which refreshMenu() sets. The answer is
// false when the menu uses another kind of model.
bool LocalEngineSettings::qwenEntryEnabled() const {
  const auto* model = qobject_cast<const QStandardItemModel*>(menu_->model());
  return model && model->item(kQwenIndex)->isEnabled();
}

// Redraws everything from the controller and is safe to repeat: it starts no task. The helpers it
// calls dereference controller_ without a test of their own and rely on the check here.
void LocalEngineSettings::refresh() {
  if (!controller_) return;
  const LocalAsrController& c = *controller_;
  const Derived d(c);

  showText(description_, t("local_engine_description"));
  refreshMenu();

  // An install is left out because it has its own progress line further down.
  busy_->setVisible(c.loading() || c.selecting() || c.removing());
  busy_->setAccessibleName(t("local_engine_loading"));

  qwenName_->setText(t("local_engine_qwen"));
  refreshBadge();

  QString availability;
  // The test of known must come first, as it guards the access to the status. When the helper is
  // unavailable and the engine is also unsupported, the helper's message wins.
  if (d.known && (!c.status()->supported || d.helperUnavailable)) {
    availability =
        d.helperUnavailable ? t("local_engine_unavailable") : t("local_engine_unsupported");
  }
  showText(availability_, availability);

  const std::optional<LocalAsrFailure> failure = c.failure();
  // A selection failure already has its own text in failure_, so the general message about the
  // switch is held back to avoid telling the same thing twice.
  showText(switchFailed_, d.switchFailed && failure != LocalAsrFailure::selection
                              ? t("local_engine_switch_failed")
                              : QString());
  const QString failureText =
      failure ? QString::fromStdString(copy_.text(native::textKey(*failure))) : QString();
  showText(failure_, failureText);
  // announce() does nothing while the accessible name already equals the text, so repeated
  // refreshes with one lasting failure are read out once.
  if (!failureText.isEmpty()) {
    announce(failure_, failureText);
  } else {
    failure_->setAccessibleName(QString());  // the same failure again is announced again
  }

  showText(localNote_,
           c.engine() == LocalAsrEngine::qwen ? t("local_engine_local_note") : QString());

  refreshInstallArea();
}

void LocalEngineSettings::refreshMenu() {
  const LocalAsrController& c = *controller_;
  const Derived d(c);
  menu_->setItemText(kWhisperIndex, t("local_engine_whisper"));
  menu_->setItemText(kQwenIndex, t("local_engine_qwen"));
  if (auto* model = qobject_cast<QStandardItemModel*>(menu_->model())) {
    // Qwen can be picked only once the status says it is ready. With no status the entry is
    // disabled.
    model->item(kQwenIndex)->setEnabled(d.known && c.status()->qwenReady());
  }
  // The index follows the controller's engine, not the last click, so a refresh after a choice
  // that did not take effect moves the menu back.
  menu_->setCurrentIndex(c.engine() == LocalAsrEngine::qwen ? kQwenIndex : kWhisperIndex);
  menu_->setEnabled(!(c.loading() || d.busy));
  menu_->setAccessibleName(t("local_engine_title"));
}

// Rebuilds the badge only when its kind changes, so the frequent refreshes during a download leave
// the widget alone. Qwen missing on a supported system gives kNotInstalled; the same state with
// the helper unavailable gives no badge.
void LocalEngineSettings::refreshBadge() {
  const Derived d(*controller_);
  std::optional<int> kind;
  if (d.known) kind = d.needsRepair ? kNeedsRepair : d.installed ? kInstalled : kNotInstalled;
  // Qwen cannot run in this build at all: there is nothing to install, only the reason why.
  if (kind == kNotInstalled && (d.helperUnavailable || !controller_->status()->supported))
    kind.reset();
  // Two empty values are equal too, so having no badge before and after also ends here.
  if (kind == badgeShown_) return;
  badgeShown_ = kind;
  // Deleting the widget also takes it out of qwenLine_, which leaves index 1 free for the next
  // one.
  delete badge_;
  badge_ = nullptr;
  if (!kind) return;
  switch (*kind) {
    case kNeedsRepair:
      badge_ = new QdStatusBadge(t("local_engine_invalid"), QdIcons::warningTriangle(),
                                 QdStatusTone::warning, this);
      break;
    case kInstalled:
      badge_ = new QdStatusBadge(t("local_engine_installed"), QdIcons::checkCircle(),
                                 QdStatusTone::neutral, this);
      break;
    default:
      badge_ = new QdStatusBadge(t("local_engine_not_installed"), QdIcons::download(),
                                 QdStatusTone::neutral, this);
      break;
  }
  badge_->setObjectName(QStringLiteral("local-engine-badge"));
  // Index 0 is the name and the stretch follows, so index 1 puts the badge right beside the name.
  qwenLine_->insertWidget(1, badge_, 0, Qt::AlignVCenter);
}

void LocalEngineSettings::refreshInstallArea() {
  const LocalAsrController& c = *controller_;
  const Derived d(c);
  // The button actions stay stored after this call, so they hold a QPointer that turns null if the
  // controller is destroyed. Each refresh sets them anew, which also moves them to a newly
  // followed controller.
  QPointer<LocalAsrController> controller = controller_;

  installing_->setVisible(c.installing());
  // Clears the announced name, so that the first step of the next install is read out even if its
  // label is the same as the last one.
  if (!c.installing()) progress_->labelText()->setAccessibleName(QString());
  if (c.installing()) {
    const std::optional<double> fraction =
        c.progress() ? c.progress()->fraction() : std::optional<double>();
    // A complete fraction means that the download is done while the install still runs, which is
    // shown as verifying. The bar then gets no value and no percentage is shown.
    const bool verifying = fraction && *fraction == 1.0;
    const QString label = c.cancelling() ? t("local_engine_cancelling")
                          : verifying    ? t("local_engine_verifying")
                                         : t("local_engine_downloading");
    announce(progress_->labelText(), label);
    progress_->setAccessibleName(label);
    progress_->setValue(fraction && !verifying ? fraction : std::nullopt);
    const bool counting = fraction && *fraction < 1.0;
    // Rounded down, so 100% never shows before the end: 0.456 gives 45%, and 0.999 gives 99%.
    showText(percent_, counting ? QString::number(static_cast<int>(std::floor(*fraction * 100))) +
                                      QStringLiteral("%")
                                : QString());
    cancel_->setLabel(t("local_engine_cancel"));
    // Disabled once cancelling has begun, so the request is not sent twice.
    setAction(cancel_, !c.cancelling(), [controller] {
      if (controller) ui::state::runDetached(controller->cancelInstall(), "cancelling the install");
    });
  }

  // A model that needs repair is not installed in this sense, so it is offered an install as well,
  // under the retry label. The test of known guards the status access after it.
  const bool offerInstall =
      !c.installing() && d.known && c.status()->supported && !d.helperUnavailable && !d.installed;
  showText(downloadNote_, offerInstall ? t("local_engine_download_note") : QString());
  install_->setVisible(offerInstall);
  install_->setLabel(d.needsRepair || c.failure() == LocalAsrFailure::install
                         ? t("local_engine_retry")
                         : t("local_engine_install"));
  setAction(install_, !d.busy, [controller] {
    if (controller) ui::state::runDetached(controller->install(), "installing the model");
  });

  // A damaged model can be removed too, so in that state the install and remove buttons may show
  // side by side.
  const bool offerRemove = !c.installing() && (d.installed || d.needsRepair);
  remove_->setVisible(offerRemove);
  remove_->setLabel(t("local_engine_remove"));
  // The model cannot be removed while Qwen is the chosen engine. The button stays visible but
  // disabled, and removeHint_ below appears in the same case.
  setAction(remove_, !d.busy && c.engine() != LocalAsrEngine::qwen, [this] { askRemoval(); });

  // Offered when something went wrong or nothing is known yet; an install in progress hides it.
  const bool offerRefresh = !c.installing() && (c.failure() || d.switchFailed || !d.known);
  refresh_->setVisible(offerRefresh);
  refresh_->setLabel(t("local_engine_refresh"));
  const bool qwenChosen = c.engine() == LocalAsrEngine::qwen;
  setAction(refresh_, !(c.loading() || d.busy), [controller, qwenChosen] {
    if (!controller) return;
    // With Qwen chosen, checking alone would not repeat the switch, so the button selects Qwen
    // again. Otherwise it only refreshes the status.
    if (qwenChosen) {
      ui::state::runDetached(controller->select(LocalAsrEngine::qwen), "choosing the engine again");
    } else {
      ui::state::runDetached(controller->refresh(), "checking the local engines");
    }
  });

  showText(removeHint_, qwenChosen && (d.installed || d.needsRepair) ? t("local_engine_remove_hint")
                                                                     : QString());
}

// Sets the text and has it read out, but only when it differs from the label's accessible name.
// That name serves as the memory of what was last announced, and callers clear it to let the same
// text be announced again.
void LocalEngineSettings::announce(QdText* label, const QString& text) {
  if (label->accessibleName() == text) return;
  label->setText(text);
  label->setAccessibleName(text);
  // Qt 6.4 has no announcement event: a name change is what screen readers read out.
  QAccessibleEvent event(label, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}

// Any index other than the Qwen entry selects Whisper.
void LocalEngineSettings::choose(int index) {
  if (!controller_) return;
  const LocalAsrEngine engine =
      index == kQwenIndex ? LocalAsrEngine::qwen : LocalAsrEngine::whisper;
  ui::state::runDetached(controller_->select(engine), "choosing the local engine");
}

// Does nothing while a question is already open, so repeated presses cannot stack dialogs.
void LocalEngineSettings::askRemoval() {
  if (dialog_) return;
  // The answer arrives later, when this block may be gone, hence the guarded pointer. controller_
  // is read at that moment, so the removal goes to the controller followed then, not the one at
  // the time of asking.
  QPointer<LocalEngineSettings> self(this);
  dialog_ = ConfirmDialog::ask(this, t("local_engine_remove"), t("local_engine_remove_confirm"),
                               t("shortcut_cancel"), t("local_engine_remove"), [self](bool yes) {
                                 if (!yes || !self || !self->controller_) return;
                                 ui::state::runDetached(self->controller_->remove(),
                                                        "removing the model");
                               });
}

}  // namespace quendrile::screens
