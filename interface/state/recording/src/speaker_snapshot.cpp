// Reading speaker snapshots, checking diarization results and naming diarization failures.
#include "interface/state/recording/speaker_snapshot.h"

#include "core/note/recording/limits.h"
#include "interface/state/recording/local_recording_processing.h"
#include "interface/state/recording/src/map_members.h"

namespace quendrile::ui::state {

using channel::Value;

namespace {

// Turns loosely typed channel maps into checked values and shares no state between calls.
// fromTranscript sorts a transcript into waiting, unavailable, ready or complete and tallies its
// assignments, while checkedDiarizationResult holds a result against the values its caller expects
// and hands back a copy once the checks pass. Both read members through speakerNumber and
// integerOf, which answer nothing for a missing or wrongly typed member, and both leave through
// malformed() on bad input, so a caller gets a whole value or a SpeakerFailure. speakerProblemOf
// works apart from them and folds channel codes into fewer problem words.
constexpr std::int64_t kMaxSpeakers = note::local_recording::kMaxSpeakers;
constexpr std::size_t kMaxTurns = note::local_recording::kMaxTurns;
constexpr std::size_t kMaxVersion = 160;

// The members of a diarization result and of its turns, as the store reads them.
constexpr std::array<std::string_view, 8> kResultMembers = {
    "schema",           "recordingId",  "audioSha256",  "sourceVersion",
    "algorithmVersion", "modelVersion", "totalSamples", "turns"};
constexpr std::array<std::string_view, 3> kTurnMembers = {"startMs", "endMs", "speaker"};

// Does not return, so the lines after a check may dereference the pointers and optionals that the
// check covered.
[[noreturn]] void malformed() { throw SpeakerFailure("protocol"); }

// The number of a label "spk-1" .. "spk-32" (no leading zero), else nothing.
std::optional<std::int64_t> speakerNumber(const Value* value) {
  if (!value || !value->isText()) return std::nullopt;
  const std::string& text = value->asText();
  // The prefix takes four characters, so sizes 5 and 6 leave one or two digits and the sum below
  // cannot pass 99.
  if (!text.starts_with("spk-") || text.size() < 5 || text.size() > 6) return std::nullopt;
  std::int64_t number = 0;
  for (std::size_t index = 4; index < text.size(); ++index) {
    const char c = text[index];
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  // "spk-07" is refused for its zero although 7 is in range, which leaves one spelling for each
  // speaker.
  if (text[4] == '0' || number < 1 || number > kMaxSpeakers) return std::nullopt;
  return number;
}

// A missing member or one of another type counts as false, so the text "true" does not mark a
// transcript as done.
bool isTrue(const Value::Map& map, const char* key) {
  const Value* value = member(map, key);
  return value && value->isBool() && value->asBool();
}

std::optional<std::int64_t> integerOf(const Value::Map& map, const char* key) {
  const Value* value = member(map, key);
  if (!value || !value->isInt()) return std::nullopt;
  return value->asInt();
}

}  // namespace

SpeakerSnapshot SpeakerSnapshot::fromTranscript(const Value* transcript, bool available) {
  SpeakerSnapshot snapshot;
  // This return comes before summary_stale and revision are read, so an unfinished transcript
  // leaves both at their defaults.
  if (!transcript || !transcript->isMap() || !isTrue(transcript->asMap(), "done")) {
    snapshot.status = available ? "waiting" : "unavailable";
    return snapshot;
  }
  const Value::Map& map = transcript->asMap();
  snapshot.summaryStale = isTrue(map, "summary_stale");
  snapshot.revision = integerOf(map, "revision");
  const Value* diarization = member(map, "diarization");
  // A null diarization counts as none. `available` matters only up to here: a stored diarization
  // is reported as complete even when it is false.
  if (!diarization || diarization->isNull()) {
    snapshot.status = available ? "ready" : "unavailable";
    return snapshot;
  }
  if (!diarization->isMap()) malformed();
  const Value::Map& speakers = diarization->asMap();
  const Value* assignments = member(speakers, "assignments");
  const std::optional<std::int64_t> count = integerOf(speakers, "speaker_count");
  if (!assignments || !assignments->isList() || !count) malformed();
  // Checked before the loops, since the count bounds both the speaker numbers accepted and the
  // labels built.
  if (*count < 0 || *count > kMaxSpeakers) malformed();
  for (const Value& entry : assignments->asList()) {
    if (!entry.isMap()) malformed();
    const Value* kind = member(entry.asMap(), "kind");
    const Value* speaker = member(entry.asMap(), "speaker");
    if (!kind || !kind->isText()) malformed();
    if (kind->asText() == "speaker") {
      const std::optional<std::int64_t> number = speakerNumber(speaker);
      // With a count of 2, "spk-2" passes and "spk-3" is malformed, so an assignment cannot name a
      // speaker outside the labels below.
      if (!number || *number > *count) malformed();
    } else if (kind->asText() == "unknown" && speaker && speaker->isNull()) {
      // The speaker member has to be present and null; an entry that leaves it out falls through
      // to malformed().
      ++snapshot.unknownCount;
    } else if (kind->asText() == "mixed" && speaker && speaker->isNull()) {
      ++snapshot.mixedCount;
    } else {
      malformed();
    }
  }
  snapshot.status = "complete";
  snapshot.identified = true;
  snapshot.speakerCount = *count;
  // Labels come from the count, not from the assignments, so a speaker without any assignment
  // still gets one. A count of 0 gives no labels and is still complete.
  for (std::int64_t number = 1; number <= *count; ++number) {
    snapshot.labels.push_back("spk-" + std::to_string(number));
  }
  return snapshot;
}

SpeakerSnapshot SpeakerSnapshot::withStatus(std::string newStatus,
                                            std::optional<std::string> newProblem) const {
  SpeakerSnapshot copy = *this;
  // The problem is replaced along with the status, so passing nothing clears an earlier one.
  copy.status = std::move(newStatus);
  copy.problem = std::move(newProblem);
  return copy;
}

Value::Map checkedDiarizationResult(const Value::Map& result, std::string_view audioSha256,
                                    std::string_view recordingId, std::string_view sourceVersion,
                                    std::int64_t totalSamples) {
  const auto textIs = [&](const char* key, std::string_view expected) {
    const Value* value = member(result, key);
    return value && value->isText() && value->asText() == expected;
  };
  if (!onlyMembers(result, kResultMembers)) malformed();
  const std::optional<std::int64_t> schema = integerOf(result, "schema");
  // An empty optional differs from 1, so a missing schema fails here too.
  if (schema != 1 || !textIs("recordingId", recordingId) || !textIs("audioSha256", audioSha256) ||
      !textIs("sourceVersion", sourceVersion)) {
    malformed();
  }
  const Value* algorithm = member(result, "algorithmVersion");
  const Value* model = member(result, "modelVersion");
  if (!algorithm || !validVersionText(*algorithm, kMaxVersion) || !model ||
      !validVersionText(*model, kMaxVersion)) {
    malformed();
  }
  // The caller's own total is bounded first, before 15 is added to it below.
  if (totalSamples < 1 || totalSamples > kMaxDiarizationSamples ||
      integerOf(result, "totalSamples") != totalSamples) {
    malformed();
  }
  const Value* turns = member(result, "turns");
  if (!turns || !turns->isList() || turns->asList().size() > kMaxTurns) malformed();
  // Rounds up at 16 samples to the millisecond: 16001 samples give 1001 ms, so a turn may end
  // inside the last, partly filled millisecond.
  const std::int64_t lengthMs = (totalSamples + 15) / 16;
  // The labels allow speakers 1 to 32 only, so no more than 32 distinct ones can occur.
  std::int64_t previousStart = 0;
  for (const Value& entry : turns->asList()) {
    if (!entry.isMap() || !onlyMembers(entry.asMap(), kTurnMembers)) malformed();
    const std::optional<std::int64_t> start = integerOf(entry.asMap(), "startMs");
    const std::optional<std::int64_t> end = integerOf(entry.asMap(), "endMs");
    const std::optional<std::int64_t> speaker = speakerNumber(member(entry.asMap(), "speaker"));
    if (!start || !end || !speaker) malformed();
    // Starts may repeat but not go back, and a turn lasts at least 1 ms. Ends are not compared
    // between turns, so 0-500 followed by 200-400 passes as an overlap.
    if (*start < 0 || *start < previousStart || *end <= *start || *end > lengthMs) malformed();
    previousStart = *start;
  }
  return result;
}

std::string speakerProblemOf(std::string_view channelCode) {
  if (channelCode == "diarization_cancelled") return "cancelled";
  if (channelCode == "diarization_unavailable") return "unavailable";
  if (channelCode == "diarization_busy" || channelCode == "recording_busy") return "busy";
  if (channelCode == "diarization_too_long") return "too_long";
  if (channelCode == "diarization_resource_limit") return "resource_limit";
  if (channelCode == "diarization_timeout") return "timeout";
  if (channelCode == "source_changed" || channelCode == "bad_path") return "source_changed";
  // A code not listed above still gets a word, so callers need no case for an unknown one.
  return "failed";
}

}  // namespace quendrile::ui::state
