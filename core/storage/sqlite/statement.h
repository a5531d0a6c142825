// A prepared SQLite statement: values bound to ?1, ?2, ... in the order given, and typed
// column reads that refuse a stored value of another type with StoreError.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/storage/store_error.h"

namespace quendrile::storage::sqlite {

using Blob = std::vector<unsigned char>;

// A blob value to bind; the bytes must outlive the call that binds them.
struct BlobRef {
  std::span<const unsigned char> bytes;
};

// One value of a list bound at run time, for statements built clause by clause.
using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string_view>;

namespace detail {
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
inline constexpr bool kAlwaysFalse = false;
}  // namespace detail

class Statement {
 public:
  // Prepares one statement; text after the first statement is refused.
  Statement(sqlite3* db, std::string_view sql);
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Resets the statement and binds the values to ?1 .. ?N. The number of values must equal the
  // statement's parameter count, else StoreError "Wrong number of parameters ...".
  template <typename... Args>
  Statement& bind(const Args&... args) {
    return bind_with(SQLITE_TRANSIENT, args...);
  }

  // As `bind`, but texts and blobs are not copied: only for callers that step and reset the
  // statement while the values are still alive.
  template <typename... Args>
  Statement& bind_borrowed(const Args&... args) {
    return bind_with(SQLITE_STATIC, args...);
  }

  // As `bind_borrowed`, with the values given as a list.
  Statement& bind_values(std::span<const Value> values) {
    begin_binding(static_cast<int>(values.size()));
    lifetime_ = SQLITE_STATIC;
    int index = 0;
    for (const Value& value : values) {
      std::visit([&](const auto& held) { bind_value(++index, held); }, value);
    }
    lifetime_ = SQLITE_TRANSIENT;
    return *this;
  }

  // Binds one value to a named parameter (":name", "@name", "$name" or "?NNN").
  template <typename T>
  Statement& bind_named(std::string_view name, const T& value) {
    bind_value(named_index(name), value);
    return *this;
  }

  // Steps once: true when a row is ready, false when the statement is done.
  bool step();
  // Steps to the end, discarding rows; answers the rows changed by this statement.
  std::int64_t run();
  // Resets the statement so that it holds no lock and no read transaction.
  void reset() noexcept;

  int parameter_count() const;
  int column_count() const;
  std::string column_name(int index) const;
  ColumnType column_type(int index) const;

  // Typed read of a column of the current row:
  //   std::int64_t  an Integer value          bool     an Integer value, true when not 0
  //   double        an Integer or Real value  std::string  a Text value
  //   Blob          a Blob value              std::optional<T>  Null as none, else as T
  // Any other stored type fails with "Invalid column type {type} at index: {i}, name: {name}".
  template <typename T>
  T get(int index) const {
    if constexpr (detail::IsOptional<T>::value) {
      if (column_type(index) == ColumnType::Null) return std::nullopt;
      return get<typename T::value_type>(index);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      expect(index, ColumnType::Integer);
      return sqlite3_column_int64(stmt_, index);
    } else if constexpr (std::is_same_v<T, bool>) {
      expect(index, ColumnType::Integer);
      return sqlite3_column_int64(stmt_, index) != 0;
    } else if constexpr (std::is_same_v<T, double>) {
      return read_double(index);
    } else if constexpr (std::is_same_v<T, std::string>) {
      return read_text(index);
    } else if constexpr (std::is_same_v<T, Blob>) {
      return read_blob(index);
    } else {
      static_assert(detail::kAlwaysFalse<T>, "no column reader for this type");
    }
  }

  sqlite3_stmt* handle() const { return stmt_; }

 private:
  template <typename... Args>
  Statement& bind_with(sqlite3_destructor_type lifetime, const Args&... args) {
    begin_binding(static_cast<int>(sizeof...(Args)));
    lifetime_ = lifetime;
    int index = 0;
    (bind_value(++index, args), ...);
    lifetime_ = SQLITE_TRANSIENT;
    return *this;
  }

  void begin_binding(int given);
  int named_index(std::string_view name) const;
  void bind_null(int index);
  void bind_int(int index, std::int64_t value);
  void bind_double(int index, double value);
  void bind_text(int index, std::string_view value);
  void bind_blob(int index, std::span<const unsigned char> value);
  [[noreturn]] void fail(int rc) const;

  void expect(int index, ColumnType wanted) const;
  double read_double(int index) const;
  std::string read_text(int index) const;
  Blob read_blob(int index) const;

  template <typename T>
  void bind_value(int index, const T& value) {
    if constexpr (std::is_same_v<T, std::nullptr_t> || std::is_same_v<T, std::nullopt_t>) {
      bind_null(index);
    } else if constexpr (detail::IsOptional<T>::value) {
      if (value) {
        bind_value(index, *value);
      } else {
        bind_null(index);
      }
    } else if constexpr (std::is_same_v<T, bool>) {
      bind_int(index, value ? 1 : 0);
    } else if constexpr (std::is_integral_v<T>) {
      static_assert(std::is_signed_v<T> || sizeof(T) < sizeof(std::int64_t),
                    "unsigned 64-bit values do not fit SQLite's integers");
      bind_int(index, static_cast<std::int64_t>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
      bind_double(index, static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, BlobRef>) {
      bind_blob(index, value.bytes);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      bind_text(index, std::string_view(value));
    } else {
      static_assert(detail::kAlwaysFalse<T>, "no binding for this type");
    }
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  sqlite3_destructor_type lifetime_ = SQLITE_TRANSIENT;
};

}  // namespace quendrile::storage::sqlite
