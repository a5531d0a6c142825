/*
 * Plays the cloud for the tests: a WebSocket relay and a small HTTP server, each listening on a
 * loopback port. Their Qt objects are created, used and deleted on the server's thread_, while the
 * scripted answers and the record of what clients sent are guarded by mutex_. A test sets the
 * script before the client acts; the handlers record each event, signal changed_ and then send the
 * scripted reply. waitFor and waitForRequests sleep on that signal.
 */
#include "Quendrile/dictation/cloud/tests/loopback_servers.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>

namespace quendrile::dictation::cloud::testing {

void ensureCoreApplication() {
  // Qt allows one application object per process, so an existing one is kept.
  if (QCoreApplication::instance() != nullptr) return;
  // QCoreApplication holds on to argc and argv for its whole life, so they are static like the
  // object itself.
  static int argc = 1;
  static char name[] = "dictation_cloud_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// Calls done with the mutex held, so done must not lock it again. The result is what done last
// returned; false means the time ran out.
bool waitUntil(std::mutex& mutex, std::condition_variable& changed,
               const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex);
  return changed.wait_for(lock, timeout, done);
}

// --- LoopbackRelay ---

LoopbackRelay::LoopbackRelay() {
  thread_.run([this] {
    server_ = new QWebSocketServer(QStringLiteral("relay"), QWebSocketServer::NonSecureMode);
    // Port 0 lets the system pick a free port, so test processes running side by side don't
    // collide. The number is known only after listen.
    server_->listen(QHostAddress::LocalHost, 0);
    port_ = server_->serverPort();
    QObject::connect(server_, &QWebSocketServer::newConnection, server_, [this] { accept(); });
  });
}

LoopbackRelay::~LoopbackRelay() {
  thread_.run([this] {
    for (QWebSocket* socket : sockets_) {
      // Without this, abort would run the disconnected handler and write to streams_ during
      // teardown.
      QObject::disconnect(socket, nullptr, nullptr, nullptr);
      socket->abort();
      delete socket;
    }
    delete server_;
  });
}

std::string LoopbackRelay::address() const {
  // The scheme is http because the client takes the relay's HTTP address and turns it into ws
  // itself.
  return "http://127.0.0.1:" + std::to_string(port_) + "/relay";
}

void LoopbackRelay::sayOnConnect(std::vector<Say> messages) {
  std::lock_guard lock(mutex_);
  onConnect_ = std::move(messages);
}

void LoopbackRelay::sayAfterAudio(int frames, std::vector<Say> messages) {
  std::lock_guard lock(mutex_);
  afterFrames_ = frames;
  afterAudio_ = std::move(messages);
}

void LoopbackRelay::sayOnEnd(std::vector<Say> messages) {
  std::lock_guard lock(mutex_);
  onEnd_ = std::move(messages);
}

void LoopbackRelay::say(const std::string& message, bool binary) {
  thread_.run([this, message, binary] {
    // Before a client has connected, the message is dropped. Otherwise it goes to the newest
    // socket, since accept appends.
    if (sockets_.empty()) return;
    if (binary) {
      sockets_.back()->sendBinaryMessage(QByteArray::fromStdString(message));
    } else {
      sockets_.back()->sendTextMessage(QString::fromStdString(message));
    }
  });
}

void LoopbackRelay::drop() {
  thread_.run([this] {
    // abort skips the closing handshake, so the client sees a lost connection rather than an
    // orderly close.
    if (!sockets_.empty()) sockets_.back()->abort();
  });
}

std::vector<LoopbackRelay::Stream> LoopbackRelay::streams() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller can read it without the lock while the handlers go on recording.
  return streams_;
}

// done runs under mutex_, so it must use the list it is given; calling streams() inside it would
// lock the mutex a second time.
bool LoopbackRelay::waitFor(const std::function<bool(const std::vector<Stream>&)>& done,
                            std::chrono::milliseconds timeout) {
  return waitUntil(
      mutex_, changed_, [&] { return done(streams_); }, timeout);
}

void LoopbackRelay::speak(QWebSocket* socket, const std::vector<Say>& messages) {
  std::chrono::milliseconds at{0};
  for (const Say& say : messages) {
    // Delays add up along the list: 100 ms and then 50 ms send the messages at 100 and 150 ms.
    at += say.after;
    QTimer::singleShot(at, socket, [socket, message = say.message] {
      // The client may have closed while the message was waiting for its time.
      if (socket->state() != QAbstractSocket::ConnectedState) return;
      socket->sendTextMessage(QString::fromStdString(message));
    });
  }
}

void LoopbackRelay::accept() {
  // Several clients may be waiting by the time the signal is handled, so the queue is emptied.
  while (QWebSocket* socket = server_->nextPendingConnection()) {
    sockets_.push_back(socket);
    std::size_t index = 0;
    std::vector<Say> greeting;
    {
      std::lock_guard lock(mutex_);
      // Handlers keep the index and not a reference, because a later connection can make streams_
      // reallocate. Entries are not removed in this file, so the index stays right.
      index = streams_.size();
      Stream stream;
      stream.url = socket->requestUrl();
      stream.authorization = socket->request().rawHeader("Authorization");
      streams_.push_back(std::move(stream));
      greeting = onConnect_;
    }
    changed_.notify_all();
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                     [this, socket, index](const QByteArray& frame) {
                       std::vector<Say> reply;
                       {
                         std::lock_guard lock(mutex_);
                         auto& audio = streams_[index].audio;
                         audio.push_back(frame);
                         // Tested for equality, so the reply goes out once, at that frame, and not
                         // again for the ones after it.
                         if (static_cast<int>(audio.size()) == afterFrames_) reply = afterAudio_;
                       }
                       changed_.notify_all();
                       speak(socket, reply);
                     });
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                     [this, socket, index](const QString& text) {
                       std::vector<Say> reply;
                       {
                         std::lock_guard lock(mutex_);
                         streams_[index].texts.push_back(text.toStdString());
                         // Only this exact text triggers the scripted end; other texts are
                         // recorded without a reply.
                         if (text == QLatin1String(R"({"t":"end"})")) reply = onEnd_;
                       }
                       changed_.notify_all();
                       speak(socket, reply);
                     });
    QObject::connect(socket, &QWebSocket::disconnected, socket, [this, socket, index] {
      {
        std::lock_guard lock(mutex_);
        streams_[index].closed = true;
        streams_[index].closeCode = socket->closeCode();
      }
      changed_.notify_all();
    });
    speak(socket, greeting);
  }
}

// --- LoopbackHttp ---

namespace {

const char* reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 500:
      return "Internal Server Error";
    default:
      // Codes not listed still need some phrase in the status line; the number is what carries the
      // meaning.
      return "Status";
  }
}

}  // namespace

LoopbackHttp::LoopbackHttp() {
  thread_.run([this] {
    server_ = new QTcpServer();
    server_->listen(QHostAddress::LocalHost, 0);
    port_ = server_->serverPort();
    QObject::connect(server_, &QTcpServer::newConnection, server_, [this] { accept(); });
  });
}

LoopbackHttp::~LoopbackHttp() {
  thread_.run([this] { delete server_; });  // its sockets are its children
}

std::string LoopbackHttp::address() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/relay";
}

void LoopbackHttp::answer(int status, std::string body,
                          std::optional<std::chrono::milliseconds> delay, std::string headers) {
  std::lock_guard lock(mutex_);
  // Goes into the response as it stands, right before the blank line, so each header in it must
  // end with its own CRLF.
  headers_ = std::move(headers);
  status_ = status;
  body_ = std::move(body);
  delay_ = delay;
}

std::vector<LoopbackHttp::Request> LoopbackHttp::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool LoopbackHttp::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) {
  return waitUntil(
      mutex_, changed_, [&] { return requests_.size() >= count; }, timeout);
}

void LoopbackHttp::accept() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    // One buffer per connection, because a request can arrive spread over several reads. Each read
    // appends to it and parses again from the start until the request is complete.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
      buffer->append(socket->readAll());
      const auto headerEnd = buffer->indexOf("\r\n\r\n");
      if (headerEnd < 0) return;
      Request request;
      const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
      // For "POST /relay/v1/refine HTTP/1.1" this yields the method and the path. value() gives an
      // empty array for a missing part, so a short line does not fail.
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      request.method = first.value(0).toStdString();
      request.path = first.value(1).toStdString();
      qsizetype length = 0;
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto colon = lines[i].indexOf(':');
        if (colon < 0) continue;
        // Lower case, since header names ignore case; tests must look them up that way too.
        const std::string name = lines[i].left(colon).trimmed().toLower().toStdString();
        const std::string value = lines[i].mid(colon + 1).trimmed().toStdString();
        request.headers[name] = value;
        if (name == "content-length") length = std::stoll(value);
      }
      // The 4 is the blank line's "\r\n\r\n". With headerEnd at 100 and a length of 20, the
      // request is complete at 124 bytes. Without a content-length header the length stays 0.
      if (buffer->size() < headerEnd + 4 + length) return;
      request.body = buffer->mid(headerEnd + 4, length).toStdString();
      // Emptied so that a later read does not record the same request again.
      buffer->clear();

      int status = 0;
      std::string body;
      std::string headers;
      std::optional<std::chrono::milliseconds> delay;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
        // The script is copied as the request arrives, so a later answer() call affects only the
        // requests after it.
        status = status_;
        body = body_;
        headers = headers_;
        delay = delay_;
      }
      changed_.notify_all();
      // No delay means no reply at all: the request is recorded and the client is left waiting.
      if (!delay) return;
      QTimer::singleShot(*delay, socket, [socket, status, body, headers] {
        const std::string head =
            "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nConnection: close\r\n" + headers + "\r\n";
        socket->write(QByteArray::fromStdString(head + body));
        // Qt closes the socket only after the pending bytes are written, so the response is not
        // cut short.
        socket->disconnectFromHost();
      });
    });
  }
}

}  // namespace quendrile::dictation::cloud::testing
