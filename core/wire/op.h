// The store operations: one name per operation, in the table's order (the order in which a
// failure text lists them), and the families that run them; both derived from op_table.h,
// the names read through core/names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/names/names.h"
#include "core/wire/op_table.h"

namespace quendrile::wire {

enum class Op : std::uint8_t {
#define QUENDRILE_OP_ENUMERATOR(word, Record, family) word,
  QUENDRILE_STORE_OPERATIONS(QUENDRILE_OP_ENUMERATOR)
#undef QUENDRILE_OP_ENUMERATOR
};

inline constexpr std::size_t kOpCount = 0
#define QUENDRILE_OP_COUNT(word, Record, family) +1
    QUENDRILE_STORE_OPERATIONS(QUENDRILE_OP_COUNT)
#undef QUENDRILE_OP_COUNT
    ;

constexpr auto name_table(names::Of<Op>) {
  return names::table<Op>({
#define QUENDRILE_OP_NAME(word, Record, family) {Op::word, #word},
      QUENDRILE_STORE_OPERATIONS(QUENDRILE_OP_NAME)
#undef QUENDRILE_OP_NAME
  });
}

// The groups of operations the store bridge runs, each in a source file of its own.
enum class Family : std::uint8_t { recording, knowledge, settings, dictionary, account, note };

// The family of every operation, in the table's order.
inline constexpr std::array<Family, kOpCount> kFamilies = {
#define QUENDRILE_OP_FAMILY(word, Record, family) Family::family,
    QUENDRILE_STORE_OPERATIONS(QUENDRILE_OP_FAMILY)
#undef QUENDRILE_OP_FAMILY
};

constexpr Family family_of(Op op) { return kFamilies[static_cast<std::size_t>(op)]; }

// Every "op" word in declaration order.
const std::vector<std::string_view>& op_names();

}  // namespace quendrile::wire
