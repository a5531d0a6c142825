// The meeting-summary consent that the local marks remember per account: the marks'
// "summary_consent" object maps a user id to the Unix seconds of the consent. The summaries
// record it; the account settings read it and let the user take it back.
#pragma once

namespace quendrile::ui::state {
class AppState;
}

namespace quendrile::account {

// The marks' "summary_consent" holds a whole number for the signed-in user id; false while
// nobody (or a session without a user id) is signed in.
bool summaryConsentRemembered(const ui::state::AppState& state);

// Removes the signed-in user id's entry from "summary_consent" through the state's marks
// writer (announced, then marks.json written whole); the other accounts' entries stay. Does
// nothing when there is no such entry.
void revokeSummaryConsent(ui::state::AppState& state);

// Adds the signed-in user id, stamped with the state's wall clock in whole seconds, to
// "summary_consent" through the state's marks writer; the other accounts' entries stay. Does
// nothing while nobody with a user id is signed in or when that account's consent is already
// remembered (the first stamp stays).
void rememberSummaryConsent(ui::state::AppState& state);

}  // namespace quendrile::account
