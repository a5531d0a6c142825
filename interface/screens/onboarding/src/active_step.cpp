/*
 * Builds the card as one vertical stack and paints the rounded box behind it. The title, the
 * reason and the settings path go into an inner column; one chain of cases then picks what follows
 * them: progress, a failure notice, a locked notice or the step's button. All of this happens in
 * the constructor and the class has no method to change the step later, so a changed step needs a
 * new card.
 */
#include "interface/screens/onboarding/src/active_step.h"

#include <QPainter>
#include <QVBoxLayout>

#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_focus_ring.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_selectable_text.h"
#include "interface/design/qd_shapes.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/screens/onboarding/keyboard_probe.h"

namespace quendrile::screens::onboarding {

using design::QdColors;
using design::QdScale;
using design::QdText;
using design::QdThemeAccess;

namespace {

constexpr double kCardRadius = 12;
constexpr double kPathRadius = 8;

// The settings path in a filled box, in the monospaced style, selectable.
class PathBox : public QWidget {
 public:
  PathBox(const std::string& path, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("step-settings-path"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(
        new design::QdSelectableText(qtext(path), QdScale::mono(), &QdColors::textSecondary, this));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QdColors::c(QdThemeAccess::qd(this).fill));
    painter.drawRoundedRect(QRectF(rect()), kPathRadius, kPathRadius);
  }
};

}  // namespace

ActiveStep::ActiveStep(const StepContext& context, const native::OnboardingStep& step,
                       QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("active-card"));
  // The full-width button's focus ring reaches into the card's padding, so that the button's
  // box lines up with the texts.
  constexpr int ring = design::QdFocusRing::margin;
  auto* outer = new QVBoxLayout(this);
  // With a ring of 3, for example, the outer margin is 17 and the inner column adds 3 again, so
  // the texts start at 20. The button sits in the outer layout at 17, and its box, inside the
  // ring, also starts at 20.
  outer->setContentsMargins(20 - ring, 18, 20 - ring, 20 - ring);
  outer->setSpacing(0);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(ring, 0, ring, 0);
  column->setSpacing(0);
  outer->addLayout(column);

  auto* title = new QdText(qtext(step.title), QdScale::heading(), &QdColors::text, this);
  title->setObjectName(QStringLiteral("step-title"));
  column->addWidget(title);
  if (!step.why.empty()) {
    column->addSpacing(6);
    auto* why = new QdText(qtext(step.why), QdScale::body(), &QdColors::textSecondary, this);
    why->setObjectName(QStringLiteral("step-why"));
    column->addWidget(why);
  }
  if (!step.settingsPath.empty()) {
    column->addSpacing(12);
    column->addWidget(new PathBox(step.settingsPath, this));
  }

  QWidget* last = nullptr;
  // The order decides which state wins: a running download hides an earlier error, and an error on
  // the model step hides the lock. When stepButton returns null, the card ends after the texts.
  if (context.download.running || step.isDownloading()) {
    last = downloadProgress(context, step, this);
  } else if (context.downloadError && step.id == "model") {
    last = downloadFailedNotice(context.plan.notices, *context.downloadError, this);
  } else if (step.isLocked()) {
    last = lockedNotice(context.plan.notices, this);
  } else if (auto* button = stepButton(context, step, true, this)) {
    button->setExpand(true);
    outer->addSpacing(16 - ring);
    outer->addWidget(button);
    if (step.id == "full_access") {
      probe_ = new KeyboardProbe(context.plan.notices, context.recheck, this);
      auto* below = new QVBoxLayout;
      // The probe is outside the inner column, so it needs the ring as its own side margin to line
      // up with the texts.
      below->setContentsMargins(ring, 16 - ring, ring, ring);
      below->addWidget(probe_);
      outer->addLayout(below);
    }
  }
  if (last) {
    column->addSpacing(16);
    column->addWidget(last);
    // No button ring fills the bottom here, so the part taken off the outer margin is given back:
    // 20 - ring + ring = 20.
    outer->addSpacing(ring);
  }
}

void ActiveStep::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QdColors& qd = QdThemeAccess::qd(this);
  design::qdPaintBox(painter, rect(), kCardRadius, QdColors::c(qd.surface), QdColors::c(qd.line),
                     design::QdHairline::qdHairlineWidth(this));
}

}  // namespace quendrile::screens::onboarding
