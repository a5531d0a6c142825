/*
 * Maps mode text to a mode, with exact_clean for absent or unknown text, and elapsed seconds to a
 * session verdict.
 */
#include "Quendrile/dictation/values/processing.h"

#include <cmath>

namespace quendrile::dictation {

ProcessingMode parseProcessingMode(std::optional<std::string_view> text) {
  if (!text) return ProcessingMode::exact_clean;
  return names::find<ProcessingMode>(*text).value_or(ProcessingMode::exact_clean);
}

namespace SessionLimits {

Verdict verdict(double elapsedSeconds) {
  if (std::isnan(elapsedSeconds)) return Verdict::fine;
  // Tested before the warning range, which 900 and above would also satisfy.
  if (elapsedSeconds >= maxSeconds) return Verdict::stop;
  if (elapsedSeconds >= maxSeconds - warnBeforeSeconds) return Verdict::warn;
  return Verdict::fine;
}

}  // namespace SessionLimits
}  // namespace quendrile::dictation
