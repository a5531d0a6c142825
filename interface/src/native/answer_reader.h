// Typed reads of one answer object of the core: required members fail with AnswerTypeError
// when missing or of another type, optional members take their fixed default when absent.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/channel/value.h"

namespace quendrile::native {

// Members with a default take it when absent or null; required members refuse null.
class AnswerReader {
 public:
  // `what` names the answer in error messages ("history entry").
  AnswerReader(const channel::Value::Map& map, std::string_view what);
  // The value must be an object.
  AnswerReader(const channel::Value& value, std::string_view what);

  QString text(std::string_view key) const;
  QString text(std::string_view key, const QString& fallback) const;
  // A text or null; absent and null give nullopt.
  std::optional<QString> textOrNull(std::string_view key) const;
  // A JSON integer (a number written with a fraction is refused).
  std::int64_t integer(std::string_view key) const;
  // Any number, truncated towards zero and held within the 64-bit range.
  std::int64_t truncated(std::string_view key, std::int64_t fallback) const;
  bool boolean(std::string_view key) const;
  bool boolean(std::string_view key, bool fallback) const;
  const channel::Value::List& list(std::string_view key) const;
  // Absent gives an empty list.
  const channel::Value::List& listOrEmpty(std::string_view key) const;
  const channel::Value::Map& object(std::string_view key) const;

  // Members that are checked but not kept: when present they must have the type.
  void checkText(std::string_view key) const;
  void checkTextOrNull(std::string_view key) const;
  void checkNumber(std::string_view key) const;
  void checkNumberOrNull(std::string_view key) const;
  void checkBooleanOrNull(std::string_view key) const;
  void checkList(std::string_view key) const;

  // The member or nullptr (null counts as present).
  const channel::Value* find(std::string_view key) const;
  // Throws the AnswerTypeError for a member of the wrong type.
  [[noreturn]] void refuse(std::string_view key, std::string_view expected) const;

 private:
  const channel::Value& required(std::string_view key) const;

  const channel::Value::Map& map_;
  std::string what_;
};

// A text member as an interface string.
QString toQString(const std::string& text);

}  // namespace quendrile::native
