#include "interface/app/damaged_library.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace quendrile::app {

namespace {

// SQLite's texts for SQLITE_NOTADB and SQLITE_CORRUPT.
constexpr std::string_view kUnreadableTexts[] = {"file is not a database",
                                                 "database disk image is malformed"};
// The files SQLite keeps beside a database, each its name followed by this ending.
constexpr std::string_view kCompanions[] = {"-wal", "-shm", "-journal"};
constexpr int kMostTries = 1000;

std::string replaced(std::string_view text, std::string_view marker, std::string_view value) {
  std::string result(text);
  const auto at = result.find(marker);
  if (at != std::string::npos) result.replace(at, marker.size(), value);
  return result;
}

bool taken(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

// Renames without ever replacing `to`; the error text when it could not.
std::string renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  int error = errno;
  // A file system without the flag: a new link fails on an existing name as well.
  if (error == EINVAL || error == ENOSYS) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      if (::unlink(from.c_str()) == 0) return {};
      error = errno;
      ::unlink(to.c_str());
    } else {
      error = errno;
    }
  }
  return "cannot rename " + from + " to " + to + ": " + std::strerror(error);
}

}  // namespace

bool isUnreadableDatabase(std::string_view failure) {
  for (std::string_view text : kUnreadableTexts) {
    if (failure.find(text) != std::string_view::npos) return true;
  }
  return false;
}

std::string unreadableDatabaseText(const BootCopy& copy, std::string_view path,
                                   std::string_view failure) {
  return replaced(copy.unreadable, "{path}", path) + "\n\n" + std::string(failure);
}

std::string setAsideFailedText(const BootCopy& copy, std::string_view path,
                               std::string_view failure, std::string_view reason) {
  return unreadableDatabaseText(copy, path, failure) + "\n\n" +
         replaced(copy.setAsideFailed, "{reason}", reason);
}

SetAside setAsideDamagedDatabase(const std::string& path, const QDateTime& when) {
  // Companions first: a new database must never meet an old journal under its own name.
  std::vector<std::string_view> endings;
  for (std::string_view companion : kCompanions) {
    if (taken(path + std::string(companion))) endings.push_back(companion);
  }
  endings.push_back("");
  const std::string stem =
      path + ".damaged-" + when.toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
  std::string target;
  for (int attempt = 1; attempt <= kMostTries && target.empty(); ++attempt) {
    const std::string candidate = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
    // Every companion's name too, so that the moved file never meets a stranger's journal.
    bool free = !taken(candidate);
    for (std::string_view ending : kCompanions)
      free = free && !taken(candidate + std::string(ending));
    if (free) target = candidate;
  }
  if (target.empty()) return {{}, "no free name beside " + path};

  std::vector<std::pair<std::string, std::string>> done;
  for (std::string_view ending : endings) {
    std::string from = path + std::string(ending);
    std::string to = target + std::string(ending);
    std::string error = renameNoReplace(from, to);
    if (!error.empty()) {
      for (auto undo = done.rbegin(); undo != done.rend(); ++undo) {
        renameNoReplace(undo->second, undo->first);
      }
      return {{}, std::move(error)};
    }
    done.emplace_back(std::move(from), std::move(to));
  }
  return {std::move(target), {}};
}

}  // namespace quendrile::app
