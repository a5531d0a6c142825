/*
 * Decides whether a proposed summary fits a recording, returning the first problem as a short
 * text, or nullopt when there is none. summary_problem looks at the summary and its provenance
 * alone: sizes, token forms and digest form. recording_problem sets the same provenance against
 * the recording's status and current transcript digest. Neither changes anything or keeps state,
 * so the order of the two calls affects just which problem is reported first.
 */
#include "core/note/recording/acceptance.h"

#include "core/note/recording/rules.h"
#include "core/note/recording/sha256.h"
#include "core/unicode/white_space.h"

namespace quendrile::note::local_recording {
namespace {

// An absent list passes. Items are measured as compact JSON, so quotes and escapes count towards
// the limit: a plain string of 4094 letters is written as 4096 bytes.
bool list_too_large(const std::optional<std::vector<json::Tree>>& list) {
  if (!list) return false;
  if (list->size() > kMaxSummaryListItems) return true;
  for (const json::Tree& item : *list)
    if (json::write_compact(item).size() > kMaxSummaryValueBytes) return true;
  return false;
}

}  // namespace

std::optional<std::string> summary_problem(const SummaryFields& fields,
                                           const SummaryProvenance& provenance) {
  if (unicode::is_blank(fields.summary)) return "summary is blank";
  if (fields.summary.size() > kMaxSummaryBytes) return "summary is over 65536 bytes";
  if (!provenance.needs_review) return "needs_review is not true";
  if (!is_printable_token(provenance.request_id)) return "request_id is not a printable token";
  if (!is_source_version(provenance.source_version))
    return "source_version is not a printable token without slashes";
  if (!is_printable_token(provenance.template_ref)) return "template_ref is not a printable token";
  if (!is_printable_token(provenance.template_version))
    return "template_version is not a printable token";
  if (!is_printable_token(provenance.provider)) return "provider is not a printable token";
  if (!is_printable_token(provenance.model)) return "model is not a printable token";
  if (!is_sha256_hex(provenance.transcript_digest))
    return "transcript_digest is not 64 lower-case hex digits";
  if (provenance.transcript_revision < 0) return "transcript_revision is negative";
  // An absent org_id or dept_id is accepted; one that is present has to be a printable token, like
  // the required fields.
  if (provenance.org_id && !is_printable_token(*provenance.org_id))
    return "org_id is not a printable token";
  if (provenance.dept_id && !is_printable_token(*provenance.dept_id))
    return "dept_id is not a printable token";
  if (json::write_compact(provenance.depth_snapshot).size() > kMaxSummaryValueBytes)
    return "depth_snapshot is over 4096 bytes";
  if (list_too_large(fields.todo)) return "todo is too large";
  if (list_too_large(fields.decisions)) return "decisions is too large";
  if (list_too_large(fields.outline)) return "outline is too large";
  return std::nullopt;
}

std::optional<std::string> recording_problem(const SummaryProvenance& provenance,
                                             const Status& status,
                                             std::string_view current_transcript_digest) {
  if (!status.done) return "recording is not done";
  if (status.cancelled) return "recording is cancelled";
  // A recording without a source_version counts as a mismatch. The test for a value has to come
  // before the dereference.
  if (!status.source_version || *status.source_version != provenance.source_version)
    return "source_version differs from the recording's";
  if (provenance.transcript_revision != status.revision)
    return "transcript_revision differs from the recording's";
  if (provenance.transcript_digest != current_transcript_digest)
    return "transcript_digest differs from the current transcript";
  return std::nullopt;
}

}  // namespace quendrile::note::local_recording
