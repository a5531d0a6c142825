#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <coroutine>
#include <deque>
#include <utility>

#include "interface/native/model_source.h"

namespace quendrile::native {

namespace {

using Events = ModelSourceEvents;
using Event = ModelSource::Event;

// What the reply has delivered and the download has not read yet. The awaiting coroutine
// holds it too, so a source destroyed meanwhile leaves it intact.
struct Inbox {
  std::deque<Event> events;
  std::optional<Event> last;  // End or a Failure, once it came
  std::coroutine_handle<> waiting;

  void push(Event event) {
    if (last) return;
    if (!std::holds_alternative<Events::Head>(event) &&
        !std::holds_alternative<Events::Chunk>(event)) {
      last = event;
    }
    events.push_back(std::move(event));
    // The waiting download resumes from the event loop, never inside the reply's own signal.
    if (waiting) {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [handle = std::exchange(waiting, {})] { handle.resume(); },
          Qt::QueuedConnection);
    }
  }
};

// Holds the inbox by plain pointer: the awaiting frame keeps it alive (and a temporary with a
// destructor inside a co_await expression trips GCC 12).
struct Arrival {
  Inbox* inbox;
  bool await_ready() const noexcept { return !inbox->events.empty(); }
  void await_suspend(std::coroutine_handle<> handle) noexcept { inbox->waiting = handle; }
  void await_resume() const noexcept {}
};

QCoro::Task<Event> nextOf(std::shared_ptr<Inbox> inbox) {
  if (inbox->events.empty() && inbox->last) co_return *inbox->last;
  co_await Arrival{inbox.get()};
  Event event = std::move(inbox->events.front());
  inbox->events.pop_front();
  co_return event;
}

class NetworkModelSource final : public ModelSource {
 public:
  ~NetworkModelSource() override { abort(); }

  void start(const QUrl& url) override {
    QNetworkRequest request(url);
    // The length counted and checked is the length sent: no transparent decompression.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    reply_ = manager_.get(request);
    QObject::connect(reply_, &QNetworkReply::redirected, reply_, [this](const QUrl& target) {
      if (target.scheme() == QLatin1String("https")) {
        Q_EMIT reply_->redirectAllowed();
      } else {
        inbox_->push(Events::Failure::insecureRedirect);
        drop();
      }
    });
    QObject::connect(reply_, &QNetworkReply::readyRead, reply_, [this] {
      sendHead();
      inbox_->push(Events::Chunk{reply_->readAll()});
    });
    QObject::connect(reply_, &QNetworkReply::finished, reply_, [this] { finish(); });
  }

  QCoro::Task<Event> next() override { return nextOf(inbox_); }

  void abort() override {
    inbox_->push(Events::Failure::aborted);
    drop();
  }

 private:
  void sendHead() {
    if (headSent_) return;
    headSent_ = true;
    Events::Head head;
    head.status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid()) head.contentLength = length.toLongLong();
    inbox_->push(head);
  }

  void finish() {
    const QNetworkReply::NetworkError error = reply_->error();
    if (error == QNetworkReply::NoError) {
      sendHead();
      const QByteArray rest = reply_->readAll();
      if (!rest.isEmpty()) inbox_->push(Events::Chunk{rest});
      inbox_->push(Events::End{});
    } else {
      // A server that answered with an error status gets its status read; a failure of the
      // network (also while following a redirect) is a connection failure.
      const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      const bool answered = error >= QNetworkReply::ContentAccessDenied && status >= 400;
      if (answered) sendHead();
      inbox_->push(Events::Failure::connection);
    }
    drop();
  }

  // Lets go of the reply; it is deleted from the event loop, outside its own signals.
  void drop() {
    if (!reply_) return;
    QNetworkReply* reply = std::exchange(reply_, nullptr);
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    if (!reply->isFinished()) reply->abort();
    reply->deleteLater();
  }

  QNetworkAccessManager manager_;
  QPointer<QNetworkReply> reply_;
  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
  bool headSent_ = false;
};

}  // namespace

std::unique_ptr<ModelSource> makeNetworkModelSource() {
  return std::make_unique<NetworkModelSource>();
}

}  // namespace quendrile::native
