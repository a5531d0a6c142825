/*
 * Turns the state of a download into a bar value with a percent, and that percent into a label.
 */
#include "interface/screens/onboarding/download_display.h"

#include <cmath>

namespace quendrile::screens::onboarding {

DownloadDisplay downloadDisplay(const native::OnboardingStep& step,
                                const RunningDownload& download) {
  if (download.running) {
    // Without a known fraction the percent stays empty, so downloadLabel uses the text without a
    // number.
    if (!download.fraction) return {};
    const double fraction = *download.fraction;
    // A fraction of 0.426 gives 43 percent.
    return {fraction, static_cast<std::int64_t>(std::round(fraction * 100))};
  }
  // The plan counts in percent: 40 becomes 0.4.
  return {static_cast<double>(step.progress.value_or(0)) / 100.0, step.progress};
}

std::string downloadLabel(const native::NoticeCopy& notices, std::optional<std::int64_t> percent) {
  if (!percent) return notices.text("downloading");
  std::string label = notices.text("downloading_percent");
  static constexpr std::string_view kPlaceholder = "{percent}";
  if (const auto at = label.find(kPlaceholder); at != std::string::npos) {
    label.replace(at, kPlaceholder.size(), std::to_string(*percent));
  }
  return label;
}

}  // namespace quendrile::screens::onboarding
