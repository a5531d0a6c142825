// What the model step shows while the speech model downloads: the bar's value and the label
// with or without a whole percentage, from the running download or the plan's own progress.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "interface/native/copy_records.h"
#include "interface/native/onboarding_plan.h"

namespace quendrile::screens::onboarding {

// The running download of the application state as the screen sees it.
struct RunningDownload {
  bool running = false;
  std::optional<double> fraction;  // 0 to 1; nothing while the size is unknown
};

struct DownloadDisplay {
  std::optional<double> value;          // nothing gives the indeterminate bar
  std::optional<std::int64_t> percent;  // nothing gives the label without a number

  friend bool operator==(const DownloadDisplay&, const DownloadDisplay&) = default;
};

// A running download wins over the step's own progress (whole percent, absent counts as 0 for
// the bar and as no number for the label). Fractions round to the nearest percent, halves away
// from zero.
DownloadDisplay downloadDisplay(const native::OnboardingStep& step,
                                const RunningDownload& download);

// "downloading" without a percentage, else "downloading_percent" with its first "{percent}"
// replaced by the number.
std::string downloadLabel(const native::NoticeCopy& notices, std::optional<std::int64_t> percent);

}  // namespace quendrile::screens::onboarding
