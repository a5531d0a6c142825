// The store requests of the recording controller: the recording's note read, local save and
// delete, and the on-device transcription and speaker requests ("recording_local_..."). The
// facade adapter forwards them to the store facade.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "interface/native/store_facade.h"
#include "interface/native/store_request.h"
#include "platform/channel/value.h"

namespace quendrile::ui::state {

class RecordingStore {
 public:
  virtual ~RecordingStore() = default;
  // The stored note with this id, or nothing.
  virtual QCoro::Task<std::optional<channel::Value::Map>> getNote(std::string id) = 0;
  // Stores a local-only note; answers the id the store acknowledged.
  virtual QCoro::Task<std::string> saveLocalNote(channel::Value::Map note) = 0;
  // Deletes the recording's note with every row of the recording in the store; the answer
  // says whether a note was deleted.
  virtual QCoro::Task<bool> deleteRecording(std::string id) = 0;
  // One "recording_local_" request, its answer unchanged; store refusals are CoreException.
  virtual QCoro::Task<channel::Value::Map> localRecordingOperation(
      native::StoreRequest request) = 0;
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
  QCoro::Task<bool> deleteRecording(std::string id) override {
    return api_.deleteRecordingNote(std::move(id));
  }
  QCoro::Task<channel::Value::Map> localRecordingOperation(native::StoreRequest request) override {
    return api_.localRecordingOperation(std::move(request));
  }

 private:
  native::NativeQuendrileApi& api_;
};

}  // namespace quendrile::ui::state
