// Running store requests of the note, knowledge and recording families straight through their
// family functions, and reading what they answered or why they failed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "core/json/json.h"
#include "core/storage/store.h"
#include "core/store_bridge/operations.h"
#include "core/wire/answers.h"
#include "core/wire/store_op.h"

namespace quendrile::store_bridge::family_testing {

// What one request came to: the answer text as written, or the failure.
struct Outcome {
  std::string answer;   // empty when the request failed
  std::string refusal;  // the operation's own failure text
  std::string store;    // the message of a failing store call

  bool ok() const { return refusal.empty() && store.empty(); }
  json::Tree tree() const { return json::parse_tree(answer); }
};

inline Outcome run(storage::Store& store, std::string_view request) {
  const wire::StoreOp op = wire::StoreOp::from_json(request);
  const std::string_view name = names::of(op.op);
  Outcome out;
  try {
    Answer answer;
    if (name.starts_with("recording_local_")) {
      answer = run_recording_op(store, op);
    } else if (name.starts_with("knowledge_")) {
      answer = run_knowledge_op(store, op);
    } else {
      answer = run_note_op(store, op);
    }
    if (const auto* tree = std::get_if<json::Tree>(&answer)) {
      out.answer = wire::answer_text(*tree);
    } else {
      out.answer = std::get<std::string>(answer);
    }
  } catch (const Refusal& refusal) {
    out.refusal = refusal.message;
  } catch (const storage::StoreError& error) {
    out.store = error.message();
  }
  return out;
}

// The answer of a request that must succeed.
inline json::Tree answer_of(storage::Store& store, std::string_view request) {
  const Outcome out = run(store, request);
  EXPECT_TRUE(out.ok()) << request << "\nrefusal: " << out.refusal << "\nstore: " << out.store;
  return out.ok() ? out.tree() : json::Tree();
}

inline std::string json_string(std::string_view text) {
  std::string out;
  json::append_string(out, text);
  return out;
}

}  // namespace quendrile::store_bridge::family_testing
