/*
 * Shows a file in the desktop's file manager through D-Bus and falls back to running xdg-open on
 * its folder. revealFile joins the two: it asks the file manager first and opens the folder only
 * when that call fails. Results come through the `done` callback, which may be empty. The waiting
 * is done by Qt's event loop, so an application object must exist.
 */
#include "Quendrile/app/file_manager.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process/child_process.h"

extern char** environ;

namespace quendrile::app {

namespace {

// One run of the folder opener: answers once (its exit, or its settling time), then stays until
// the opener has exited so that it is reaped; the application's end kills one still running.
class OpenerRun final : public QObject {
 public:
  OpenerRun(platform::process::Child child, std::function<void(bool)> done, int settleMs)
      : QObject(QCoreApplication::instance()), child_(std::move(child)), done_(std::move(done)) {
    exited_ = new QSocketNotifier(child_.pidfd(), QSocketNotifier::Read, this);
    // A pidfd becomes readable when its process ends; tryWait then collects the status. Without a
    // status there is nothing to report yet, and the notifier stays active.
    connect(exited_, &QSocketNotifier::activated, this, [this] {
      const std::optional<int> status = child_.tryWait();
      if (!status) return;
      // The descriptor stays readable after the exit, so the notifier would fire again before the
      // deferred deletion.
      exited_->setEnabled(false);
      answer(*status == 0);
      deleteLater();
    });
    // An opener still running after this time counts as successful. Exit status 3 before it gives
    // false; the same status after it changes nothing, since the answer has been given.
    QTimer::singleShot(settleMs, this, [this] { answer(true); });
  }

 private:
  // The callback is taken out of the member before it is called, so a second answer, even one made
  // from inside the callback, does nothing.
  void answer(bool opened) {
    if (!done_) return;
    auto done = std::move(done_);
    done_ = nullptr;
    done(opened);
  }

  platform::process::Child child_;
  std::function<void(bool)> done_;
  QSocketNotifier* exited_ = nullptr;
};

}  // namespace

void showInFileManager(const std::filesystem::path& file, std::function<void(bool)> done,
                       const QDBusConnection& bus, int timeoutMs) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  const QString uri = QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(
      QUrl::FullyEncoded);
  call << QStringList{uri} << QString();
  // Without a connection the answer is given at once, before this function returns.
  if (!bus.isConnected()) {
    if (done) done(false);
    return;
  }
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs));
  // The watcher deletes itself after answering. An error reply, including a timeout, gives false
  // and so triggers the fallback in revealFile.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                     if (done) done(!finished->isError());
                     finished->deleteLater();
                   });
}

// Returns the first executable xdg-open on PATH, or an empty path, which openFolder treats as a
// failure.
std::filesystem::path defaultFolderOpener() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // Empty and relative entries depend on the working directory and are skipped: with
    // ":bin:/usr/bin" only /usr/bin is searched.
    if (folder.empty() || folder.front() != '/') continue;
    const std::filesystem::path candidate = std::filesystem::path(folder) / "xdg-open";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

void openFolder(const std::filesystem::path& folder, std::function<void(bool)> done,
                const std::filesystem::path& opener, int settleMs) {
  const auto fail = [&done] {
    // Answered from the event loop, as every other answer.
    QTimer::singleShot(0, QCoreApplication::instance(), [done = std::move(done)] {
      if (done) done(false);
    });
  };
  if (opener.empty()) return fail();
  platform::process::SpawnOptions options;
  options.argv = {opener.string(), folder.string()};
  // Hands on this process's whole environment, where the opener finds the desktop session's
  // variables.
  for (char** each = environ; each != nullptr && *each != nullptr; ++each) {
    options.environment.emplace_back(*each);
  }
  try {
    // Not a leak: the run is a child of the application object and deletes itself once the opener
    // has exited.
    new OpenerRun(platform::process::Child::spawn(options), std::move(done), settleMs);
  } catch (const std::exception&) {
    fail();
  }
}

void revealFile(const std::filesystem::path& file, std::function<void(bool)> done,
                const QDBusConnection& bus) {
  showInFileManager(
      file,
      [folder = file.parent_path(), done = std::move(done)](bool answered) {
        if (answered) {
          if (done) done(true);
          return;
        }
        openFolder(folder, done);
      },
      bus);
}

}  // namespace quendrile::app
