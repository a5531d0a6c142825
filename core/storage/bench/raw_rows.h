// Shared pieces of the store benchmarks: the numbered quick notes their libraries are filled
// with, and rows read through bare sqlite3 calls for the baselines (texts and the note summary
// columns in the order the store's note lists select them).
#pragma once

#include <sqlite3.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/note/note.h"
#include "core/storage/note_records.h"

namespace quendrile::storage::bench {

// The `i`-th quick note of a filled library: ids in order, creation times repeating in pairs
// (so that pages also cross ties broken by id) and an ordinary sentence of text.
inline note::Note numbered_quicknote(int i) {
  note::Note note;
  note.id = "quicknote-" + std::to_string(1'000'000 + i);
  note.origin = note::Origin::Quicknote;
  note.created_at = 1'700'000'000 + i / 2;
  note.updated_at = note.created_at;
  note.text = "Note " + std::to_string(i) +
              ": call the supplier about the delivery of the spring catalogue, then update "
              "the shared planning sheet and tell the team what changed.";
  return note;
}

// The text of a column; the empty text for NULL.
inline std::string raw_text(sqlite3_stmt* stmt, int column) {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return std::string(bytes == nullptr ? "" : bytes,
                     static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

// id, origin, title, preview, created_at, updated_at, sync_state, sync_owner.
inline NoteSummary raw_summary(sqlite3_stmt* stmt) {
  NoteSummary s;
  s.id = raw_text(stmt, 0);
  s.origin = raw_text(stmt, 1);
  if (sqlite3_column_type(stmt, 2) != SQLITE_NULL) s.title = raw_text(stmt, 2);
  s.preview = raw_text(stmt, 3);
  s.created_at = sqlite3_column_int64(stmt, 4);
  s.updated_at = sqlite3_column_int64(stmt, 5);
  s.sync_state = raw_text(stmt, 6);
  if (sqlite3_column_type(stmt, 7) != SQLITE_NULL) s.sync_owner = raw_text(stmt, 7);
  return s;
}

// Pages of note summaries through two prepared statements, the first page's and the next
// pages', whose values are: an optional leading text (a search pattern), then for the next pages
// the cursor's created_at and id, then the page size.
class RawNotePages {
 public:
  RawNotePages(const std::string& path, const char* first_sql, const char* next_sql,
               std::optional<std::string> leading_text, int page_size)
      : leading_text_(std::move(leading_text)), page_size_(page_size) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_prepare_v2(db_, first_sql, -1, &first_, nullptr);
    sqlite3_prepare_v2(db_, next_sql, -1, &next_, nullptr);
    if (first_ == nullptr || next_ == nullptr) std::abort();
  }
  RawNotePages(const RawNotePages&) = delete;
  RawNotePages& operator=(const RawNotePages&) = delete;
  ~RawNotePages() {
    sqlite3_finalize(first_);
    sqlite3_finalize(next_);
    sqlite3_close_v2(db_);
  }

  std::vector<NoteSummary> page(const std::optional<NoteCursor>& before) {
    sqlite3_stmt* stmt = before ? next_ : first_;
    int index = 1;
    if (leading_text_) {
      sqlite3_bind_text(stmt, index++, leading_text_->data(),
                        static_cast<int>(leading_text_->size()), SQLITE_STATIC);
    }
    if (before) {
      sqlite3_bind_int64(stmt, index++, before->created_at);
      sqlite3_bind_text(stmt, index++, before->id.data(), static_cast<int>(before->id.size()),
                        SQLITE_STATIC);
    }
    sqlite3_bind_int64(stmt, index, page_size_);
    std::vector<NoteSummary> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) rows.push_back(raw_summary(stmt));
    sqlite3_reset(stmt);
    return rows;
  }

 private:
  std::optional<std::string> leading_text_;
  int page_size_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* first_ = nullptr;
  sqlite3_stmt* next_ = nullptr;
};

}  // namespace quendrile::storage::bench
