// The per-account marks file beside the database ("marks.json"): consent marks and done
// to-dos, read whole and written whole so that members this build does not know survive.
#pragma once

#include <QString>
#include <cstddef>

#include "platform/channel/value.h"

namespace quendrile::ui::state {

class FileLocalMarks {
 public:
  // The largest marks file read, and written: a bigger map is not written, so the file always
  // reads back.
  static constexpr std::size_t maxBytes = 4 * 1024 * 1024;

  explicit FileLocalMarks(QString path) : path_(std::move(path)) {}

  // The file beside the database: the database path with its last segment replaced.
  static QString besideDatabase(const QString& databasePath);

  const QString& path() const { return path_; }

  // The marks object; an empty map when the file is missing, cannot be read (a link, not a
  // regular file of this user, over maxBytes), is not JSON or not an object.
  channel::Value::Map read() const;
  // Writes the whole map as JSON to an owner-only temporary and moves it into place, so a crash
  // leaves either the old file or the new one. Answers false when the write failed or the text
  // is over maxBytes; callers keep their in-memory map either way.
  bool write(const channel::Value::Map& marks) const;

 private:
  QString path_;
};

}  // namespace quendrile::ui::state
