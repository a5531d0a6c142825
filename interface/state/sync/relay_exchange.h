// One request to the relay service's note vault or dictionary: the bearer token, the JSON body,
// the answer cap and the relay's time limits (15 s to connect, 30 s in all) over the interface's
// one HTTP layer, answered as a status and a JSON object, or nothing when there was no reply.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "interface/state/cloud/cloud_http.h"
#include "platform/channel/value.h"

namespace quendrile::sync {

inline constexpr std::chrono::milliseconds kRelayConnectLimit{15'000};
inline constexpr std::chrono::milliseconds kRelayDeadline{30'000};
// A pull page and the dictionary document; the status and push answers.
inline constexpr std::int64_t kLargeAnswerCap = 16 * 1024 * 1024;
inline constexpr std::int64_t kSmallAnswerCap = 1024 * 1024;

struct RelayReply {
  int status = 0;
  // The answer decoded as a JSON object; empty when it is not JSON or not an object.
  channel::Value::Map body;
};

struct RelayCall {
  QByteArray method = "GET";
  std::string base;  // the relay's base address, without a trailing "/"
  std::string path;  // "/v1/vault/..." with its query
  std::string token;
  std::optional<channel::Value> body;  // sent as JSON
  std::int64_t cap = kSmallAnswerCap;
  std::shared_ptr<cloud::CloudCancel> cancel;
  // Stands in for the relay's time limits in tests.
  std::optional<cloud::CloudLimits> limits;
};

// Nothing for no reply: no connection, the time limit, an answer over the cap, a cancellation,
// an address the transport rule refuses, or a body that has no JSON form.
QCoro::Task<std::optional<RelayReply>> relayRequest(RelayCall call);

// The member as an integer (never a real); nothing otherwise.
std::optional<std::int64_t> integerMember(const channel::Value::Map& map, const char* key);

}  // namespace quendrile::sync
