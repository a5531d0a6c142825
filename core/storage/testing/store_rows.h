// Rows that store tests write and read beside the store's own operations: shorthands over the
// public ones and the model and count statements no production caller needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/storage/store.h"

namespace quendrile::storage::testing {

// --- Dictation history ---

// A history row without a raw text.
std::int64_t add_history(Store& store, std::string_view text, std::string_view lang,
                         std::string_view mode, std::int64_t created_at);
// Keeps the `n` newest rows (created_at, then id); answers the rows deleted.
std::int64_t prune_history_keep_last(Store& store, std::int64_t n);

// --- Personal dictionary ---

// The (heard, term) pairs of the live terms of `lang` and of "*", in the order of list_terms,
// leaving out a heard form equal to its term.
std::vector<ReplacementPair> list_replacements(Store& store, std::string_view lang);

// --- Installed models ---

std::optional<ModelInfo> get_model(Store& store, std::string_view name);
// Adds the model or replaces every column of the row with that name.
void upsert_model(Store& store, std::string_view name, std::string_view version,
                  std::string_view checksum, std::int64_t size_bytes, std::int64_t installed_at);
bool remove_model(Store& store, std::string_view name);
std::int64_t total_model_bytes(Store& store);

// --- Notes ---

// Notes that are not soft-deleted.
std::int64_t note_count(Store& store);
// list_notes_filtered and search_notes_filtered without a filter.
std::vector<NoteSummary> list_notes(Store& store, std::uint64_t limit);
std::vector<NoteSummary> search_notes(Store& store, std::string_view q, std::uint64_t limit);

}  // namespace quendrile::storage::testing
