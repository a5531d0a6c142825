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

}  // namespace quendrile::sync
