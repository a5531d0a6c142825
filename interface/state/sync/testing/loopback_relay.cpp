/*
 * Plays the relay for tests, answering the vault status, pull, push and dictionary requests from
 * memory. Notes and the dictionary have separate revision counters. A push or upload must name the
 * stored revision as its base and gets 409 if it does not, while an accepted one raises the
 * counter that later pulls and reads report. Tests can also place notes directly with put() and
 * count the requests received.
 */
#include "interface/state/sync/testing/loopback_relay.h"

#include <algorithm>
#include <vector>

#include "interface/native/json_values.h"
#include "interface/native/request_json.h"

namespace quendrile::sync::testing {

namespace {

using channel::Value;
using native::testing::ModelRoute;
using native::testing::ReceivedRequest;

ModelRoute json(int status, const Value& body) {
  return native::testing::modelRoute(status, QByteArray::fromStdString(native::toJsonText(body)));
}

// Unreadable JSON becomes a null value, which the map checks of the callers turn into a 400
// answer.
Value bodyOf(const ReceivedRequest& request) {
  try {
    return native::valueFromJsonText(std::string_view(request.body.data(), request.body.size()));
  } catch (...) {
    return Value();
  }
}

// The stored revision a push or upload names; 0 for null or none.
std::int64_t baseRevision(const Value& body) {
  const Value* base = body.isMap() ? body.find("base_rev") : nullptr;
  return base != nullptr && base->isInt() ? base->asInt() : 0;
}

}  // namespace

LoopbackRelay::LoopbackRelay() {
  // Gives the first dictionary read a complete, empty document.
  lexicon_ = Value::Map{{"schema", 1}, {"terms", Value::List{}}, {"snippets", Value::List{}}};
  restoreRoutes();
}

// Can be called again to put the standard answers back after a test has replaced a route.
void LoopbackRelay::restoreRoutes() {
  server_.respond("/v1/vault/status", [this](const ReceivedRequest&) { return status(); });
  server_.respond("/v1/vault/pull", [this](const ReceivedRequest& r) { return pull(r); });
  server_.respond("/v1/vault/push", [this](const ReceivedRequest& r) { return push(r); });
  server_.respond("/v1/vault/lexicon",
                  [this](const ReceivedRequest& r) { return lexiconRequest(r); });
}

std::string LoopbackRelay::base() const {
  std::string url = server_.url("");
  return url;
}

// Overwrites any revision the note carries. All notes share one counter, so with it at 4 the next
// two puts get 5 and 6, whichever notes they are. The note needs a text id, which is read before
// the note is moved into the map.
std::int64_t LoopbackRelay::put(Value::Map note) {
  note["rev"] = ++revision_;
  const std::string id = note["id"].asText();
  notes_[id] = std::move(note);
  return revision_;
}

std::size_t LoopbackRelay::count(const std::string& method, const std::string& path) const {
  return static_cast<std::size_t>(
      std::count_if(server_.received().begin(), server_.received().end(), [&](const auto& r) {
        // The query is cut off first, so "/v1/vault/pull?since=7" counts as "/v1/vault/pull".
        return r.method == method && r.target.substr(0, r.target.find('?')) == path;
      }));
}

ModelRoute LoopbackRelay::status() const {
  return json(200, Value::map({{"available", available},
                               {"text_encrypted", textEncrypted},
                               {"audio_storage", audioStorage}}));
}

// Sends the notes above `since` in revision order, at most pageSize of them. With revisions 5, 8
// and 9, since=5 and a pageSize of 1, the page holds 8, the cursor is 8 and `more` is true. With
// nothing newer the cursor repeats `since`.
ModelRoute LoopbackRelay::pull(const ReceivedRequest& request) const {
  const std::string marker = "since=";
  const auto at = request.target.find(marker);
  const std::int64_t since =
      at == std::string::npos ? 0 : std::stoll(request.target.substr(at + marker.size()));
  std::vector<const Value::Map*> newer;
  for (const auto& [id, note] : notes_) {
    if (note.at("rev").asInt() > since) newer.push_back(&note);
  }
  // The cursor is the revision of the last note sent, so out of order a lower revision left for
  // the next page would be skipped.
  std::sort(newer.begin(), newer.end(), [](const auto* a, const auto* b) {
    return a->at("rev").asInt() < b->at("rev").asInt();
  });
  Value::List page;
  std::int64_t cursor = since;
  for (std::size_t i = 0; i < newer.size() && i < pageSize; ++i) {
    page.push_back(Value(*newer[i]));
    cursor = newer[i]->at("rev").asInt();
  }
  const bool more = newer.size() > pageSize;
  return json(200,
              Value::map({{"notes", Value(std::move(page))}, {"cursor", cursor}, {"more", more}}));
}

// An unknown note counts as revision 0, which a null or absent base matches, so new notes are
// accepted. With 4 stored, base 3 gets 409 and base 4 is kept under a new revision.
ModelRoute LoopbackRelay::push(const ReceivedRequest& request) {
  const Value body = bodyOf(request);
  const Value* note = body.isMap() ? body.find("note") : nullptr;
  const Value* id = note != nullptr && note->isMap() ? note->find("id") : nullptr;
  if (id == nullptr || !id->isText()) return json(400, Value::map({{"code", "bad_note"}}));
  const auto stored = notes_.find(id->asText());
  const std::int64_t storedRev = stored != notes_.end() ? stored->second.at("rev").asInt() : 0;
  if (baseRevision(body) != storedRev) return json(409, Value::map({{"code", "stale_base"}}));
  Value::Map kept = note->asMap();
  // The sender's own record of the revision is dropped; the stored note carries `rev` instead.
  kept.erase("server_rev");
  const std::int64_t rev = put(std::move(kept));
  return json(200, Value::map({{"id", id->asText()}, {"rev", rev}}));
}

// Any method other than GET is treated as an upload. A refused upload changes neither the document
// nor its revision.
ModelRoute LoopbackRelay::lexiconRequest(const ReceivedRequest& request) {
  if (request.method == "GET") {
    return json(200, Value::map({{"rev", lexiconRevision_}, {"lexicon", Value(lexicon_)}}));
  }
  const Value body = bodyOf(request);
  const Value* document = body.isMap() ? body.find("lexicon") : nullptr;
  if (document == nullptr || !document->isMap()) {
    return json(400, Value::map({{"code", "bad_lexicon"}}));
  }
  if (baseRevision(body) != lexiconRevision_)
    return json(409, Value::map({{"code", "stale_base"}}));
  lexicon_ = document->asMap();
  ++lexiconRevision_;
  return json(200, Value::map({{"rev", lexiconRevision_}}));
}

}  // namespace quendrile::sync::testing
