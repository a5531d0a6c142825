/*
 * Keeps one JSON record per account and note on disk and loads, saves and removes it. Paths are
 * built from hashes of the ids, so load checks the plain ids inside the record against those asked
 * for. Saving goes through a flushed temporary file and a rename. Removals raise counters held in
 * memory. A caller takes an epoch before its work and passes it to save, which refuses or undoes
 * the write when a removal covering that record came in between.
 */
#include "interface/state/publication/publication_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/json/read.h"
#include "core/json/write.h"
#include "core/storage/private_folders.h"
#include "interface/state/cloud/cloud_ids.h"
#include "platform/files/files.h"

namespace quendrile::publication {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderName = "summary-publications";

// Damaged records, foreign entries in a folder's place and failed reads or writes in load and save
// end in this one code, so callers need not tell them apart.
[[noreturn]] void invalid() { throw SummaryPublicationFailure("local_record_invalid"); }

bool hexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// An id that was never removed counts as 0. The lookup adds no entry, so taking an epoch leaves
// the maps unchanged.
std::int64_t counter(const std::map<std::string, std::int64_t>& epochs, const std::string& key) {
  const auto found = epochs.find(key);
  return found == epochs.end() ? 0 : found->second;
}

// What lies at the path, links not followed; nothing when the path is free.
std::optional<fs::file_status> entryAt(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  // A missing path may come with an error code set as well. That case is an ordinary answer, so
  // only other errors, such as a refused folder, are thrown.
  if (error && status.type() != fs::file_type::not_found) {
    throw fs::filesystem_error("cannot inspect", path, error);
  }
  if (status.type() == fs::file_type::not_found) return std::nullopt;
  return status;
}

// A folder that must be a folder of its own when something lies at the path.
bool existingFolder(const std::string& path) {
  const auto status = entryAt(path);
  if (!status) return false;
  // A link to a folder has the type symlink here, not directory, so it is refused like a plain
  // file.
  if (status->type() != fs::file_type::directory) invalid();
  return true;
}

bool textMember(const Json& object, const char* key, const std::string& expected) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() &&
         found->get_ref<const std::string&>() == expected;
}

bool schemaOne(const Json& object) {
  const auto found = object.find("schema");
  return found != object.end() && found->is_number_integer() && found->get<std::int64_t>() == 1;
}

// Writes the bytes to a new file of the owner only, flushed to the disk; the file is removed
// again when anything fails.
void writeFlushed(const std::string& path, const std::string& bytes) {
  // O_EXCL makes the call fail when the name is taken, and O_NOFOLLOW when it is a link, so the
  // bytes go only into a file created here. Mode 0600 applies from creation on.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + path);
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  int error = 0;
  while (left > 0 && error == 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      // An interrupted write stored nothing and is tried again with the same data. Any other error
      // is kept in `error`, which ends the loop.
      if (errno != EINTR) error = errno;
      continue;
    }
    // A write may take only part of the bytes, so the next round goes on from where this one
    // stopped.
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  // The descriptor is closed on failure too. A close error is reported only when no earlier error
  // would be hidden by it.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) throw std::system_error(error, std::generic_category(), "write " + path);
}

// Flushes the folder's entries (the rename) to the disk; a failure only costs durability.
void flushFolder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool beginsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}
bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A leftover temporary file of the note's record: "<hash>.json." ... ".tmp".
bool temporaryOf(std::string_view name, const std::string& noteHash) {
  const std::string prefix = noteHash + ".json.";
  // The length test stops the dot from being counted for both ends. With a 64-character hash the
  // prefix has 70 characters, so "<hash>.json.tmp" with 73 fails and the shortest match has 74.
  return name.size() > prefix.size() + 3 && beginsWith(name, prefix) && endsWith(name, ".tmp");
}

// Removes a regular file or a link (never what it points to); other entries stay.
void removeEntry(const fs::directory_entry& entry) {
  const fs::file_type type = entry.symlink_status().type();
  if (type == fs::file_type::regular || type == fs::file_type::symlink) fs::remove(entry.path());
}

}  // namespace

// Accepts the lower-case hyphenated form only: 36 characters, hyphens at 8, 13, 18 and 23, a
// version digit from 1 to 8 at 14 and a variant of 8, 9, a or b at 19. So
// "00000000-0000-4000-8000-000000000000" passes, and the same text with a 0 at position 14 fails.
bool validUuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!hexDigit(c)) {
      return false;
    }
  }
  const char version = text[14];
  const char variant = text[19];
  return version >= '1' && version <= '8' &&
         (variant == '8' || variant == '9' || variant == 'a' || variant == 'b');
}

bool validUuidValue(const Json& value) {
  return value.is_string() && validUuid(value.get_ref<const std::string&>());
}

PublicationRecords::PublicationRecords(std::string root) : root_(std::move(root)) {}

std::string PublicationRecords::folder() const { return root_ + "/" + kFolderName; }

// The hash keeps characters such as "/" in an id from changing the path.
std::string PublicationRecords::accountDirectory(std::string_view accountId) const {
  return folder() + "/" + cloud::sha256Hex(accountId);
}

std::string PublicationRecords::file(std::string_view accountId, std::string_view noteId) const {
  return accountDirectory(accountId) + "/" + cloud::sha256Hex(noteId) + ".json";
}

std::string PublicationRecords::key(std::string_view accountId, std::string_view noteId) {
  std::string joined(accountId);
  // The zero byte keeps pairs apart that would otherwise join to the same text, such as "ab" with
  // "c" and "a" with "bc".
  joined.push_back('\0');
  joined.append(noteId);
  return joined;
}

// Combines the three counters that can cancel a save: the one of removeAccount, the one of remove
// and the one of removeNoteAllAccounts. Raising any of them makes an epoch taken earlier unequal.
RecordEpoch PublicationRecords::epoch(const std::string& accountId,
                                      const std::string& noteId) const {
  return RecordEpoch{counter(accountEpochs_, accountId),
                     counter(noteAccountEpochs_, key(accountId, noteId)),
                     counter(noteEpochs_, noteId)};
}

void PublicationRecords::checkEpoch(const std::string& accountId, const std::string& noteId,
                                    const RecordEpoch& taken) const {
  if (epoch(accountId, noteId) != taken) throw SummaryPublicationFailure("publication_cancelled");
}

// Returns nothing only when the path is free. Whatever lies there but cannot be read, parsed or
// matched to the ids throws, so a caller does not mistake a damaged record for a missing one and
// start a new publication.
std::optional<Json> PublicationRecords::load(const std::string& accountId,
                                             const std::string& noteId) const {
  const std::string path = file(accountId, noteId);
  std::optional<std::string> text;
  try {
    if (!entryAt(path)) return std::nullopt;
    // A regular file of this user, not a link, read without waiting on a pipe and bounded.
    text = platform::files::readFile(path, kRecordFileLimit);
  } catch (const SummaryPublicationFailure&) {
    throw;
  } catch (const std::exception&) {
    invalid();
  }
  if (!text) invalid();
  Json record;
  try {
    record = json::parse_ordered_tree(*text);
  } catch (const std::exception&) {
    invalid();
  }
  // The file name shows only hashes, so the ids stored inside are what ties the record to this
  // account and note.
  if (!record.is_object() || !schemaOne(record) || !textMember(record, "account_id", accountId) ||
      !textMember(record, "note_id", noteId)) {
    invalid();
  }
  const auto request = record.find("request");
  const auto publicationId = record.find("publication_id");
  // The id is stored twice, in the record and in the request to be sent, and both must agree.
  // Otherwise a repeat would go out under another id than the one receipts are checked against.
  if (request == record.end() || !request->is_object() || publicationId == record.end() ||
      !validUuidValue(*publicationId) ||
      !textMember(*request, "publication_id", publicationId->get_ref<const std::string&>())) {
    invalid();
  }
  return record;
}

// Replaces the record as a whole or leaves the former one in place. The epoch is checked three
// times: before anything is touched, just before the rename and after it.
void PublicationRecords::save(const std::string& accountId, const std::string& noteId,
                              const Json& record, const RecordEpoch& taken) {
  checkEpoch(accountId, noteId, taken);
  const std::string directory = accountDirectory(accountId);
  const std::string path = file(accountId, noteId);
  // The temporary file lies beside its target, so the rename stays within one folder and replaces
  // the record in a single step. The name also fits temporaryOf, which lets a later removal find a
  // leftover.
  const std::string temporary = path + "." + cloud::randomUuid() + ".tmp";
  std::string bytes;
  try {
    bytes = json::write_compact(record);
  } catch (const std::exception&) {
    invalid();
  }
  // Removes the temporary file on every way out.
  struct Leftover {
    const std::string& path;
    ~Leftover() {
      std::error_code ignored;
      if (fs::symlink_status(path, ignored).type() != fs::file_type::not_found) {
        fs::remove(path, ignored);
      }
    }
  };
  try {
    // Neither the records folder nor the account's may be anything but a folder of its own.
    if (!existingFolder(folder()) || !existingFolder(directory)) {
      if (!storage::create_private_folders(directory).empty()) invalid();
      // Checked again after creation, because only a real folder at both levels may receive the
      // record.
      if (!existingFolder(folder()) || !existingFolder(directory)) invalid();
    }
    // Set up before the file is written, so a failed write, flush or rename is cleaned up too.
    // After a successful rename the temporary path is free and the destructor does nothing.
    const Leftover leftover{temporary};
    writeFlushed(temporary, bytes);
    // Writing and flushing take time. A removal during them is noticed here, before the former
    // record is replaced.
    checkEpoch(accountId, noteId, taken);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) invalid();
    flushFolder(directory);
    if (epoch(accountId, noteId) != taken) {
      // A removal came during the rename: what was written must not stay.
      std::error_code ignored;
      fs::remove(path, ignored);
      throw SummaryPublicationFailure("publication_cancelled");
    }
  } catch (const SummaryPublicationFailure&) {
    throw;
  } catch (const std::exception&) {
    invalid();
  }
}

void PublicationRecords::remove(const std::string& accountId, const std::string& noteId) {
  // Raised before any file is touched, so a save already under way is refused even when the
  // deletion below throws.
  ++noteAccountEpochs_[key(accountId, noteId)];
  const std::string path = file(accountId, noteId);
  if (const auto status = entryAt(path); status && (status->type() == fs::file_type::regular ||
                                                    status->type() == fs::file_type::symlink)) {
    fs::remove(path);
  }
  const std::string directory = accountDirectory(accountId);
  if (!existingFolder(directory)) return;
  // Temporary files hold the same record content, so those left by an interrupted save go as well.
  const std::string noteHash = cloud::sha256Hex(noteId);
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    if (temporaryOf(entry.path().filename().string(), noteHash)) removeEntry(entry);
  }
}

// Works without knowing the accounts: the file name depends on the note alone, so the same name is
// looked for in each account's folder. Its own counter covers saves of this note under any
// account.
void PublicationRecords::removeNoteAllAccounts(const std::string& noteId) {
  ++noteEpochs_[noteId];
  if (!existingFolder(folder())) return;
  const std::string noteHash = cloud::sha256Hex(noteId);
  const std::string recordName = noteHash + ".json";
  for (const fs::directory_entry& account : fs::directory_iterator(folder())) {
    // Account folders only; a link in their place is never entered.
    if (account.symlink_status().type() != fs::file_type::directory) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(account.path())) {
      const std::string name = entry.path().filename().string();
      if (name == recordName || temporaryOf(name, noteHash)) removeEntry(entry);
    }
  }
}

void PublicationRecords::removeAccount(const std::string& accountId) {
  // Makes epochs of all notes of this account outdated at once, before the folder goes. A save
  // still running would otherwise create the folder again.
  ++accountEpochs_[accountId];
  const std::string directory = accountDirectory(accountId);
  if (!existingFolder(directory)) return;
  // remove_all removes links as entries and never follows them.
  fs::remove_all(directory);
}

}  // namespace quendrile::publication
