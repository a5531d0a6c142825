/*
 * Looks up, removes and adds the signed-in user's entry in the map of consents kept in the marks.
 * The three public functions first need a user id from signedInUserId and get the map through one
 * helper; the two that change it work on a copy and hand the whole map to writeMark.
 */
#include "interface/state/account/summary_consent.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "interface/state/account/account_flows.h"
#include "interface/state/app_state.h"

namespace quendrile::account {

namespace {

constexpr const char* kSummaryConsentMark = "summary_consent";

// Null stands for a mark that is absent or not a map. The pointer leads into the state's own
// marks, so callers copy the map before they change it.
const channel::Value::Map* consents(const ui::state::AppState& state) {
  const auto found = state.marks().find(kSummaryConsentMark);
  if (found == state.marks().end() || !found->second.isMap()) return nullptr;
  return &found->second.asMap();
}

}  // namespace

bool summaryConsentRemembered(const ui::state::AppState& state) {
  const std::optional<std::string> user = signedInUserId(state.account());
  const channel::Value::Map* map = consents(state);
  if (!user || map == nullptr) return false;
  const auto entry = map->find(*user);
  return entry != map->end() && entry->second.isInt();
}

void revokeSummaryConsent(ui::state::AppState& state) {
  const std::optional<std::string> user = signedInUserId(state.account());
  const channel::Value::Map* map = consents(state);
  // An entry of any kind is removed, also one that summaryConsentRemembered does not count because
  // it is no whole number.
  if (!user || map == nullptr || !map->contains(*user)) return;
  channel::Value::Map remaining = *map;
  remaining.erase(*user);
  state.writeMark(kSummaryConsentMark, channel::Value(std::move(remaining)));
}

void rememberSummaryConsent(ui::state::AppState& state) {
  const std::optional<std::string> user = signedInUserId(state.account());
  if (!user) return;
  channel::Value::Map remembered;
  if (const channel::Value::Map* map = consents(state)) remembered = *map;
  // An entry that is no whole number does not count as consent and is overwritten with a fresh
  // stamp.
  if (const auto entry = remembered.find(*user);
      entry != remembered.end() && entry->second.isInt()) {
    return;
  }
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               state.context().clock.wallNow().time_since_epoch())
                               .count();
  remembered[*user] = now;
  state.writeMark(kSummaryConsentMark, channel::Value(std::move(remembered)));
}

}  // namespace quendrile::account
