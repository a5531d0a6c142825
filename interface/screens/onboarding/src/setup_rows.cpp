/*
 * Builds the rows of the setup groups: a title line with a badge or a button at its end, and below
 * it the texts that the step's state calls for. Both row classes choose their content once, in the
 * constructor, from the step and the shared StepContext, using the small helpers for the single
 * pieces. Neither has a method to update it, so a changed state needs new rows.
 */
#include "interface/screens/onboarding/src/setup_rows.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "interface/design/qd_badge.h"
#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_focus_ring.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_selectable_text.h"
#include "interface/design/qd_text.h"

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

// The title line: the step's title with the badge or the button at the end, after an extra
// button when there is one.
QHBoxLayout* titleLine(const native::OnboardingStep& step, QWidget* trailing, QWidget* parent,
                       QWidget* before = nullptr) {
  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  auto* title = new QdText(qtext(step.title), QdScale::bodyStrong(), &QdColors::text, parent);
  title->setObjectName(QStringLiteral("step-title"));
  // The stretch gives the title all spare width and so pushes the badge or buttons to the end of
  // the line.
  line->addWidget(title, 1);
  if (before) line->addWidget(before, 0, Qt::AlignVCenter);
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

// A notice text with its "{name}" placeholders filled in.
QString filled(const native::NoticeCopy& notices, std::string_view key,
               std::initializer_list<std::pair<const char*, std::string>> values) {
  QString text = qtext(notices.text(key));
  // With the value {"file", "a.bin"}, the text "Copy {file}" becomes "Copy a.bin". A name that
  // does not occur in the text is ignored.
  for (const auto& [name, value] : values) {
    text.replace(QStringLiteral("{") + QString::fromLatin1(name) + QStringLiteral("}"),
                 qtext(value));
  }
  return text;
}

QWidget* selectable(const QString& value, const char* name, QWidget* parent) {
  auto* text =
      new design::QdSelectableText(value, QdScale::caption(), &QdColors::textSecondary, parent);
  text->setObjectName(QString::fromLatin1(name));
  return text;
}

}  // namespace

SetupRow::SetupRow(const StepContext& context, const native::OnboardingStep& step, bool blocking,
                   QWidget* parent)
    : QWidget(parent) {
  // The name carries the step's id, for example "step-microphone".
  setObjectName(QStringLiteral("step-") + qtext(step.id));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, kRowPaddingY, 4, kRowPaddingY);
  column->setSpacing(4);

  QWidget* trailing = nullptr;
  // A done step gets the badge. A locked one gets no button, unless it is a step that re-checks,
  // since looking again is still possible then.
  if (step.isDone()) {
    trailing = doneBadge(context.plan.notices, "status_granted", this);
  } else if (!step.isLocked() || step.rechecks()) {
    trailing = stepButton(context, step, blocking, this);
  }
  column->addLayout(titleLine(step, trailing, this));
  // A done row is its title line alone.
  if (step.isDone()) return;
  // A step that waits on the system says what to change there.
  if ((step.rechecks() || rechecksHere(context, step)) && !step.why.empty()) {
    column->addWidget(secondaryText(step.why, "step-why", this));
  }
  // The path does not depend on the button: a locked step shows it as well.
  if (!step.settingsPath.empty()) {
    auto* path = new design::QdSelectableText(qtext(step.settingsPath), QdScale::caption(),
                                              &QdColors::textSecondary, this);
    path->setObjectName(QStringLiteral("step-settings-path"));
    column->addWidget(path);
  }
}

bool ModelRow::downloading(const StepContext& context, const native::OnboardingStep& step) {
  // A finished model never counts as downloading, even while some download runs.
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
  const native::NoticeCopy& notices = context.plan.notices;
  QWidget* trailing = nullptr;
  QWidget* check = nullptr;
  // While a download runs or the step is locked, both pointers stay null and the title stands
  // alone. Otherwise the check button, where it is offered, comes before the step's own button.
  if (step.isDone()) {
    trailing = doneBadge(notices, "status_ready", this);
  } else if (!isDownloading && !step.isLocked()) {
    trailing = stepButton(context, step, blocking, this);
    // A file put into the models folder by hand is taken without a download or a restart.
    if (context.checkModel && step.action != "reinstall_app") {
      auto* button = new design::QdButton(qtext(notices.text("model_check")), context.checkModel,
                                          design::QdButtonKind::secondary, this);
      button->setObjectName(QStringLiteral("model-check-button"));
      check = button;
    }
  }
  column->addLayout(titleLine(step, trailing, this, check));

  // At most one of these messages appears, and the first match wins: progress, failed download,
  // damaged file, reason for a repair, lock. If a download failed and a damaged file is known too,
  // only the failure is shown.
  if (isDownloading) {
    column->addWidget(downloadProgress(context, step, this));
  } else if (!step.isDone() && context.downloadError) {
    column->addWidget(downloadFailedNotice(notices, *context.downloadError, this));
  } else if (!step.isDone() && context.damagedModel && step.action != "reinstall_app") {
    column->addWidget(selectable(filled(notices, "model_damaged", {{"path", *context.damagedModel}}),
                                 "model-damaged", this));
  } else if (!step.isDone() && repair && !step.why.empty()) {
    column->addWidget(secondaryText(step.why, "step-why", this));
  } else if (step.isLocked()) {
    column->addWidget(lockedNotice(notices, this));
  }
  // The hint explains what the check button is for, so it appears only with it, and both names
  // must be known to fill the text. It can stand below a failed download, but not beside a damaged
  // file.
  if (check && !context.damagedModel && !context.modelFolder.empty() &&
      !context.modelFile.empty()) {
    column->addWidget(selectable(filled(notices, "model_copy_hint",
                                        {{"file", context.modelFile},
                                         {"folder", context.modelFolder}}),
                                 "model-copy-hint", this));
  }
}

}  // namespace quendrile::screens::onboarding
