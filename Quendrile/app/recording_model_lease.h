// Bookkeeping of a speech model loaded only for a meeting recording's transcription, so that
// it is retired once the transcription ends, fails or is cancelled, and never twice.
#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/dispatch/main_queue.h"

namespace quendrile::app {

// Every operation runs on the main thread.
template <class Key>
class RecordingModelLease {
 public:
  // Identifies one borrow.
  struct Token {
    std::uint64_t generation = 0;
    friend bool operator==(const Token&, const Token&) = default;
  };
  using Completion = std::function<void()>;
  // Retires a key's model and calls the completion when that is done.
  using Retire = std::function<void(const Key& key, Completion done)>;

  explicit RecordingModelLease(Retire retire) : retire_(std::move(retire)) {}

  // Registers the model one transcription window uses. A model that is not temporary is the
  // dictation model: any borrow is forgotten and nothing is answered.
  std::optional<Token> begin(const std::string& recordingID, const Key& key, bool temporary) {
    assert(dispatch::isMainThread());
    if (!temporary) {
      relinquish();
      return std::nullopt;
    }
    if (borrowed_ && borrowed_->recordingID == recordingID && borrowed_->key == key) {
      return borrowed_->token;
    }
    if (borrowed_) finish(borrowed_->token, true, [] {});
    ++generation_;
    borrowed_ = Borrowed{Token{generation_}, recordingID, key};
    return borrowed_->token;
  }

  // Forgets the borrow without retiring its model.
  void relinquish() {
    assert(dispatch::isMainThread());
    borrowed_.reset();
  }

  // Ends the borrow of `token` when `terminal`, retiring its key; the completion runs when
  // the retirement is done, or at once when nothing is retired.
  void finish(std::optional<Token> token, bool terminal, Completion completion) {
    assert(dispatch::isMainThread());
    if (terminal && token && borrowed_ && borrowed_->token == *token) {
      Key key = std::move(borrowed_->key);
      borrowed_.reset();
      retire_(key, std::move(completion));
      return;
    }
    if (completion) completion();
  }

  // Takes a borrowed model back when recording work is cancelled, unless a window still runs
  // (its own finish ends the borrow then).
  void cancel(const std::optional<std::string>& recordingID, bool isBusy) {
    assert(dispatch::isMainThread());
    if (isBusy || !borrowed_) return;
    if (recordingID && *recordingID != borrowed_->recordingID) return;
    finish(borrowed_->token, true, [] {});
  }

  std::uint64_t generation() const { return generation_; }
  bool hasBorrow() const { return borrowed_.has_value(); }
  std::optional<std::string> borrowedRecording() const {
    return borrowed_ ? std::optional<std::string>(borrowed_->recordingID) : std::nullopt;
  }

 private:
  struct Borrowed {
    Token token;
    std::string recordingID;
    Key key;
  };

  std::uint64_t generation_ = 0;
  std::optional<Borrowed> borrowed_;
  Retire retire_;
};

}  // namespace quendrile::app
