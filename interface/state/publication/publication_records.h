// The local publication records of shared meeting summaries: one JSON file per account and
// note under the recordings folder, written before anything is sent so that a lost answer can
// be repeated with the same publication id and the same request. The files keep their members
// in the order written; every write goes to a temporary file that is flushed and renamed into
// place, and is refused once a removal of the same account or note has started.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/json/value.h"

namespace quendrile::publication {

// A record, request, receipt or destination: a JSON value whose objects keep member order.
using Json = json::OrderedTree;

// The only error of the publication client and its records. `code` is a snake_case text.
class SummaryPublicationFailure : public std::runtime_error {
 public:
  explicit SummaryPublicationFailure(std::string code)
      : std::runtime_error(code), code_(std::move(code)) {}
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

// The largest record file read, in bytes.
inline constexpr std::uintmax_t kRecordFileLimit = 160'000;

// The removal counters of one account and note, taken when an operation begins: a removal
// raises one of them, and a write whose epoch no longer matches is refused.
struct RecordEpoch {
  std::int64_t account = 0;
  std::int64_t noteAccount = 0;
  std::int64_t note = 0;
  friend bool operator==(const RecordEpoch&, const RecordEpoch&) = default;
};

class PublicationRecords {
 public:
  // `root`: the recordings folder; the records lie in its "summary-publications" folder.
  explicit PublicationRecords(std::string root);

  const std::string& root() const { return root_; }
  // "<root>/summary-publications".
  std::string folder() const;
  // The account's folder: the folder above and the hex SHA-256 of the account id.
  std::string accountDirectory(std::string_view accountId) const;
  // The note's record: the account's folder and the hex SHA-256 of the note id, ".json".
  std::string file(std::string_view accountId, std::string_view noteId) const;

  RecordEpoch epoch(const std::string& accountId, const std::string& noteId) const;
  // "publication_cancelled" when a removal has raised the epoch since `taken`.
  void checkEpoch(const std::string& accountId, const std::string& noteId,
                  const RecordEpoch& taken) const;

  // The stored record, or nothing when nothing lies at its path. "local_record_invalid" for
  // anything but a readable regular file of at most kRecordFileLimit bytes holding a record of
  // this account and note.
  std::optional<Json> load(const std::string& accountId, const std::string& noteId) const;
  // Writes the record of the account and note under the epoch `taken`: refused with
  // "publication_cancelled" when a removal came between, "local_record_invalid" when the
  // account's folder path holds something else or the file cannot be written. No temporary
  // file outlives the call, and the record path holds either the old or the new record.
  void save(const std::string& accountId, const std::string& noteId, const Json& record,
            const RecordEpoch& taken);

  // Removals raise their epoch first, so that an operation in flight cannot write afterwards.
  // None reads a record or follows a link: links are removed as entries, never entered.
  // The record of one account and note, and that note's leftover temporary files.
  void remove(const std::string& accountId, const std::string& noteId);
  // The note's records and temporary files of every account.
  void removeNoteAllAccounts(const std::string& noteId);
  // Every record of the account.
  void removeAccount(const std::string& accountId);

  // The account id and note id joined by one NUL character.
  static std::string key(std::string_view accountId, std::string_view noteId);

 private:
  std::string root_;
  std::map<std::string, std::int64_t> accountEpochs_;
  std::map<std::string, std::int64_t> noteAccountEpochs_;
  std::map<std::string, std::int64_t> noteEpochs_;
};

// Whether the text is a UUID in lower-case form with a version from 1 to 8 and the RFC
// variant.
bool validUuid(std::string_view text);
// The same test on any value; false for anything but a text.
bool validUuidValue(const Json& value);

}  // namespace quendrile::publication
