/*
 * Reads members out of a map value with checks on their kind. A MemberReader is bound to one map
 * and a record name, and looks members up through present(), which treats null like missing; a
 * wrong kind ends in fail(), whose TypeError names the record, the member and what was found.
 * Required readers also fail on a missing member, while the optional ones return an empty result
 * or a fallback. Numbers can be read strictly by kind or cut to 64-bit integers by
 * truncatedNumber().
 */
#include "interface/native/value_reading.h"

#include <cmath>
#include <limits>

namespace quendrile::native {

using channel::Value;

namespace {

std::string found(const Value* value) {
  return value ? std::string(channel::kindName(value->kind())) : std::string("nothing");
}

bool isNumber(const Value& value) { return value.isInt() || value.isDouble(); }

}  // namespace

std::optional<std::int64_t> truncatedNumber(const Value& value) {
  if (value.isInt()) return value.asInt();
  if (!value.isDouble()) return std::nullopt;
  const double number = value.asDouble();
  // NaN compares false with both limits below and would reach the cast, whose result is undefined
  // for it.
  if (std::isnan(number)) return 0;
  constexpr double limit = 9223372036854775808.0;  // 2^63
  // 2^63 is exact as a double but one above the largest 64-bit integer, so >= clamps it; -2^63
  // still fits, hence the plain < below. What lies between is cut toward zero: 3.9 gives 3 and
  // -3.9 gives -3.
  if (number >= limit) return std::numeric_limits<std::int64_t>::max();
  if (number < -limit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(number);
}

const Value::Map& requireMap(const Value& value, std::string_view what) {
  if (!value.isMap()) {
    throw TypeError(std::string(what) + " should be a map, found " +
                    std::string(channel::kindName(value.kind())));
  }
  return value.asMap();
}

// Only a pointer to the map is kept, so the value must outlive the reader; callers that start from
// a bare map give it a named Value first.
MemberReader::MemberReader(const Value& value, std::string_view record)
    : map_(&requireMap(value, record)), record_(record) {}

// Gives, for example, "settings.hotkey should be a text, found nothing"; `value` is null for a
// missing or null member.
void MemberReader::fail(std::string_view key, std::string_view expected, const Value* value) const {
  throw TypeError(record_ + "." + std::string(key) + " should be " + std::string(expected) +
                  ", found " + found(value));
}

const Value* MemberReader::present(std::string_view key) const {
  const auto it = map_->find(key);
  if (it == map_->end() || it->second.isNull()) return nullptr;
  return &it->second;
}

std::string MemberReader::requiredText(std::string_view key) const {
  const Value* value = present(key);
  if (!value || !value->isText()) fail(key, "a text", value);
  return value->asText();
}

bool MemberReader::requiredBool(std::string_view key) const {
  const Value* value = present(key);
  if (!value || !value->isBool()) fail(key, "a boolean", value);
  return value->asBool();
}

std::int64_t MemberReader::requiredInt(std::string_view key) const {
  const Value* value = present(key);
  // Strict about the kind: a double such as 5.0 is refused here, while requiredTruncated() accepts
  // it.
  if (!value || !value->isInt()) fail(key, "an integer", value);
  return value->asInt();
}

const Value::List& MemberReader::requiredList(std::string_view key) const {
  const Value* value = present(key);
  if (!value || !value->isList()) fail(key, "a list", value);
  return value->asList();
}

std::string MemberReader::text(std::string_view key, std::string_view fallback) const {
  auto value = optionalText(key);
  // The fallback covers only a missing or null member; a text that is present but empty stays
  // empty.
  return value ? std::move(*value) : std::string(fallback);
}

std::optional<std::string> MemberReader::optionalText(std::string_view key) const {
  const Value* value = present(key);
  if (!value) return std::nullopt;
  if (!value->isText()) fail(key, "a text or null", value);
  return value->asText();
}

bool MemberReader::boolean(std::string_view key, bool fallback) const {
  return optionalBool(key).value_or(fallback);
}

std::optional<bool> MemberReader::optionalBool(std::string_view key) const {
  const Value* value = present(key);
  if (!value) return std::nullopt;
  if (!value->isBool()) fail(key, "a boolean or null", value);
  return value->asBool();
}

std::int64_t MemberReader::integer(std::string_view key, std::int64_t fallback) const {
  const Value* value = present(key);
  if (!value) return fallback;
  if (!value->isInt()) fail(key, "an integer or null", value);
  return value->asInt();
}

std::int64_t MemberReader::requiredTruncated(std::string_view key) const {
  const Value* value = present(key);
  // A missing member and a wrong kind both leave `number` empty, so one check covers both.
  const std::optional<std::int64_t> number = value ? truncatedNumber(*value) : std::nullopt;
  if (!number) fail(key, "a number", value);
  return *number;
}

std::optional<std::int64_t> MemberReader::truncated(std::string_view key) const {
  const Value* value = present(key);
  if (!value) return std::nullopt;
  if (!isNumber(*value)) fail(key, "a number or null", value);
  return truncatedNumber(*value);
}

std::optional<double> MemberReader::real(std::string_view key) const {
  const Value* value = present(key);
  if (!value) return std::nullopt;
  if (!isNumber(*value)) fail(key, "a number or null", value);
  return value->isInt() ? static_cast<double>(value->asInt()) : value->asDouble();
}

const Value* MemberReader::map(std::string_view key) const {
  const Value* value = present(key);
  if (value && !value->isMap()) fail(key, "a map", value);
  // Returns the value and not its inner map, so that a nested MemberReader can be built on it.
  return value;
}

const Value::List* MemberReader::list(std::string_view key) const {
  const Value* value = present(key);
  if (!value) return nullptr;
  if (!value->isList()) fail(key, "a list", value);
  return &value->asList();
}

std::vector<std::string> MemberReader::textItems(std::string_view key) const {
  std::vector<std::string> items;
  if (const Value::List* values = list(key)) {
    for (const Value& item : *values) {
      // Items of another kind are skipped, though a member that is no list at all throws in
      // list().
      if (item.isText()) items.push_back(item.asText());
    }
  }
  return items;
}

// The result is dropped in these three; what counts is the TypeError thrown for a wrong kind.
void MemberReader::expectTextOrNull(std::string_view key) const { (void)optionalText(key); }
void MemberReader::expectBoolOrNull(std::string_view key) const { (void)optionalBool(key); }
void MemberReader::expectNumberOrNull(std::string_view key) const { (void)real(key); }

}  // namespace quendrile::native
