#include "interface/screens/onboarding/src/setup_rows.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "interface/design/qd_badge.h"
#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_focus_ring.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/screens/onboarding/src/selectable_text.h"

namespace quendrile::screens::onboarding {

using design::QdColors;
using design::QdIcons;
using design::QdScale;
using design::QdStatusBadge;
using design::QdStatusTone;
using design::QdText;

namespace {

constexpr int kRowPaddingY = 10;

QWidget* doneBadge(const native::NoticeCopy& notices, std::string_view key, QWidget* parent) {
  auto* badge =
      new QdStatusBadge(qtext(notices.text(key)), QdIcons::check(), QdStatusTone::positive, parent);
  badge->setObjectName(QStringLiteral("done-badge"));
  return badge;
}

// The title line: the step's title with the badge or the button at the end.
QHBoxLayout* titleLine(const native::OnboardingStep& step, QWidget* trailing, QWidget* parent) {
  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  auto* title = new QdText(qtext(step.title), QdScale::bodyStrong(), &QdColors::text, parent);
  title->setObjectName(QStringLiteral("step-title"));
  line->addWidget(title, 1);
  if (trailing) {
    line->addWidget(trailing, 0, Qt::AlignVCenter);
    // A button's focus ring lies outside its box: other ends line up with the box.
    if (!dynamic_cast<design::QdButton*>(trailing)) line->addSpacing(design::QdFocusRing::margin);
  }
  return line;
}

QWidget* secondaryText(const std::string& value, const char* name, QWidget* parent) {
  auto* why = new QdText(qtext(value), QdScale::caption(), &QdColors::textSecondary, parent);
  why->setObjectName(QString::fromLatin1(name));
  return why;
}

}  // namespace

SetupRow::SetupRow(const StepContext& context, const native::OnboardingStep& step, bool blocking,
                   QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("step-") + qtext(step.id));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, kRowPaddingY, 4, kRowPaddingY);
  column->setSpacing(4);

  QWidget* trailing = nullptr;
  if (step.isDone()) {
    trailing = doneBadge(context.plan.notices, "status_granted", this);
  } else if (!step.isLocked() || step.rechecks()) {
    trailing = stepButton(context, step, blocking, this);
  }
  column->addLayout(titleLine(step, trailing, this));
  if (step.isDone()) return;
  // A step that waits on the system says what to change there.
  if ((step.rechecks() || rechecksHere(context, step)) && !step.why.empty()) {
    column->addWidget(secondaryText(step.why, "step-why", this));
  }
  if (!step.settingsPath.empty()) {
    auto* path = new SelectableText(qtext(step.settingsPath), QdScale::caption(),
                                    &QdColors::textSecondary, this);
    path->setObjectName(QStringLiteral("step-settings-path"));
    column->addWidget(path);
  }
}

bool ModelRow::downloading(const StepContext& context, const native::OnboardingStep& step) {
  return !step.isDone() && (context.download.running || step.isDownloading());
}

ModelRow::ModelRow(const StepContext& context, const native::OnboardingStep& step, bool blocking,
                   QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("step-") + qtext(step.id));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, kRowPaddingY, 4, kRowPaddingY);
  column->setSpacing(8);

  const bool isDownloading = downloading(context, step);
  const bool repair = step.action == "redownload_model" || step.action == "reinstall_app";
  QWidget* trailing = nullptr;
  if (step.isDone()) {
    trailing = doneBadge(context.plan.notices, "status_ready", this);
  } else if (!isDownloading && !step.isLocked()) {
    trailing = stepButton(context, step, blocking, this);
  }
  column->addLayout(titleLine(step, trailing, this));

  if (isDownloading) {
    column->addWidget(downloadProgress(context, step, this));
  } else if (!step.isDone() && context.downloadError) {
    column->addWidget(downloadFailedNotice(context.plan.notices, *context.downloadError, this));
  } else if (!step.isDone() && repair && !step.why.empty()) {
    column->addWidget(secondaryText(step.why, "step-why", this));
  } else if (step.isLocked()) {
    column->addWidget(lockedNotice(context.plan.notices, this));
  }
}

}  // namespace quendrile::screens::onboarding
