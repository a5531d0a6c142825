/*
 * Sends one HTTP request per call and turns however it ends into one CloudReply: a status with its
 * body, or a failure. CloudHttp::send turns a request away early or wires the reply's signals and
 * two timers to a shared Exchange, then waits on its future. The timers, a cancel and the size
 * checks during the transfer go through Exchange::abort, which makes the reply finish and so runs
 * finish(); that judges the outcome and calls Exchange::end. A body cut at the cap goes to end
 * directly. The future is completed in end, guarded so that it happens once.
 */
#include "interface/state/cloud/cloud_http.h"

#include <qcoro/qcorofuture.h>

#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QTimer>
#include <memory>

#include "platform/network/safe_transport.h"

namespace quendrile::cloud {

namespace {

// One exchange: its client, reply and timers, released together when it ends.
struct Exchange {
  QPromise<CloudReply> promise;
  QNetworkAccessManager* manager = nullptr;
  QNetworkReply* reply = nullptr;
  QByteArray body;
  // Set before the reply is aborted, so that finish() can tell a limit or a cancel from a lost
  // connection. The first reason stays.
  std::optional<CloudFailure> abortedFor;
  bool ended = false;

  void abort(CloudFailure why) {
    if (ended || abortedFor) return;
    abortedFor = why;
    reply->abort();  // finished follows at once
  }

  // The handlers are disconnected before the abort, because aborting an unfinished reply emits
  // finished and would run finish() in the middle of this call.
  void end(CloudReply result) {
    if (ended) return;
    ended = true;
    reply->disconnect();
    if (!reply->isFinished()) reply->abort();
    // The client and everything it owns (reply, timers) go once the current signal returns.
    manager->deleteLater();
    promise.addResult(std::move(result));
    promise.finish();
  }
};

void finish(const std::shared_ptr<Exchange>& exchange, const CloudLimits& limits) {
  QNetworkReply* reply = exchange->reply;
  CloudReply result;
  // The recorded reason outranks whatever the reply holds: a deadline that strikes halfway through
  // a 200 is still a deadline.
  if (exchange->abortedFor) {
    result.failure = exchange->abortedFor;
    exchange->end(std::move(result));
    return;
  }
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) {
    result.failure = reply->error() == QNetworkReply::NoError ? CloudFailure::noStatus
                                                              : CloudFailure::connection;
    exchange->end(std::move(result));
    return;
  }
  // Takes the bytes no readyRead has fetched yet, which is why the cap is checked again here.
  exchange->body += reply->readAll();
  if (exchange->body.size() > limits.bodyCap && !limits.keepFirstBytes) {
    result.failure = CloudFailure::tooLarge;
  } else if (reply->error() != QNetworkReply::NoError && status.toInt() < 400 &&
             reply->error() < QNetworkReply::ContentAccessDenied) {
    // The connection dropped in the middle of an answer that was not an error status.
    result.failure = CloudFailure::connection;
  } else {
    // Statuses from 400 up arrive here although Qt reports them as errors: a 422 is an answer with
    // its body.
    result.status = status.toInt();
    result.body = std::move(exchange->body);
    if (result.body.size() > limits.bodyCap) result.body.truncate(limits.bodyCap);
  }
  exchange->end(std::move(result));
}

}  // namespace

QCoro::Task<CloudReply> CloudHttp::send(CloudRequest request) const {
  if (!platform::isSafeAddress(request.url)) {
    CloudReply refused;
    refused.failure = CloudFailure::insecureAddress;
    co_return refused;
  }
  if (request.cancel && request.cancel->cancelled()) {
    CloudReply cancelled;
    cancelled.failure = CloudFailure::cancelled;
    co_return cancelled;
  }
  const CloudLimits limits = limits_;
  auto exchange = std::make_shared<Exchange>();
  exchange->promise.start();
  QFuture<CloudReply> future = exchange->promise.future();

  exchange->manager = new QNetworkAccessManager;
  QNetworkRequest outgoing(request.url);
  // Only request.url went through isSafeAddress, so a redirect is not followed to another address;
  // a 302 comes back as the answer.
  outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                        QNetworkRequest::ManualRedirectPolicy);
  outgoing.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  for (const auto& [name, value] : request.headers) outgoing.setRawHeader(name, value);
  exchange->reply = exchange->manager->sendCustomRequest(outgoing, request.method, request.body);
  QNetworkReply* reply = exchange->reply;

  // Both timers are children of the manager and go with it. This one stops at the sent request or
  // the first headers, while the deadline runs on through the whole body.
  auto* connectTimer = new QTimer(exchange->manager);
  connectTimer->setSingleShot(true);
  QObject::connect(connectTimer, &QTimer::timeout, reply,
                   [exchange] { exchange->abort(CloudFailure::connectLimit); });
  connectTimer->start(limits.connect);
  auto* deadline = new QTimer(exchange->manager);
  deadline->setSingleShot(true);
  QObject::connect(deadline, &QTimer::timeout, reply,
                   [exchange] { exchange->abort(CloudFailure::deadline); });
  deadline->start(limits.deadline);

  QObject::connect(reply, &QNetworkReply::requestSent, connectTimer, &QTimer::stop);
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [exchange, limits, connectTimer] {
    connectTimer->stop();
    const QVariant length = exchange->reply->header(QNetworkRequest::ContentLengthHeader);
    // A declared length over the cap ends the exchange before the body is read; an undeclared one
    // is caught by counting in readyRead.
    if (!limits.keepFirstBytes && length.isValid() && length.toLongLong() > limits.bodyCap) {
      exchange->abort(CloudFailure::tooLarge);
    }
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [exchange, limits] {
    exchange->body += exchange->reply->readAll();
    if (exchange->body.size() <= limits.bodyCap) return;
    if (!limits.keepFirstBytes) {
      exchange->abort(CloudFailure::tooLarge);
      return;
    }
    // Enough has arrived: the answer is what was read, and the rest is never fetched.
    CloudReply kept;
    kept.status = exchange->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // With a cap of 100 and 105 bytes read, the first 100 are kept.
    kept.body = exchange->body.left(limits.bodyCap);
    exchange->end(std::move(kept));
  });
  QObject::connect(reply, &QNetworkReply::finished, reply,
                   [exchange, limits] { finish(exchange, limits); });
  if (request.cancel) {
    // Held weakly: a cancel after the end finds nothing to abort.
    std::weak_ptr<Exchange> running = exchange;
    // There is room for one callback, so a CloudCancel serves one running request at a time.
    request.cancel->abort_ = [running] {
      if (auto held = running.lock()) held->abort(CloudFailure::cancelled);
    };
  }

  std::shared_ptr<CloudCancel> cancel = request.cancel;
  CloudReply result = co_await future;
  if (cancel) cancel->abort_ = nullptr;
  co_return result;
}

// Accepts 1 to 80 lower-case ASCII letters, digits and underscores: "rate_limited" passes,
// "Rate-limit" fails at its first letter.
bool isServerCode(std::string_view text) {
  if (text.empty() || text.size() > 80) return false;
  for (const char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

}  // namespace quendrile::cloud
