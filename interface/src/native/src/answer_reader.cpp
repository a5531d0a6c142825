/*
 * Reads members out of one decoded answer object and throws AnswerTypeError when the shape does
 * not fit. Reads go through find: required turns a missing member into an error, the variants with
 * a fallback treat absent and null alike, and refuse builds the message for a wrong type. The
 * reader holds only a reference to the map, so the answer must outlive it and the lists and
 * objects it hands out.
 */
#include "interface/src/native/answer_reader.h"

#include <cmath>
#include <limits>

#include "interface/src/native/core_exception.h"

namespace quendrile::native {
namespace {

const channel::Value::Map& mapOf(const channel::Value& value, std::string_view what) {
  if (!value.isMap()) {
    throw AnswerTypeError(std::string(what) + ": expected an object, found " +
                          std::string(channel::kindName(value.kind())));
  }
  return value.asMap();
}

bool isNumber(const channel::Value& value) { return value.isInt() || value.isDouble(); }

}  // namespace

QString toQString(const std::string& text) { return QString::fromStdString(text); }

AnswerReader::AnswerReader(const channel::Value::Map& map, std::string_view what)
    : map_(map), what_(what) {}

// mapOf runs before map_ is bound, so a value that is no object throws out of the constructor and
// no reader comes into being.
AnswerReader::AnswerReader(const channel::Value& value, std::string_view what)
    : map_(mapOf(value, what)), what_(what) {}

// nullptr means absent only; a null member comes back as a pointer, which is why readers that
// accept null also test isNull.
const channel::Value* AnswerReader::find(std::string_view key) const {
  const auto member = map_.find(key);
  return member == map_.end() ? nullptr : &member->second;
}

void AnswerReader::refuse(std::string_view key, std::string_view expected) const {
  // The member is looked up again so the message can tell what was there, as in "history entry:
  // member `id` must be an integer, found nothing".
  const channel::Value* value = find(key);
  throw AnswerTypeError(
      what_ + ": member `" + std::string(key) + "` must be " + std::string(expected) + ", found " +
      (value == nullptr ? std::string("nothing") : std::string(channel::kindName(value->kind()))));
}

// A null member passes here and is then refused by the type test of the calling reader.
const channel::Value& AnswerReader::required(std::string_view key) const {
  const channel::Value* value = find(key);
  if (value == nullptr) {
    throw AnswerTypeError(what_ + ": member `" + std::string(key) + "` is missing");
  }
  return *value;
}

QString AnswerReader::text(std::string_view key) const {
  const channel::Value& value = required(key);
  // refuse never returns, so asText is reached only for a text; the other readers rely on the same
  // pattern.
  if (!value.isText()) refuse(key, "a text");
  return toQString(value.asText());
}

QString AnswerReader::text(std::string_view key, const QString& fallback) const {
  const channel::Value* value = find(key);
  if (value == nullptr || value->isNull()) return fallback;
  if (!value->isText()) refuse(key, "a text");
  return toQString(value->asText());
}

std::optional<QString> AnswerReader::textOrNull(std::string_view key) const {
  const channel::Value* value = find(key);
  if (value == nullptr || value->isNull()) return std::nullopt;
  if (!value->isText()) refuse(key, "a text or null");
  return toQString(value->asText());
}

std::int64_t AnswerReader::integer(std::string_view key) const {
  const channel::Value& value = required(key);
  if (!value.isInt()) refuse(key, "an integer");
  return value.asInt();
}

std::int64_t AnswerReader::truncated(std::string_view key, std::int64_t fallback) const {
  const channel::Value* value = find(key);
  if (value == nullptr || value->isNull()) return fallback;
  if (value->isInt()) return value->asInt();
  if (!value->isDouble()) refuse(key, "a number");
  // Drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
  const double number = std::trunc(value->asDouble());
  // NaN fails both range comparisons below and would reach the cast, whose result is then
  // undefined, so it is settled first.
  if (std::isnan(number)) return 0;
  // As a double this literal rounds up to 2^63, the first value that no longer fits, hence the
  // test with >= rather than >.
  if (number >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (number <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(number);
}

bool AnswerReader::boolean(std::string_view key) const {
  const channel::Value& value = required(key);
  if (!value.isBool()) refuse(key, "a boolean");
  return value.asBool();
}

bool AnswerReader::boolean(std::string_view key, bool fallback) const {
  const channel::Value* value = find(key);
  if (value == nullptr || value->isNull()) return fallback;
  if (!value->isBool()) refuse(key, "a boolean");
  return value->asBool();
}

const channel::Value::List& AnswerReader::list(std::string_view key) const {
  const channel::Value& value = required(key);
  if (!value.isList()) refuse(key, "a list");
  return value.asList();
}

const channel::Value::List& AnswerReader::listOrEmpty(std::string_view key) const {
  // Static, so the reference handed out stays valid after the call.
  static const channel::Value::List empty;
  const channel::Value* value = find(key);
  if (value == nullptr || value->isNull()) return empty;
  if (!value->isList()) refuse(key, "a list");
  return value->asList();
}

const channel::Value::Map& AnswerReader::object(std::string_view key) const {
  const channel::Value& value = required(key);
  if (!value.isMap()) refuse(key, "an object");
  return value.asMap();
}

void AnswerReader::checkText(std::string_view key) const {
  const channel::Value* value = find(key);
  // An absent member passes but null is refused, because null is not a text; checkTextOrNull lets
  // both through. The other checks follow the same split.
  if (value != nullptr && !value->isText()) refuse(key, "a text");
}

void AnswerReader::checkTextOrNull(std::string_view key) const {
  const channel::Value* value = find(key);
  if (value != nullptr && !value->isNull() && !value->isText()) refuse(key, "a text or null");
}

void AnswerReader::checkNumber(std::string_view key) const {
  const channel::Value* value = find(key);
  // Integers and numbers with a fraction both pass, unlike in integer().
  if (value != nullptr && !isNumber(*value)) refuse(key, "a number");
}

void AnswerReader::checkNumberOrNull(std::string_view key) const {
  const channel::Value* value = find(key);
  if (value != nullptr && !value->isNull() && !isNumber(*value)) refuse(key, "a number or null");
}

void AnswerReader::checkBooleanOrNull(std::string_view key) const {
  const channel::Value* value = find(key);
  if (value != nullptr && !value->isNull() && !value->isBool()) refuse(key, "a boolean or null");
}

void AnswerReader::checkList(std::string_view key) const {
  const channel::Value* value = find(key);
  if (value != nullptr && !value->isList()) refuse(key, "a list");
}

}  // namespace quendrile::native
