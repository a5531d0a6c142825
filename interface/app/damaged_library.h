// A library database the core cannot read (SQLite's "file is not a database", or a damaged
// image): telling its start failure from the others, the text that names it, and moving it
// aside with its companion files so that a new library can be made at its path. Nothing is
// ever deleted or overwritten.
#pragma once

#include <QDateTime>
#include <string>
#include <string_view>

#include "interface/app/boot_copy.h"

namespace quendrile::app {

// Whether a failure text of the store's opening says the file is no readable database:
// SQLite's texts for a file that is not a database and for a damaged one.
bool isUnreadableDatabase(std::string_view failure);

// The boot-failure text for the unreadable database at `path`: the copy's explanation naming
// the path, then the core's own text.
std::string unreadableDatabaseText(const BootCopy& copy, std::string_view path,
                                   std::string_view failure);

// The same text after a failed move aside, with its reason.
std::string setAsideFailedText(const BootCopy& copy, std::string_view path,
                               std::string_view failure, std::string_view reason);

struct SetAside {
  // The damaged file's new path; empty when nothing moved.
  std::string movedTo;
  // Why it could not be moved; empty when it was.
  std::string failure;
};

// Renames the database at `path` in its own folder to "<name>.damaged-YYYYMMDD-HHMMSS" (the
// time `when`, local), with "-2", "-3", ... after it when that name or a companion's is
// taken, and its "-wal", "-shm" and "-journal" companions that exist to the new name with the
// same ending, companions first. A rename never replaces a file; when one fails, the renames
// already made are undone and the failure says which file and why.
SetAside setAsideDamagedDatabase(const std::string& path, const QDateTime& when);

}  // namespace quendrile::app
