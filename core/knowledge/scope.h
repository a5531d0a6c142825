// The owner of knowledge and on-device recording records: this device, or one account.
// Read from requests (tagged by "kind"); `account` gives the account the rows are kept under.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "core/json/json.h"

namespace quendrile::knowledge {

struct Scope {
  struct Device {
    friend bool operator==(const Device&, const Device&) = default;
  };
  struct Account {
    std::string account;
    friend bool operator==(const Account&, const Account&) = default;
  };
  // Declaration order is the order of `value`'s alternatives.
  enum class Kind { Device, Account };

  std::variant<Device, Account> value;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  friend bool operator==(const Scope&, const Scope&) = default;

  static Scope device() { return Scope{Device{}}; }
  static Scope for_account(std::string account) { return Scope{Account{std::move(account)}}; }
};

// The "kind" texts.
constexpr auto name_table(names::Of<Scope::Kind>) {
  return names::table<Scope::Kind>(
      {{Scope::Kind::Device, "device"}, {Scope::Kind::Account, "account"}});
}

// The failure of `account`; what() is "invalid account scope".
class InvalidAccountScope : public std::runtime_error {
 public:
  InvalidAccountScope();
};

// The account under which the scope's rows are kept: none for the device; the account
// text exactly as read for an account scope. Throws InvalidAccountScope when the account
// is blank (only White_Space characters) or longer than 256 bytes. The view refers to the
// scope's own text.
std::optional<std::string_view> account(const Scope& scope);

// Reads a scope from a whole JSON text; throws json::Error with the line and column.
Scope scope_from_json(std::string_view text);

}  // namespace quendrile::knowledge

namespace quendrile::json {

// A scope as a value: an object tagged by "kind" ("device"/"account" or 0/1) anywhere
// among its members, or an array whose first element is the kind.
template <>
struct ValueRead<knowledge::Scope> {
  static void read(Reader& r, const Token& t, knowledge::Scope& out);
  static std::string expected();
};

// Written as {"kind":"device"} or {"kind":"account","account":...}.
template <>
struct ValueWrite<knowledge::Scope> {
  static void write(Writer& w, const knowledge::Scope& in);
};

}  // namespace quendrile::json
