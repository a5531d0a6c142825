// The store operations behind quendrile_store_exec, grouped in families: each family runs the
// operations of its group on the store and answers a value tree or answer bytes of its own.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "core/json/value.h"
#include "core/storage/store.h"
#include "core/wire/store_op.h"

namespace quendrile::store_bridge {

// What an operation answers: a value tree (written compactly with every object's keys in byte
// order) or the bytes of an answer it wrote itself in a record's own member order.
using Answer = std::variant<json::Tree, std::string>;

// An operation's own refusal: its message is the failure text, unchanged. A failing store call
// is not a refusal: its storage::StoreError passes through the family to the dispatcher, which
// words it "local database error: ...".
struct Refusal {
  std::string message;
};

// One function per family of the operation table (core/wire/op_table.h); each runs only the
// operations of its family, one handler per record.
Answer run_settings_op(storage::Store& store, const wire::StoreOp& op);
Answer run_dictionary_op(storage::Store& store, const wire::StoreOp& op);
Answer run_account_op(storage::Store& store, const wire::StoreOp& op);
Answer run_note_op(storage::Store& store, const wire::StoreOp& op);
Answer run_knowledge_op(storage::Store& store, const wire::StoreOp& op);
Answer run_recording_op(storage::Store& store, const wire::StoreOp& op);

// One whole request: parsed, run by its family, written. Returns the answer bytes or throws
// Refusal with the failure text. The family runs inside one transaction, committed when it
// answers and rolled back when it throws (a Refusal or a StoreError alike), so a failed
// request leaves nothing half-written; a store method's own transaction is a savepoint in it.
std::string store_exec_json(storage::Store& store, std::string_view request);

}  // namespace quendrile::store_bridge
