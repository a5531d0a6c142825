/*
 * Stamps the signed-in user's consent in the "summary_consent" mark with the current Unix seconds,
 * unless a whole number is already there; the mark is copied, changed and written back whole, so
 * other users' entries stay.
 */
#include "interface/state/account/remember_summary_consent.h"

#include <chrono>
#include <string>

#include "interface/state/account/account_flows.h"
#include "interface/state/app_state.h"

namespace quendrile::account {

void rememberSummaryConsent(core::AppState& state) {
  const AccountFlows* account = state.account();
  if (account == nullptr || !account->authSession() || account->authSession()->userId.empty()) {
    return;
  }
  const std::string& user = account->authSession()->userId;
  channel::Value::Map consents;
  // A mark that is absent or not a map counts as empty.
  if (const auto found = state.marks().find("summary_consent");
      found != state.marks().end() && found->second.isMap()) {
    consents = found->second.asMap();
  }
  if (const auto entry = consents.find(user); entry != consents.end() && entry->second.isInt()) {
    return;
  }
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(state.clock().wallNow().time_since_epoch())
          .count();
  consents[user] = now;
  state.writeMark("summary_consent", channel::Value(std::move(consents)));
}

}  // namespace quendrile::account
