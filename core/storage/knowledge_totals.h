// The knowledge query's totals kept between its pages: one count per scope and filter, answered
// again only while the database is exactly as it was when it was counted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/knowledge/filter.h"
#include "core/storage/sqlite/connection.h"

namespace quendrile::storage {

// The state of the database as one connection sees it: the rows written through the connection
// (every insert, update and delete, rolled back or not) and the commits of every other
// connection to the file. Any change of a row moves one of the two.
struct DatabaseStamp {
  std::int64_t own_changes = 0;
  std::int64_t data_version = 0;

  friend bool operator==(const DatabaseStamp&, const DatabaseStamp&) = default;
};

// Read inside the transaction whose snapshot it is to describe, after its first read.
DatabaseStamp database_stamp(sqlite::Connection& db);

class KnowledgeTotals {
 public:
  // The total kept for the scope's account (none: the device scope) and the filter, when it was
  // counted at `stamp`; none otherwise.
  std::optional<std::uint64_t> find(const DatabaseStamp& stamp,
                                    std::optional<std::string_view> account,
                                    const knowledge::KnowledgeFilter& filter) const;
  // Keeps a total counted at `stamp`; totals of an older stamp are dropped.
  void keep(const DatabaseStamp& stamp, std::optional<std::string_view> account,
            const knowledge::KnowledgeFilter& filter, std::uint64_t total);

 private:
  struct Entry {
    std::optional<std::string> account;
    knowledge::KnowledgeFilter filter;
    std::uint64_t total = 0;
  };
  // A few filters side by side (a board and its saved views); the oldest goes first.
  static constexpr std::size_t kKept = 8;

  DatabaseStamp stamp_;
  std::vector<Entry> entries_;
};

}  // namespace quendrile::storage
