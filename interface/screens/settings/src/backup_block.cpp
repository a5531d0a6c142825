/*
 * Shows the backup section of the settings and runs its export and import through callbacks that
 * the owner supplies. Both buttons go through run(), which lets one action run at a time, drops
 * the previous outcome and passes on a callback to be called at the end. That callback may arrive
 * after the widget is gone, so the lambdas check a QPointer first. The state is kept in running_
 * and message_, and refresh() carries it to the child widgets.
 */
#include "interface/screens/settings/backup_block.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "interface/design/qd_button.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"

namespace quendrile::screens {

using design::QdButton;
using design::QdButtonKind;
using design::QdColors;
using design::QdScale;
using design::QdText;

namespace {

// A text without the marker comes back unchanged; a repeated marker is replaced only at its first
// place.
QString fillFirst(QString text, QStringView marker, int value) {
  const qsizetype at = text.indexOf(marker);
  if (at >= 0) text.replace(at, marker.size(), QString::number(value));
  return text;
}

}  // namespace

// The skipped part is appended without a separator, so its text must bring any leading space
// itself. With 12 terms, 3 settings and 0 skipped, "{terms}/{settings}" becomes "12/3" and nothing
// is appended.
QString backupImportedMessage(const BackupTexts& texts, const BackupImportCounts& counts) {
  QString message = fillFirst(texts.imported, u"{terms}", counts.termsAdded);
  message = fillFirst(message, u"{settings}", counts.settingsApplied);
  if (counts.termsSkipped > 0) {
    message += fillFirst(texts.importedSkipped, u"{skipped}", counts.termsSkipped);
  }
  return message;
}

BackupBlock::BackupBlock(BackupTexts texts, BackupActions actions, QWidget* parent)
    : QWidget(parent), texts_(std::move(texts)), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("settings-backup"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 10, 0, 10);
  column->setSpacing(10);
  why_ = new QdText(texts_.why, QdScale::body(), &QdColors::textSecondary, this);
  column->addWidget(why_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  export_ = new QdButton(
      texts_.exportLabel, [this] { startExport(); }, QdButtonKind::secondary, this);
  import_ = new QdButton(
      texts_.importLabel, [this] { startImport(); }, QdButtonKind::secondary, this);
  export_->setObjectName(QStringLiteral("backup-export"));
  import_->setObjectName(QStringLiteral("backup-import"));
  buttons->addWidget(export_);
  buttons->addWidget(import_);
  buttons->addStretch(1);
  column->addLayout(buttons);
  messageText_ = new QdText(QString(), QdScale::caption(), &QdColors::textMuted, this);
  errorText_ = new QdText(QString(), QdScale::caption(), &QdColors::negativeText, this);
  column->addWidget(messageText_);
  column->addWidget(errorText_);
  refresh();
}

void BackupBlock::setTexts(BackupTexts texts) {
  texts_ = std::move(texts);
  why_->setText(texts_.why);
  export_->setLabel(texts_.exportLabel);
  import_->setLabel(texts_.importLabel);
}

void BackupBlock::refresh() {
  export_->setBusy(running_);
  import_->setBusy(running_);
  messageText_->setText(message_.value_or(QString()));
  messageText_->setVisible(message_.has_value());
  // The error is not stored here but asked for anew, so a change on the owner's side appears at
  // the next refresh().
  const QString error = actions_.importError ? actions_.importError() : QString();
  errorText_->setText(error);
  errorText_->setVisible(!error.isEmpty());
}

void BackupBlock::run(const std::function<void(std::function<void()> finished)>& action) {
  if (running_) return;
  // Set before the action starts, so a second click returns at the guard above until the finished
  // callback resets it.
  running_ = true;
  message_.reset();
  // Must precede refresh(), which reads importError again.
  if (actions_.clearImportError) actions_.clearImportError();
  refresh();
  QPointer<BackupBlock> alive(this);
  action([alive] {
    if (!alive) return;
    alive->running_ = false;
    alive->refresh();
  });
}

void BackupBlock::startExport() {
  if (!actions_.exportToFile) return;
  QPointer<BackupBlock> alive(this);
  run([this, alive](std::function<void()> finished) {
    actions_.exportToFile([alive, finished](std::optional<bool> written) {
      if (!alive) return;
      // An empty optional leaves message_ as run() reset it, so no outcome is shown. The message
      // is set before finished(), whose refresh() displays it.
      if (written) alive->message_ = *written ? alive->texts_.exported : alive->texts_.exportFailed;
      finished();
    });
  });
}

void BackupBlock::startImport() {
  if (!actions_.importFromFile) return;
  QPointer<BackupBlock> alive(this);
  run([this, alive](std::function<void()> finished) {
    actions_.importFromFile([alive, finished](std::optional<BackupImportCounts> counts) {
      if (!alive) return;
      if (counts) alive->message_ = backupImportedMessage(alive->texts_, *counts);
      finished();
    });
  });
}

}  // namespace quendrile::screens
