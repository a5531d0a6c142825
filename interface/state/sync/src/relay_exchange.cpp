/*
 * Sends a single request to the relay and reduces whatever comes back to a status with an object,
 * or to nothing. RelayRun::exchange wraps relayRequest for a run: it checks valid() on both sides
 * of the wait and keeps the request's cancel handle in inFlight_, where cancel() can reach it.
 * There is one such handle, so a run's requests must follow one another.
 */
#include "interface/state/sync/relay_exchange.h"

#include <QUrl>

#include "interface/native/json_values.h"
#include "interface/native/request_json.h"

namespace quendrile::sync {

namespace {

channel::Value::Map objectOf(const QByteArray& text) {
  try {
    channel::Value value = native::valueFromJsonText(std::string_view(text.data(), text.size()));
    if (value.isMap()) return value.asMap();
  } catch (...) {
    // Not JSON: an empty object, as for any other shape.
  }
  return {};
}

}  // namespace

QCoro::Task<std::optional<RelayReply>> relayRequest(RelayCall call) {
  cloud::CloudRequest request;
  request.method = call.method;
  request.url = QUrl(QString::fromStdString(call.base + call.path));
  request.headers.emplace_back("authorization", QByteArray::fromStdString("Bearer " + call.token));
  if (call.body) {
    // A value without a JSON form ends the call before anything is sent.
    try {
      request.body = QByteArray::fromStdString(native::toJsonText(*call.body));
    } catch (const native::JsonWriteError&) {
      co_return std::nullopt;
    }
    request.headers.emplace_back("content-type", "application/json");
  }
  request.cancel = call.cancel;
  cloud::CloudLimits limits;
  limits.connect = kRelayConnectLimit;
  limits.deadline = kRelayDeadline;
  if (call.limits) limits = *call.limits;
  // Set after the override, so replaced limits still keep the cap of this call.
  limits.bodyCap = call.cap;
  const cloud::CloudHttp http(limits);
  cloud::CloudReply reply = co_await http.send(std::move(request));
  if (!reply.answered()) co_return std::nullopt;
  co_return RelayReply{reply.status, objectOf(reply.body)};
}

std::optional<std::int64_t> integerMember(const channel::Value::Map& map, const char* key) {
  const auto found = map.find(key);
  if (found == map.end() || !found->second.isInt()) return std::nullopt;
  return found->second.asInt();
}

RelayRun::RelayRun(native::SyncStore& store, std::string relayBaseUrl, std::string account,
                   std::function<bool()> current, QObject* guard)
    : store_(store),
      account_(std::move(account)),
      base_(std::move(relayBaseUrl)),
      current_(std::move(current)),
      guard_(guard) {}

// A run without a callback is never valid.
bool RelayRun::valid() const { return !cancelled_ && current_ && current_(); }

void RelayRun::cancel() {
  // Set before the abort, so an exchange resumed by it already finds valid() false.
  cancelled_ = true;
  if (inFlight_) inFlight_->cancel();
}

QCoro::Task<std::optional<RelayReply>> RelayRun::exchange(const char* method, std::string path,
                                                          std::string token,
                                                          std::optional<channel::Value> body,
                                                          std::int64_t cap) {
  if (!valid() || base_.empty()) co_return std::nullopt;
  RelayCall call;
  call.method = method;
  call.base = base_;
  call.path = std::move(path);
  call.token = std::move(token);
  call.body = std::move(body);
  call.cap = cap;
  call.cancel = std::make_shared<cloud::CloudCancel>();
  call.limits = limits_;
  // Kept before call is moved into the request.
  inFlight_ = call.cancel;
  std::optional<RelayReply> reply = co_await alive(relayRequest(std::move(call)));
  inFlight_.reset();
  // Drops a reply that arrived after the run lost its validity.
  if (!valid()) co_return std::nullopt;
  co_return reply;
}

}  // namespace quendrile::sync
