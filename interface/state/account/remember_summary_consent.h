// Remembers the signed-in account's consent to meeting summaries in the local marks: the marks'
// "summary_consent" object maps a user id to the Unix seconds at which the consent was given.
#pragma once

namespace quendrile::core {
class AppState;
}

namespace quendrile::account {

// Adds the signed-in user id, stamped with the state's wall clock in whole seconds, to
// "summary_consent" through the state's marks writer (announced, then marks.json written whole);
// the other accounts' entries stay. Does nothing while nobody with a user id is signed in or
// when that account's consent is already remembered (the first stamp stays).
void rememberSummaryConsent(core::AppState& state);

}  // namespace quendrile::account
