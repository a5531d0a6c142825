/*
 * Downloads one model file into a folder, writing to a ".part" file that gets its final name only
 * once complete. fetch() starts run(), which checks the address and file name, hands the work to
 * transfer(), and on failure cleans up and raises an error with a readable message. transfer()
 * consumes the source's events: a head, then chunks, then an end or a failure. The state lives in
 * Shared, which the running coroutine holds too, so it outlasts the ModelDownload object.
 */
#include "interface/native/model_download.h"

#include <QPointer>
#include <cerrno>
#include <cmath>
#include <system_error>
#include <utility>

#include "platform/network/safe_transport.h"

namespace quendrile::native {

using Events = ModelSourceEvents;

struct ModelDownload::Shared {
  std::unique_ptr<ModelSource> source;
  std::unique_ptr<ModelFiles> files;
  // Becomes null when the ModelDownload is deleted, which report() relies on to stay silent while
  // a coroutine is still finishing.
  QPointer<ModelDownload> owner;
  bool cancelled = false;
  bool disposed = false;

  void report(std::optional<double> fraction) const {
    if (owner && !disposed) Q_EMIT owner->progress(fraction);
  }
};

namespace {

const char* const kCancelled = "Download cancelled.";
const char* const kUnreachable = "Could not reach the model server. Check your connection.";
const char* const kDiskFull = "Not enough disk space for the speech model.";
const char* const kInsecureAddress = "The speech model can only be downloaded over https.";
const char* const kInsecureRedirect =
    "The model server sent the download to an address that is not secure.";

std::string tooLarge(std::int64_t cap) {
  return "The model server sent a larger file than expected (more than " + megabytes(cap) + ").";
}

// A connection failure of the source, told apart from the download's own failures.
struct SourceFailure {
  Events::Failure kind;
};

// Two kinds are final and carry their own message. A lost connection leaves as SourceFailure,
// which run() turns into kUnreachable.
[[noreturn]] void failWith(Events::Failure kind) {
  switch (kind) {
    case Events::Failure::aborted:
      throw ModelDownloadException(kCancelled);
    case Events::Failure::insecureRedirect:
      throw ModelDownloadException(kInsecureRedirect);
    case Events::Failure::connection:
      break;
  }
  throw SourceFailure{kind};
}

// `shared` is kept alive by the calling frame.
QCoro::Task<std::string> transfer(ModelDownload::Shared* shared, const std::string& directory,
                                  std::int64_t expectedBytes, const std::string& fileName,
                                  const QUrl& url, const std::string& partialPath, bool& fileOpen) {
  ModelFiles& files = *shared->files;
  files.createDirectories(directory);
  const std::string finishedPath = directory + "/" + fileName;

  shared->source->start(url);
  // The cap allows a tenth above the expected size: 1000 expected bytes permit 1100. Without an
  // expected size there is no cap.
  const std::optional<std::int64_t> cap =
      expectedBytes > 0 ? std::optional(expectedBytes + expectedBytes / 10) : std::nullopt;

  // The response head.
  Events::Head head;
  // Waits for the head and skips other events, apart from failures and a cancellation.
  for (;;) {
    auto event = co_await shared->source->next();
    if (auto* failure = std::get_if<Events::Failure>(&event)) failWith(*failure);
    if (shared->cancelled) throw ModelDownloadException(kCancelled);
    if (auto* answered = std::get_if<Events::Head>(&event)) {
      head = *answered;
      break;
    }
  }
  if (head.status != 200) {
    throw ModelDownloadException("The model server returned " + std::to_string(head.status) + ".");
  }
  if (head.contentLength && *head.contentLength > 0) {
    // A declared length over the cap is refused before any file is opened. An accepted one
    // replaces the estimate for progress and for the final length check, while the cap stays as
    // computed.
    if (cap && *head.contentLength > *cap) throw ModelDownloadException(tooLarge(*cap));
    expectedBytes = *head.contentLength;
  }

  files.open(partialPath);
  fileOpen = true;
  std::int64_t received = 0;
  for (;;) {
    auto event = co_await shared->source->next();
    // Cancellation is tested before the failure, so whatever failure the abort produces is
    // reported as cancelled and not as a lost connection.
    if (shared->cancelled) throw ModelDownloadException(kCancelled);
    if (auto* failure = std::get_if<Events::Failure>(&event)) failWith(*failure);
    if (std::holds_alternative<Events::End>(event)) break;
    const auto* chunk = std::get_if<Events::Chunk>(&event);
    if (!chunk || chunk->bytes.isEmpty()) continue;
    received += chunk->bytes.size();
    // Counted and checked before writing, so the file never grows past the cap.
    if (cap && received > *cap) throw ModelDownloadException(tooLarge(*cap));
    files.append(chunk->bytes.constData(), static_cast<std::size_t>(chunk->bytes.size()));
    shared->report(expectedBytes > 0 ? std::optional(static_cast<double>(received) / expectedBytes)
                                     : std::nullopt);
  }

  // The data is synced and closed before the rename, so the final name does not appear on a
  // half-written file. If close() throws, fileOpen is still true, and the extra abandon() in the
  // clean-up finds no descriptor left.
  files.close();
  fileOpen = false;
  const std::int64_t length = files.size(partialPath);
  // A body without a declared length may run past the approximate expected size (up to the
  // cap above); only one that stops short is incomplete for sure.
  if (expectedBytes > 0 && length < expectedBytes) {
    throw ModelDownloadException("The download ended early (" + megabytes(length) + " of " +
                                 megabytes(expectedBytes) +
                                 "). Check the connection and try again.");
  }
  files.rename(partialPath, finishedPath);
  shared->report(1.0);
  co_return finishedPath;
}

// The arguments are taken by value because the coroutine goes on after its caller has returned;
// transfer() can then borrow them by reference from this frame.
QCoro::Task<std::string> run(std::shared_ptr<ModelDownload::Shared> shared, std::string directory,
                             std::int64_t expectedBytes, std::string fileName, std::string url) {
  const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
  if (!platform::isSafeAddress(address)) throw ModelDownloadException(kInsecureAddress);
  // The file lands in the folder itself, never beside or above it.
  if (fileName.empty() || fileName == "." || fileName == ".." ||
      fileName.find_first_of(std::string("/\0", 2)) != std::string::npos) {
    throw ModelDownloadException("Could not write the model to " + directory + ".");
  }
  // Nothing has been started or written yet, so this exit needs no clean-up.
  if (shared->cancelled) throw ModelDownloadException(kCancelled);

  const std::string partialPath = directory + "/" + fileName + ".part";
  bool fileOpen = false;
  // The descriptor is closed before the partial file is deleted, and the source is stopped last.
  // The catch paths below all end up here, so a failed download leaves no resumable remains.
  const auto cleanUp = [&] {
    if (fileOpen) shared->files->abandon();
    fileOpen = false;
    shared->files->removeQuietly(partialPath);
    shared->source->abort();
  };
  std::string failure;
  try {
    co_return co_await transfer(shared.get(), directory, expectedBytes, fileName, address,
                                partialPath, fileOpen);
  } catch (const ModelDownloadException&) {
    cleanUp();
    throw;
  } catch (const SourceFailure&) {
    failure = kUnreachable;
  } catch (const std::system_error& error) {
    // The code is compared within its category, since the same number in another category could
    // mean something else.
    failure =
        error.code().value() == ENOSPC && (error.code().category() == std::generic_category() ||
                                           error.code().category() == std::system_category())
            ? kDiskFull
            : "Could not write the model to " + directory + ".";
  } catch (...) {
    cleanUp();
    throw;
  }
  cleanUp();
  throw ModelDownloadException(failure);
}

}  // namespace

// Rounds to whole units of 1024 * 1024 bytes: 1572864 bytes are 1.5 units and give "2 MB".
std::string megabytes(std::int64_t bytes) {
  return std::to_string(std::llround(static_cast<double>(bytes) / 1024.0 / 1024.0)) + " MB";
}

ModelDownload::ModelDownload(QObject* parent)
    : ModelDownload(makeNetworkModelSource(), std::make_unique<ModelFiles>(), parent) {}

ModelDownload::ModelDownload(std::unique_ptr<ModelSource> source, std::unique_ptr<ModelFiles> files,
                             QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
  shared_->source = std::move(source);
  shared_->files = std::move(files);
  shared_->owner = this;
}

ModelDownload::~ModelDownload() { dispose(); }

QCoro::Task<std::string> ModelDownload::fetch(std::string directory, std::int64_t expectedBytes,
                                              std::string fileName, std::string url) {
  return run(shared_, std::move(directory), expectedBytes, std::move(fileName), std::move(url));
}

// The flag is set before the abort, so a transfer woken by the abort already sees it. It is not
// reset, so a later fetch() on this object ends as cancelled too.
void ModelDownload::cancel() {
  shared_->cancelled = true;
  shared_->source->abort();
}

bool ModelDownload::cancelled() const { return shared_->cancelled; }

// Silences progress and stops the source without marking the download as cancelled.
void ModelDownload::dispose() {
  shared_->disposed = true;
  shared_->source->abort();
}

}  // namespace quendrile::native
