// The one failure type of the local store and of its SQLite layer.
// Each kind renders the exact text that callers report after "local database error: ".
#pragma once

#include <exception>
#include <string>

#include "core/names/names.h"

namespace quendrile::storage {

// Storage class of a stored SQLite value, as named in column-type errors.
enum class ColumnType { Null, Integer, Real, Text, Blob };

constexpr auto name_table(names::Of<ColumnType>) {
  return names::table<ColumnType>({{ColumnType::Null, "Null"},
                                   {ColumnType::Integer, "Integer"},
                                   {ColumnType::Real, "Real"},
                                   {ColumnType::Text, "Text"},
                                   {ColumnType::Blob, "Blob"}});
}

class StoreError : public std::exception {
 public:
  enum class Kind {
    Database,              // a failing SQLite call, or a store check with its own code and text
    NoRows,                // a read that needs one row found none
    Rejected,              // a store check refused the request, without detail
    InvalidParameterName,  // a store check refused the request with a message
    InvalidColumnType,     // a stored value of another type than the reader expects
    WrongParameterCount,   // a statement was given more or fewer values than it has parameters
  };

  // `code` is SQLite's result code (extended codes are kept as given).
  static StoreError database(int code, std::string message);
  static StoreError no_rows();
  static StoreError rejected();
  // A store check refused the request and says why: a constraint failure with `why` as its
  // text, which callers report after "local database error: ".
  static StoreError refused(std::string why);
  static StoreError invalid_parameter_name(const std::string& name);
  static StoreError invalid_column_type(ColumnType type, int index, const std::string& name);
  static StoreError wrong_parameter_count(int got, int needed);

  Kind kind() const noexcept { return kind_; }
  // SQLite's result code for database failures (extended when SQLite gave one), 0 otherwise.
  int code() const noexcept { return code_; }
  // The primary result code (the low byte of `code`).
  int primary_code() const noexcept { return code_ & 0xff; }
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  StoreError(Kind kind, int code, std::string message)
      : kind_(kind), code_(code), message_(std::move(message)) {}

  Kind kind_;
  int code_;
  std::string message_;
};

}  // namespace quendrile::storage
