/*
 * Downloads the catalog's files one after another into the model folder and marks the folder ready
 * by writing the receipt last. install queues runInstall, which removes the old receipt, keeps
 * files that verify, fetches the rest under ".part" names and renames each into place. The flags
 * running_ and removing_ keep an install and a removal from overlapping. A cancel reaches the
 * worker through cancelled_ and the current download in task_, both guarded by lock_.
 */
#include "Quendrile/dictation/engines/qwen/qwen_model_installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "Quendrile/dictation/cloud/relay_address.h"
#include "Quendrile/dictation/engines/qwen/src/model_folders.h"
#include "platform/dispatch/qt_work_thread.h"

#ifndef QUENDRILE_QWEN_MODEL_BASE_URL
#define QUENDRILE_QWEN_MODEL_BASE_URL ""
#endif

namespace quendrile::dictation {

using namespace qwen_files;

std::string qwenModelBaseUrl() { return QUENDRILE_QWEN_MODEL_BASE_URL; }

// The first call is due, and last_ moves only when a call is accepted. With an interval of 100 ms
// and a report at 0, one at 60 is refused and one at 100 passes.
bool ProgressPacer::due(std::chrono::steady_clock::time_point now) {
  if (sent_ && now - last_ < interval_) return false;
  sent_ = true;
  last_ = now;
  return true;
}

namespace {

// The descriptor is closed even when the sync failed. release() gives up ownership, so the number
// is not closed a second time.
bool syncAndClose(Fd fd) {
  const bool synced = ::fsync(fd.get()) == 0;
  return ::close(fd.release()) == 0 && synced;
}

bool writeWhole(int fd, const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    // A write that makes no progress counts as failure, otherwise the loop could spin forever.
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

// O_EXCL makes this fail when the name exists, which is why runInstall removes leftovers before it
// creates anything.
Fd createExclusive(int folder, const std::string& name) {
  return Fd(
      ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

}  // namespace

QwenModelInstaller::QwenModelInstaller(QwenModelCatalog catalog,
                                       std::shared_ptr<dispatch::QtWorkThread> network,
                                       Options options)
    : catalog_(std::move(catalog)), network_(std::move(network)), options_(std::move(options)) {}

QwenModelInstaller::~QwenModelInstaller() { cancel(); }

bool QwenModelInstaller::isInstalling() const {
  std::lock_guard lock(lock_);
  return running_;
}

void QwenModelInstaller::cancel() {
  std::shared_ptr<BoundedModelDownload> task;
  {
    std::lock_guard lock(lock_);
    // The flag is set and the task copied under one lock. runInstall tests the flag and publishes
    // the task under the same lock, so a cancel either finds the download or is seen before it
    // starts.
    cancelled_ = true;
    task = task_;
  }
  if (task) task->cancel();
}

bool QwenModelInstaller::install(Progress progress, Done done) {
  {
    std::lock_guard lock(lock_);
    if (running_ || removing_) return false;
    // Set before the work is queued, so a second install or a removal is refused even while this
    // one is still waiting. Clearing cancelled_ means a cancel made while idle does not affect it.
    running_ = true;
    cancelled_ = false;
    ++generation_;
  }
  queue_.async([this, progress = std::move(progress), done = std::move(done)] {
    bool installed = false;
    try {
      installed = runInstall(progress);
    } catch (const std::exception&) {
      installed = false;
    }
    {
      std::lock_guard lock(lock_);
      // Cleared before done is called, so done may start another install or a removal.
      running_ = false;
      task_.reset();
    }
    if (done) done(installed);
  });
  return true;
}

bool QwenModelInstaller::runInstall(const Progress& progress) {
  // Nothing is asked of the network for a table that could never verify.
  if (!catalog_.complete() || options_.baseUrl.empty()) return false;
  const QUrl base(QString::fromStdString(options_.baseUrl));
  if (!base.isValid() || !cloud::isSafeTransport(base) || !network_) return false;

  Chain chain = openChain(catalog_.home(),
                          {".quendrile", "models", catalog_.name(), catalog_.revision()}, true);
  if (!chain) return false;
  const int folder = chain.folder.get();
  const std::string receipt(QwenModelCatalog::receiptName);
  const std::string receiptTemporary = receipt + ".tmp";

  std::string part;  // the partial file of the current download, if any
  // Returns false so each error path can clean up and leave in one statement. In an older folder
  // the files already renamed into place survive, and the next install can keep them.
  const auto fail = [&] {
    if (!part.empty()) removeTree(folder, part);
    removeTree(folder, receiptTemporary);
    // A folder this install made goes again; an older one stays for a later repair.
    if (chain.createdLast && chain.parent) removeTree(chain.parent.get(), catalog_.revision());
    return false;
  };
  const auto cancelled = [this] {
    std::lock_guard lock(lock_);
    return cancelled_;
  };

  // The old receipt goes first: from here on the folder is not ready until the end.
  if (!removeTree(folder, receipt) || !removeTree(folder, receiptTemporary)) return fail();
  for (const QwenModelFile& file : catalog_.files()) {
    if (!removeTree(folder, file.name + ".part")) return fail();
  }

  const std::int64_t total = catalog_.totalBytes();
  std::mutex pacing;
  ProgressPacer pacer(options_.progressInterval);
  // The mutex covers only the pacer; progress itself is called after it is released.
  const auto report = [&](std::int64_t received) {
    if (!progress) return;
    {
      std::lock_guard lock(pacing);
      if (!pacer.due(std::chrono::steady_clock::now())) return;
    }
    progress(received, total);
  };

  std::int64_t received = 0;
  for (const QwenModelFile& file : catalog_.files()) {
    if (cancelled()) return fail();
    // A file already in place from an earlier install is kept when it verifies.
    if (verifyAt(folder, file)) {
      received += file.bytes;
      report(received);
      continue;
    }
    part = file.name + ".part";
    Fd fd = createExclusive(folder, part);
    if (!fd) return fail();
    // Bytes of a single file are turned into a running total. With files of 100 and 50 bytes, 20
    // bytes into the second is reported as 120 of 150.
    const std::int64_t before = received;
    // The address is joined as plain text, so baseUrl has to end with its separator.
    auto download = std::make_shared<BoundedModelDownload>(
        network_, QUrl(QString::fromStdString(options_.baseUrl + file.name)), file, fd.get(),
        options_.limits, [&report, before](std::int64_t bytes) { report(before + bytes); });
    {
      std::lock_guard lock(lock_);
      if (cancelled_) return fail();
      task_ = download;
    }
    download->start();
    download->wait();
    {
      std::lock_guard lock(lock_);
      task_.reset();
    }
    const bool good = download->good();
    download.reset();
    // The data is synced before the rename, so the final name is not given to contents still
    // waiting to be written.
    if (!good || !syncAndClose(std::move(fd))) return fail();
    if (::renameat(folder, part.c_str(), folder, file.name.c_str()) != 0) return fail();
    // The partial name no longer exists after the rename, so fail has nothing of this file to
    // remove.
    part.clear();
    received += file.bytes;
  }
  // Catches a cancel that arrived during the last file. Later ones no longer change the result.
  if (cancelled()) return fail();

  // The receipt last, so the folder is ready only once every file is in place.
  {
    // Written under a temporary name, synced and then renamed, so a half-written receipt never
    // appears under the real name.
    Fd fd = createExclusive(folder, receiptTemporary);
    if (!fd || !writeWhole(fd.get(), catalog_.receiptText()) || !syncAndClose(std::move(fd))) {
      return fail();
    }
  }
  if (::renameat(folder, receiptTemporary.c_str(), folder, receipt.c_str()) != 0) return fail();
  ::fsync(folder);
  // Bypasses the pacer, which might otherwise swallow the final report.
  if (progress) progress(received, total);
  return true;
}

// Opens the chain only as far as the name folder, because the revision folder is removed from its
// parent. A folder that is already absent counts as success; a symbolic link in its place is left
// alone and gives false.
bool QwenModelInstaller::remove() {
  {
    std::lock_guard lock(lock_);
    if (running_ || removing_) return false;
    // The removal runs without lock_, so this flag is what keeps an install from starting
    // meanwhile.
    removing_ = true;
  }
  bool removed = false;
  const Chain chain = openChain(catalog_.home(), {".quendrile", "models", catalog_.name()}, false);
  if (chain) {
    struct stat info {};
    const std::string& revision = catalog_.revision();
    if (::fstatat(chain.folder.get(), revision.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      removed = errno == ENOENT;
    } else if (!S_ISLNK(info.st_mode)) {
      removed = removeTree(chain.folder.get(), revision);
    }
  } else {
    removed = chain.missing;  // nothing installed
  }
  {
    std::lock_guard lock(lock_);
    removing_ = false;
  }
  return removed;
}

bool QwenModelInstaller::folderExists() const {
  // The link itself is examined, so a dangling link counts as existing. If the status cannot be
  // read, the answer is false.
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(catalog_.modelDirectory(), error));
}

}  // namespace quendrile::dictation
