// The Qwen model install through the real bridge on the in-process messenger, over the real
// installer with a three-file table and a scripted loopback server on a thread of its own.
#include <sys/stat.h>

#include "Quendrile/app/qwen_models.h"
#include "Quendrile/app/tests/bridge_fixture.h"
#include "Quendrile/dictation/engines/qwen/tests/qwen_network_support.h"
#include "Quendrile/dictation/engines/qwen/tests/qwen_test_support.h"
#include "interface/native/tests/loopback_model_server.h"
#include "platform/dispatch/qt_work_thread.h"

namespace quendrile::app {
namespace {

using channel::Value;
namespace fs = std::filesystem;
using native::testing::LoopbackModelServer;
using native::testing::ModelRoute;
using native::testing::modelRoute;

// The loopback server lives on its own event loop, since the test thread pumps the bridge's
// manual main queue.
class ServerThread {
 public:
  // The server is created on the worker thread because a Qt object belongs to the thread that made
  // it, and its events are handled there.
  ServerThread() {
    thread_.run([this] { server_ = std::make_unique<LoopbackModelServer>(); });
  }
  // Destroyed on the same thread that created it, while that thread's loop still runs. Left to the
  // member's own destructor, it would be deleted on the test thread.
  ~ServerThread() {
    thread_.run([this] { server_.reset(); });
  }
  void route(const std::string& path, ModelRoute route) {
    thread_.run([&] { server_->route(path, std::move(route)); });
  }
  std::string url(const std::string& path) {
    std::string url;
    // The lambda writes into a local variable by reference, so this relies on the call returning
    // only after the lambda has run. The same holds for adding a route.
    thread_.run([&] { url = server_->url(path); });
    return url;
  }

 private:
  dispatch::QtWorkThread thread_{"qwen-test-server"};
  // Touched only inside lambdas run on the worker thread, which is why it needs no lock.
  std::unique_ptr<LoopbackModelServer> server_;
};

// The Qt application is the first base, so it exists before the fixture and the members with their
// threads, and it is destroyed after them.
class QwenInstall : private dictation::testing::QtApplication, public testing::BridgeFixture {
 protected:
  void SetUp() override {
    engines->setQwenCanRun(true);
    // The routes are in place before any bridge exists, so an install can start as soon as the
    // set-up is done.
    serveAll();
    BridgeFixture::SetUp();
    fs::create_directories(catalog().home());
    // The bridge over the real installer in place of the fake port.
    auto p = ports();
    dictation::QwenModelInstaller::Options options;
    options.baseUrl = server.url("/models/");
    // Long enough that a stalled download is held open while a test looks at the half-finished
    // state and cancels it. With a short limit the installer could give up first and the test
    // would see a failure instead of a cancel.
    options.limits.stall = std::chrono::seconds(20);
    installer = std::make_shared<dictation::QwenModelInstaller>(catalog(), network, options);
    p.qwenModels = std::make_shared<InstallerQwenModels>(installer);
    bridge = DictationBridge::make(messenger->shell(), p);
  }

  // The bridge goes first because its port shares the installer. After both references are
  // dropped, the base class can take down the rest.
  void TearDown() override {
    bridge.reset();
    installer.reset();
    BridgeFixture::TearDown();
  }

  dictation::QwenModelCatalog catalog() { return model.catalog(folder / "qwen-home"); }

  void serveAll() {
    for (const auto& [name, content] : model.contents) {
      ModelRoute route = modelRoute(200, QByteArray::fromStdString(content));
      route.chunkSize = 16 * 1024;
      server.route("/models/" + name, route);
    }
  }
  // Serves the weights but stops after 4096 bytes, which gives the tests a fixed point to wait
  // for. The index 2 relies on the weights being the third entry of the model's contents.
  void stallWeights() {
    ModelRoute stalled = modelRoute(200, QByteArray::fromStdString(model.contents[2].second));
    stalled.stallAfter = 4096;
    server.route("/models/model.safetensors", stalled);
  }

  std::string modelState() { return callValue("asrStatus").asMap().at("qwenModelState").asText(); }
  fs::path receipt() {
    return catalog().modelDirectory() / std::string(dictation::QwenModelCatalog::receiptName);
  }
  fs::path weightsPart() { return catalog().modelDirectory() / "model.safetensors.part"; }
  // The overload with an error code is used because the file may not exist yet; it then reports an
  // error rather than throwing, and the wait goes on polling.
  bool weightsPartHas4096() {
    std::error_code error;
    return fs::file_size(weightsPart(), error) == 4096 && !error;
  }
  // The progress events received so far, as (received, total).
  std::vector<std::pair<std::int64_t, std::int64_t>> progress() {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const auto& event : events) {
      if (event.method != "qwenModelProgress") continue;
      const auto& map = event.arguments.asMap();
      out.emplace_back(map.at("receivedBytes").asInt(), map.at("totalBytes").asInt());
    }
    return out;
  }
  // Pumps the main queue until the reply came.
  channel::Reply await(const std::shared_ptr<std::optional<channel::Reply>>& reply) {
    // The installer works on real threads, so this waits in real time, up to 30 s. If no reply
    // came, the next line yields an "unanswered" error, and the caller's comparison fails instead
    // of reading an empty value.
    EXPECT_TRUE(main.runUntil([&] { return reply->has_value(); }, std::chrono::seconds(30)));
    return reply->value_or(channel::Reply::error("unanswered"));
  }

  dictation::testing::TestModel model = dictation::testing::TestModel::make(200'000);
  std::shared_ptr<dispatch::QtWorkThread> network =
      std::make_shared<dispatch::QtWorkThread>("qwen-test-network");
  ServerThread server;
  std::shared_ptr<dictation::QwenModelInstaller> installer;
};

TEST_F(QwenInstall, ProgressRisesToTheTotalAndTheReceiptComesLast) {
  const Value status = callValue("asrStatus");
  EXPECT_EQ(status.asMap().at("supported"), Value(true));
  EXPECT_EQ(status.asMap().at("qwenModelState"), Value("absent"));
  EXPECT_EQ(status.asMap().at("qwenModelBytes"), Value(catalog().totalBytes()));
  EXPECT_EQ(status.asMap().at("qwenModelVersion"), Value(catalog().revision()));

  // The last file stalls: the install holds, and no receipt exists yet.
  stallWeights();
  auto held = send("installQwenModel");
  // The part file reaching 4096 bytes shows that the install has got as far as the last file and
  // is now held there. This makes the checks that follow independent of timing.
  ASSERT_TRUE(main.runUntil([&] { return weightsPartHas4096(); }, std::chrono::seconds(20)));
  EXPECT_EQ(modelState(), "installing");
  EXPECT_FALSE(fs::exists(receipt()));
  EXPECT_TRUE(fs::exists(catalog().modelDirectory() / "config.json"));
  EXPECT_FALSE(held->has_value());
  // The second request is refused at once, and the refusal leaves "busy" as the problem. The first
  // install goes on and its reply stays open.
  EXPECT_EQ(callValue("installQwenModel"), Value(false)) << "one install at a time";
  EXPECT_EQ(bridge->engine().qwenProblem, "busy");
  EXPECT_EQ(callValue("removeQwenModel"), Value(false)) << "no removal during an install";
  EXPECT_TRUE(fs::exists(catalog().modelDirectory()));

  // A cancel mid-file: false, nothing partial, and absent again (a first install).
  EXPECT_EQ(callValue("cancelQwenModelInstall"), Value());
  EXPECT_EQ(await(held), channel::Reply(Value(false)));
  EXPECT_FALSE(fs::exists(weightsPart()));
  EXPECT_FALSE(fs::exists(catalog().modelDirectory()));
  EXPECT_EQ(modelState(), "absent");

  // The whole install.
  serveAll();
  // Drops the progress of the cancelled install. Its smaller numbers would otherwise stand in
  // front of the new ones and spoil the check that progress rises.
  events.clear();
  EXPECT_EQ(await(send("installQwenModel")), channel::Reply(Value(true)));
  main.runUntilIdle();
  EXPECT_EQ(modelState(), "ready");
  EXPECT_TRUE(fs::exists(receipt()));
  const auto reports = progress();
  ASSERT_FALSE(reports.empty());
  std::int64_t previous = 0;
  for (const auto& [received, total] : reports) {
    // Equal values in a row are allowed, a step back is not. The total must be the same in every
    // report.
    EXPECT_GE(received, previous);
    EXPECT_EQ(total, catalog().totalBytes());
    previous = received;
  }
  // The last report equals the whole size, so a progress bar ends full and not just short of it.
  EXPECT_EQ(reports.back().first, catalog().totalBytes());

  // Removal after the install: the revision folder goes, the model-name folder stays.
  EXPECT_EQ(callValue("removeQwenModel"), Value(true));
  EXPECT_FALSE(fs::exists(catalog().modelDirectory()));
  EXPECT_TRUE(fs::exists(catalog().modelDirectory().parent_path()));
  EXPECT_EQ(modelState(), "absent");
}

TEST_F(QwenInstall, ACancelledRepairLeavesAnInvalidModel) {
  model.install(catalog());
  EXPECT_EQ(modelState(), "ready");
  // The weights on disk are damaged; the repair fetches them again and is cancelled.
  const fs::path weights = catalog().modelDirectory() / "model.safetensors";
  std::string bytes = dictation::testing::readFile(weights);
  // Flips one bit and keeps the file's length, so the damage shows in the content and not in the
  // size. The repair must fetch the weights again for the stalled route to be reached.
  bytes[3] ^= 0x01;
  dictation::testing::writeFile(weights, bytes);
  stallWeights();
  auto held = send("installQwenModel");
  ASSERT_TRUE(main.runUntil([&] { return weightsPartHas4096(); }, std::chrono::seconds(20)));
  EXPECT_EQ(modelState(), "installing");
  EXPECT_FALSE(fs::exists(receipt())) << "the old receipt went first";
  EXPECT_EQ(callValue("cancelQwenModelInstall"), Value());
  EXPECT_EQ(await(held), channel::Reply(Value(false)));
  EXPECT_FALSE(fs::exists(weightsPart()));
  // Unlike a cancelled first install, which ends as "absent", a cancelled repair leaves a model
  // that was there before but has lost its receipt.
  EXPECT_EQ(modelState(), "invalid");
}

TEST_F(QwenInstall, BusyChecksComeFirstAndShutdownDropsTheAnswer) {
  createModelFile();
  activate(full());
  beginDictation();
  // The dictation blocks the install before the installer is asked, as its idle state two lines on
  // confirms.
  EXPECT_EQ(callValue("installQwenModel"), Value(false));
  EXPECT_EQ(bridge->engine().qwenProblem, "busy");
  EXPECT_FALSE(installer->isInstalling()) << "no install while dictating";
  bridge->session->cancel();
  pump();

  stallWeights();
  auto held = send("installQwenModel");
  ASSERT_TRUE(main.runUntil([&] { return weightsPartHas4096(); }, std::chrono::seconds(20)));
  bridge->shutdown();
  // Shutdown does not wait for the download thread, so the end of the install is awaited here. The
  // 5 s are well below the 20 s stall limit, which means a pass cannot come from the stall running
  // out.
  ASSERT_TRUE(main.runUntil([&] { return !installer->isInstalling(); }, std::chrono::seconds(5)))
      << "shutdown cancels the install";
  main.runUntilIdle();
  // The queue has just been drained, so an answer still on its way would have arrived by now.
  EXPECT_FALSE(held->has_value()) << "the answer is dropped";
  EXPECT_FALSE(fs::exists(catalog().modelDirectory()));
}

}  // namespace
}  // namespace quendrile::app
