/*
 * Brings an account's local dictionary and the relay's copy into line and reports how that ended
 * as one outcome. runOnce settles whether the run may start (still wanted, consent given,
 * dictionary claimed for this account) and attempts then does the exchange. The stored consent and
 * valid() are asked again between the steps, because both can change while a coroutine is
 * suspended. Store failures become an outcome named after their step, while Abandoned is passed on
 * everywhere, since the guard is then gone.
 */
#include "interface/state/sync/lexicon_sync.h"

#include <exception>

#include "interface/state/owner_guard.h"

// Values handed to an awaited call are built in named locals first (GCC 12 coroutines).
namespace quendrile::sync {

namespace {

using channel::Value;
using Kind = LexiconSyncKind;

// The first round and one repeat after a 409.
constexpr int kAttempts = 2;
constexpr const char* kPath = "/v1/vault/lexicon";

LexiconSyncOutcome outcome(Kind kind, std::optional<std::string> code = std::nullopt) {
  return LexiconSyncOutcome{kind, std::move(code)};
}

// The outcome of an unsuccessful reply; nothing for a 200.
std::optional<LexiconSyncOutcome> failureOf(const std::optional<RelayReply>& reply) {
  // exchange also gives nothing for a cancelled run, so callers check valid() first; otherwise a
  // cancellation would be reported as offline.
  if (!reply) return outcome(Kind::offline);
  if (reply->status == 200) return std::nullopt;
  const auto member = reply->body.find("code");
  // Without a text code the status stands in: a 500 with an empty body gives failed "500".
  const std::string code = member != reply->body.end() && member->second.isText()
                               ? member->second.asText()
                               : std::to_string(reply->status);
  // Both parts must match; a 503 with any other code is an ordinary failure.
  if (reply->status == 503 && (code == "text_key_unavailable" || code == "not_configured")) {
    return outcome(Kind::notProvisioned);
  }
  return outcome(Kind::failed, code);
}

}  // namespace

std::string LexiconSyncOutcome::text() const {
  std::string line = "LexiconSyncKind." + std::string(names::of(kind));
  if (code) line += " " + *code;
  return line;
}

LexiconSync::LexiconSync(native::SyncStore& store, std::string relayBaseUrl, std::string account,
                         std::function<bool()> current, QObject* guard)
    : RelayRun(store, std::move(relayBaseUrl), std::move(account), std::move(current), guard) {}

// A value means the caller must stop and return it. A consent that cannot be read stops the run
// too, but as a failure and not as off.
QCoro::Task<std::optional<LexiconSyncOutcome>> LexiconSync::consentGone() {
  bool enabled = false;
  try {
    std::string account = account_;
    enabled = co_await alive(store_.lexiconConsent(std::move(account)));
  } catch (const ui::state::Abandoned&) {
    // Caught ahead of the general clause so that it cannot be turned into an outcome.
    throw;
  } catch (const std::exception&) {
    co_return outcome(Kind::failed, "pref_unreadable");
  }
  if (!enabled) co_return outcome(Kind::off);
  co_return std::nullopt;
}

QCoro::Task<LexiconSyncOutcome> LexiconSync::runOnce(std::string accessToken,
                                                     std::function<QCoro::Task<>()> onMerged) {
  if (!valid()) co_return outcome(Kind::cancelled);
  // Asked before the claim, so an account with synchronisation off does not claim the dictionary.
  if (auto gone = co_await consentGone()) co_return *gone;
  try {
    if (!valid()) co_return outcome(Kind::cancelled);
    std::string claimant = account_;
    const bool mine = co_await alive(store_.claimLexicon(std::move(claimant)));
    // Comes before the look at mine: a run cancelled during the claim reports cancelled, not
    // otherAccount.
    if (!valid()) co_return outcome(Kind::cancelled);
    if (!mine) co_return outcome(Kind::otherAccount);
  } catch (const ui::state::Abandoned&) {
    throw;
  } catch (const std::exception&) {
    co_return outcome(Kind::failed, "pref_unreadable");
  }
  try {
    co_return co_await attempts(std::move(accessToken), std::move(onMerged));
  } catch (const ui::state::Abandoned&) {
    throw;
  } catch (const std::exception&) {
    // Anything unforeseen on the way through the exchange.
    co_return outcome(Kind::failed, "unknown");
  }
}

QCoro::Task<LexiconSyncOutcome> LexiconSync::attempts(std::string token,
                                                      std::function<QCoro::Task<>()> onMerged) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (!valid()) co_return outcome(Kind::cancelled);
    // Copied, because the token is needed again for the upload and for a second round.
    std::string fetchToken = token;
    std::string fetchPath = kPath;
    std::optional<Value> noBody;
    std::optional<RelayReply> fetched = co_await exchange(
        "GET", std::move(fetchPath), std::move(fetchToken), std::move(noBody), kLargeAnswerCap);
    if (!valid()) co_return outcome(Kind::cancelled);
    if (auto failure = failureOf(fetched)) co_return *failure;
    const std::optional<std::int64_t> rev = integerMember(fetched->body, "rev");
    const auto document = fetched->body.find("lexicon");
    // Tests whether rev is present, not its value: 0 is a valid revision, while 3.0 or "3" counts
    // as missing.
    if (!rev || document == fetched->body.end() || !document->second.isMap()) {
      co_return outcome(Kind::failed, "bad_response");
    }
    // The fetch may have taken long; consent must still hold before the merge changes the store.
    if (auto gone = co_await consentGone()) co_return *gone;
    if (!valid()) co_return outcome(Kind::cancelled);

    native::LexiconMergeReport report;
    try {
      Value::Map remote = document->second.asMap();
      report = co_await alive(store_.lexiconMerge(std::move(remote)));
    } catch (const ui::state::Abandoned&) {
      throw;
    } catch (const std::exception&) {
      co_return outcome(Kind::failed, "merge_failed");
    }
    if (report.termsTaken + report.snippetsTaken >= 1 && onMerged) {
      try {
        co_await alive(onMerged());
      } catch (const ui::state::Abandoned&) {
        throw;
      } catch (...) {
        // The merge stands whatever the reload does.
      }
    }
    // Nothing to send back, so the run ends without an upload.
    if (!report.pushNeeded) co_return outcome(Kind::synced);

    Value::Map exported;
    try {
      // Read after the merge, so the upload includes what was just taken from the relay.
      exported = co_await alive(store_.lexiconExport());
    } catch (const ui::state::Abandoned&) {
      throw;
    } catch (const std::exception&) {
      co_return outcome(Kind::failed, "export_failed");
    }
    // The last check before the dictionary leaves the machine.
    if (auto gone = co_await consentGone()) co_return *gone;
    if (!valid()) co_return outcome(Kind::cancelled);
    std::optional<Value> body =
        Value::map({{"base_rev", *rev}, {"lexicon", Value(std::move(exported))}});
    std::string putPath = kPath;
    std::string putToken = token;
    std::optional<RelayReply> put = co_await exchange(
        "PUT", std::move(putPath), std::move(putToken), std::move(body), kSmallAnswerCap);
    if (!valid()) co_return outcome(Kind::cancelled);
    // Must come before failureOf, which would report the 409 as failed. The next round fetches and
    // merges again and so uploads against a newer base_rev; a second 409 leaves the loop as
    // conflict.
    if (put && put->status == 409) continue;
    if (auto failure = failureOf(put)) co_return *failure;
    co_return outcome(Kind::synced);
  }
  co_return outcome(Kind::conflict);
}

}  // namespace quendrile::sync
