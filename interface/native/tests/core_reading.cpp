/*
 * Checks the member names of a store request against the records the core reads. The "op" word
 * selects an operation, whose number selects a function in kDeclared that lists its record's keys;
 * members outside that list are reported. Values are not examined, apart from "op" itself.
 */
#include "interface/native/tests/core_reading.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/json/json.h"
#include "core/names/names.h"
#include "core/wire/store_op.h"

namespace quendrile::native::testing {
namespace {

using Keys = std::vector<std::string_view> (*)();

template <class Record>
std::vector<std::string_view> keysOf() {
  return Record::json_record().keys();
}

// The members each operation's record declares, in the table's order.
constexpr std::array<Keys, wire::kOpCount> kDeclared = {
#define QUENDRILE_OP_KEYS(word, Record, family) &keysOf<wire::Record>,
    QUENDRILE_STORE_OPERATIONS(QUENDRILE_OP_KEYS)
#undef QUENDRILE_OP_KEYS
};

}  // namespace

std::vector<std::string> coreReadingProblems(const std::string& request) {
  const json::Tree tree = json::parse_tree(request);
  const auto op = tree.find("op");
  // Without a usable operation there is no record to compare with, so this and the next check end
  // with a single problem.
  if (op == tree.end() || !op->is_string()) return {"no \"op\" text"};
  const std::optional<wire::Op> known = names::find<wire::Op>(op->get<std::string>());
  if (!known) return {"the core has no operation " + op->get<std::string>()};
  // Indexing works only while wire::Op numbers its operations in the order of
  // QUENDRILE_STORE_OPERATIONS.
  const std::vector<std::string_view> declared = kDeclared[static_cast<std::size_t>(*known)]();
  std::vector<std::string> problems;
  for (const auto& [key, value] : tree.items()) {
    if (key == "op") continue;
    if (std::find(declared.begin(), declared.end(), key) == declared.end()) {
      problems.push_back(op->get<std::string>() + " does not declare " + key);
    }
  }
  return problems;
}

}  // namespace quendrile::native::testing
