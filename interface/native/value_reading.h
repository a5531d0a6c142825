// Member-by-member reading of the maps that the core and the native shell answer: each reader
// names the member and what it must be, and fails with a TypeError when it is something else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interface/native/decode_errors.h"
#include "platform/channel/value.h"

namespace quendrile::native {

// Reads the members of one map; `record` names the record in failure texts.
class MemberReader {
 public:
  using Value = channel::Value;

  // Fails when `value` is no map.
  MemberReader(const Value& value, std::string_view record);

  // The member, or nullptr when it is absent or null.
  const Value* present(std::string_view key) const;

  // Required members: missing, null or of another kind fails.
  std::string requiredText(std::string_view key) const;
  bool requiredBool(std::string_view key) const;
  std::int64_t requiredInt(std::string_view key) const;
  const Value::List& requiredList(std::string_view key) const;
  // Any number, truncated toward zero as `truncated` does.
  std::int64_t requiredTruncated(std::string_view key) const;

  // Optional members: absent or null gives the default; another kind fails.
  std::string text(std::string_view key, std::string_view fallback = {}) const;
  std::optional<std::string> optionalText(std::string_view key) const;
  bool boolean(std::string_view key, bool fallback = false) const;
  std::optional<bool> optionalBool(std::string_view key) const;
  // An integer member (a double fails).
  std::int64_t integer(std::string_view key, std::int64_t fallback = 0) const;
  // Any number, truncated toward zero and held in the 64-bit range.
  std::optional<std::int64_t> truncated(std::string_view key) const;
  // Any number as a real.
  std::optional<double> real(std::string_view key) const;
  // A map member (nullptr when absent or null).
  const Value* map(std::string_view key) const;
  // A list member (nullptr when absent or null).
  const Value::List* list(std::string_view key) const;
  // The text items of a list member in order, other items skipped; empty when absent.
  std::vector<std::string> textItems(std::string_view key) const;

  // Validation of members that are not kept.
  void expectTextOrNull(std::string_view key) const;
  void expectBoolOrNull(std::string_view key) const;
  void expectNumberOrNull(std::string_view key) const;

  const Value::Map& members() const { return *map_; }

 private:
  [[noreturn]] void fail(std::string_view key, std::string_view expected, const Value* found) const;
  const Value::Map* map_;
  std::string record_;
};

// Any number truncated toward zero and held in the signed 64-bit range (NaN gives 0); nothing
// for a value that is no number.
std::optional<std::int64_t> truncatedNumber(const channel::Value& value);

// Fails with a TypeError saying that `what` should be a map.
const channel::Value::Map& requireMap(const channel::Value& value, std::string_view what);

}  // namespace quendrile::native
