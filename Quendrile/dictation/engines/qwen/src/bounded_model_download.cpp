/*
 * Fetches one file on the network thread while other threads start, cancel, wait and read the
 * outcome. start() posts the request, the reply's signals check the answer and hand each piece to
 * take(), and finish() settles the verdict once and wakes the waiters. The flags and byte count
 * that threads share are guarded by the mutex, while the hasher and Qt objects belong to the
 * network thread. Waiting on that thread would block the very work that ends the wait.
 */
#include "Quendrile/dictation/engines/qwen/bounded_model_download.h"

#include <unistd.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <cerrno>

#include "Quendrile/dictation/cloud/relay_address.h"
#include "platform/dispatch/qt_work_thread.h"

namespace quendrile::dictation {

// The Qt objects of one transfer; touched on the network thread only.
struct BoundedModelDownload::Network {
  // Both are null before the request is made and again once it has finished, so a late cancel
  // finds nothing to abort.
  QNetworkAccessManager* manager = nullptr;
  QNetworkReply* reply = nullptr;
};

namespace {

// A short write goes on from where it stopped and an interrupted one is retried; a result of 0
// counts as failure, or the loop might never end.
bool writeAll(int fd, const char* data, std::int64_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, static_cast<std::size_t>(length));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    length -= written;
  }
  return true;
}

bool isRedirect(const QNetworkReply& reply) {
  return !reply.attribute(QNetworkRequest::RedirectionTargetAttribute).isNull();
}

}  // namespace

BoundedModelDownload::BoundedModelDownload(std::shared_ptr<dispatch::QtWorkThread> thread, QUrl url,
                                           QwenModelFile file, int fd, DownloadLimits limits,
                                           Progress progress)
    : thread_(std::move(thread)),
      url_(std::move(url)),
      file_(std::move(file)),
      fd_(fd),
      limits_(limits),
      progress_(std::move(progress)),
      network_(std::make_shared<Network>()) {}

BoundedModelDownload::~BoundedModelDownload() {
  bool started = false;
  {
    std::lock_guard lock(mutex_);
    started = started_;
  }
  // Without start() nothing would ever set finished_, so waiting here would hang.
  if (!started) return;
  cancel();
  wait();
}

bool BoundedModelDownload::followsRedirect(const QUrl& target) {
  return target.isValid() && target.scheme() == "https";
}

bool BoundedModelDownload::acceptsResponse(int status, const QUrl& finalUrl,
                                           std::optional<std::int64_t> length, std::int64_t size) {
  // A shorter or absent length passes here and is settled by finish(). For a size of 1000, an
  // announced 1001 is refused at once, while 900 is downloaded and then fails the size comparison.
  return status == 200 && cloud::isSafeTransport(finalUrl) && (!length || *length <= size);
}

void BoundedModelDownload::start() {
  {
    std::lock_guard lock(mutex_);
    if (started_) return;
    started_ = true;
  }
  // Capturing `this` holds because the destructor waits for finish(), which every path of this
  // task reaches.
  thread_->post([this, network = network_] {
    bool cancelled = false;
    {
      std::lock_guard lock(mutex_);
      cancelled = cancelled_;
    }
    if (cancelled || !cloud::isSafeTransport(url_)) return finish(true);

    network->manager = new QNetworkAccessManager();
    QNetworkRequest request(url_);
    // Under this policy Qt holds each redirect until redirectAllowed() is emitted, which lets
    // followsRedirect() decide first.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // The bytes counted are the bytes the server sends.
    request.setRawHeader("Accept-Encoding", "identity");
    // Qt restarts this timer whenever bytes move, so it limits silence and not the whole duration;
    // 0 would switch it off.
    request.setTransferTimeout(static_cast<int>(limits_.stall.count()));
    QNetworkReply* reply = network->manager->get(request);
    network->reply = reply;

    // Checks the answer once, when its head is final; false when the transfer must stop.
    auto checked = [this, reply] {
      std::lock_guard lock(mutex_);
      if (!responseChecked_) {
        responseChecked_ = true;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        accepted_ = acceptsResponse(
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->url(),
            length.isValid() ? std::optional<std::int64_t>(length.toLongLong()) : std::nullopt,
            file_.bytes);
      }
      return accepted_;
    };
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
      if (followsRedirect(target)) {
        Q_EMIT reply->redirectAllowed();
      } else {
        reply->abort();
      }
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, checked] {
      if (isRedirect(*reply)) return;  // decided by `redirected`
      if (!checked()) reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, reply, checked] {
      // The body of a redirect being followed is not the file.
      if (isRedirect(*reply)) return static_cast<void>(reply->readAll());
      // Checked before reading, so no byte of a refused answer reaches the descriptor.
      if (!checked()) return reply->abort();
      const QByteArray piece = reply->readAll();
      if (!take(piece.constData(), piece.size())) reply->abort();
    });
    // Qt emits this after abort() too, so refused, cancelled and complete transfers all end here.
    // The objects are deleted later because the reply is still emitting its signal.
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, network, checked] {
      const bool transportError = reply->error() != QNetworkReply::NoError;
      if (!transportError) checked();
      network->reply = nullptr;
      reply->deleteLater();
      network->manager->deleteLater();
      network->manager = nullptr;
      finish(transportError);  // the last use of `this`
    });
  });
}

bool BoundedModelDownload::take(const char* data, std::int64_t length) {
  std::int64_t bytes = 0;
  {
    std::lock_guard lock(mutex_);
    // Tested before writing, so the file never outgrows its entry: with 900 of 1000 bytes
    // received, a piece of 100 passes and one of 101 stops the transfer.
    if (!accepted_ || cancelled_ || bytes_ + length > file_.bytes) return false;
    bytes = bytes_;
  }
  if (length == 0) return true;
  // Disk and hash work runs without the lock, so cancel() and bytes() need not wait for it. The
  // count read above stays valid because only the network thread changes it.
  if (!writeAll(fd_, data, length)) return false;
  hasher_.update({data, static_cast<std::size_t>(length)});
  {
    std::lock_guard lock(mutex_);
    bytes_ = bytes + length;
    bytes = bytes_;
  }
  // Called without the lock, so the callback may itself call bytes() or cancel().
  if (progress_) progress_(bytes);
  return true;
}

void BoundedModelDownload::finish(bool transportError) {
  const std::string digest = hasher_.finish_hex();
  {
    std::lock_guard lock(mutex_);
    // A cancel that arrives after the last byte but before this point still makes the result bad;
    // one after it changes nothing. An entry without a well-formed digest can't succeed, whatever
    // was received.
    good_ = !transportError && !cancelled_ && accepted_ && bytes_ == file_.bytes &&
            note::local_recording::is_sha256_hex(file_.sha256) && digest == file_.sha256;
    finished_ = true;
    // Signalled under the lock: a waiter may destroy this object as soon as it sees the end,
    // so nothing here may touch it once the lock is released.
    finishedSignal_.notify_all();
  }
}

void BoundedModelDownload::cancel() {
  {
    std::lock_guard lock(mutex_);
    if (cancelled_ || finished_) return;
    cancelled_ = true;
    // The task that start() posts later will see cancelled_ and finish without sending.
    if (!started_) return;
  }
  // Holds the Network and not `this`, since the download may be destroyed before this runs. If it
  // runs ahead of the starting task, the reply is still null and that task sees cancelled_
  // instead.
  thread_->post([network = network_] {
    if (network->reply) network->reply->abort();
  });
}

bool BoundedModelDownload::wait(std::optional<std::chrono::milliseconds> limit) {
  std::unique_lock lock(mutex_);
  if (!limit) {
    // The predicate covers both a finish that came before the wait and a spurious wake-up.
    finishedSignal_.wait(lock, [this] { return finished_; });
    return true;
  }
  return finishedSignal_.wait_for(lock, *limit, [this] { return finished_; });
}

bool BoundedModelDownload::isFinished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

bool BoundedModelDownload::good() const {
  std::lock_guard lock(mutex_);
  return good_;
}

std::int64_t BoundedModelDownload::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace quendrile::dictation
