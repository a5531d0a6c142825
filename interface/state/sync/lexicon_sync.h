// One dictionary synchronisation run of an account with the relay: the relay's document
// fetched, merged by the store (which decides per term and snippet), and the store's export
// uploaded against the fetched revision when the merge asks for it; two attempts at most.
#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/names/names.h"
#include "interface/native/sync_store.h"
#include "interface/state/cloud/cloud_http.h"
#include "interface/state/sync/relay_exchange.h"

namespace quendrile::sync {

enum class LexiconSyncKind : std::uint8_t {
  off,
  otherAccount,
  cancelled,
  offline,
  notProvisioned,
  failed,
  conflict,
  synced
};
constexpr auto name_table(names::Of<LexiconSyncKind>) {
  return names::table<LexiconSyncKind>({{LexiconSyncKind::off, "off"},
                                        {LexiconSyncKind::otherAccount, "otherAccount"},
                                        {LexiconSyncKind::cancelled, "cancelled"},
                                        {LexiconSyncKind::offline, "offline"},
                                        {LexiconSyncKind::notProvisioned, "notProvisioned"},
                                        {LexiconSyncKind::failed, "failed"},
                                        {LexiconSyncKind::conflict, "conflict"},
                                        {LexiconSyncKind::synced, "synced"}});
}

struct LexiconSyncOutcome {
  LexiconSyncKind kind = LexiconSyncKind::cancelled;
  std::optional<std::string> code;  // set for `failed`
  bool operator==(const LexiconSyncOutcome&) const = default;
  // "LexiconSyncKind.failed", with " <code>" when there is one.
  std::string text() const;
};

class LexiconSync : public RelayRun {
 public:
  // `guard` is the owner whose life every wait re-checks; `current` answers whether the run is
  // still wanted (the dictionary generation and the signed-in account unchanged).
  LexiconSync(native::SyncStore& store, std::string relayBaseUrl, std::string account,
              std::function<bool()> current, QObject* guard);

  // `onMerged` is awaited after a merge that took at least one term or snippet; its failures
  // are ignored.
  QCoro::Task<LexiconSyncOutcome> runOnce(std::string accessToken,
                                          std::function<QCoro::Task<>()> onMerged);

 private:
  // Off, unreadable (failed "pref_unreadable") or nothing when the consent still holds.
  QCoro::Task<std::optional<LexiconSyncOutcome>> consentGone();
  QCoro::Task<LexiconSyncOutcome> attempts(std::string token,
                                           std::function<QCoro::Task<>()> onMerged);
};

}  // namespace quendrile::sync
