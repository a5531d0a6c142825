/*
 * Exchanges one account's notes with the relay: pending notes are pushed one by one, then newer
 * revisions are pulled page by page and merged into the store. runOnce() is the whole run, while
 * available() only asks whether the relay offers a usable vault. A stored cursor marks how far
 * pulling has come and moves on only after a complete page has been merged. Both halves check
 * valid() between steps, and ordinary failures end up as text in the outcome, while Abandoned is
 * passed on to the caller.
 */
#include "interface/state/sync/vault_sync.h"

#include <algorithm>
#include <exception>

#include "interface/state/owner_guard.h"

// Values handed to an awaited call are built in named locals first (GCC 12 coroutines).
namespace quendrile::sync {

namespace {

using channel::Value;

// Bounds one run. Pages beyond it are left for a later run, which continues from the stored
// cursor.
constexpr int kMaxPages = 20;

std::string failureText(const std::exception& failure) { return failure.what(); }

// A missing key or a value of another type matches neither true nor false.
bool isBool(const Value::Map& map, const char* key, bool expected) {
  const auto found = map.find(key);
  return found != map.end() && found->second.isBool() && found->second.asBool() == expected;
}

}  // namespace

VaultSync::VaultSync(native::SyncStore& store, std::string relayBaseUrl, std::string account,
                     std::function<bool()> current, QObject* guard)
    : RelayRun(store, std::move(relayBaseUrl), std::move(account), std::move(current), guard) {}

// All three answers must fit: available and text_encrypted true, audio_storage false. A reply that
// omits one of them counts as unavailable.
QCoro::Task<bool> VaultSync::available(std::string accessToken) {
  if (!valid()) co_return false;
  std::string path = "/v1/vault/status";
  std::optional<Value> noBody;
  std::optional<RelayReply> reply = co_await exchange(
      "GET", std::move(path), std::move(accessToken), std::move(noBody), kSmallAnswerCap);
  if (!reply || !valid() || reply->status != 200) co_return false;
  co_return isBool(reply->body, "available", true) && isBool(reply->body, "text_encrypted", true) &&
      isBool(reply->body, "audio_storage", false);
}

QCoro::Task<SyncOutcome> VaultSync::runOnce(std::string accessToken) {
  if (!valid()) co_return SyncOutcome{0, 0, std::string("cancelled")};
  try {
    // Copied because the token is needed again for the pull.
    std::string pushToken = accessToken;
    const Counts pushed = co_await pushPending(std::move(pushToken));
    const Counts pulled = co_await pullSince(std::move(accessToken));
    SyncOutcome outcome;
    outcome.pulled = pulled.pulled;
    outcome.conflicts = pushed.conflicts + pulled.conflicts;
    // The pull's error takes precedence; a push error shows only when the pull had none. A failed
    // push does not prevent the pull.
    outcome.error = pulled.error ? pulled.error : pushed.error;
    co_return outcome;
  } catch (const ui::state::Abandoned&) {
    throw;
  } catch (const std::exception& failure) {
    co_return SyncOutcome{0, 0, failureText(failure)};
  }
}

QCoro::Task<VaultSync::Counts> VaultSync::pushPending(std::string token) {
  Counts counts;
  std::vector<std::string> ids;
  try {
    std::optional<std::string> account = account_;
    ids = co_await alive(store_.pendingNoteIds(std::move(account)));
  } catch (const ui::state::Abandoned&) {
    throw;
  } catch (const std::exception& failure) {
    counts.error = failureText(failure);
    co_return counts;
  }
  // One failing note does not hold up the rest, and its error is not reported in the counts.
  for (std::string& id : ids) {
    if (!valid()) break;
    try {
      std::string noteToken = token;
      co_await pushOne(std::move(id), std::move(noteToken), counts);
    } catch (const ui::state::Abandoned&) {
      throw;
    } catch (const std::exception&) {
      // The note stays pending for the next run.
    }
  }
  co_return counts;
}

// Sends one note and marks it synchronised only after a matching answer; any other way out leaves
// it pending. `counts` lives in the frame of pushPending(), which waits for this task, so the
// reference stays valid.
QCoro::Task<> VaultSync::pushOne(std::string id, std::string token, Counts& counts) {
  std::string noteId = id;
  std::optional<Value::Map> note = co_await alive(store_.getNote(std::move(noteId)));
  if (!valid() || !note) co_return;
  Value::Map sent = *note;
  // The copy that is sent carries an empty audio list; the note in the store is not altered.
  sent["audio"] = Value(Value::List{});
  const auto serverRev = note->find("server_rev");
  // A note without a server revision sends null as its base.
  Value baseRev = serverRev != note->end() ? serverRev->second : Value();
  // Taken from the note as it was read for sending, so the store can tell whether it was edited
  // during the exchange.
  const std::int64_t updatedAt = integerMember(*note, "updated_at").value_or(0);
  std::optional<Value> body =
      Value::map({{"note", Value(std::move(sent))}, {"base_rev", std::move(baseRev)}});
  std::string path = "/v1/vault/push";
  std::optional<RelayReply> reply = co_await exchange("POST", std::move(path), std::move(token),
                                                      std::move(body), kSmallAnswerCap);
  if (!reply) co_return;
  // A conflict is only counted here; merging is left to the pull that follows.
  if (reply->status == 409) {
    ++counts.conflicts;
    co_return;
  }
  if (reply->status != 200) co_return;
  const auto answeredId = reply->body.find("id");
  const std::optional<std::int64_t> rev = integerMember(reply->body, "rev");
  if (answeredId == reply->body.end() || !answeredId->second.isText() ||
      answeredId->second.asText() != id || !rev || *rev < 1) {
    co_return;
  }
  if (!valid()) co_return;
  std::optional<std::string> account = account_;
  // Declined when the note changed meanwhile: it stays pending.
  co_await alive(store_.markNoteSynced(std::move(id), updatedAt, *rev, std::move(account)));
}

QCoro::Task<VaultSync::Counts> VaultSync::pullSince(std::string token) {
  Counts counts;
  try {
    // The counts are filled through a reference, so notes merged before a failure are still
    // reported beside the error.
    co_await pullPages(std::move(token), counts);
  } catch (const ui::state::Abandoned&) {
    throw;
  } catch (const std::exception& failure) {
    counts.error = failureText(failure);
  }
  co_return counts;
}

QCoro::Task<> VaultSync::pullPages(std::string token, Counts& counts) {
  std::optional<std::string> account = account_;
  std::int64_t cursor = co_await alive(store_.syncCursor(std::move(account)));
  for (int page = 0; page < kMaxPages; ++page) {
    if (!valid()) {
      counts.error = "cancelled";
      co_return;
    }
    std::string path = "/v1/vault/pull?since=" + std::to_string(cursor);
    std::string pageToken = token;
    std::optional<Value> noBody;
    std::optional<RelayReply> reply = co_await exchange(
        "GET", std::move(path), std::move(pageToken), std::move(noBody), kLargeAnswerCap);
    if (!reply) {
      counts.error = "pull failed";
      co_return;
    }
    // Pages already merged remain in effect, and the next run starts again at the last stored
    // cursor.
    if (reply->status != 200) {
      counts.error = "pull " + std::to_string(reply->status);
      co_return;
    }
    const auto notes = reply->body.find("notes");
    const std::optional<std::int64_t> answered = integerMember(reply->body, "cursor");
    const auto more = reply->body.find("more");
    if (notes == reply->body.end() || !notes->second.isList() || !answered || *answered < 0 ||
        more == reply->body.end() || !more->second.isBool()) {
      counts.error = "invalid pull response";
      co_return;
    }
    const bool hasMore = more->second.asBool();
    const Value::List& pulled = notes->second.asList();
    std::int64_t largest = cursor;
    for (const Value& item : pulled) {
      if (!valid()) {
        counts.error = "cancelled";
        co_return;
      }
      // A list item that is not a map has no revision and ends the pull as invalid. The cursor is
      // not stored for such a page, so its earlier notes are pulled again next time.
      const std::optional<std::int64_t> rev =
          item.isMap() ? integerMember(item.asMap(), "rev") : std::nullopt;
      if (!rev || *rev < 1) {
        counts.error = "invalid note revision";
        co_return;
      }
      Value::Map remote = item.asMap();
      std::optional<std::string> noteAccount = account_;
      const std::string decision =
          co_await alive(store_.mergeRemoteNote(std::move(remote), *rev, std::move(noteAccount)));
      if (decision == "conflict") ++counts.conflicts;
      if (decision == "insert" || decision == "overwrite") ++counts.pulled;
      largest = std::max(largest, *rev);
    }
    // With cursor 10 and revisions 12 and 14, an answered 14 is accepted, but 15 is refused
    // because revision 15 was never delivered and would be skipped. When more pages are promised,
    // an empty page or a cursor still at 10 is refused, as the same request would repeat.
    if (*answered > largest || (hasMore && (pulled.empty() || *answered <= cursor))) {
      counts.error = "invalid pull cursor";
      co_return;
    }
    if (!valid()) {
      counts.error = "cancelled";
      co_return;
    }
    // Stored after the whole page has been merged; storing it earlier could lose notes if the run
    // stopped midway.
    if (*answered > cursor) {
      std::optional<std::string> cursorAccount = account_;
      co_await alive(store_.setSyncCursor(*answered, std::move(cursorAccount)));
      cursor = *answered;
    }
    if (!hasMore) co_return;
  }
}

}  // namespace quendrile::sync
