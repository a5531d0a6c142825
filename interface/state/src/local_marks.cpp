/*
 * Keeps a map of marks in a JSON file, with one size limit applied to both reading and writing.
 * Failures surface as an empty map or false, not as exceptions derived from std::exception.
 */
#include "interface/state/local_marks.h"

#include "interface/native/json_values.h"
#include "interface/native/request_json.h"
#include "platform/files/files.h"

namespace quendrile::ui::state {

QString FileLocalMarks::besideDatabase(const QString& databasePath) {
  // Without a slash the index is -1, so left(0) is empty and the result is the bare relative name
  // "marks.json".
  const qsizetype slash = databasePath.lastIndexOf(QLatin1Char('/'));
  return databasePath.left(slash + 1) + QStringLiteral("marks.json");
}

channel::Value::Map FileLocalMarks::read() const {
  try {
    std::optional<channel::Value> value = native::valueFromJsonFile(path_.toStdString(), maxBytes);
    if (value && value->isMap()) return std::move(value->asMap());
  } catch (const std::exception&) {
  }
  return {};
}

bool FileLocalMarks::write(const channel::Value::Map& marks) const {
  try {
    const std::string text = native::toJsonText(channel::Value(marks));
    if (text.size() > maxBytes) return false;
    platform::files::replaceFile(path_.toStdString(), text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace quendrile::ui::state
