// The web side of the model download: one GET whose response head, body chunks and end arrive
// as events the download awaits in order. The real source runs on QtNetwork.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QUrl>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

namespace quendrile::native {

struct ModelSourceEvents {
  // The final response's head (after any redirects followed).
  struct Head {
    int status = 0;
    std::optional<std::int64_t> contentLength;  // as declared; none when absent
  };
  struct Chunk {
    QByteArray bytes;
  };
  struct End {};
  enum class Failure {
    connection,        // the connection failed or broke off
    insecureRedirect,  // a redirect to an address that is not https was refused
    aborted,           // abort() was called
  };
  using Event = std::variant<Head, Chunk, End, Failure>;
};

// Lives on the interface thread. Events come in this order: Head, Chunks, End; a Failure may
// come instead of any of them and is the last. After End or a Failure, `next` answers that
// same last event again.
class ModelSource {
 public:
  using Event = ModelSourceEvents::Event;
  virtual ~ModelSource() = default;

  // Sends the GET. Redirects are followed only to https addresses.
  virtual void start(const QUrl& url) = 0;
  // The next event, waiting for it when none has come yet.
  virtual QCoro::Task<Event> next() = 0;
  // Drops the transfer at once; a waiting `next` answers Failure::aborted.
  virtual void abort() = 0;
};

// The source over its own QNetworkAccessManager: no time-out, no content decoding (the bytes
// counted are the bytes sent), redirects only to https.
std::unique_ptr<ModelSource> makeNetworkModelSource();

}  // namespace quendrile::native
