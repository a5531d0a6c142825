#include "interface/state/local_marks.h"

#include <QFile>
#include <QSaveFile>

#include "interface/native/json_values.h"
#include "interface/native/request_json.h"

namespace quendrile::core {

QString FileLocalMarks::besideDatabase(const QString& databasePath) {
  const qsizetype slash = databasePath.lastIndexOf(QLatin1Char('/'));
  return databasePath.left(slash + 1) + QStringLiteral("marks.json");
}

channel::Value::Map FileLocalMarks::read() const {
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  try {
    channel::Value value =
        native::valueFromJsonText(std::string_view(bytes.constData(), bytes.size()));
    if (value.isMap()) return std::move(value.asMap());
  } catch (const std::exception&) {
  }
  return {};
}

bool FileLocalMarks::write(const channel::Value::Map& marks) const {
  std::string text;
  try {
    text = native::toJsonText(channel::Value(marks));
  } catch (const std::exception&) {
    return false;
  }
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(text.data(), static_cast<qint64>(text.size())) !=
      static_cast<qint64>(text.size())) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

}  // namespace quendrile::core
