// The steps every on-device recording operation starts from: the receipt of a recording note
// (its owner and the digest of its one audio file), its progress status, and the digest of its
// content (text and transcript rows). Every refusal is StoreError::rejected.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/note/recording/summary.h"
#include "core/storage/sqlite/connection.h"

namespace quendrile::storage::recording_progress {

struct Receipt {
  std::string audio_sha256;
  std::optional<std::string> account;  // the note's owner; none: the device
};

// Proof that the note is a live local-only meeting recording of the account's scope (none:
// the device) with one audio file at its own key; refused otherwise.
Receipt receipt(sqlite::Connection& db, std::optional<std::string_view> account,
                std::string_view note_id);

// The progress row tested against the receipt, or the status of a recording never started.
note::local_recording::Status status(sqlite::Connection& db, std::string_view note_id,
                                     const Receipt& receipt);

// The bytes whose SHA-256 is the content digest: the note's text and each transcript row in
// idx order, each as a big-endian 64-bit length followed by its bytes.
std::string content_bytes(sqlite::Connection& db, std::string_view note_id);
// SHA-256 of content_bytes, as 64 lowercase hexadecimal digits.
std::string original_content_sha256(sqlite::Connection& db, std::string_view note_id);

// Refuses when the note's content differs from the content digest stored at the run's last
// resume ("Query returned no rows" without a progress row).
void require_unchanged_content(sqlite::Connection& db, std::string_view note_id);

}  // namespace quendrile::storage::recording_progress
