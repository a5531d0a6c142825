/*
 * Shows the setup plan as a scrollable column of blocks and follows two parts of the app state. A
 * change goes through onStateChanged, which compares a fresh snapshot with the shown one: a
 * difference rebuilds the whole page, while a new download fraction alone only moves the existing
 * bars. Button presses come back through run, which chooses between a re-check, the system
 * settings and the caller's action. The library entry comes from outside and outlives the pages,
 * so it has to be parked before a page is dropped and placed again on the next one.
 */
#include "interface/screens/onboarding/onboarding_screen.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "interface/design/qd_blocks.h"
#include "interface/design/qd_notice.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_section_group.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/design/quendrile_mark.h"
#include "interface/screens/onboarding/keyboard_probe.h"
#include "interface/screens/onboarding/src/active_step.h"
#include "interface/screens/onboarding/src/setup_rows.h"
#include "interface/screens/onboarding/src/spinner.h"
#include "interface/screens/onboarding/src/step_context.h"
#include "interface/state/app_state.h"
#include "interface/state/detached_task.h"

namespace quendrile::screens::onboarding {

using design::QdColors;
using design::QdNotice;
using design::QdNoticeKind;
using design::QdScale;
using design::QdSectionGroup;
using design::QdText;
using native::OnboardingPlan;
using native::OnboardingStep;

namespace {

constexpr int kColumnWidth = 560;
constexpr int kBlockSpacing = 16;

// The steps about what the system allows or offers, shown as one group.
bool isPermission(const OnboardingStep& step) {
  return step.id == "microphone" || step.id == "accessibility" || step.id == "input_monitoring" ||
         step.id == "password_fields";
}

QWidget* header(const OnboardingPlan& plan, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("onboarding-header"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 8);
  column->setSpacing(0);
  auto* brand = new QHBoxLayout;
  brand->setSpacing(10);
  brand->addStretch(1);
  brand->addWidget(
      new design::QuendrileMark(28, QdColors::c(design::QdThemeAccess::qd(parent).text), box));
  brand->addWidget(
      new QdText(QStringLiteral("Quendrile"), QdScale::heading(), &QdColors::text, box));
  brand->addStretch(1);
  column->addLayout(brand);
  const std::string& intro = plan.text("intro_title");
  if (!intro.empty()) {
    column->addSpacing(14);
    auto* title = new QdText(qtext(intro), QdScale::title(), &QdColors::text, box);
    title->setAlignment(Qt::AlignHCenter);
    title->setObjectName(QStringLiteral("intro-title"));
    column->addWidget(title);
  }
  return box;
}

QdNotice* notice(const char* name, const std::string& title, const std::string& body,
                 QdNoticeKind kind, std::optional<QString> action, std::function<void()> onAction,
                 QWidget* parent) {
  auto* made =
      new QdNotice(qtext(title), qtext(body), kind, std::move(action), std::move(onAction), parent);
  made->setObjectName(QString::fromLatin1(name));
  return made;
}

}  // namespace

OnboardingScreen::OnboardingScreen(ui::state::AppState& state,
                                   OpenSystemSettings openSystemSettings, StepAction stepAction,
                                   QWidget* parent)
    : QWidget(parent),
      state_(state),
      openSystemSettings_(std::move(openSystemSettings)),
      stepAction_(std::move(stepAction)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll_);
  parking_ = new QWidget(this);
  parking_->hide();
  // The plan and its download, and the failure shown with them.
  listening_.follow(&state_.readinessPart(), this, &OnboardingScreen::onStateChanged);
  listening_.follow(&state_.settingsPart(), this, &OnboardingScreen::onStateChanged);
  // Both snapshots must be set before rebuild, because build takes the plan and the download from
  // them and not from the live state.
  shown_ = read();
  shownDownload_ = runningDownload();
  rebuild();
}

// Following ends before the members go, so that no state change calls into a screen that is being
// taken apart.
OnboardingScreen::~OnboardingScreen() { listening_.clear(); }

void OnboardingScreen::setOpensSystemSettings(bool opens) {
  opensSystemSettings_ = opens;
  // The flag is part of the snapshot, so setting the value it already has rebuilds nothing.
  onStateChanged();
}

OnboardingScreen::Inputs OnboardingScreen::read() const {
  // Whatever decides which widgets the page has belongs in this snapshot, or a change of it would
  // not lead to a rebuild. The download fraction is left out for the opposite reason: with it,
  // each bit of progress would replace the page.
  Inputs inputs;
  inputs.plan = state_.readinessPart().plan();
  inputs.failure = state_.settingsPart().error();
  inputs.relaunch = state_.readinessPart().hotkeyRetryFailed();
  inputs.downloading = state_.readinessPart().download() != nullptr;
  inputs.downloadError = state_.readinessPart().downloadError();
  // Without a native status both names stay empty, and the model row then leaves out its hint
  // about copying the file.
  if (const auto& status = state_.readinessPart().nativeStatus()) {
    inputs.modelFolder = status->modelsDirectory;
    inputs.modelFile = status->model;
  }
  inputs.damagedModel = state_.readinessPart().damagedModelPath();
  inputs.opensSystemSettings = opensSystemSettings_;
  inputs.checking = checking_;
  return inputs;
}

RunningDownload OnboardingScreen::runningDownload() const {
  RunningDownload download;
  download.running = state_.readinessPart().download() != nullptr;
  if (download.running) download.fraction = state_.readinessPart().downloadProgress();
  return download;
}

void OnboardingScreen::onStateChanged() {
  Inputs now = read();
  const RunningDownload download = runningDownload();
  // When only the fraction goes from 0.41 to 0.42, the snapshots are equal and the bars move in
  // place. The start or end of a download changes `downloading`, so that rebuilds the page.
  if (now == shown_) {
    if (download.fraction != shownDownload_.fraction) {
      shownDownload_ = download;
      moveBars();
    }
    return;
  }
  shown_ = std::move(now);
  shownDownload_ = download;
  rebuild();
}

void OnboardingScreen::moveBars() {
  if (!shown_.plan) return;
  for (const auto& [bar, step] : bars_) {
    if (!bar) continue;
    const DownloadDisplay display = downloadDisplay(step, shownDownload_);
    bar->setValue(display.value);
    bar->labelText()->setText(qtext(downloadLabel(shown_.plan->notices, display.percent)));
  }
}

void OnboardingScreen::setLibraryEntry(QWidget* entry) {
  if (entry == libraryEntry_) return;
  // The screen owns the entry it was given: a new one, or null, deletes the one before.
  delete libraryEntry_.data();
  libraryEntry_ = entry;
  // Parking gives the entry a parent at once. If there is no plan yet, build returns before
  // placing it and it simply stays parked.
  if (entry) parkLibraryEntry();
  rebuild();
}

namespace {

// Whether the widget itself asked to be hidden (a widget that never chose counts as shown).
bool chosenHidden(const QWidget& widget) {
  // A new widget starts out with isHidden true, so the attribute is needed to tell a deliberate
  // hide from that starting state.
  return widget.isHidden() && widget.testAttribute(Qt::WA_WState_ExplicitShowHide);
}

// Runs `move`, which gives the widget a new parent and so hides it, then puts back its own
// choice.
void carryOver(QWidget& widget, const std::function<void()>& move) {
  // The choice has to be read before the move, since afterwards the widget is hidden in any case.
  const bool hidden = chosenHidden(widget);
  move();
  widget.setVisible(!hidden);
}

}  // namespace

void OnboardingScreen::parkLibraryEntry() {
  // The hidden parking place keeps the entry unseen whatever it chooses meanwhile.
  carryOver(*libraryEntry_, [this] { libraryEntry_->setParent(parking_); });
}

void OnboardingScreen::placeLibraryEntry(QVBoxLayout* blocks) {
  // It comes after the space that follows the block before it and brings its own gaps.
  carryOver(*libraryEntry_, [&] { blocks->addWidget(libraryEntry_); });
}

void OnboardingScreen::rebuild() {
  // The bars belong to the page that is about to go; build fills the list again through
  // progressBuilt.
  bars_.clear();
  // The entry must leave the old page first, or it would be deleted together with it.
  if (libraryEntry_) parkLibraryEntry();
  // A button of the old page may be the one being pressed: the page goes once that is over.
  if (QWidget* old = scroll_->takeWidget()) {
    old->hide();
    // takeWidget hands the page over to the caller. As a child of the screen it is still freed if
    // the screen goes before the deferred delete runs.
    old->setParent(this);
    old->hide();
    old->deleteLater();
  }
  auto* page = new QWidget;
  page->setAutoFillBackground(false);
  build(page);
  // The page gets its layout and blocks first, because a scroll area expects the layout to be in
  // place when it takes the widget.
  scroll_->setWidget(page);
}

void OnboardingScreen::build(QWidget* page) {
  auto* centre = new QVBoxLayout(page);
  centre->setContentsMargins(32, 40, 32, 40);
  column_ = new QWidget(page);
  column_->setMaximumWidth(kColumnWidth);
  auto* blocks = new QVBoxLayout(column_);
  blocks->setContentsMargins(0, 0, 0, 0);
  blocks->setSpacing(0);
  // The column takes the page's width up to its own, centred.
  auto* across = new QHBoxLayout;
  across->addStretch(1);
  // Of 408 available pixels the column gets about 400, by its stretch of 100 against 1 on each
  // side. Once it has reached kColumnWidth, the sides share the rest.
  across->addWidget(column_, 100);
  across->addStretch(1);

  if (!shown_.plan) {
    auto* spinner = new Spinner(28, column_);
    spinner->setObjectName(QStringLiteral("onboarding-spinner"));
    blocks->addWidget(spinner, 0, Qt::AlignHCenter);
  }
  // A short page sits a little above the middle.
  centre->addStretch(1);
  centre->addLayout(across);
  // Of 300 spare pixels, 100 go above the column and 200 below it.
  centre->addStretch(2);
  // Without a plan the spinner is the whole page: the header, the notices and the library entry
  // all wait for the plan.
  if (!shown_.plan) return;

  const OnboardingPlan& plan = *shown_.plan;
  // settingsLinksRecheck is the reverse of opensSystemSettings, which matches the test in run:
  // where settings links are not opened, their buttons re-check instead.
  const StepContext context{
      .plan = plan,
      .download = shownDownload_,
      .downloadError = shown_.downloadError,
      .modelFolder = shown_.modelFolder,
      .modelFile = shown_.modelFile,
      .damagedModel = shown_.damagedModel,
      .settingsLinksRecheck = !shown_.opensSystemSettings,
      .checking = shown_.checking,
      .run = [this](const OnboardingStep& step) { run(step); },
      // The keyboard probe re-reads quietly: its card keeps the focus while it types.
      .recheck =
          [this] {
            // This goes around recheck() on purpose: that would set checking_, change the snapshot
            // and rebuild the page, and the field being typed in would be lost.
            ui::state::runDetached(state_.readinessPart().refreshFromPlatform(),
                                   "re-checking the setup");
          },
      .checkModel =
          [this] {
            ui::state::runDetached(state_.readinessPart().checkModel(), "checking the model");
          },
      .progressBuilt = [this](design::QdProgress* bar,
                              const OnboardingStep& step) { bars_.emplace_back(bar, step); },
  };

  // These pointers lead into shown_.plan, so the snapshot must not be replaced while the page is
  // being built.
  std::vector<const OnboardingStep*> permissions;
  const OnboardingStep* model = nullptr;
  for (const OnboardingStep& step : plan.steps) {
    if (isPermission(step)) permissions.push_back(&step);
    // If several steps had the id "model", the first would be used.
    if (!model && step.id == "model") model = &step;
  }
  const bool anyLocked = std::any_of(permissions.begin(), permissions.end(),
                                     [](const OnboardingStep* step) { return step->isLocked(); });
  const OnboardingStep* blocking = plan.blockingStep();
  const auto isBlocking = [&](const OnboardingStep& step) {
    // The plan may have no blocking step, and then no row is marked. Steps are matched by id, so
    // the ids in a plan need to be distinct.
    return blocking && blocking->id == step.id;
  };
  const auto add = [&](QWidget* block, int spaceAfter) {
    blocks->addWidget(block);
    // The layout's own spacing is 0, so a gap exists only where a block asks for one.
    if (spaceAfter > 0) blocks->addSpacing(spaceAfter);
  };
  const auto group = [&](const char* name, const std::vector<QWidget*>& rows) {
    auto* made = new QdSectionGroup(QdSectionGroup::Options{.dividers = true}, rows, column_);
    made->setObjectName(QString::fromLatin1(name));
    return made;
  };

  add(header(plan, column_), 24);

  // With permissions of which none is locked, the model row ends their group. If one is locked,
  // the locked notice follows the permissions and the model gets its own group below; without
  // permissions it has its own group too.
  const bool modelInGroup = model && !permissions.empty() && !anyLocked;
  if (!permissions.empty()) {
    std::vector<QWidget*> rows;
    for (const OnboardingStep* step : permissions) {
      rows.push_back(new SetupRow(context, *step, isBlocking(*step)));
    }
    if (modelInGroup) rows.push_back(new ModelRow(context, *model, isBlocking(*model)));
    add(group("permission-group", rows), 0);
  }
  if (anyLocked) add(lockedNotice(plan.notices, column_), kBlockSpacing);
  if (model && !modelInGroup) {
    add(group("model-group", {new ModelRow(context, *model, isBlocking(*model))}), 0);
  }
  if (shown_.relaunch) {
    add(notice(
            "relaunch-notice", plan.notices.text("relaunch_title"),
            plan.notices.text("relaunch_body"), QdNoticeKind::info,
            qtext(plan.notices.text("relaunch_action")),
            [this] { ui::state::runDetached(state_.readinessPart().relaunch(), "relaunching"); },
            column_),
        kBlockSpacing);
  }
  // A blocking permission or model is already marked in its row. Another kind of step appears only
  // while it blocks, as this card.
  if (blocking && !isPermission(*blocking) && blocking->id != "model") {
    add(new ActiveStep(context, *blocking, column_), kBlockSpacing);
  }
  if (libraryEntry_) placeLibraryEntry(blocks);
  if (shown_.failure) {
    add(notice(
            "failure-notice", plan.notices.text("failed_title"), *shown_.failure,
            QdNoticeKind::warning, qtext(plan.notices.text("dismiss")),
            [this] { state_.settingsPart().dismissFailure(); }, column_),
        kBlockSpacing);
  }
}

void OnboardingScreen::run(const OnboardingStep& step) {
  // The order matters. A step that re-checks does so whatever its action is, and a settings link
  // does too when links are not opened. An "open_settings" step without a target passes the next
  // test as well and ends at stepAction_.
  if (step.rechecks() || (!opensSystemSettings_ && isSettingsLink(step))) {
    recheck();
    return;
  }
  if (opensSystemSettings_ && step.action == "open_settings" && step.settingsTarget) {
    // No re-check here: the plan is read again when the user comes back to the app.
    if (openSystemSettings_) openSystemSettings_(*step.settingsTarget);
    return;
  }
  if (stepAction_) stepAction_(step);
}

void OnboardingScreen::recheck() {
  // Only one re-check runs at a time; a press during it is dropped.
  if (checking_) return;
  ui::state::runDetached(recheckSteps(), "re-checking the setup");
}

QCoro::Task<> OnboardingScreen::recheckSteps() {
  // Reading the platform again takes a few seconds: the buttons say meanwhile that it runs.
  checking_ = true;
  // The flag is in the snapshot, so this call rebuilds the page, even while one of its buttons is
  // still being pressed. rebuild allows for that with its deferred delete.
  onStateChanged();
  // The screen can be destroyed during the wait, so after co_await no member may be touched before
  // this pointer has been tested.
  QPointer<OnboardingScreen> self(this);
  try {
    co_await state_.readinessPart().refreshFromPlatform();
  } catch (...) {
    if (self) {
      // Were the flag left set after a failure, recheck would return at once from then on. The
      // exception still goes on to the caller.
      self->checking_ = false;
      self->onStateChanged();
    }
    throw;
  }
  if (!self) co_return;
  checking_ = false;
  onStateChanged();
}

QStringList OnboardingScreen::blocks() const {
  QStringList names;
  if (!column_) return names;
  const QLayout* layout = column_->layout();
  for (int i = 0; i < layout->count(); ++i) {
    // Gaps are layout items without a widget, so they are skipped and the names come in the order
    // shown.
    if (const QWidget* widget = layout->itemAt(i)->widget()) names << widget->objectName();
  }
  return names;
}

QWidget* OnboardingScreen::block(const QString& name) const {
  if (!column_) return nullptr;
  const QLayout* layout = column_->layout();
  for (int i = 0; i < layout->count(); ++i) {
    QWidget* widget = layout->itemAt(i)->widget();
    // The first block with the name is returned, in layout order.
    if (widget && widget->objectName() == name) return widget;
  }
  return nullptr;
}

KeyboardProbe* OnboardingScreen::keyboardProbe() const {
  auto* card = qobject_cast<QWidget*>(block(QStringLiteral("active-card")));
  // ActiveStep has no Q_OBJECT macro, so qobject_cast cannot tell it apart and dynamic_cast is
  // needed. Without a card the result is null.
  auto* active = dynamic_cast<ActiveStep*>(card);
  return active ? active->probe() : nullptr;
}

}  // namespace quendrile::screens::onboarding
