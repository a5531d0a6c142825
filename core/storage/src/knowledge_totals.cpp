// Knowledge totals between pages, keyed by scope and filter and valid for one database stamp.
#include "core/storage/knowledge_totals.h"

#include <algorithm>

namespace quendrile::storage {

// Pairs the rows changed through this connection with SQLite's data_version, which moves when
// another connection commits; neither number alone would show both kinds of change.
DatabaseStamp database_stamp(sqlite::Connection& db) {
  return DatabaseStamp{
      .own_changes = sqlite3_total_changes64(db.handle()),
      .data_version = db.query_value<std::int64_t>("PRAGMA data_version"),
  };
}

std::optional<std::uint64_t> KnowledgeTotals::find(const DatabaseStamp& stamp,
                                                   std::optional<std::string_view> account,
                                                   const knowledge::KnowledgeFilter& filter) const {
  if (stamp != stamp_) return std::nullopt;
  auto same = [&](const Entry& entry) {
    return entry.account == account && entry.filter == filter;
  };
  auto found = std::find_if(entries_.begin(), entries_.end(), same);
  if (found == entries_.end()) return std::nullopt;
  return found->total;
}

void KnowledgeTotals::keep(const DatabaseStamp& stamp, std::optional<std::string_view> account,
                           const knowledge::KnowledgeFilter& filter, std::uint64_t total) {
  // All entries share one stamp, so a different one empties the list before the new total goes in;
  // otherwise old totals would be found under the new stamp.
  if (stamp != stamp_) {
    entries_.clear();
    stamp_ = stamp;
  }
  // At kKept entries the front one, the earliest added, makes room. find does not reorder entries,
  // so a recent lookup does not protect one.
  if (entries_.size() == kKept) entries_.erase(entries_.begin());
  entries_.push_back(Entry{
      .account = account ? std::optional<std::string>(*account) : std::nullopt,
      .filter = filter,
      .total = total,
  });
}

}  // namespace quendrile::storage
