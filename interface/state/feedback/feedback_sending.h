// The road of a report from the application state to the account backend: the state's feedback
// companion, filled from the account side (its session, renewed first when about to expire) and
// the backend's address and public key.
#pragma once

#include "interface/state/account/account_flows.h"
#include "interface/state/app_state.h"
#include "interface/state/feedback/feedback_client.h"

namespace quendrile::feedback {

// Sets `companions.sendFeedback`: renews a stale session, trims the message, takes the current
// environment and, when signed in with a user id, the session's token and id; then delivers.
// The account side outlives the state. `limits` are the client's (tests shorten them).
void fillFeedbackCompanion(ui::state::AppStateCompanions& companions,
                           account::AccountFlows& account, FeedbackConfig config,
                           cloud::CloudLimits limits = FeedbackClient::defaultLimits());

}  // namespace quendrile::feedback
