// The one-shot download of the local dictation model file into the models folder, with
// progress, length checks, cancellation and failure texts a user can read.
#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "interface/native/model_files.h"
#include "interface/native/model_source.h"

namespace quendrile::native {

// A download failure; the message is shown to the user unchanged.
class ModelDownloadException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Serves one attempt: listen to `progress`, run `fetch` once, then dispose. Only https
// addresses are fetched (plain http only from a loopback host), redirects are followed only to
// https, and the body may exceed the expected size by at most a tenth.
class ModelDownload : public QObject {
  Q_OBJECT

 public:
  // Over the network and the real file system.
  explicit ModelDownload(QObject* parent = nullptr);
  ModelDownload(std::unique_ptr<ModelSource> source, std::unique_ptr<ModelFiles> files,
                QObject* parent = nullptr);
  // Disposes; a fetch still running ends with "Download cancelled." and leaves no partial file.
  ~ModelDownload() override;

  // Downloads `url` into `directory`/`fileName` through `fileName` + ".part" and answers the
  // finished path. `expectedBytes` (0 when unknown) is replaced by a declared length that the
  // server sends. Fails with ModelDownloadException.
  QCoro::Task<std::string> fetch(std::string directory, std::int64_t expectedBytes,
                                 std::string fileName, std::string url);
  // Stops the download at once; the fetch fails with "Download cancelled.".
  void cancel();
  bool cancelled() const;
  // Ends the progress signals and aborts any transfer still running.
  void dispose();

  struct Shared;

 Q_SIGNALS:
  // Received bytes over the expected size after each chunk handed to the file, nothing while
  // the size is unknown, and 1.0 once the file is in place.
  void progress(std::optional<double> fraction);

 private:
  std::shared_ptr<Shared> shared_;
};

// "548 MB": a byte count in whole mebibytes, rounded to the nearest.
std::string megabytes(std::int64_t bytes);

}  // namespace quendrile::native
