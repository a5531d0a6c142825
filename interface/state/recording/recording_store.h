// The two store requests the capture side of the recording controller makes: the recording's
// note read and its local save. The facade adapter forwards them to the store facade.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "interface/native/store_facade.h"
#include "platform/channel/value.h"

namespace quendrile::core {

class RecordingStore {
 public:
  virtual ~RecordingStore() = default;
  // The stored note with this id, or nothing.
  virtual QCoro::Task<std::optional<channel::Value::Map>> getNote(std::string id) = 0;
  // Stores a local-only note; answers the id the store acknowledged.
  virtual QCoro::Task<std::string> saveLocalNote(channel::Value::Map note) = 0;
};

// The facade must outlive the adapter.
class FacadeRecordingStore final : public RecordingStore {
 public:
  explicit FacadeRecordingStore(native::NativeQuendrileApi& api) : api_(api) {}
  QCoro::Task<std::optional<channel::Value::Map>> getNote(std::string id) override {
    return api_.getNote(std::move(id));
  }
  QCoro::Task<std::string> saveLocalNote(channel::Value::Map note) override {
    return api_.saveLocalNote(std::move(note));
  }

 private:
  native::NativeQuendrileApi& api_;
};

}  // namespace quendrile::core
