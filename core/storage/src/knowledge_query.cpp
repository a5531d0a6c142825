// Knowledge query: the notes of one scope filtered by their classifications and a search text,
// newest event first, keyset-paged on (event time, id); and whether a scope holds any note.
#include "core/knowledge/checks.h"
#include "core/storage/sqlite/transaction.h"
#include "core/storage/src/knowledge_rows.h"
#include "core/storage/src/knowledge_sql.h"
#include "core/storage/src/search_pattern.h"
#include "core/storage/store.h"
#include "core/unicode/white_space.h"

namespace quendrile::storage {

namespace knowledge_sql {

namespace {

// json_type tells an absent key (SQL NULL) from a JSON null (the text 'null'); json_extract gives
// NULL for both. The scope conditions need that difference, so they test the type as well as the
// text.
constexpr std::string_view kRecordingType = "json_type(n.meta, '$.extra.recording_account')";
constexpr std::string_view kRecordingText = "json_extract(n.meta, '$.extra.recording_account')";

// The summary of a note's fields: "summary" as a string, else "summary.markdown", else ''.
constexpr std::string_view kSummary =
    "CASE WHEN json_type(n.fields, '$.summary') = 'text' THEN json_extract(n.fields, '$.summary') "
    "WHEN json_type(n.fields, '$.summary.markdown') = 'text' "
    "THEN json_extract(n.fields, '$.summary.markdown') ELSE '' END";

// What a note shows and is searched by besides its title.
std::string body_text() {
  // Needs the notes table under the alias n. The preview and the text search share this
  // expression, so a match is found in the full body even when it lies beyond the 200 characters
  // of the preview.
  return "CASE WHEN n.origin IN ('meeting', 'call', 'ambient') THEN " + std::string(kSummary) +
         " ELSE n.text END";
}

// Seconds are told from milliseconds by size: |t| <= 99999999999 is a time in seconds.
constexpr std::string_view kEventAt =
    "CASE WHEN c.event_at_ms IS NOT NULL THEN c.event_at_ms "
    "WHEN n.created_at BETWEEN -99999999999 AND 99999999999 THEN n.created_at * 1000 "
    "ELSE n.created_at END";

// Adds each text as a bound value and returns the list for an IN clause: two texts after two
// earlier values give "?3,?4". Callers skip the clause when the filter list is empty.
std::string placeholders(ScopedSql& statement, const std::vector<std::string>& texts) {
  std::string list;
  for (const std::string& text : texts) {
    if (!list.empty()) list += ",";
    list += statement.add(text);
  }
  return list;
}

}  // namespace

// The number is the size after the push, so the first value is ?1. The returned placeholder may
// appear several times in the SQL, which is how the account and the search pattern are bound once
// and used repeatedly.
std::string ScopedSql::add(std::variant<std::nullptr_t, std::int64_t, std::string> value) {
  values.push_back(std::move(value));
  return "?" + std::to_string(values.size());
}

// The order must stay that of `values`, since position gives the number. Texts are passed as views
// of the strings held here, so callers keep this object alive and unchanged while the statement
// runs.
std::vector<sqlite::Value> ScopedSql::bound() const {
  std::vector<sqlite::Value> out;
  out.reserve(values.size());
  for (const auto& value : values) {
    std::visit(
        [&out](const auto& held) {
          if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::string>) {
            out.emplace_back(std::string_view(held));
          } else {
            out.emplace_back(held);
          }
        },
        value);
  }
  return out;
}

// Builds the one statement behind the page, the total and the existence check, so that all three
// agree on which notes belong to a scope. The inner select fixes scope and content filters; the
// outer one works on the computed event time.
ScopedSql scoped_sql(std::optional<std::string_view> account,
                     const knowledge::KnowledgeFilter& filter,
                     const std::optional<knowledge::KnowledgeCursor>& cursor, bool ordered) {
  ScopedSql s;
  const std::string a = account ? s.add(std::string(*account)) : s.add(nullptr);  // always ?1

  // The account test sits in the join condition, so notes without a classification stay in the
  // result with a NULL payload. It uses IS because the device scope binds NULL, which "=" would
  // never match.
  std::string sql =
      "WITH scoped AS (SELECT n.id AS id, n.title AS title, n.origin AS origin, "
      "substr(" +
      body_text() +
      ", 1, 200) AS preview, "
      "n.sync_state AS sync_state, n.sync_owner AS sync_owner, "
      "n.created_at AS created_at, n.tags AS tags, c.payload AS payload, "
      "c.revision AS revision, " +
      std::string(kEventAt) +
      " AS event_at_ms "
      "FROM notes n LEFT JOIN knowledge_classifications c "
      "ON c.note_id = n.id AND c.account IS " +
      a + " WHERE n.deleted_at IS NULL";
  const std::string type(kRecordingType);
  const std::string recording(kRecordingText);
  if (!account) {
    // The device scope takes notes with neither a sync owner nor a recording account. Even a JSON
    // null there excludes the note, in line with effective_owner, which refuses such a value.
    sql += " AND n.sync_owner IS NULL AND " + type + " IS NULL";
  } else {
    const std::string is_recording = "(" + type + " = 'text' AND " + recording + " = " + a + ")";
    // The sync owner decides, and the recording account stands in when there is none. If both
    // exist they must agree: a note with owner "a" and recording account "b" appears in neither
    // account.
    sql += " AND (n.sync_owner = " + a + " OR (n.sync_owner IS NULL AND " + is_recording +
           ")) AND (" + type + " IS NULL OR " + is_recording + ")";
  }

  if (filter.query) {
    const std::string_view trimmed = unicode::trim_white_space(*filter.query);
    // A query of nothing but white space filters nothing, the same as no query.
    if (!trimmed.empty()) {
      const std::string p = s.add(search_pattern(trimmed));
      sql += " AND (lower(COALESCE(n.title, '')) LIKE " + p + " ESCAPE '\\' OR lower(" +
             body_text() + ") LIKE " + p + " ESCAPE '\\')";
    }
  }
  if (!filter.person_ids.empty()) {
    // For a note without a classification the payload is NULL, json_each yields no rows and EXISTS
    // is false, so this filter drops it. The company and department filters behave alike.
    sql +=
        " AND EXISTS (SELECT 1 FROM json_each(c.payload, '$.people') AS p "
        "WHERE json_extract(p.value, '$.entity_id') IN (" +
        placeholders(s, filter.person_ids) + "))";
  }
  if (!filter.company_ids.empty() || !filter.company_roles.empty()) {
    // Id and role are tested on the same array element. A note with company X as "client" and Y as
    // "partner" does not match a filter for X with role "partner". The "WHERE 1" lets either test
    // be appended with AND.
    sql += " AND EXISTS (SELECT 1 FROM json_each(c.payload, '$.companies') AS co WHERE 1";
    if (!filter.company_ids.empty()) {
      sql += " AND json_extract(co.value, '$.entity_id') IN (" +
             placeholders(s, filter.company_ids) + ")";
    }
    if (!filter.company_roles.empty()) {
      sql += " AND json_extract(co.value, '$.role') IN (" + placeholders(s, filter.company_roles) +
             ")";
    }
    sql += ")";
  }
  if (!filter.department_ids.empty()) {
    sql +=
        " AND EXISTS (SELECT 1 FROM json_each(c.payload, '$.department_ids') AS d "
        "WHERE d.value IN (" +
        placeholders(s, filter.department_ids) + "))";
  }
  if (!filter.tags.empty()) {
    // Reads the note's own tags column, so tags also match on notes never classified.
    sql += " AND EXISTS (SELECT 1 FROM json_each(n.tags) AS t WHERE t.value IN (" +
           placeholders(s, filter.tags) + "))";
  }

  sql +=
      ") SELECT id, title, origin, preview, sync_state, sync_owner, created_at, tags, payload, "
      "revision, event_at_ms FROM scoped WHERE 1";
  // The range includes its start and excludes its end: from 1000 to 2000 keeps 1000 through 1999,
  // and adjoining ranges share no note.
  if (filter.from_ms) sql += " AND event_at_ms >= " + s.add(*filter.from_ms);
  if (filter.to_ms) sql += " AND event_at_ms < " + s.add(*filter.to_ms);
  if (cursor) {
    const std::string at = s.add(cursor->event_at_ms);
    const std::string id = s.add(cursor->id);
    // Continues strictly after the cursor in descending order. With rows (500,c), (500,b), (400,z)
    // and the cursor at (500,c), the next are b and z; without the id part, b would be skipped.
    sql += " AND (event_at_ms < " + at + " OR (event_at_ms = " + at + " AND id < " + id + "))";
  }
  if (ordered) sql += " ORDER BY event_at_ms DESC,id DESC";
  s.sql = std::move(sql);
  return s;
}

// Reads columns by position, so the indexes must follow the outer select of scoped_sql. A limit of
// 0 means count the matches and collect none.
Scan scan_knowledge(sqlite::Connection& db, const ScopedSql& statement,
                    const knowledge::KnowledgeFilter& filter, std::uint64_t limit) {
  Scan scan;
  sqlite::Statement rows = db.prepare(statement.sql);
  const std::vector<sqlite::Value> values = statement.bound();
  rows.bind_values(values);
  while (rows.step()) {
    const auto id = rows.get<std::string>(0);
    const auto payload = rows.get<std::optional<std::string>>(8);
    knowledge::Classification classification =
        payload ? knowledge_rows::read_payload(*payload) : knowledge_rows::empty_classification(id);
    // The note's tags column replaces whatever the payload gave, before the filter looks at the
    // classification.
    classification.tags = knowledge_rows::read_tags(rows.get<std::string>(7));
    if (!knowledge::matches_classification(filter, classification)) continue;
    ++scan.count;
    if (limit == 0) continue;
    // The revision is read before the classification is moved away; initialisers run in the order
    // written, so these two members must keep that order.
    KnowledgeItem item{
        .id = id,
        .title = rows.get<std::optional<std::string>>(1),
        .origin = rows.get<std::string>(2),
        .preview = rows.get<std::string>(3),
        .sync_state = rows.get<std::string>(4),
        .sync_owner = rows.get<std::optional<std::string>>(5),
        .event_at_ms = rows.get<std::int64_t>(10),
        .classification_revision = classification.revision,
        .classification = std::move(classification),
    };
    scan.items.push_back(std::move(item));
    // Stopping here leaves `count` at the rows seen so far, so a total needs a scan with limit 0.
    if (scan.items.size() >= limit) break;
  }
  rows.reset();
  return scan;
}

}  // namespace knowledge_sql

namespace {

constexpr std::uint64_t kMaxPage = 200;

}  // namespace

QueryResult Store::knowledge_query(const knowledge::Scope& scope,
                                   const knowledge::KnowledgeFilter& filter, std::uint64_t limit,
                                   const std::optional<knowledge::KnowledgeCursor>& cursor) {
  const std::optional<std::string_view> account = knowledge_rows::scope_account(scope);
  if (knowledge::validate_filter(filter)) throw StoreError::rejected();
  if (limit == 0 || limit > kMaxPage) throw StoreError::rejected();
  if (cursor && !knowledge::is_plain_id(cursor->id)) throw StoreError::rejected();

  // The page and the total read one snapshot of the database: when another connection commits
  // in between, neither sees it. The total is counted only when no total of this scope and
  // filter was kept at exactly this state of the database (see KnowledgeTotals), so paging on
  // costs one page and any change of any row makes the next page count again.
  sqlite::Transaction snapshot(db_);
  knowledge_sql::ScopedSql page = knowledge_sql::scoped_sql(account, filter, cursor, true);
  // Custom field conditions are checked in scan_knowledge, after SQL has chosen the rows. A LIMIT
  // would then cut off rows before that check and could end a page early, so it is added just for
  // filters without them.
  if (filter.custom.empty()) {
    page.sql += " LIMIT " + page.add(static_cast<std::int64_t>(limit + 1));
  }
  QueryResult result;
  // One item more than asked for shows whether another page follows.
  result.items = knowledge_sql::scan_knowledge(db_, page, filter, limit + 1).items;

  const DatabaseStamp stamp = database_stamp(db_);
  if (const std::optional<std::uint64_t> kept = knowledge_totals_.find(stamp, account, filter)) {
    result.total = *kept;
  } else {
    // Built without the cursor, so the total covers all pages and stays the same while paging;
    // sorting is left out because a count does not need it.
    const knowledge_sql::ScopedSql counting =
        knowledge_sql::scoped_sql(account, filter, std::nullopt, false);
    if (!filter.custom.empty()) {
      result.total = knowledge_sql::scan_knowledge(db_, counting, filter, 0).count;
    } else {
      const std::vector<sqlite::Value> values = counting.bound();
      sqlite::Statement count = db_.prepare("SELECT COUNT(*) FROM (" + counting.sql + ")");
      count.bind_values(values);
      count.step();
      result.total = static_cast<std::uint64_t>(count.get<std::int64_t>(0));
      count.reset();
    }
    knowledge_totals_.keep(stamp, account, filter, result.total);
  }
  snapshot.commit();

  // With limit 50 and 51 items read, the extra one is dropped and the cursor names the 50th. With
  // 50 or fewer there is no cursor, which ends the paging. The limit is at least 1, so an item
  // remains after the drop.
  if (result.items.size() > limit) {
    result.items.pop_back();
    const KnowledgeItem& last = result.items.back();
    result.next_cursor = knowledge::KnowledgeCursor{last.event_at_ms, last.id};
  }
  return result;
}

bool Store::knowledge_exists(const knowledge::Scope& scope) {
  const std::optional<std::string_view> account = knowledge_rows::scope_account(scope);
  // An empty filter leaves just the scope conditions, so a note counts whether or not it has been
  // classified.
  const knowledge_sql::ScopedSql statement =
      knowledge_sql::scoped_sql(account, knowledge::KnowledgeFilter{}, std::nullopt, false);
  const std::vector<sqlite::Value> values = statement.bound();
  sqlite::Statement exists = db_.prepare("SELECT EXISTS(" + statement.sql + ")");
  exists.bind_values(values);
  exists.step();
  const bool answer = exists.get<bool>(0);
  exists.reset();
  return answer;
}

}  // namespace quendrile::storage
