/*
 * Builds the widgets that the onboarding rows and the active card share, each from a StepContext
 * and usually one plan step. The label and the busy state of a button both rest on rechecksHere,
 * which in turn rests on isSettingsLink, so a step that re-checks is worded and shown as such
 * everywhere. Each builder passes the parent on to its widget and gives it an object name, by
 * which the rest of the screen can find it again.
 */
#include "interface/screens/onboarding/src/step_context.h"

#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_notice.h"

namespace quendrile::screens::onboarding {

using design::QdButton;
using design::QdButtonKind;
using design::QdNotice;
using design::QdNoticeKind;
using design::QdProgress;

bool isSettingsLink(const native::OnboardingStep& step) {
  // A settings action without a target does not count: such a step keeps its own label even where
  // settings links re-check.
  return (step.action == "open_settings" || step.action == "re_add_in_settings") &&
         step.settingsTarget.has_value();
}

bool rechecksHere(const StepContext& context, const native::OnboardingStep& step) {
  return context.settingsLinksRecheck && isSettingsLink(step);
}

QString stepButtonLabel(const StepContext& context, const native::OnboardingStep& step) {
  // Tested before the re-check wording, so a step the plan gives no label stays without a button
  // even if it would re-check here.
  if (step.actionLabel.empty()) return {};
  // "Check again", said in the plan's language.
  if (rechecksHere(context, step)) return qtext(context.plan.settings.text("vault_check"));
  return qtext(step.actionLabel);
}

QdButton* stepButton(const StepContext& context, const native::OnboardingStep& step, bool primary,
                     QWidget* parent) {
  const QString label = stepButtonLabel(context, step);
  if (label.isEmpty()) return nullptr;
  auto* button = new QdButton(
      label, [run = context.run, step] { run(step); },
      primary ? QdButtonKind::primary : QdButtonKind::secondary, parent);
  button->setObjectName(QStringLiteral("step-button-") + qtext(step.id));
  // Only buttons that lead to a re-check turn busy; a download button, for one, stays as it is
  // while a check runs.
  if (context.checking && (step.rechecks() || rechecksHere(context, step))) button->setBusy(true);
  return button;
}

QdProgress* downloadProgress(const StepContext& context, const native::OnboardingStep& step,
                             QWidget* parent) {
  const DownloadDisplay display = downloadDisplay(step, context.download);
  auto* progress = new QdProgress(
      display.value, qtext(downloadLabel(context.plan.notices, display.percent)), parent);
  progress->setObjectName(QStringLiteral("download-progress"));
  // The hook is optional. It runs once the bar is complete, so the receiver can keep the pointer
  // and move the bar later without a rebuild.
  if (context.progressBuilt) context.progressBuilt(progress, step);
  return progress;
}

QWidget* lockedNotice(const native::NoticeCopy& notices, QWidget* parent) {
  auto* notice =
      new QdNotice(qtext(notices.text("locked_title")), qtext(notices.text("locked_body")),
                   QdNoticeKind::warning, std::nullopt, {}, parent);
  notice->setObjectName(QStringLiteral("locked-notice"));
  return notice;
}

QWidget* downloadFailedNotice(const native::NoticeCopy& notices, const std::string& error,
                              QWidget* parent) {
  auto* notice = new QdNotice(qtext(notices.text("download_failed_title")), qtext(error),
                              QdNoticeKind::warning, std::nullopt, {}, parent);
  notice->setObjectName(QStringLiteral("download-failed-notice"));
  return notice;
}

}  // namespace quendrile::screens::onboarding
