// A relay service on 127.0.0.1 for tests, on the test's own thread: a tiny note vault (every
// accepted push gets the next revision, a push whose "base_rev" is not the stored revision gets
// 409, pulls answer the notes above the cursor by revision, a page at a time) and one
// dictionary document with its revision (409 on a stale "base_rev"). Any path can be scripted
// instead through server(); every request is recorded there.
#pragma once

#include <QObject>
#include <cstdint>
#include <map>
#include <string>

#include "interface/native/tests/loopback_model_server.h"
#include "platform/channel/value.h"

namespace quendrile::sync::testing {

class LoopbackRelay {
 public:
  LoopbackRelay();

  // http://127.0.0.1:<port>, the relay base address.
  std::string base() const;
  native::testing::LoopbackModelServer& server() { return server_; }

  // What the status request answers.
  bool available = true;
  bool textEncrypted = true;
  bool audioStorage = false;
  // Notes per pull page.
  std::size_t pageSize = 50;

  // The vault: note id -> the note as last pushed, with "rev".
  const std::map<std::string, channel::Value::Map>& notes() const { return notes_; }
  std::int64_t lastRevision() const { return revision_; }
  // Puts a note into the vault at the next revision, as another device's push would.
  std::int64_t put(channel::Value::Map note);
  const channel::Value::Map& lexicon() const { return lexicon_; }
  std::int64_t lexiconRevision() const { return lexiconRevision_; }
  // Requests of a path (without its query).
  std::size_t count(const std::string& method, const std::string& path) const;
  // Answers the path's routes as the vault and dictionary above again.
  void restoreRoutes();

 private:
  native::testing::ModelRoute status() const;
  native::testing::ModelRoute pull(const native::testing::ReceivedRequest& request) const;
  native::testing::ModelRoute push(const native::testing::ReceivedRequest& request);
  native::testing::ModelRoute lexiconRequest(const native::testing::ReceivedRequest& request);

  native::testing::LoopbackModelServer server_;
  std::map<std::string, channel::Value::Map> notes_;
  std::int64_t revision_ = 0;
  channel::Value::Map lexicon_;
  std::int64_t lexiconRevision_ = 0;
};

}  // namespace quendrile::sync::testing
