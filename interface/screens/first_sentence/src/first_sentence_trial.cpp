/*
 * Decides when the trial counts as heard and succeeded, and puts together the texts of the
 * instruction line. The heard flag only ever goes from false to true, while success is worked out
 * from the field's text on each call.
 */
#include "interface/screens/first_sentence/first_sentence_trial.h"

#include "interface/design/shortcut_label.h"
#include "interface/native/copy_fallbacks.h"
#include "interface/native/onboarding_plan.h"

namespace quendrile::screens::first_sentence {

namespace {

// A plan's text is used even when blank; the fallbacks serve only when there is no plan, and an
// unknown key then gives an empty string.
QString homeText(const native::OnboardingPlan* plan, std::string_view key) {
  if (plan) return QString::fromStdString(plan->text(key)).trimmed();
  for (const auto& fallback : native::homeFallbacks()) {
    if (fallback.key == key) {
      return QString::fromUtf8(fallback.text.data(), static_cast<qsizetype>(fallback.text.size()))
          .trimmed();
    }
  }
  return {};
}

}  // namespace

bool FirstSentenceTrial::observe(const native::DictationState& current, std::uint64_t events) {
  // With a starting count of 7, a finished state shown again at 7 is ignored; at 8 it is examined.
  if (heard_ || events == eventsBefore_) return false;
  if (current.state != "finished" || !current.text) return false;
  if (QString::fromStdString(*current.text).trimmed().isEmpty()) return false;
  heard_ = true;
  return true;
}

bool FirstSentenceTrial::succeeded(const QString& fieldText) const {
  return heard_ && !fieldText.trimmed().isEmpty();
}

InstructionParts instructionParts(const native::OnboardingPlan* plan, const QString& hotkey) {
  InstructionParts parts;
  parts.prefix = homeText(plan, "home_press_prefix");
  if (!hotkey.trimmed().isEmpty()) parts.chip = design::shortcutLabel(hotkey);
  parts.suffix = homeText(plan, "home_press_suffix");
  return parts;
}

}  // namespace quendrile::screens::first_sentence
