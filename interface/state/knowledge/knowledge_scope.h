// Whose knowledge a store request reads or changes: this device, or one account. Every
// knowledge request carries its scope's JSON form.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/channel/value.h"

namespace quendrile::ui::state {

struct KnowledgeScope {
  // The account id of an account scope; none is this device.
  std::optional<std::string> account;

  static KnowledgeScope device() { return {}; }
  // An empty account id is the device, never an account scope.
  static KnowledgeScope of(std::string_view accountId) {
    if (accountId.empty()) return device();
    return KnowledgeScope{std::string(accountId)};
  }
  bool isDevice() const { return !account.has_value(); }

  // {"kind": "device"} or {"kind": "account", "account": <id>}.
  channel::Value toJson() const {
    if (!account) return channel::Value::map({{"kind", "device"}});
    return channel::Value::map({{"kind", "account"}, {"account", *account}});
  }

  friend bool operator==(const KnowledgeScope&, const KnowledgeScope&) = default;
};

}  // namespace quendrile::ui::state

template <>
struct std::hash<quendrile::ui::state::KnowledgeScope> {
  std::size_t operator()(const quendrile::ui::state::KnowledgeScope& scope) const noexcept {
    return std::hash<std::optional<std::string>>{}(scope.account);
  }
};
