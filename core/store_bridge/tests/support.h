// Fixture of the store-bridge tests: an in-memory store and one request run through
// store_exec_json, its outcome as a value tests can compare and print.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "core/json/json.h"
#include "core/storage/store.h"
#include "core/store_bridge/operations.h"

namespace quendrile::store_bridge::testing {

struct Outcome {
  bool ok = false;
  std::string text;  // the answer, or the failure text
  bool operator==(const Outcome&) const = default;
};

inline void PrintTo(const Outcome& o, std::ostream* os) {
  *os << (o.ok ? "answer '" : "failure '") << o.text << "'";
}

inline Outcome answer(std::string text) { return {true, std::move(text)}; }
inline Outcome failure(std::string text) { return {false, std::move(text)}; }

inline Outcome exec(storage::Store& store, std::string_view request) {
  try {
    return answer(store_exec_json(store, request));
  } catch (const Refusal& refusal) {
    return failure(refusal.message);
  }
}

class StoreBridgeTest : public ::testing::Test {
 protected:
  storage::Store store = storage::Store::open_in_memory();

  Outcome run(std::string_view request) { return exec(store, request); }

  // The answer of a request that must succeed, as a value tree.
  json::Tree ok(std::string_view request) {
    Outcome outcome = run(request);
    EXPECT_TRUE(outcome.ok) << request << " -> " << outcome.text;
    if (!outcome.ok) return json::Tree();
    return json::Tree::parse(outcome.text);
  }

  // Makes every insert into `table` fail with `message` (a fault part-way through a request).
  void fail_inserts_into(std::string_view table, std::string_view message,
                         std::string_view when = "1") {
    store.connection().execute_batch("CREATE TEMP TRIGGER fail_" + std::string(table) +
                                     " BEFORE INSERT ON " + std::string(table) + " WHEN " +
                                     std::string(when) + " BEGIN SELECT RAISE(ABORT, '" +
                                     std::string(message) + "'); END");
  }

  std::int64_t count(std::string_view table) {
    return store.connection().query_value<std::int64_t>("SELECT COUNT(*) FROM " +
                                                        std::string(table));
  }
};

}  // namespace quendrile::store_bridge::testing
