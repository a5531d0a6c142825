// store_exec_json: the request is parsed, its operation's family runs inside one transaction,
// and the answer is written compactly (or passed on as the bytes the family wrote).
#include <stdexcept>
#include <string>
#include <utility>

#include "core/json/json.h"
#include "core/storage/sqlite/transaction.h"
#include "core/store_bridge/operations.h"
#include "core/store_bridge/src/members.h"
#include "core/wire/answers.h"

namespace quendrile::store_bridge {
namespace {

// The family of the operation, as the operation table declares it.
Answer run_family(storage::Store& store, const wire::StoreOp& op) {
  switch (wire::family_of(op.op)) {
    case wire::Family::recording:
      return run_recording_op(store, op);
    case wire::Family::knowledge:
      return run_knowledge_op(store, op);
    case wire::Family::settings:
      return run_settings_op(store, op);
    case wire::Family::dictionary:
      return run_dictionary_op(store, op);
    case wire::Family::account:
      return run_account_op(store, op);
    case wire::Family::note:
      return run_note_op(store, op);
  }
  throw std::logic_error("unknown family");
}

wire::StoreOp parse(std::string_view request) {
  try {
    return wire::StoreOp::from_json(request);
  } catch (const json::Error& error) {
    throw Refusal{wire::invalid_store_request(error)};
  }
}

// Runs the family in one transaction; a failing store call, the transaction's own begin and
// commit included, is worded as a database error. The transaction takes the write lock when it
// begins: one that read first could not upgrade once another connection to the file had
// written, and would fail at once instead of waiting out the busy timeout.
Answer run(storage::Store& store, const wire::StoreOp& op) {
  try {
    storage::sqlite::Transaction transaction(store.connection(),
                                             storage::sqlite::Transaction::Behavior::Immediate);
    Answer answer = run_family(store, op);
    transaction.commit();
    return answer;
  } catch (const storage::StoreError& error) {
    throw Refusal{"local database error: " + error.message()};
  }
}

std::string write(Answer answer) {
  if (auto* bytes = std::get_if<std::string>(&answer)) return std::move(*bytes);
  try {
    return wire::answer_text(std::get<json::Tree>(answer));
  } catch (const nlohmann::json::exception& error) {
    throw Refusal{error.what()};
  }
}

}  // namespace

std::string store_exec_json(storage::Store& store, std::string_view request) {
  const wire::StoreOp op = parse(request);
  return write(run(store, op));
}

Platform request_platform(std::string_view word) {
  auto platform = parse_platform(word);
  if (!platform) throw Refusal{platform.error()};
  return *platform;
}

}  // namespace quendrile::store_bridge
