// One request to the relay service's note vault or dictionary: the bearer token, the JSON body,
// the answer cap and the relay's time limits (15 s to connect, 30 s in all) over the interface's
// one HTTP layer, answered as a status and a JSON object, or nothing when there was no reply;
// and what the vault and dictionary runs share around it.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "interface/native/sync_store.h"
#include "interface/state/cloud/cloud_http.h"
#include "interface/state/owner_guard.h"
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

// One probe or run for one account: valid while not cancelled and its `current` callback
// answers true; every wait re-checks the life of `guard` (Abandoned once it is gone).
class RelayRun {
 public:
  // Stops the run and aborts its request in flight.
  void cancel();
  bool valid() const;
  // Stands in for the relay's time limits in tests.
  void setLimits(cloud::CloudLimits limits) { limits_ = limits; }

 protected:
  RelayRun(native::SyncStore& store, std::string relayBaseUrl, std::string account,
           std::function<bool()> current, QObject* guard);

  template <class T>
  QCoro::Task<T> alive(QCoro::Task<T> task) {
    return ui::state::whileAlive(guard_.data(), std::move(task));
  }
  // Nothing when the run is not valid before or after, without a relay address, or without a
  // reply.
  QCoro::Task<std::optional<RelayReply>> exchange(const char* method, std::string path,
                                                  std::string token,
                                                  std::optional<channel::Value> body,
                                                  std::int64_t cap);

  native::SyncStore& store_;
  const std::string account_;

 private:
  std::string base_;
  std::function<bool()> current_;
  QPointer<QObject> guard_;
  bool cancelled_ = false;
  std::shared_ptr<cloud::CloudCancel> inFlight_;
  std::optional<cloud::CloudLimits> limits_;
};

}  // namespace quendrile::sync
