/*
 * Keeps the home widgets in step with a model value. A change in the settings, readiness or
 * dictation part, or in the capture source, calls refresh, which computes a new model and rebuilds
 * the content only when it differs from the last. Buttons lead back to run, which calls the state
 * parts. What rebuild draws hangs under content_, which is replaced as a whole, so pointers into
 * it must not be kept across a rebuild.
 */
#include "interface/screens/home/home_screen.h"

#include <QDebug>
#include <QVBoxLayout>
#include <exception>
#include <typeinfo>

#include "interface/design/qd_notice.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/screens/home/src/home_parts.h"
#include "interface/state/app_state.h"
#include "interface/state/detached_task.h"

namespace quendrile::screens::home {

using design::QdColors;
using design::QdScale;
using design::QdText;

namespace {

// Drops a task's result so that the call can be run detached. The task is taken by value, so the
// coroutine frame owns it until it finishes; an exception still passes through.
template <class T>
QCoro::Task<> ignoreAnswer(QCoro::Task<T> task) {
  co_await std::move(task);
}

}  // namespace

HomeScreen::HomeScreen(ui::state::AppState& state, CaptureSource* capture, QWidget* parent)
    : QWidget(parent), state_(state), capture_(capture) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // The live status reads the settings, the readiness and the dictation, never the vocabulary.
  for (ui::state::StatePart* part : std::initializer_list<ui::state::StatePart*>{
           &state_.settingsPart(), &state_.readinessPart(), &state_.dictationPart()}) {
    connect(part, &ui::state::StatePart::changed, this, &HomeScreen::refresh);
  }
  // The capture source is optional; without one, refresh counts as not capturing.
  if (capture_) connect(capture_, &CaptureSource::changed, this, &HomeScreen::refresh);
  refresh();
}

// Cuts the parts' connections while the members still exist. QObject would do it only in its own
// destructor, after model_ is gone. The state must outlive the screen.
HomeScreen::~HomeScreen() {
  for (ui::state::StatePart* part : std::initializer_list<ui::state::StatePart*>{
           &state_.settingsPart(), &state_.readinessPart(), &state_.dictationPart()}) {
    disconnect(part, nullptr, this, nullptr);
  }
}

void HomeScreen::refresh() {
  HomeModel next = homeModel(homeFacts(state_, capture_ && capture_->capturing()));
  // Without a plan the model equals a default HomeModel, so comparing alone would skip the first
  // build and leave no spinner; built_ prevents that.
  if (built_ && next == model_) return;
  model_ = std::move(next);
  built_ = true;
  rebuild();
}

QWidget* HomeScreen::noticeOf(const HomeNotice& notice, const char* name) {
  std::optional<QString> label;
  std::function<void()> onAction;
  // Label and callback are set together or not at all: a label with the action none gives no
  // button.
  if (!notice.actionLabel.isEmpty() && notice.action != HomeAction::none) {
    label = notice.actionLabel;
    // The action is copied, because the notice belongs to model_, which the next refresh
    // overwrites.
    onAction = [this, action = notice.action] { run(action); };
  }
  auto* made = new design::QdNotice(notice.title, notice.body, notice.kind, label,
                                    std::move(onAction), content_);
  made->setObjectName(QString::fromLatin1(name));
  return made;
}

void HomeScreen::rebuild() {
  ++rebuilds_;
  if (content_ != nullptr) {
    // An action of the old content may still be running its click handler.
    content_->hide();
    // Deletion waits for the event loop; until then the hidden widget takes no room beside its
    // successor in the layout.
    content_->deleteLater();
  }
  content_ = new CanvasArea(this);
  layout()->addWidget(content_);
  column_ = new QVBoxLayout(content_);
  column_->setSpacing(0);

  if (model_.loading) {
    column_->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new HomeSpinner(content_);
    spinner->setObjectName(QStringLiteral("home-spinner"));
    column_->addStretch(1);
    column_->addWidget(spinner, 0, Qt::AlignCenter);
    column_->addStretch(1);
    content_->show();
    return;
  }
  column_->setContentsMargins(20, 16, 20, 16);

  const auto addDetail = [this] {
    if (model_.failureDetail.isEmpty()) return;
    column_->addSpacing(8);
    column_->addWidget(new FailureDetail(model_.failureDetail, content_));
  };
  const auto statusLine = [this]() -> QWidget* {
    // Dereferences the status, so both callers test it first.
    auto* line = new StatusLine(*model_.status, content_);
    line->setObjectName(QStringLiteral("home-live-status"));
    return line;
  };

  // A recording comes before the shortcut warning, and that before the plain status line.
  if (model_.recording) {
    column_->addWidget(noticeOf(*model_.recording, "home-recording"));
  } else if (!model_.statusInBanner) {
    if (model_.hotkeyNotice) {
      column_->addWidget(noticeOf(*model_.hotkeyNotice, "home-hotkey-notice"));
    } else if (model_.status) {
      column_->addWidget(statusLine());
    }
  }
  // The failure detail follows the status: here when that stands above the banner, below the
  // banner otherwise.
  if (!model_.statusInBanner) {
    addDetail();
    column_->addSpacing(12);
  }

  if (model_.lead == HomeModel::Lead::switchTo) {
    auto* text = new QdText(model_.switchTo, QdScale::title(), &QdColors::text, content_);
    text->setObjectName(QStringLiteral("home-switch-to"));
    column_->addWidget(text);
  } else if (model_.lead == HomeModel::Lead::banner) {
    // A null status leaves the banner with its sentence alone.
    QWidget* status = model_.statusInBanner && model_.status ? statusLine() : nullptr;
    column_->addWidget(new ShortcutBanner(model_.shortcut, model_.sentence, status, content_));
    if (model_.statusInBanner) addDetail();
  }

  if (model_.fnNotice) {
    column_->addSpacing(16);
    column_->addWidget(noticeOf(*model_.fnNotice, "home-fn-notice"));
  }
  if (model_.after) {
    column_->addSpacing(12);
    column_->addWidget(new AfterLine(
        *model_.after,
        model_.after->action == HomeAction::none
            ? std::function<void()>()
            : std::function<void()>([this, action = model_.after->action] { run(action); }),
        content_));
  }
  if (model_.attention) {
    column_->addSpacing(24);
    column_->addWidget(noticeOf(*model_.attention, "home-attention"));
  }
  column_->addStretch(1);
  // A child made under an already visible parent stays hidden until it is shown.
  content_->show();
}

// Starts the work and returns without waiting, so a click handler is not held up. There is no
// default case, so compiler enum warnings can point here when an action is added.
void HomeScreen::run(HomeAction action) {
  switch (action) {
    case HomeAction::openAccessibility:
      ui::state::runDetached(state_.readinessPart().openSettings("accessibility"),
                             "opening settings");
      break;
    case HomeAction::recheck:
      ui::state::runDetached(state_.readinessPart().refreshFromPlatform(),
                             "checking the system again");
      break;
    case HomeAction::openKeyboard:
      ui::state::runDetached(state_.readinessPart().openSettings("keyboard"), "opening settings");
      break;
    case HomeAction::dismissFailure:
      state_.settingsPart().dismissFailure();
      break;
    case HomeAction::retryLast:
      ui::state::runDetached(ignoreAnswer(state_.dictationPart().retryLast()),
                             "retrying the last dictation");
      break;
    case HomeAction::undoPolish:
      ui::state::runDetached(ignoreAnswer(state_.dictationPart().undoPolish()),
                             "undoing the AI edit");
      break;
    case HomeAction::none:
      break;
  }
}

}  // namespace quendrile::screens::home
