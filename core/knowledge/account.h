// The account texts that scopes and stored rows may name: one length limit and one rule for
// every place that takes an account.
#pragma once

#include <cstddef>
#include <string_view>

namespace quendrile::knowledge {

// The longest account text, in bytes.
inline constexpr std::size_t kMaxAccountBytes = 256;

// Not blank (only White_Space characters) and at most kMaxAccountBytes long.
bool is_usable_account(std::string_view account);

}  // namespace quendrile::knowledge
