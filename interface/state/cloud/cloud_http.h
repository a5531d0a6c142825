// The one HTTP request layer of the interface's cloud clients: https (plain http only to this
// machine), no redirects, a body cap, a connection limit and an overall deadline, with a fresh
// client per request that is aborted and released on every path.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quendrile::cloud {

struct CloudLimits {
  // From the start of the request until it has been written to a connected socket.
  std::chrono::milliseconds connect{10'000};
  // The whole exchange, from the start until the last byte of the answer.
  std::chrono::milliseconds deadline{30'000};
  // The largest answer body read; one byte more fails the request.
  std::int64_t bodyCap = 1024 * 1024;
  // Instead of failing, a body over the cap stops the reading: the answer is the status and the
  // first `bodyCap` bytes of the body.
  bool keepFirstBytes = false;
};

// Lets its holder end requests in flight: cancel() aborts the request it was given to (no
// answer, failure `cancelled`), and a request given an already cancelled one is not sent.
class CloudCancel {
 public:
  void cancel() {
    cancelled_ = true;
    if (abort_) std::exchange(abort_, nullptr)();
  }
  bool cancelled() const { return cancelled_; }

 private:
  friend class CloudHttp;
  bool cancelled_ = false;
  std::function<void()> abort_;
};

struct CloudRequest {
  QByteArray method = "POST";
  QUrl url;
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
  // Optional: how the sender aborts the request while it runs.
  std::shared_ptr<CloudCancel> cancel;
};

// Why a request has no answer.
enum class CloudFailure {
  insecureAddress,  // refused before sending: not https, or plain http to another machine
  connection,       // the connection failed or dropped
  connectLimit,     // not connected and sent within the connection limit
  deadline,         // the whole exchange took longer than the deadline
  tooLarge,         // the body (or its declared length) is over the cap
  noStatus,         // an answer without an HTTP status
  cancelled,        // the sender cancelled it (CloudRequest::cancel)
};

struct CloudReply {
  std::optional<CloudFailure> failure;  // set: no answer
  int status = 0;
  QByteArray body;

  bool answered() const { return !failure.has_value(); }
};

// Whether a refused answer's "error" or "code" text is a code of the service's own that may be
// passed on: ^[a-z0-9_]{1,80}$.
bool isServerCode(std::string_view text);

class CloudHttp {
 public:
  explicit CloudHttp(CloudLimits limits = {}) : limits_(limits) {}

  const CloudLimits& limits() const { return limits_; }

  // Sends the request and answers its status and body, or why there is none. A redirect is an
  // answer like any other status; it is never followed. Needs a Qt event loop.
  QCoro::Task<CloudReply> send(CloudRequest request) const;

 private:
  CloudLimits limits_;
};

}  // namespace quendrile::cloud
