/*
 * Carries one dictation at a time over a WebSocket. The caller's side (begin, then feed, then
 * finish or cancel) changes Shared under its mutex and posts the socket work to the network
 * thread, where the sockets and live_ are handled. Each begin with a valid address takes a new id;
 * posted work and relay messages carry it, so whatever belongs to an earlier stream is ignored.
 * Relay messages go through received into Shared, where finish waits for them.
 */
#include "Quendrile/dictation/cloud/stt_stream_client.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <cmath>

#include "Quendrile/dictation/cloud/relay_address.h"
#include "core/json/json.h"
#include "core/unicode/white_space.h"
#include "platform/dispatch/qt_work_thread.h"

namespace quendrile::dictation::cloud {

namespace {

constexpr char endMessage[] = R"({"t":"end"})";
// A closed socket that never hears the relay's close frame is dropped after this long.
constexpr std::chrono::milliseconds closeGrace{5'000};

// A missing key and a value of another type both give nullopt, so {"text":5} counts as having no
// text and does not throw.
std::optional<std::string> stringMember(const json::Tree& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

std::vector<std::uint8_t> pcm16(std::span<const float> samples) {
  std::vector<std::uint8_t> out;
  out.reserve(samples.size() * 2);
  for (float sample : samples) {
    std::int16_t value = 32767;
    // clamp lets a NaN through, and converting one to an integer is undefined, so it is tested
    // first.
    if (!std::isnan(sample))
      value = static_cast<std::int16_t>(std::clamp(sample, -1.0f, 1.0f) * 32767.0f);
    // The unsigned copy lets the mask and shift work on the plain bit pattern: -1.0 gives -32767,
    // which is 0x8001 and goes out as 01 80. Likewise 0.1 gives 3276, or 0x0ccc, sent as cc 0c.
    const auto bits = static_cast<std::uint16_t>(value);
    out.push_back(static_cast<std::uint8_t>(bits & 0xff));
    out.push_back(static_cast<std::uint8_t>(bits >> 8));
  }
  return out;
}

// What the caller's threads and the network thread share, under `mutex`.
struct SttStreamClient::Shared {
  std::mutex mutex;
  std::condition_variable signalled;
  // Only ever counts up, so ids are not reused and 0 stays free to mean no stream.
  std::int64_t lastId = 0;
  std::int64_t current = 0;  // the stream of this dictation; 0 when there is none
  std::vector<std::string> finals;
  int wakeups = 0;  // the relay said done, or the stream failed
  // Set by the relay's ready message, not by the WebSocket handshake, which is
  // Connection::connected.
  bool opened = false;
  bool failed = false;
  DictationRoute route = DictationRoute::local;

  // Marks the stream `id` failed and wakes a waiting finish, once per dictation.
  void fail(std::int64_t id) {
    {
      std::lock_guard lock(mutex);
      // One broken stream can report several times, for instance an error message and then a
      // disconnect; only the first counts. Once finish, cancel or a new begin has changed current,
      // a late report no longer matches.
      if (id != current || failed) return;
      failed = true;
      ++wakeups;
    }
    signalled.notify_all();
  }
};

// One WebSocket of one dictation, on the network thread.
struct SttStreamClient::Connection {
  std::int64_t id = 0;
  QWebSocket* socket = nullptr;
  bool connected = false;
  bool closing = false;                              // closed by this client
  std::vector<std::pair<bool, QByteArray>> pending;  // (is text, frame) sent once connected
};

std::shared_ptr<SttStreamClient> SttStreamClient::make(
    std::string_view url, std::string token, Limits limits,
    std::shared_ptr<dispatch::QtWorkThread> thread, platform::LogSink log) {
  if (!isUsableToken(token)) return nullptr;
  auto base = safeRelayAddress(url);
  if (!base) return nullptr;
  if (!thread) thread = std::make_shared<dispatch::QtWorkThread>(networkThreadName);
  return std::shared_ptr<SttStreamClient>(new SttStreamClient(
      webSocketBase(*base), std::move(token), limits, std::move(thread), std::move(log)));
}

SttStreamClient::SttStreamClient(QUrl base, std::string token, Limits limits,
                                 std::shared_ptr<dispatch::QtWorkThread> thread,
                                 platform::LogSink log)
    : base_(std::move(base)),
      token_(std::move(token)),
      limits_(limits),
      thread_(std::move(thread)),
      log_(log ? std::move(log) : platform::standardErrorLog()),
      shared_(std::make_shared<Shared>()) {}

SttStreamClient::~SttStreamClient() {
  thread_->run([this] {
    for (const auto& connection : live_) {
      // Handlers are cut before the abort: the disconnected handler calls forget, which would
      // erase from live_ while this loop walks it.
      QObject::disconnect(connection->socket, nullptr, nullptr, nullptr);
      connection->socket->abort();
      delete connection->socket;
    }
    live_.clear();
  });
}

void SttStreamClient::begin(const std::string& language, const std::vector<std::string>& terms) {
  const QUrl url = streamUrl(base_, language, terms);
  std::int64_t id = 0;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->finals.clear();
    shared_->wakeups = 0;
    shared_->opened = false;
    shared_->failed = false;
    shared_->route = DictationRoute::local;
    // An invalid address leaves this at 0, so the dictation has no stream: feed drops its samples
    // and finish returns at once with the route still local.
    shared_->current = 0;
    if (!url.isValid()) return;
    id = ++shared_->lastId;
    shared_->current = id;
  }
  thread_->post([this, id, url] { open(id, url); });
}

void SttStreamClient::feed(std::span<const float> samples) {
  std::int64_t id = 0;
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->current == 0 || shared_->failed) return;
    id = shared_->current;
  }
  // The samples are converted here, before posting, because the span need not outlive the call. A
  // stream that is still connecting keeps the frame in pending.
  thread_->post([this, id, frame = pcm16(samples)]() mutable { send(id, std::move(frame)); });
}

std::optional<std::string> SttStreamClient::finish(double timeoutSeconds) {
  std::unique_lock lock(shared_->mutex);
  const std::int64_t id = shared_->current;
  // A stream that failed earlier is not waited for, and the route stays local as begin set it;
  // only the wait below can change it.
  if (id == 0 || shared_->failed) return std::nullopt;
  // If the relay has not said ready by now, the stream is given up without any wait.
  if (!shared_->opened) {
    shared_->current = 0;
    lock.unlock();
    thread_->post([this, id] { close(id); });
    return std::nullopt;
  }
  lock.unlock();
  thread_->post([this, id] { sendEnd(id); });

  // Keeps the conversion to clock ticks in range. Infinity becomes one day; NaN, minus infinity
  // and negative numbers become 0, which still accepts a done that has already arrived.
  const double seconds = std::isfinite(timeoutSeconds) ? std::clamp(timeoutSeconds, 0.0, 86'400.0)
                                                       : (timeoutSeconds > 0 ? 86'400.0 : 0.0);
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(seconds));
  lock.lock();
  // A failure raises wakeups just as done does, so finals received before a drop still count:
  // "cloud" followed by a lost connection returns "cloud". On a timeout even finals already
  // received are discarded.
  const bool signalled =
      shared_->signalled.wait_until(lock, deadline, [&] { return shared_->wakeups > 0; });
  if (signalled) --shared_->wakeups;
  std::string joined;
  // Joined without a separator, so any space between pieces has to come from the relay.
  for (const auto& text : shared_->finals) joined += text;
  // From here on, received and fail ignore whatever this stream still reports.
  shared_->current = 0;
  const bool blank = unicode::is_blank(joined);
  shared_->route = signalled && !blank ? DictationRoute::cloud : DictationRoute::localFallback;
  lock.unlock();
  thread_->post([this, id] { close(id); });
  if (!signalled || blank) return std::nullopt;
  return joined;
}

void SttStreamClient::cancel() {
  std::int64_t id = 0;
  {
    std::lock_guard lock(shared_->mutex);
    // Taking and clearing the id in one step means a second cancel posts nothing.
    id = std::exchange(shared_->current, 0);
  }
  if (id != 0) thread_->post([this, id] { close(id); });
}

bool SttStreamClient::opened() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->current != 0 && shared_->opened;
}

DictationRoute SttStreamClient::lastRoute() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->route;
}

// Returns a shared pointer, so a caller such as close can go on using the connection after forget
// has removed it from live_.
std::shared_ptr<SttStreamClient::Connection> SttStreamClient::find(std::int64_t id) const {
  for (const auto& connection : live_) {
    if (connection->id == id) return connection;
  }
  return nullptr;
}

void SttStreamClient::forget(std::int64_t id) {
  std::erase_if(live_, [id](const auto& connection) { return connection->id == id; });
}

void SttStreamClient::open(std::int64_t id, const QUrl& url) {
  // A stream left open by an earlier dictation has no say any more.
  for (const auto& earlier : std::vector(live_)) close(earlier->id);

  auto connection = std::make_shared<Connection>();
  connection->id = id;
  auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest);
  connection->socket = socket;
  live_.push_back(connection);

  const std::shared_ptr<Shared> shared = shared_;
  QObject::connect(socket, &QWebSocket::connected, socket, [connection] {
    connection->connected = true;
    // Frames queued during the handshake go out in the order they came, ahead of later ones, which
    // send passes straight to the socket.
    for (auto& [text, frame] : connection->pending) {
      if (text) {
        connection->socket->sendTextMessage(QString::fromUtf8(frame));
      } else {
        connection->socket->sendBinaryMessage(frame);
      }
    }
    connection->pending.clear();
  });
  QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                   [this, id](const QString& message) { received(id, message); });
  QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
                   [shared, id](QAbstractSocket::SocketError) { shared->fail(id); });
  QObject::connect(socket, &QWebSocket::disconnected, socket, [this, shared, connection] {
    // closing tells an end this client asked for from a lost connection, and only the latter is a
    // failure.
    if (!connection->closing) shared->fail(connection->id);
    QObject::disconnect(connection->socket, nullptr, nullptr, nullptr);
    connection->socket->deleteLater();
    forget(connection->id);
  });
  // Both timers have the socket as their context, so they vanish with it and can't fire on a
  // deleted one.
  QTimer::singleShot(limits_.connect, socket, [connection] {
    if (!connection->connected) connection->socket->abort();
  });
  QTimer::singleShot(limits_.stream, socket, [connection] { connection->socket->abort(); });

  QNetworkRequest request(url);
  request.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + token_));
  socket->open(request);
}

void SttStreamClient::send(std::int64_t id, std::vector<std::uint8_t> frame) {
  auto connection = find(id);
  if (!connection || connection->closing) return;
  QByteArray bytes(reinterpret_cast<const char*>(frame.data()),
                   static_cast<qsizetype>(frame.size()));
  if (connection->connected) {
    connection->socket->sendBinaryMessage(bytes);
  } else {
    connection->pending.emplace_back(false, std::move(bytes));
  }
}

void SttStreamClient::sendEnd(std::int64_t id) {
  auto connection = find(id);
  if (!connection || connection->closing) return;
  if (connection->connected) {
    connection->socket->sendTextMessage(QString::fromLatin1(endMessage));
  } else {
    connection->pending.emplace_back(true, QByteArray(endMessage));
  }
}

void SttStreamClient::close(std::int64_t id) {
  auto connection = find(id);
  if (!connection || connection->closing) return;
  // Set before the socket is closed, so that the disconnected handler does not report a failure.
  connection->closing = true;
  connection->pending.clear();
  QWebSocket* socket = connection->socket;
  socket->close(QWebSocketProtocol::CloseCodeGoingAway, QString());
  // A socket that never got connected may emit no disconnected signal, so the cleanup is done
  // here. If that handler did run during close, repeating its steps does no harm.
  if (socket->state() == QAbstractSocket::UnconnectedState) {
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->deleteLater();
    forget(id);
    return;
  }
  QTimer::singleShot(closeGrace, socket, [socket] { socket->abort(); });
}

void SttStreamClient::received(std::int64_t id, const QString& message) {
  json::Tree tree;
  try {
    tree = json::parse_tree(message.toStdString());
  } catch (const std::exception&) {
    // Text that is not JSON, is not an object or has no string "t" is dropped, and the stream goes
    // on.
    return;
  }
  if (!tree.is_object()) return;
  const auto type = stringMember(tree, "t");
  if (!type) return;

  if (*type == "error") {
    {
      std::lock_guard lock(shared_->mutex);
      // Checked before logging, so a refusal on an old stream leaves no line. The lock ends with
      // this block because fail takes the same mutex, which is not recursive.
      if (id != shared_->current) return;
    }
    log_("[quendrile] stt relay refused: " + stringMember(tree, "code").value_or("unknown"));
    shared_->fail(id);
    return;
  }
  std::unique_lock lock(shared_->mutex);
  if (id != shared_->current) return;
  if (*type == "ready") {
    shared_->opened = true;
  } else if (*type == "final") {
    auto text = stringMember(tree, "text");
    if (text && !text->empty()) shared_->finals.push_back(std::move(*text));
  } else if (*type == "done") {
    ++shared_->wakeups;
    // Released before notifying, so the woken finish does not run straight into a held mutex.
    lock.unlock();
    shared_->signalled.notify_all();
  }
}

}  // namespace quendrile::dictation::cloud
