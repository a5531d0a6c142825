// Lexicon synchronisation: the claim that binds this device's dictionary and snippets to one
// account, the per-account switch, the export with tombstones and the item-by-item merge of
// the account's copy.
#include <set>
#include <string>
#include <utility>

#include "core/snippets/snippets.h"
#include "core/storage/sqlite/transaction.h"
#include "core/storage/store.h"
#include "core/unicode/white_space.h"

namespace quendrile::storage {

namespace {

using Key = std::pair<std::string, std::string>;

// The local row a remote item is decided against.
struct LocalRow {
  std::int64_t updated_at = 0;
  bool deleted = false;
  // Matters only when both sides are live with equal times; the other cases are settled by time
  // and deletion.
  bool same_content = false;  // compared with the remote item's content
};

// take means the remote item is written locally, push_needed that the local side has something to
// send. decide sets at most one of them, and neither when nothing needs to be done.
struct Decision {
  bool take = false;
  bool push_needed = false;
};

// The newer side wins; at equal times a tombstone wins, and between two live items the remote
// one. A local row kept because it is newer (or a tombstone that outlives a live remote item)
// is something the account's copy lacks.
Decision decide(const std::optional<LocalRow>& local, std::int64_t remote_at, bool remote_deleted) {
  // An unknown remote tombstone is taken too, so the deletion is recorded here with its time.
  if (!local) return {.take = true};
  const std::int64_t local_at = local->updated_at;
  if (!local->deleted) {
    if (remote_at > local_at) return {.take = true};
    if (remote_at < local_at) return {.push_needed = true};
    // Two live items at time 100 with different content: the remote one is taken. With equal
    // content nothing is written or counted.
    return {.take = remote_deleted || !local->same_content};
  }
  // A live remote item must be strictly newer to revive a local tombstone. A newer remote
  // tombstone is not taken, so the local one keeps its older time.
  if (remote_at > local_at) return {.take = !remote_deleted};
  // Local tombstone at 100 against a live remote item at 100 or 90: the deletion stands and has to
  // be pushed. If both sides are deleted, there is nothing to send.
  return {.push_needed = !remote_deleted};
}

// Whether a local row of the table has a key that no accepted remote item carried (only read
// while nothing has asked for a push yet).
bool has_unsent_key(sqlite::Connection& db, std::string_view sql, const std::set<Key>& remote) {
  // The statement must give the language and the key as its first two columns. The scan stops at
  // the first row that is missing from the set.
  sqlite::Statement rows = db.prepare(sql);
  while (rows.step()) {
    if (!remote.contains(Key{rows.get<std::string>(0), rows.get<std::string>(1)})) return true;
  }
  return false;
}

// The deletion time is the item's own update time; none is stored as NULL, which marks a live row.
std::optional<std::int64_t> deleted_at(std::int64_t updated_at, bool deleted) {
  return deleted ? std::optional<std::int64_t>(updated_at) : std::nullopt;
}

// Checks, looks up, decides and writes one term at a time, inside the caller's transaction. A bad
// term is counted and skipped without stopping the rest. The result is added to, not reset, since
// the snippets share it.
void merge_terms(sqlite::Connection& db, const std::vector<LexiconTerm>& terms,
                 LexiconMergeResult& result) {
  struct Local {
    std::optional<std::string> reading;
    std::optional<std::string> replaces;
    std::int64_t updated_at;
    bool deleted;
  };
  // Holds accepted keys only, so a local row whose remote counterpart was rejected counts as
  // unsent and asks for a push.
  std::set<Key> keys;
  for (const LexiconTerm& term : terms) {
    if (term.lang.empty() || unicode::is_blank(term.term) || term.updated_at < 0) {
      ++result.rejected;
      continue;
    }
    keys.emplace(term.lang, term.term);
    // Content sent along with a tombstone is dropped here, before the comparison and the write.
    const std::optional<std::string> reading = term.deleted ? std::nullopt : term.reading;
    const std::optional<std::string> replaces = term.deleted ? std::nullopt : term.replaces;

    // Reads tombstones as well as live rows; if they were filtered out, an old remote item could
    // not be held off by a later local deletion, and the insert path would be chosen for a key
    // that is already there.
    const std::optional<Local> local = db.query_optional(
        "SELECT reading, replaces, updated_at, deleted_at IS NOT NULL FROM personal_dictionary "
        "WHERE lang = ?1 AND term = ?2",
        [](const sqlite::Statement& row) {
          return Local{row.get<std::optional<std::string>>(0),
                       row.get<std::optional<std::string>>(1), row.get<std::int64_t>(2),
                       row.get<bool>(3)};
        },
        term.lang, term.term);
    std::optional<LocalRow> against;
    if (local) {
      against = LocalRow{local->updated_at, local->deleted,
                         local->reading == reading && local->replaces == replaces};
    }
    const Decision decision = decide(against, term.updated_at, term.deleted);
    // Once set, the flag stays set, whatever later items decide.
    result.push_needed = result.push_needed || decision.push_needed;
    if (!decision.take) continue;
    if (local) {
      // created_at keeps its local value. For a live item deleted_at becomes NULL, which is what
      // revives a tombstone.
      db.execute(
          "UPDATE personal_dictionary SET reading = ?3, replaces = ?4, updated_at = ?5, "
          "deleted_at = ?6 WHERE lang = ?1 AND term = ?2",
          term.lang, term.term, reading, replaces, term.updated_at,
          deleted_at(term.updated_at, term.deleted));
    } else {
      // ?5 is used twice: a new row's created_at starts at the remote update time.
      db.execute(
          "INSERT INTO personal_dictionary "
          "(lang, term, reading, replaces, created_at, updated_at, deleted_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?6)",
          term.lang, term.term, reading, replaces, term.updated_at,
          deleted_at(term.updated_at, term.deleted));
    }
    // Counts each written item, tombstones included.
    ++result.terms_taken;
  }
  // Runs after the loop because the key set must be complete. With an empty remote list, a single
  // local term is enough to ask for a push.
  if (!result.push_needed) {
    result.push_needed = has_unsent_key(db, "SELECT lang, term FROM personal_dictionary", keys);
  }
}

// Follows the same steps as merge_terms, but the key is the trimmed trigger and the content is one
// body.
void merge_snippets(sqlite::Connection& db, const std::vector<LexiconSnippet>& snippets,
                    LexiconMergeResult& result) {
  struct Local {
    std::string body;
    std::int64_t updated_at;
    bool deleted;
  };
  std::set<Key> keys;
  for (const LexiconSnippet& snippet : snippets) {
    // Trimmed before the check, the key set and the SQL, so "brb" with or without outer spaces
    // meets the same row.
    const std::string_view trigger = unicode::trim_white_space(snippet.trigger);
    // The validators answer with a value when they object. A tombstone's body is not checked,
    // since it is discarded below.
    if (snippet.lang.empty() || snippet.updated_at < 0 || snippets::validate_trigger(trigger) ||
        (!snippet.deleted && snippets::validate_body(snippet.body))) {
      ++result.rejected;
      continue;
    }
    keys.emplace(snippet.lang, trigger);
    const std::string_view body = snippet.deleted ? std::string_view() : snippet.body;

    // TRIGGER is an SQL keyword, so the column name is quoted in each statement.
    const std::optional<Local> local = db.query_optional(
        "SELECT body, updated_at, deleted_at IS NOT NULL FROM snippets "
        "WHERE lang = ?1 AND \"trigger\" = ?2",
        [](const sqlite::Statement& row) {
          return Local{row.get<std::string>(0), row.get<std::int64_t>(1), row.get<bool>(2)};
        },
        snippet.lang, trigger);
    std::optional<LocalRow> against;
    if (local) against = LocalRow{local->updated_at, local->deleted, local->body == body};
    const Decision decision = decide(against, snippet.updated_at, snippet.deleted);
    result.push_needed = result.push_needed || decision.push_needed;
    if (!decision.take) continue;
    if (local) {
      db.execute(
          "UPDATE snippets SET body = ?3, updated_at = ?4, deleted_at = ?5 "
          "WHERE lang = ?1 AND \"trigger\" = ?2",
          snippet.lang, trigger, body, snippet.updated_at,
          deleted_at(snippet.updated_at, snippet.deleted));
    } else {
      db.execute(
          "INSERT INTO snippets (lang, \"trigger\", body, created_at, updated_at, deleted_at) "
          "VALUES (?1, ?2, ?3, ?4, ?4, ?5)",
          snippet.lang, trigger, body, snippet.updated_at,
          deleted_at(snippet.updated_at, snippet.deleted));
    }
    ++result.snippets_taken;
  }
  // Also skipped when the terms have already asked for a push, because the result is shared.
  if (!result.push_needed) {
    result.push_needed = has_unsent_key(db, "SELECT lang, \"trigger\" FROM snippets", keys);
  }
}

}  // namespace

// Answers true when another account holds the claim, and false when this account holds it already
// or has just taken it. An existing claim is not replaced.
bool Store::lexicon_claim(std::string_view account) {
  if (unicode::is_blank(account)) throw StoreError::rejected();
  sqlite::Transaction transaction(db_);
  const std::optional<std::string> holder =
      db_.query_optional("SELECT account FROM lexicon_accounts WHERE claimed = 1",
                         [](const sqlite::Statement& row) { return row.get<std::string>(0); });
  bool taken_by_other = false;
  if (holder) {
    taken_by_other = *holder != account;
  } else {
    // The account may already have a row from set_lexicon_consent; the conflict branch then sets
    // the claim and leaves its switch alone.
    db_.execute(
        "INSERT INTO lexicon_accounts (account, claimed) VALUES (?1, 1) "
        "ON CONFLICT (account) DO UPDATE SET claimed = 1",
        account);
  }
  transaction.commit();
  return taken_by_other;
}

bool Store::lexicon_consent(std::string_view account) {
  std::optional<bool> enabled = db_.query_optional(
      "SELECT enabled FROM lexicon_accounts WHERE account = ?1",
      [](const sqlite::Statement& row) { return row.get<bool>(0); }, account);
  // An account without a row counts as switched off.
  return enabled.value_or(false);
}

void Store::set_lexicon_consent(std::string_view account, bool enabled) {
  if (unicode::is_blank(account)) throw StoreError::rejected();
  // On conflict only enabled changes, so switching does not touch the claim.
  db_.execute(
      "INSERT INTO lexicon_accounts (account, enabled) VALUES (?1, ?2) "
      "ON CONFLICT (account) DO UPDATE SET enabled = excluded.enabled",
      account, enabled);
}

// Tombstones are exported too, because a merge on the other side can only learn of a deletion from
// them. Both lists come out sorted by language and key.
LexiconSnapshot Store::lexicon_export() {
  LexiconSnapshot snapshot;
  // A tombstone's content columns are not read: it carries no content.
  snapshot.terms = db_.query_list(
      "SELECT lang, term, updated_at, deleted_at IS NOT NULL, reading, replaces "
      "FROM personal_dictionary ORDER BY lang, term",
      [](const sqlite::Statement& row) {
        LexiconTerm term;
        term.lang = row.get<std::string>(0);
        term.term = row.get<std::string>(1);
        term.updated_at = row.get<std::int64_t>(2);
        term.deleted = row.get<bool>(3);
        if (!term.deleted) {
          term.reading = row.get<std::optional<std::string>>(4);
          term.replaces = row.get<std::optional<std::string>>(5);
        }
        return term;
      });
  snapshot.snippets = db_.query_list(
      "SELECT lang, \"trigger\", updated_at, deleted_at IS NOT NULL, body "
      "FROM snippets ORDER BY lang, \"trigger\"",
      [](const sqlite::Statement& row) {
        LexiconSnippet snippet;
        snippet.lang = row.get<std::string>(0);
        snippet.trigger = row.get<std::string>(1);
        snippet.updated_at = row.get<std::int64_t>(2);
        snippet.deleted = row.get<bool>(3);
        if (!snippet.deleted) snippet.body = row.get<std::string>(4);
        return snippet;
      });
  return snapshot;
}

// Both lists are merged in one transaction, so an exception in the snippets leaves the terms
// uncommitted as well. The result is returned only after the commit.
LexiconMergeResult Store::lexicon_merge(const LexiconSnapshot& remote) {
  LexiconMergeResult result;
  sqlite::Transaction transaction(db_);
  merge_terms(db_, remote.terms, result);
  merge_snippets(db_, remote.snippets, result);
  transaction.commit();
  return result;
}

}  // namespace quendrile::storage
