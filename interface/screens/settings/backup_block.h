// The backup block of the device tab: why a backup helps, the export and import buttons (busy
// and disabled while either runs), the outcome of the last action and the last import failure.
// The actions themselves belong to the application state and are handed in.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace quendrile::design {
class QdButton;
class QdText;
}  // namespace quendrile::design

namespace quendrile::screens {

struct BackupTexts {
  QString why;
  QString exportLabel;
  QString importLabel;
  QString exported;
  QString exportFailed;
  QString imported;         // "{terms}" and "{settings}" are filled in
  QString importedSkipped;  // "{skipped}" is filled in
};

struct BackupImportCounts {
  int settingsApplied = 0;
  int termsAdded = 0;
  int termsSkipped = 0;
};

// Each action answers once through `done`, later or at once, on the interface thread.
struct BackupActions {
  // True when the file was written, false when it was not, none when nobody answered.
  std::function<void(std::function<void(std::optional<bool>)> done)> exportToFile;
  // The counts of a finished import; none when no file was chosen or the import failed.
  std::function<void(std::function<void(std::optional<BackupImportCounts>)> done)> importFromFile;
  // The message of the last failed import (empty when none), and how to clear it.
  std::function<QString()> importError;
  std::function<void()> clearImportError;
};

// The import outcome: the first "{terms}" and "{settings}" filled in, and the skipped sentence
// after it when some terms were already there.
QString backupImportedMessage(const BackupTexts& texts, const BackupImportCounts& counts);

class BackupBlock : public QWidget {
 public:
  BackupBlock(BackupTexts texts, BackupActions actions, QWidget* parent = nullptr);

  void setTexts(BackupTexts texts);
  // Reads the import failure again; call when the application state changes.
  void refresh();

  bool running() const { return running_; }
  const std::optional<QString>& message() const { return message_; }
  design::QdButton* exportButton() const { return export_; }
  design::QdButton* importButton() const { return import_; }
  design::QdText* whyText() const { return why_; }
  design::QdText* messageText() const { return messageText_; }
  design::QdText* errorText() const { return errorText_; }

 private:
  void run(const std::function<void(std::function<void()> finished)>& action);
  void startExport();
  void startImport();

  BackupTexts texts_;
  BackupActions actions_;
  bool running_ = false;
  std::optional<QString> message_;
  design::QdText* why_;
  design::QdButton* export_;
  design::QdButton* import_;
  design::QdText* messageText_;
  design::QdText* errorText_;
};

}  // namespace quendrile::screens
