/*
 * Hosts the general settings page, either directly or as one pane of a stand-alone shell.
 * GeneralSettingsPage shows progress until settings exist, then rebuilds its rows on each change
 * of the settings or readiness part and leaves it to SettingsList to keep what did not change.
 * SettingsScreen picks the form when it is built and again on each readiness change, and can go
 * from the bare page to the shell but not back.
 */
#include "interface/screens/settings/settings_screen.h"

#include <QStackedLayout>
#include <QVBoxLayout>

#include "interface/design/qd_blocks.h"
#include "interface/design/qd_desktop_page.h"
#include "interface/design/qd_text.h"
#include "interface/screens/settings/general_rows.h"
#include "interface/screens/settings/settings_list.h"
#include "interface/screens/settings/settings_shell.h"
#include "interface/state/app_state.h"
#include "interface/state/settings_copy.h"

namespace quendrile::screens {

namespace {

constexpr int kProgressWidth = 160;
constexpr int kSideMargin = 20;
constexpr int kTopMargin = 4;
constexpr int kBottomMargin = 12;

QString qt(const std::string& text) { return QString::fromStdString(text); }

QString settingsTitle(const ui::state::AppState& state) {
  return qt(settingsCopyOf(state.readinessPart()).text("title"));
}

}  // namespace

GeneralSettingsPage::GeneralSettingsPage(ui::state::AppState& state, QWidget* parent,
                                         native::LicenceRegistry* licences)
    : QWidget(parent), state_(state), licences_(licences) {
  setObjectName(QStringLiteral("settings-general"));
  stack_ = new QStackedLayout(this);

  auto* waiting = new QWidget(this);
  auto* centre = new QVBoxLayout(waiting);
  progress_ = new design::QdProgress(std::nullopt, QString(), waiting);
  progress_->setFixedWidth(kProgressWidth);
  centre->addStretch();
  centre->addWidget(progress_, 0, Qt::AlignHCenter);
  centre->addStretch();
  // Has to be added first: refresh and showsProgress take index 0 for the progress view and index
  // 1 for the page.
  stack_->addWidget(waiting);

  // The list lines up with the page title and keeps clear of the card's edges.
  auto* body = new QWidget;
  body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(kSideMargin, kTopMargin, kSideMargin, kBottomMargin);
  list_ = new SettingsList(settingsCategoryLabels(state_));
  list_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  column->addWidget(list_);
  page_ = new design::QdDesktopPage(settingsTitle(state_), {}, body, this);
  stack_->addWidget(page_);

  // The rows read the settings and the readiness and platform (plan copy, devices, last
  // application), never the dictation or the vocabulary.
  listening_ =
      connect(&state_.settingsPart(), &ui::state::StatePart::changed, this, [this] { refresh(); });
  listeningReadiness_ =
      connect(&state_.readinessPart(), &ui::state::StatePart::changed, this, [this] { refresh(); });
  // The signals report later changes only, so the present state is read once here.
  refresh();
}

GeneralSettingsPage::~GeneralSettingsPage() {
  // QObject drops its connections in its own destructor, which runs after this class's members are
  // gone. Disconnecting here keeps a late change from calling refresh on a page half destroyed.
  disconnect(listening_);
  disconnect(listeningReadiness_);
}

bool GeneralSettingsPage::showsProgress() const { return stack_->currentIndex() == 0; }

void GeneralSettingsPage::refresh() {
  // Without settings the rows are not built, and the progress view also comes back if the settings
  // go away later.
  if (!state_.settingsPart().settings()) {
    stack_->setCurrentIndex(0);
    return;
  }
  page_->titleText()->setText(settingsTitle(state_));
  // Comes before setRows, so that tabs added for new rows already carry the current labels.
  list_->setLabels(settingsCategoryLabels(state_));
  rows_ = generalSettingsRows(state_, this, licences_);
  ++rowBuilds_;
  list_->setRows(rows_);
  stack_->setCurrentIndex(1);
}

SettingsScreen::SettingsScreen(ui::state::AppState& state, bool embedded, SettingsScreenPanes panes,
                               QWidget* parent)
    : QWidget(parent), state_(state), embedded_(embedded), panes_(std::move(panes)) {
  setObjectName(QStringLiteral("settings-screen"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The form follows the plan (desktop or not).
  listening_ = connect(&state_.readinessPart(), &ui::state::StatePart::changed, this,
                       [this] { chooseForm(); });
  chooseForm();
}

SettingsScreen::~SettingsScreen() { disconnect(listening_); }

// Runs on every readiness change, so each branch has to be harmless when repeated: the page is
// made once and the shell is made once.
void SettingsScreen::chooseForm() {
  if (shell_ != nullptr) return;  // the stand-alone shell, once shown, stays
  // An embedded screen never gets a shell of its own, whatever the plan says.
  const bool ownShell = !embedded_ && state_.readinessPart().isDesktop();
  if (!ownShell) {
    if (!general_) {
      general_ = new GeneralSettingsPage(state_, this, panes_.licences);
      layout()->addWidget(general_);
    }
    return;
  }
  // The general page moves into the shell when it was shown before the plan arrived.
  QPointer<GeneralSettingsPage> existing = general_;
  // Takes the page out of this layout but does not delete it; the shell's stack becomes its parent
  // when the builder below returns it.
  if (existing) layout()->removeWidget(existing);
  const auto& plan = state_.readinessPart().plan();
  // Without a plan the pane titles are empty.
  const auto say = [&plan](const char* key) { return plan ? qt(plan->say(key)) : QString(); };
  ui::state::AppState* state = &state_;
  QPointer<GeneralSettingsPage>* general = &general_;
  native::LicenceRegistry* licences = panes_.licences;
  std::vector<SettingsPane> panes =
      settingsPanes(say("nav_library"), panes_.libraryView, say("nav_words"), panes_.wordsView,
                    settingsTitle(state_), [state, general, existing, licences]() -> QWidget* {
                      // Reusing the page keeps its tab, its scroll position and its built rows
                      // through the change of form.
                      if (existing) return existing.data();
                      *general = new GeneralSettingsPage(*state, nullptr, licences);
                      return general->data();
                    });
  // A pane whose view was not supplied gets no sidebar row; with neither library nor words, the
  // general pane alone is left.
  std::erase_if(panes, [](const SettingsPane& pane) { return !pane.builder; });
  shell_ =
      new SettingsShell(std::move(panes), nullptr, QStringLiteral("general"), panes_.onBack, this);
  layout()->addWidget(shell_);
}

}  // namespace quendrile::screens
