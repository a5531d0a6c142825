// One status probe or one synchronisation run of an account's note vault at the relay: the
// pending notes pushed (at most 50), then the pages changed since the stored cursor pulled (at
// most 20) and merged by the store, which decides insert, overwrite and conflict.
#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "interface/native/sync_store.h"
#include "interface/state/cloud/cloud_http.h"
#include "interface/state/sync/relay_exchange.h"

namespace quendrile::sync {

struct SyncOutcome {
  // Pulled notes the store inserted or overwrote.
  std::int64_t pulled = 0;
  // Pushes refused with 409 plus pulled notes the store marked as conflicts.
  std::int64_t conflicts = 0;
  std::optional<std::string> error;
  bool operator==(const SyncOutcome&) const = default;
};

class VaultSync : public RelayRun {
 public:
  // `guard` is the owner whose life every wait re-checks (Abandoned once it is gone);
  // `current` answers whether the run is still wanted. An empty relay address makes the vault
  // unavailable and sends nothing.
  VaultSync(native::SyncStore& store, std::string relayBaseUrl, std::string account,
            std::function<bool()> current, QObject* guard);

  // The relay reports the vault available for the account (text encrypted, no audio kept).
  QCoro::Task<bool> available(std::string accessToken);
  QCoro::Task<SyncOutcome> runOnce(std::string accessToken);

 private:
  struct Counts {
    std::int64_t pulled = 0;
    std::int64_t conflicts = 0;
    std::optional<std::string> error;
  };
  QCoro::Task<Counts> pushPending(std::string token);
  QCoro::Task<> pushOne(std::string id, std::string token, Counts& counts);
  QCoro::Task<Counts> pullSince(std::string token);
  QCoro::Task<> pullPages(std::string token, Counts& counts);
};

}  // namespace quendrile::sync
