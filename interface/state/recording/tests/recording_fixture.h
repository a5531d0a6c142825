// One recording controller over the scripted native end with its scripted recorder, the real
// store through the facade on a database in a temporary folder, a recordings folder beside it,
// and a manual timer queue whose fake clock is the controller's.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <coroutine>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "interface/native/json_values.h"
#include "interface/native/request_json.h"
#include "interface/native/tests/fake_core_access.h"
#include "interface/state/recording/recording_controller.h"
#include "interface/state/tests/facade_fixture.h"
#include "interface/state/tests/scripted_recorder.h"
#include "platform/dispatch/manual_queue.h"

namespace quendrile::ui::state::testing {

// The real store through the facade; the next save may be acknowledged with another id, and
// the recording requests named in `holding` wait until releaseHeld().
class AcknowledgingStore final : public RecordingStore {
 public:
  QCoro::Task<std::optional<channel::Value::Map>> getNote(std::string id) override {
    return facade->getNote(std::move(id));
  }
  QCoro::Task<std::string> saveLocalNote(channel::Value::Map note) override {
    std::string stored = co_await facade->saveLocalNote(std::move(note));
    if (otherAcknowledgement) co_return *std::exchange(otherAcknowledgement, std::nullopt);
    co_return stored;
  }
  QCoro::Task<bool> deleteRecording(std::string id) override {
    return facade->deleteRecordingNote(std::move(id));
  }
  QCoro::Task<channel::Value::Map> localRecordingOperation(native::StoreRequest request) override {
    const std::string op = request.op() ? *request.op() : std::string();
    if (holding.contains(op)) co_await Hold{this};
    ops.push_back(op);
    channel::Value::Map answer = co_await facade->localRecordingOperation(std::move(request));
    if (editAnswer) editAnswer(op, answer);
    co_return answer;
  }
  // Lets every held request go on, in order; holds no more.
  void releaseHeld() {
    holding.clear();
    for (std::coroutine_handle<> waiting : std::exchange(held, {})) waiting.resume();
  }
  // The ops sent on to the store, in order.
  std::vector<std::string> sent(const std::string& op) const {
    std::vector<std::string> out;
    for (const std::string& each : ops) {
      if (each == op) out.push_back(each);
    }
    return out;
  }

  native::NativeQuendrileApi* facade = nullptr;
  std::optional<std::string> otherAcknowledgement;
  std::set<std::string> holding;
  std::vector<std::coroutine_handle<>> held;
  std::vector<std::string> ops;
  // Changes the store's answer to a recording request before the controller sees it.
  std::function<void(const std::string& op, channel::Value::Map& answer)> editAnswer;

 private:
  struct Hold {
    AcknowledgingStore* store;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) { store->held.push_back(waiting); }
    void await_resume() const noexcept {}
  };
};

// File steps that fail one at a time: "folder" (a run folder), "write", "rename" or "remove".
class FailingFiles : public RecordingFiles {
 public:
  std::string failing;
  void createDirectories(const std::string& path) override {
    if (failing == "folder" && path.find("/segments/") != std::string::npos) fail();
    RecordingFiles::createDirectories(path);
  }
  void writeFlushed(const std::string& path, const std::string& text) override {
    if (failing == "write") fail();
    RecordingFiles::writeFlushed(path, text);
  }
  void rename(const std::string& from, const std::string& to) override {
    if (failing == "rename") fail();
    RecordingFiles::rename(from, to);
  }
  void removeAll(const std::string& path) override {
    if (failing == "remove") fail();
    RecordingFiles::removeAll(path);
  }

 private:
  [[noreturn]] static void fail() {
    throw std::system_error(std::make_error_code(std::errc::no_space_on_device), "full");
  }
};

class RecordingFixture : public FacadeFixture {
 protected:
  // With `throughFakeCore`, the store calls pass the native bridge's fake core library, whose
  // script a test sets to refuse single requests; every other call reaches the real store.
  explicit RecordingFixture(bool throughFakeCore = false)
      : root(folder.filePath(QStringLiteral("recordings")).toStdString()) {
    if (throughFakeCore) {
      native::testing::freshFakeCore();
      openFacade(native::testing::fakeCoreFile());
    } else {
      openFacade();
    }
    notes.facade = api;
  }
  ~RecordingFixture() override {
    notes.releaseHeld();
    if (controller) {
      controller->dispose();
      settle();
      controller.reset();
    }
    if (facade) {
      run([](QFuture<void> closed) -> QCoro::Task<> { co_await closed; }(facade->dispose()));
      facade.reset();
    }
    native::testing::freshFakeCore();
  }

  RecordingController& make(std::shared_ptr<RecordingFiles> files = nullptr) {
    RecordingControllerServices services;
    services.clock = &timers.clock();
    services.timers = &timers;
    services.files = std::move(files);
    services.random = [this] { return nextRandom++; };
    controller = std::make_unique<RecordingController>(notes, diarizer, platform, root, transcriber,
                                                       std::move(services));
    QObject::connect(controller.get(), &RecordingController::changed, [this] { ++changes; });
    return *controller;
  }

  // Makes the controller and runs its start-up scan to the end.
  RecordingController& initialized(std::shared_ptr<RecordingFiles> files = nullptr) {
    RecordingController& made = make(std::move(files));
    EXPECT_TRUE(run(made.initialize()).ok());
    return made;
  }

  // A valid session file's members for the folder `id`; tests change single members.
  static channel::Value::Map session(const std::string& id, std::int64_t createdAt = 1772704800) {
    return channel::Value::Map{{"schema", 1},
                               {"id", id},
                               {"createdAt", createdAt},
                               {"consentAt", createdAt},
                               {"phase", "paused"},
                               {"seconds", 0.0},
                               {"nextSegment", 0},
                               {"processingSource", "local"}};
  }

  std::string folderOf(const std::string& name) const { return root + "/" + name; }

  static void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(text));
  }

  static std::string readText(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
  }

  void writeSession(const std::string& name, const channel::Value::Map& members) {
    writeText(folderOf(name) + "/session.json", native::toJsonText(channel::Value(members)));
  }

  // The session file of a recording as the disk holds it now.
  channel::Value::Map stored(const std::string& id) const {
    return native::valueFromJsonText(readText(folderOf(id) + "/session.json")).asMap();
  }

  // Every entry under the recordings folder: a file's bytes, a link's target, "dir" or
  // "other", so that a run can be compared byte for byte.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> entries;
    namespace fs = std::filesystem;
    if (!fs::exists(root)) return entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string path = entry.path().string();
      if (entry.is_symlink()) {
        entries[path] = "link:" + fs::read_symlink(entry.path()).string();
      } else if (entry.is_directory()) {
        entries[path] = "dir";
      } else if (entry.is_regular_file()) {
        entries[path] = "file:" + readText(path);
      } else {
        entries[path] = "other";
      }
    }
    return entries;
  }

  // A new recording, captured and saved; the save starts its transcription.
  RecordingController::Recording saved() {
    if (!controller) initialized();
    run(controller->start("en", false, std::nullopt, std::nullopt));
    run(controller->save());
    EXPECT_EQ(controller->problem(), std::nullopt);
    return controller->current();
  }

  // Waits until the recording's run has ended; its status.
  std::string ended(const RecordingController::Recording& recording) {
    EXPECT_TRUE(spinUntil([&] {
      const auto run = controller->streamFor(*recording);
      return run && !run->running();
    }));
    settle();
    return controller->streamFor(*recording)->status();
  }

  std::optional<std::string> problemOf(const RecordingController::Recording& recording) {
    return controller->streamFor(*recording)->problem();
  }

  // The store's answer to one recording request, straight through the facade.
  channel::Value::Map ask(const std::string& op, const std::string& id) {
    auto answer = run(api->localRecordingOperation(native::StoreRequest{
        {"op", op}, {"scope", channel::Value::map({{"kind", "device"}})}, {"note_id", id}}));
    EXPECT_TRUE(answer.ok()) << answer.failure();
    return answer.value.value_or(channel::Value::Map{});
  }
  channel::Value::Map progress(const std::string& id) {
    return ask("recording_local_status", id).at("status").asMap();
  }

  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& item : controller->items()) out.push_back(item->id);
    return out;
  }

  AcknowledgingStore notes;
  ScriptedRecorder recorder{native};
  ChannelRecordingPlatform platform{channel};
  ChannelLocalRecordingTranscriber transcriber{channel};
  ChannelLocalRecordingDiarizer diarizer{channel};
  dispatch::ManualQueue timers;
  std::uint32_t nextRandom = 0xa0;
  std::string root;
  std::unique_ptr<RecordingController> controller;
  int changes = 0;
};

}  // namespace quendrile::ui::state::testing
