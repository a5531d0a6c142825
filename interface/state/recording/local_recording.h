// One meeting recording as its folder's session file holds it: the record, its JSON form
// (written in the file's member order, read strictly), its identifier, language and scope.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/names/names.h"
#include "interface/state/knowledge/knowledge_scope.h"
#include "platform/channel/value.h"

namespace quendrile::ui::state {

enum class RecordingPhase : std::uint8_t { paused, starting, recording, saved };

constexpr auto name_table(names::Of<RecordingPhase>) {
  return names::table<RecordingPhase>({{RecordingPhase::paused, "paused"},
                                       {RecordingPhase::starting, "starting"},
                                       {RecordingPhase::recording, "recording"},
                                       {RecordingPhase::saved, "saved"}});
}

// A session file that cannot be read: a missing required member, a member of another type,
// or a value outside its rules.
class SessionFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LocalRecording {
  static constexpr const char* sessionFileName = "session.json";
  static constexpr const char* outputFileName = "recording.m4a";
  // The largest value either counter (nextSegment, summaryConsentRevision) may hold: a session
  // file over it is refused, and a counter that reached it is not increased.
  static constexpr std::int64_t maxCounter = 999'999'999;

  std::string id;
  std::int64_t createdAt = 0;
  std::int64_t consentAt = 0;
  RecordingPhase phase = RecordingPhase::paused;
  double seconds = 0;
  std::int64_t nextSegment = 0;
  std::int64_t skipped = 0;
  std::optional<std::string> output;
  bool noteSaved = false;
  std::optional<std::string> processingAccount;
  std::optional<std::int64_t> processingConsentAt;
  std::string processingSource = "local";
  std::optional<std::string> ownerAccount;
  std::optional<std::string> summaryOrgId;
  std::optional<std::string> summaryDeptId;
  std::int64_t summaryConsentRevision = 0;
  std::string processingLanguage = "auto";

  // "en", "ko", "ja", "zh" or "es" from the first part of a tag ("en-US", "zh_Hant"), else
  // "auto".
  static std::string normalizeLanguage(std::string_view tag);
  // "rec-", the milliseconds, "-" and `random` (0 .. 2,147,483,646) in lower-case hexadecimal.
  static std::string makeId(std::int64_t unixMilliseconds, std::uint32_t random);
  // The identifier rule of the store, the native side and the start-up scan: "rec-" and
  // a-z, 0-9 or "-", at most 128 bytes in all.
  static bool validId(std::string_view id);
  // A run folder's name: the number left-padded with "0" to six digits (more digits whole).
  static std::string segmentName(std::int64_t number);

  // The device scope without an owner, else the owner's account scope.
  KnowledgeScope scope() const;

  // The session file's text: "schema" 1 first, then every member in the file's order.
  std::string toJsonText() const;
  // A decoded session file; SessionFileError for anything the reading rules refuse (the
  // schema, types, the id rule, seconds finite and not negative, consentAt above 0,
  // nextSegment from 0 to maxCounter, summaryConsentRevision at most maxCounter). Missing optional
  // members take the reading defaults.
  static LocalRecording fromJson(const channel::Value& value);

  friend bool operator==(const LocalRecording&, const LocalRecording&) = default;
};

}  // namespace quendrile::ui::state
