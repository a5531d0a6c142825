// Polish outcome and recognition route of a dictation, the session's reading of the processing
// mode (core/settings), and its time limits: the small values the session and bridge pass around.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "core/names/names.h"
#include "core/settings/settings.h"

namespace quendrile::dictation {

// The matching mode, or exact_clean when the text is absent or matches no mode.
ProcessingMode parseProcessingMode(std::optional<std::string_view> text);
constexpr bool isVerbatim(ProcessingMode mode) { return mode == ProcessingMode::verbatim; }
constexpr bool needsCloud(ProcessingMode mode) { return mode == ProcessingMode::polish; }

// What happened to the text between clean-up and insertion.
enum class PolishOutcome {
  notRequested,    // the mode was not polish, or nothing was inserted
  applied,         // the polish answered a non-blank text, which was inserted
  degradedNoPath,  // polish mode without a polish function
  degradedFailed,  // the polish function answered nothing
  degradedBlank,   // the polish function answered only white space
  snippet,         // a snippet fired; its expansion was inserted and polish skipped
};

constexpr auto name_table(names::Of<PolishOutcome>) {
  return names::table<PolishOutcome>({{PolishOutcome::notRequested, "not_requested"},
                                      {PolishOutcome::applied, "applied"},
                                      {PolishOutcome::degradedNoPath, "degraded_no_path"},
                                      {PolishOutcome::degradedFailed, "degraded_failed"},
                                      {PolishOutcome::degradedBlank, "degraded_blank"},
                                      {PolishOutcome::snippet, "snippet"}});
}

constexpr bool isDegraded(PolishOutcome outcome) {
  return outcome == PolishOutcome::degradedNoPath || outcome == PolishOutcome::degradedFailed ||
         outcome == PolishOutcome::degradedBlank;
}

// Which recogniser produced the text of the last run.
enum class DictationRoute {
  cloud,          // the live stream's final text
  localFallback,  // a stream was open but gave no usable text, so the local recogniser ran
  local,          // no stream was configured
};

constexpr auto name_table(names::Of<DictationRoute>) {
  return names::table<DictationRoute>({{DictationRoute::cloud, "cloud"},
                                       {DictationRoute::localFallback, "local_fallback"},
                                       {DictationRoute::local, "local"}});
}

namespace SessionLimits {

// The longest dictation, in seconds (15 minutes).
inline constexpr double maxSeconds = 900;
// The warning comes this long before the cap, at 840 seconds.
inline constexpr double warnBeforeSeconds = 60;

enum class Verdict { fine, warn, stop };

// stop from 900 s, warn from 840 s, else fine; a value that is not a number is fine.
Verdict verdict(double elapsedSeconds);

}  // namespace SessionLimits

// Period of the stream pump.
inline constexpr std::chrono::milliseconds sttPumpInterval{50};
// Longest wait for the live stream's final text.
inline constexpr std::chrono::milliseconds sttFinalTimeout{1200};

}  // namespace quendrile::dictation
