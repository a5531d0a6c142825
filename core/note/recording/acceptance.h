// Acceptance rules of a recording summary: the checks on the summary and its provenance
// alone, and those that tie the provenance to the recording's progress and transcript.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/note/recording/limits.h"
#include "core/note/recording/summary.h"

namespace quendrile::note::local_recording {

// The first broken rule among the checks on the two records alone, in rule order, or
// nothing. The text is for logs and tests; the store refuses whatever it says.
std::optional<std::string> summary_problem(const SummaryFields& fields,
                                           const SummaryProvenance& provenance);

// The checks against the recording: its status is done and not cancelled, has a source
// version equal to the provenance's, and the provenance names the status's revision and
// the digest of the transcript built now.
std::optional<std::string> recording_problem(const SummaryProvenance& provenance,
                                             const Status& status,
                                             std::string_view current_transcript_digest);

}  // namespace quendrile::note::local_recording
