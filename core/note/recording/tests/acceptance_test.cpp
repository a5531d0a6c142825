/*
 * Checks the two acceptance steps for a summary: summary_problem judges the summary and its
 * provenance on their own, and recording_problem compares the provenance with the recording's
 * status and current transcript digest. Both tests are tables: a case starts from valid values,
 * changes something, and compares the answer with the exact problem text or with kAccepted. The
 * second test depends on valid_provenance and the status built in its loop agreeing on source
 * version, revision and digest, so these have to be edited together.
 */
#include "core/note/recording/acceptance.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quendrile::note::local_recording {
namespace {

// Stands for "no problem" in the tables, so acceptance and refusal can be compared as plain
// strings.
constexpr const char* kAccepted = "<accepted>";
// The parentheses matter: braces would make a two-character string instead of 64 copies. The
// letter e has an upper-case form, which lets the "digest upper-case" case differ from this value
// in case alone.
const std::string kDigest(64, 'e');

// Turns the optional into text, so a failed comparison prints the actual problem, or shows that
// there was none.
std::string outcome(const std::optional<std::string>& problem) {
  return problem ? *problem : kAccepted;
}

SummaryFields valid_fields() {
  SummaryFields f;
  f.summary = "A short summary.";
  f.todo = std::vector<json::Tree>{"call Kim"};
  return f;
}

// The org and dept ids stay absent, so the "valid" case also shows that they may be missing.
SummaryProvenance valid_provenance() {
  SummaryProvenance p;
  p.request_id = "req-1";
  p.source_version = "sha256:x";
  p.transcript_digest = kDigest;
  // The recording test sets its status to the same revision, 4, and its "later revision" case to
  // 5.
  p.transcript_revision = 4;
  p.template_ref = "tpl/meeting";
  p.template_version = "2";
  p.depth_snapshot = json::Tree::object({{"depth", "brief"}});
  p.provider = "local";
  p.model = "qwen";
  p.needs_review = true;
  return p;
}

// A string value whose compact JSON text is exactly `bytes` long (two quotes included).
json::Tree text_of_json_size(std::size_t bytes) { return json::Tree(std::string(bytes - 2, 'x')); }

struct Case {
  std::string name;
  std::function<void(SummaryFields&, SummaryProvenance&)> change;
  std::string expected;
};

// Limits are tested on both sides: 65536 and 65537 bytes for the summary, 256 and 257 for tokens,
// 4096 and 4097 for the snapshot. Apart from the last case, which is about order, a refused case
// breaks a single rule, so the expected text points at that rule.
TEST(SummaryAcceptance, OneCasePerRuleBothSides) {
  const std::vector<Case> cases = {
      {"valid", [](SummaryFields&, SummaryProvenance&) {}, kAccepted},
      // 1
      {"blank summary", [](SummaryFields& f, SummaryProvenance&) { f.summary = " \n\u3000"; },
       "summary is blank"},
      {"summary 65536",
       [](SummaryFields& f, SummaryProvenance&) { f.summary = std::string(65536, 's'); },
       kAccepted},
      {"summary 65537",
       [](SummaryFields& f, SummaryProvenance&) { f.summary = std::string(65537, 's'); },
       "summary is over 65536 bytes"},
      // 2
      {"not for review", [](SummaryFields&, SummaryProvenance& p) { p.needs_review = false; },
       "needs_review is not true"},
      // 3
      {"request id empty", [](SummaryFields&, SummaryProvenance& p) { p.request_id = ""; },
       "request_id is not a printable token"},
      {"request id 256",
       [](SummaryFields&, SummaryProvenance& p) { p.request_id = std::string(256, 'r'); },
       kAccepted},
      {"request id 257",
       [](SummaryFields&, SummaryProvenance& p) { p.request_id = std::string(257, 'r'); },
       "request_id is not a printable token"},
      {"request id space", [](SummaryFields&, SummaryProvenance& p) { p.request_id = "a b"; },
       "request_id is not a printable token"},
      {"request id slash", [](SummaryFields&, SummaryProvenance& p) { p.request_id = "a/b"; },
       kAccepted},
      // 4
      {"source slash", [](SummaryFields&, SummaryProvenance& p) { p.source_version = "a/b"; },
       "source_version is not a printable token without slashes"},
      {"source backslash", [](SummaryFields&, SummaryProvenance& p) { p.source_version = "a\\b"; },
       "source_version is not a printable token without slashes"},
      {"source 257",
       [](SummaryFields&, SummaryProvenance& p) { p.source_version = std::string(257, 'v'); },
       "source_version is not a printable token without slashes"},
      // 5
      {"template ref empty", [](SummaryFields&, SummaryProvenance& p) { p.template_ref = ""; },
       "template_ref is not a printable token"},
      {"template version tab",
       [](SummaryFields&, SummaryProvenance& p) { p.template_version = "1\t"; },
       "template_version is not a printable token"},
      {"provider non-ASCII", [](SummaryFields&, SummaryProvenance& p) { p.provider = "ü"; },
       "provider is not a printable token"},
      {"model 257", [](SummaryFields&, SummaryProvenance& p) { p.model = std::string(257, 'm'); },
       "model is not a printable token"},
      {"model tilde", [](SummaryFields&, SummaryProvenance& p) { p.model = "~!"; }, kAccepted},
      // 6
      {"digest upper-case",
       [](SummaryFields&, SummaryProvenance& p) { p.transcript_digest = std::string(64, 'E'); },
       "transcript_digest is not 64 lower-case hex digits"},
      {"digest 63",
       [](SummaryFields&, SummaryProvenance& p) { p.transcript_digest = std::string(63, 'e'); },
       "transcript_digest is not 64 lower-case hex digits"},
      // 7
      {"revision 0", [](SummaryFields&, SummaryProvenance& p) { p.transcript_revision = 0; },
       kAccepted},
      {"revision -1", [](SummaryFields&, SummaryProvenance& p) { p.transcript_revision = -1; },
       "transcript_revision is negative"},
      // 8
      {"org id", [](SummaryFields&, SummaryProvenance& p) { p.org_id = "org-1"; }, kAccepted},
      {"org id empty", [](SummaryFields&, SummaryProvenance& p) { p.org_id = ""; },
       "org_id is not a printable token"},
      {"dept id 257",
       [](SummaryFields&, SummaryProvenance& p) { p.dept_id = std::string(257, 'd'); },
       "dept_id is not a printable token"},
      // 9
      {"snapshot 4096",
       [](SummaryFields&, SummaryProvenance& p) { p.depth_snapshot = text_of_json_size(4096); },
       kAccepted},
      {"snapshot 4097",
       [](SummaryFields&, SummaryProvenance& p) { p.depth_snapshot = text_of_json_size(4097); },
       "depth_snapshot is over 4096 bytes"},
      {"snapshot null", [](SummaryFields&, SummaryProvenance& p) { p.depth_snapshot = nullptr; },
       kAccepted},
      // 10
      {"todo 100 items",
       [](SummaryFields& f, SummaryProvenance&) { f.todo->assign(100, json::Tree("t")); },
       kAccepted},
      {"todo 101 items",
       [](SummaryFields& f, SummaryProvenance&) { f.todo->assign(101, json::Tree("t")); },
       "todo is too large"},
      {"decisions item 4096",
       [](SummaryFields& f, SummaryProvenance&) {
         // The item is 4094 letters plus two quotes, 4096 bytes of JSON, so the limit applies to
         // the JSON text of an item and not to the bare string.
         f.decisions = std::vector<json::Tree>{text_of_json_size(4096)};
       },
       kAccepted},
      {"decisions item 4097",
       [](SummaryFields& f, SummaryProvenance&) {
         // An excess of items and an oversized item give the same message, so a list with one item
         // is used here to leave size as the only cause.
         f.decisions = std::vector<json::Tree>{text_of_json_size(4097)};
       },
       "decisions is too large"},
      {"outline 101 items",
       [](SummaryFields& f, SummaryProvenance&) {
         // Parentheses give 101 copies of a tiny value, so only the count is over the limit.
         f.outline = std::vector<json::Tree>(101, json::Tree(1));
       },
       "outline is too large"},
      {"rule order: blank summary before review",
       [](SummaryFields& f, SummaryProvenance& p) {
         // Two rules are broken at once, and the expected text shows that the first failing rule
         // is reported, with the blank summary checked before the review flag.
         f.summary = "";
         p.needs_review = false;
       },
       "summary is blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh copies for every case keep one case's change from reaching the next.
    SummaryFields f = valid_fields();
    SummaryProvenance p = valid_provenance();
    c.change(f, p);
    EXPECT_EQ(outcome(summary_problem(f, p)), c.expected);
  }
}

TEST(SummaryAcceptance, AgainstTheRecording) {
  // The digest is a field of its own because Status holds none; recording_problem takes the
  // current transcript's digest as a separate argument.
  struct RecordingCase {
    std::string name;
    std::function<void(Status&)> change;
    std::string digest;
    std::string expected;
  };
  const std::vector<RecordingCase> cases = {
      {"matches", [](Status&) {}, kDigest, kAccepted},
      {"not done", [](Status& s) { s.done = false; }, kDigest, "recording is not done"},
      {"cancelled", [](Status& s) { s.cancelled = true; }, kDigest, "recording is cancelled"},
      {"no source version", [](Status& s) { s.source_version.reset(); }, kDigest,
       "source_version differs from the recording's"},
      {"other source version", [](Status& s) { s.source_version = "sha256:y"; }, kDigest,
       "source_version differs from the recording's"},
      {"later revision", [](Status& s) { s.revision = 5; }, kDigest,
       "transcript_revision differs from the recording's"},
      {"other transcript", [](Status&) {}, std::string(64, 'f'),
       "transcript_digest differs from the current transcript"},
  };
  for (const RecordingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A never-started status would be refused, so the lines below bring it to the state that
    // valid_provenance describes: revision 4, done, and source version "sha256:x".
    Status s = Status::never_started("rec-1", std::string(64, 'a'));
    s.revision = 4;
    s.done = true;
    s.source_version = "sha256:x";
    // Has to come after the assignments above, which would otherwise overwrite what the case
    // changed.
    c.change(s);
    EXPECT_EQ(outcome(recording_problem(valid_provenance(), s, c.digest)), c.expected);
  }
}

}  // namespace
}  // namespace quendrile::note::local_recording
