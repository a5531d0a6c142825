/*
 * Writes a recording's session record as JSON text and reads it back strictly: the first broken
 * rule ends the read with a SessionFileError. The writer puts out every member the reader looks
 * up, with an empty value where an optional holds nothing. The reader works through small helpers
 * that treat an absent member and a null alike; the owner account is the one place where the two
 * differ. The rules for ids and language tags are applied again on reading, so a loaded record
 * keeps them whatever the file held.
 */
#include "interface/state/recording/local_recording.h"

#include <QRegularExpression>
#include <QString>
#include <cmath>
#include <cstdio>

#include "core/note/recording/limits.h"
#include "interface/native/request_json.h"
#include "interface/native/store_request.h"

namespace quendrile::ui::state {

using channel::Value;

namespace {

// Never returns, so callers can use the tested value right after the check without an else branch.
[[noreturn]] void refuse(std::string_view key, std::string_view rule) {
  throw SessionFileError("session file member \"" + std::string(key) + "\" " + std::string(rule));
}

// The member, or nullptr when it is absent or null.
const Value* member(const Value::Map& map, std::string_view key) {
  const auto found = map.find(key);
  return found == map.end() || found->second.isNull() ? nullptr : &found->second;
}

// The reference points into the map and is good only as long as the map is.
const Value& required(const Value::Map& map, std::string_view key) {
  const Value* value = member(map, key);
  if (value == nullptr) refuse(key, "is missing");
  return *value;
}

std::string requiredText(const Value::Map& map, std::string_view key) {
  const Value& value = required(map, key);
  if (!value.isText()) refuse(key, "is not a text");
  return value.asText();
}

std::int64_t requiredInteger(const Value::Map& map, std::string_view key) {
  const Value& value = required(map, key);
  if (!value.isInt()) refuse(key, "is not an integer");
  return value.asInt();
}

// A member of the wrong type is refused, not taken as absent.
std::optional<std::string> optionalText(const Value::Map& map, std::string_view key) {
  const Value* value = member(map, key);
  if (value == nullptr) return std::nullopt;
  if (!value->isText()) refuse(key, "is not a text");
  return value->asText();
}

std::optional<std::int64_t> optionalInteger(const Value::Map& map, std::string_view key) {
  const Value* value = member(map, key);
  if (value == nullptr) return std::nullopt;
  if (!value->isInt()) refuse(key, "is not an integer");
  return value->asInt();
}

// Keeps the member in the file even when there is no text. ownerAccount needs this, because
// fromJson reads an absent owner differently from an empty one.
Value optional(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }

}  // namespace

// Reduces a tag to its lower-case primary part: "en-US" and " EN_gb " give "en". An empty tag or
// an unlisted language such as "fr" gives "auto".
std::string LocalRecording::normalizeLanguage(std::string_view tag) {
  // Qt's trim takes every Unicode white space, as a tag typed or pasted may carry.
  const QString trimmed =
      QString::fromUtf8(tag.data(), static_cast<qsizetype>(tag.size())).trimmed().toLower();
  const std::string first =
      trimmed.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).toStdString();
  for (const char* known : {"en", "ko", "ja", "zh", "es"}) {
    if (first == known) return first;
  }
  return "auto";
}

// The random part is plain hex without padding: makeId(5000, 255) gives "rec-5000-ff". 32 bits
// need at most 8 digits, so the buffer has room to spare.
std::string LocalRecording::makeId(std::int64_t unixMilliseconds, std::uint32_t random) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(random));
  return "rec-" + std::to_string(unixMilliseconds) + "-" + hex;
}

bool LocalRecording::validId(std::string_view id) {
  return note::local_recording::is_recording_id(id);
}

// Pads to six digits, so 42 gives "000042" and names sort as text in number order up to 999999.
// Longer numbers stay whole; the size test also keeps the unsigned subtraction from wrapping.
std::string LocalRecording::segmentName(std::int64_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  return digits;
}

KnowledgeScope LocalRecording::scope() const {
  return ownerAccount ? KnowledgeScope::of(*ownerAccount) : KnowledgeScope::device();
}

std::string LocalRecording::toJsonText() const {
  const native::StoreRequest file{
      {"schema", Value(1)},
      {"id", Value(id)},
      {"createdAt", Value(createdAt)},
      {"consentAt", Value(consentAt)},
      {"phase", Value(names::of(phase))},
      {"seconds", Value(seconds)},
      {"nextSegment", Value(nextSegment)},
      {"skipped", Value(skipped)},
      {"output", optional(output)},
      {"noteSaved", Value(noteSaved)},
      {"processingAccount", optional(processingAccount)},
      {"processingConsentAt", processingConsentAt ? Value(*processingConsentAt) : Value()},
      {"processingSource", Value(processingSource)},
      {"ownerAccount", optional(ownerAccount)},
      {"summaryOrgId", optional(summaryOrgId)},
      {"summaryDeptId", optional(summaryDeptId)},
      {"summaryConsentRevision", Value(summaryConsentRevision)},
      {"processingLanguage", Value(processingLanguage)},
  };
  return native::toJsonText(file);
}

// The schema is tested first, so a file of another schema is refused for that and not for some
// later member. Members the reader doesn't know are ignored.
LocalRecording LocalRecording::fromJson(const Value& value) {
  if (!value.isMap()) throw SessionFileError("the session file is not a JSON object");
  const Value::Map& map = value.asMap();
  const Value* schema = member(map, "schema");
  if (schema == nullptr || !schema->isInt() || schema->asInt() != 1) refuse("schema", "is not 1");

  LocalRecording recording;
  recording.id = requiredText(map, "id");
  if (!validId(recording.id)) refuse("id", "breaks the identifier rule");
  recording.createdAt = requiredInteger(map, "createdAt");
  recording.consentAt = requiredInteger(map, "consentAt");
  if (recording.consentAt <= 0) refuse("consentAt", "is not above 0");
  const std::string phase = requiredText(map, "phase");
  const std::optional<RecordingPhase> known = names::find<RecordingPhase>(phase);
  if (!known) refuse("phase", "names no phase");
  recording.phase = *known;
  const Value& seconds = required(map, "seconds");
  // Both number kinds are taken, since 12 may arrive as an integer and 12.5 as a double.
  if (seconds.isInt()) {
    recording.seconds = static_cast<double>(seconds.asInt());
  } else if (seconds.isDouble()) {
    recording.seconds = seconds.asDouble();
  } else {
    refuse("seconds", "is not a number");
  }
  // NaN is not below 0 by comparison, so the finite test is what catches it.
  if (!std::isfinite(recording.seconds) || recording.seconds < 0) {
    refuse("seconds", "is negative or not finite");
  }
  recording.nextSegment = requiredInteger(map, "nextSegment");
  if (recording.nextSegment < 0) refuse("nextSegment", "is negative");
  if (recording.nextSegment > maxCounter) refuse("nextSegment", "is too large");

  recording.skipped = optionalInteger(map, "skipped").value_or(0);
  recording.output = optionalText(map, "output");
  const Value* noteSaved = member(map, "noteSaved");
  // Only a boolean true counts. Unlike the other members, a value of another type reads as false
  // and does not refuse the file.
  recording.noteSaved = noteSaved != nullptr && *noteSaved == Value(true);
  recording.processingAccount = optionalText(map, "processingAccount");
  recording.processingConsentAt = optionalInteger(map, "processingConsentAt");
  recording.processingSource = optionalText(map, "processingSource").value_or("legacyCloud");
  // Only a missing owner falls back to the consenting account: a written null is this device
  // (a device recording may carry a later summary consent of an account).
  recording.ownerAccount = map.contains("ownerAccount") ? optionalText(map, "ownerAccount")
                                                        : recording.processingAccount;
  recording.summaryOrgId = optionalText(map, "summaryOrgId");
  recording.summaryDeptId = optionalText(map, "summaryDeptId");
  recording.summaryConsentRevision = optionalInteger(map, "summaryConsentRevision").value_or(0);
  if (recording.summaryConsentRevision > maxCounter) {
    refuse("summaryConsentRevision", "is too large");
  }
  // An unlisted language in the file loads as "auto"; only a value that is not text is refused.
  recording.processingLanguage =
      normalizeLanguage(optionalText(map, "processingLanguage").value_or("auto"));
  return recording;
}

}  // namespace quendrile::ui::state
