/*
 * Builds the desktop panes from the application state: a home pane that puts the status screen and
 * an optional history into one scroll area, and panes of several views whose title and labels come
 * from the onboarding plan. When a state part reports a change, the pane concerned works out its
 * title and content again. The home pane replaces its page if the title or the clear button
 * differs, and carries the same scroll area over to the new page. The other panes hand a fresh
 * list of views to the segmented pane, which matches them by key.
 */
#include "interface/screens/home/desktop_panes.h"

#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "interface/design/qd_button.h"
#include "interface/design/qd_desktop_page.h"
#include "interface/screens/home/home_screen.h"
#include "interface/screens/home/src/home_parts.h"
#include "interface/state/app_state.h"
#include "interface/state/settings_copy.h"

namespace quendrile::screens::home {

namespace {

// A null plan gives an empty text, so a pane can be built before the plan is there; the next
// readiness change fills the title in.
QString shellText(const native::OnboardingPlan* plan, const char* key) {
  return plan != nullptr ? QString::fromStdString(plan->say(key)) : QString();
}

// The pointer leads into the optional held by the state, so it is fetched anew for each use and
// not kept.
const native::OnboardingPlan* planOf(const ui::state::AppState& state) {
  return state.readinessPart().plan() ? &*state.readinessPart().plan() : nullptr;
}

}  // namespace

HomePane::HomePane(ui::state::AppState& state, HomePaneViews views, QWidget* parent)
    : QWidget(parent), state_(state), views_(std::move(views)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("home-scroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* content = new CanvasArea;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  home_ = new HomeScreen(state_, views_.capture, content);
  home_->setObjectName(QStringLiteral("home-status"));
  column->addWidget(home_);
  if (views_.history) {
    history_ = views_.history(content);
    if (history_ != nullptr) column->addWidget(history_, 1);
  }
  // With a history, that widget takes all spare height (stretch 1 against 0). Without one, the
  // stretch takes it and keeps the status at the top.
  column->addStretch(history_ != nullptr ? 0 : 1);
  scroll_->setWidget(content);

  // The title reads the plan; the clear button the history setting and the history.
  for (ui::state::StatePart* part : std::initializer_list<ui::state::StatePart*>{
           &state_.settingsPart(), &state_.readinessPart(), &state_.dictationPart()}) {
    connect(part, &ui::state::StatePart::changed, this, &HomePane::refresh);
  }
  // The first call builds the page: page_ is still null, so the early return cannot apply. The
  // scroll area must be complete by now, because refresh places it.
  refresh();
}

HomePane::~HomePane() {
  for (ui::state::StatePart* part : std::initializer_list<ui::state::StatePart*>{
           &state_.settingsPart(), &state_.readinessPart(), &state_.dictationPart()}) {
    // Cut by hand, because QObject drops its connections only in its own destructor, after the
    // members of this class are gone. A change signalled in between would run refresh on a
    // half-destroyed pane.
    disconnect(part, nullptr, this, nullptr);
  }
}

void HomePane::refresh() {
  const QString title = shellText(planOf(state_), "nav_home");
  const auto& settings = state_.settingsPart().settings();
  // With history set to "off", the button is missing even if old entries remain in the list.
  const bool offersClear = views_.confirmClearHistory && settings && settings->history != "off" &&
                           !state_.dictationPart().history().empty();
  // A dictation signals many changes that touch neither title nor button; without this check each
  // of them would replace the page.
  if (page_ != nullptr && title == title_ && offersClear == offersClear_) return;
  title_ = title;
  offersClear_ = offersClear;

  std::vector<QWidget*> actions;
  clear_ = nullptr;
  if (offersClear_) {
    clear_ = new design::QdButton(
        QString::fromStdString(
            ui::state::settingsCopyOf(state_.readinessPart()).text("history_clear")),
        [this] { views_.confirmClearHistory(state_, this); }, design::QdButtonKind::quiet);
    clear_->setObjectName(QStringLiteral("home-clear-history"));
    actions.push_back(clear_);
  }
  design::QdDesktopPage* old = page_;
  if (old != nullptr) {
    // Taken out before the old page is deleted; as its descendant, the scroll area would be
    // destroyed with it, along with the home screen and the history.
    scroll_->setParent(nullptr);
    old->hide();
    // Deferred, because the change may come from the page's own clear button, which must survive
    // until its click handler has returned.
    old->deleteLater();
  }
  page_ = new design::QdDesktopPage(title_, std::move(actions), scroll_, this);
  page_->setObjectName(QStringLiteral("home-page"));
  layout()->addWidget(page_);
  // setParent hides a widget, so the scroll area has to be shown again explicitly.
  scroll_->show();
}

// titleKey is kept as a bare pointer and read again on each refresh, so it must outlive the pane.
// The subclasses here pass string literals.
PlanPane::PlanPane(ui::state::AppState& state, const QString& paneId, const char* titleKey,
                   ViewsOf views, QWidget* parent)
    : QWidget(parent), state_(state), titleKey_(titleKey), views_(std::move(views)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  pane_ =
      new SegmentedPane(paneId, shellText(planOf(state_), titleKey_), views_(planOf(state_)), this);
  layout->addWidget(pane_);
  connect(&state_.readinessPart(), &ui::state::StatePart::changed, this, &PlanPane::refresh);
}

PlanPane::~PlanPane() { disconnect(&state_.readinessPart(), nullptr, this, nullptr); }

bool PlanPane::event(QEvent* event) {
  // The segmented pane moves along with this one; it looks for its navigation scope again.
  if (event->type() == QEvent::ParentChange) pane_->follow();
  return QWidget::event(event);
}

void PlanPane::refresh() {
  pane_->setTitle(shellText(planOf(state_), titleKey_));
  pane_->setViews(views_(planOf(state_)));
}

std::vector<PaneView> libraryPaneViews(const native::OnboardingPlan* plan,
                                       const LibraryViews& views) {
  std::vector<PaneView> made;
  if (views.meetings && plan != nullptr && !plan->recording.empty()) {
    made.push_back({QStringLiteral("meetings"), shellText(plan, "lib_meetings"), views.meetings});
  }
  if (views.notes)
    made.push_back({QStringLiteral("notes"), shellText(plan, "lib_notes"), views.notes});
  if (views.todos)
    made.push_back({QStringLiteral("todos"), shellText(plan, "lib_todos"), views.todos});
  return made;
}

// The builders move into the closure, which PlanPane keeps and calls again with the current plan
// on each refresh.
LibraryPane::LibraryPane(ui::state::AppState& state, LibraryViews views, QWidget* parent)
    : PlanPane(
          state, QStringLiteral("library"), "nav_library",
          [views = std::move(views)](const native::OnboardingPlan* plan) {
            return libraryPaneViews(plan, views);
          },
          parent) {}

// Here the plan affects the labels alone. Which views exist depends on the builders given, so a
// plan change neither adds nor removes one.
std::vector<PaneView> wordsPaneViews(const native::OnboardingPlan* plan, const WordsViews& views) {
  std::vector<PaneView> made;
  if (views.dictionary) {
    made.push_back({QStringLiteral("dictionary"),
                    QString::fromStdString(ui::state::settingsCopyOf(plan).text("pane_dictionary")),
                    views.dictionary});
  }
  if (views.snippets) {
    made.push_back({QStringLiteral("snippets"),
                    QString::fromStdString(ui::state::settingsCopyOf(plan).text("pane_snippets")),
                    views.snippets});
  }
  return made;
}

WordsPane::WordsPane(ui::state::AppState& state, WordsViews views, QWidget* parent)
    : PlanPane(
          state, QStringLiteral("words"), "nav_words",
          [views = std::move(views)](const native::OnboardingPlan* plan) {
            return wordsPaneViews(plan, views);
          },
          parent) {}

}  // namespace quendrile::screens::home
