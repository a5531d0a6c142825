// Stand-ins for the relay on 127.0.0.1, each on a thread of its own: a WebSocket relay that
// records every stream and answers from a script, and a one-answer HTTP responder.
#pragma once

#include <QByteArray>
#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/qt_work_thread.h"

class QWebSocketServer;
class QWebSocket;
class QTcpServer;

namespace quendrile::dictation::cloud::testing {

using namespace std::chrono_literals;

// Creates the process's QCoreApplication on first use (the network threads need one).
void ensureCoreApplication();

// Waits (at most `timeout`) until `done` holds under `mutex`, woken by `changed`.
bool waitUntil(std::mutex& mutex, std::condition_variable& changed,
               const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s);

// Makes sure the application object exists before the members that need it.
struct AppFirst {
  AppFirst() { ensureCoreApplication(); }
};

class LoopbackRelay {
 public:
  // What one connection brought.
  struct Stream {
    QUrl url;
    QByteArray authorization;
    std::vector<QByteArray> audio;   // binary frames in arrival order
    std::vector<std::string> texts;  // text frames in arrival order
    bool closed = false;
    int closeCode = 0;  // the client's close code, once closed
  };
  // Messages the relay sends, each after a pause.
  struct Say {
    std::string message;
    std::chrono::milliseconds after{0};
  };

  LoopbackRelay();
  ~LoopbackRelay();

  // http://127.0.0.1:<port>/relay
  std::string address() const;

  // Script, set before the client connects: what to say on connection, after the n-th audio
  // frame, and on the end message.
  void sayOnConnect(std::vector<Say> messages);
  void sayAfterAudio(int frames, std::vector<Say> messages);
  void sayOnEnd(std::vector<Say> messages);
  // Sends a text frame (or, with binary, a binary frame) on the latest stream now.
  void say(const std::string& message, bool binary = false);
  // Drops the latest stream's connection without a close handshake.
  void drop();

  std::vector<Stream> streams() const;
  // Waits until `done` holds for the recorded streams.
  bool waitFor(const std::function<bool(const std::vector<Stream>&)>& done,
               std::chrono::milliseconds timeout = 10s);

 private:
  void accept();
  void speak(QWebSocket* socket, const std::vector<Say>& messages);

  AppFirst app_;
  dispatch::QtWorkThread thread_{"loopback-relay"};
  QWebSocketServer* server_ = nullptr;  // on thread_
  std::vector<QWebSocket*> sockets_;    // on thread_
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Stream> streams_;
  std::vector<Say> onConnect_, onEnd_;
  int afterFrames_ = -1;
  std::vector<Say> afterAudio_;
};

class LoopbackHttp {
 public:
  struct Request {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
  };

  LoopbackHttp();
  ~LoopbackHttp();

  // http://127.0.0.1:<port>/relay
  std::string address() const;
  // The answer to every request, sent after `delay` (none: the request is never answered).
  // `headers` are extra header lines, each ending in "\r\n".
  void answer(int status, std::string body,
              std::optional<std::chrono::milliseconds> delay = std::chrono::milliseconds(0),
              std::string headers = {});

  std::vector<Request> requests() const;
  bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = 10s);

 private:
  void accept();

  AppFirst app_;
  dispatch::QtWorkThread thread_{"loopback-http"};
  QTcpServer* server_ = nullptr;  // on thread_
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Request> requests_;
  int status_ = 200;
  std::string body_;
  std::string headers_;
  std::optional<std::chrono::milliseconds> delay_ = std::chrono::milliseconds(0);
};

}  // namespace quendrile::dictation::cloud::testing
