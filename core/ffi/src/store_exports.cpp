// The exported store functions: a handle holding one store connection behind a lock, the
// checks made before a request reaches the dispatcher, and the poisoning of a handle whose
// request faulted while the lock was held.
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/ffi/boundary.h"
#include "core/ffi/quendrile.h"
#include "core/ffi/src/fault_hook.h"
#include "core/json/json.h"
#include "core/settings/backup.h"
#include "core/storage/store.h"
#include "core/store_bridge/operations.h"
#include "core/unicode/utf8.h"

struct QuendrileStore {
  explicit QuendrileStore(quendrile::storage::Store opened) : store(std::move(opened)) {}

  std::mutex lock;
  bool poisoned = false;  // guarded by `lock`; never cleared
  quendrile::storage::Store store;
};

namespace quendrile::ffi {
namespace {

constexpr const char* kOpen = "quendrile_store_open";
constexpr const char* kExec = "quendrile_store_exec";
constexpr const char* kUnrecoverable =
    "local database is in an unrecoverable state; restart the app";

// Marks the handle poisoned when the locked region is left by anything but disarm(): a fault
// unwinding through it.
class PoisonOnFault {
 public:
  explicit PoisonOnFault(bool& poisoned) : poisoned_(poisoned) {}
  PoisonOnFault(const PoisonOnFault&) = delete;
  PoisonOnFault& operator=(const PoisonOnFault&) = delete;
  ~PoisonOnFault() {
    if (armed_) poisoned_ = true;
  }
  void disarm() { armed_ = false; }

 private:
  bool& poisoned_;
  bool armed_ = true;
};

// The "op" word of a request, read without building its other members; empty when the text
// is no object or names no operation (the dispatcher then says what is wrong).
std::string op_word(std::string_view request) {
  try {
    json::TextReader reader(request);
    const json::Token object = reader.value();
    if (object.kind != json::Kind::Object) return {};
    reader.enter(object);
    std::string_view key;
    while (reader.next_key(key)) {
      if (key != "op") {
        reader.skip_value();
        continue;
      }
      const json::Token word = reader.value();
      return word.kind == json::Kind::String ? std::string(word.string) : std::string();
    }
  } catch (const json::Error&) {
  }
  return {};
}

// The request text: a request over the common limit is taken only when it is a backup import
// within the backup limit.
std::string_view store_request_text(const char* request_json) {
  if (request_json != nullptr) {
    const std::string_view text(request_json);
    if (text.size() > kRequestByteLimit && op_word(text) == "backup_import") {
      return request_text(request_json, kBackupByteLimit);
    }
  }
  return request_text(request_json);
}

// A document whose raw text fits the common limit fits any import request quoted: no byte
// quotes to more than six.
static_assert(6 * kRequestByteLimit + kBackupRequestMembers <= kBackupByteLimit);

// Refuses an exported document that an import request could not carry.
void check_backup_size(std::string_view request, const std::string& answer) {
  if (answer.size() <= kRequestByteLimit || op_word(request) != "backup_export") return;
  std::string quoted;
  json::append_string(quoted, answer);
  const std::size_t needed = quoted.size() + kBackupRequestMembers;
  if (needed > kBackupByteLimit) throw Refusal{oversized_backup_message(needed, kBackupByteLimit)};
}

// One request under the handle's lock: the answer, or a Refusal with the failure text.
std::string run_locked(QuendrileStore& handle, std::string_view request) {
  std::optional<std::string> refusal;
  std::string answer;
  {
    std::lock_guard<std::mutex> guard(handle.lock);
    if (handle.poisoned) throw Refusal{kUnrecoverable};
    PoisonOnFault poison(handle.poisoned);
    before_work(kExec);
    try {
      answer = store_bridge::store_exec_json(handle.store, request);
    } catch (const store_bridge::Refusal& failure) {
      refusal = failure.message;
    }
    poison.disarm();
  }
  if (refusal) throw Refusal{std::move(*refusal)};
  return answer;
}

QuendrileStore* open_store(const char* path) {
  if (path == nullptr) throw Refusal{"null path pointer"};
  const std::string_view text(path);
  // SQLite would open a private temporary database for an empty name, which nothing could
  // find again.
  if (text.empty()) throw Refusal{"invalid local database path"};
  if (!unicode::is_valid_utf8(text)) throw Refusal{"path is not valid UTF-8"};
  before_work(kOpen);
  std::optional<storage::Store> store;
  try {
    store.emplace(storage::Store::open(std::string(text)));
  } catch (const storage::StoreError& error) {
    throw Refusal{"cannot open local database: " + error.message()};
  }
  try {
    store->migrate();
  } catch (const storage::StoreError& error) {
    throw Refusal{"cannot migrate local database: " + error.message()};
  }
  return new QuendrileStore(std::move(*store));
}

}  // namespace
}  // namespace quendrile::ffi

using namespace quendrile;

extern "C" {

QuendrileStore* quendrile_store_open(const char* path) {
  return ffi::run_guarded<QuendrileStore*>(ffi::kOpen, nullptr,
                                           [&] { return ffi::open_store(path); });
}

char* quendrile_store_exec(QuendrileStore* store, const char* request_json) {
  return ffi::run_json_export(ffi::kExec, [&] {
    if (store == nullptr) throw ffi::Refusal{"null store handle"};
    const std::string_view request = ffi::store_request_text(request_json);
    std::string answer = ffi::run_locked(*store, request);
    ffi::check_backup_size(request, answer);
    return answer;
  });
}

void quendrile_store_close(QuendrileStore* store) { delete store; }

}  // extern "C"
