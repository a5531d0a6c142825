// The model download against a model server on the loopback interface that the test runs on
// its own event loop, with a file writer that can be made to fail.
#include "interface/native/model_download.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "interface/native/tests/loopback_model_server.h"

namespace quendrile::native {
namespace {

namespace fs = std::filesystem;
using testing::LoopbackModelServer;
using testing::ModelRoute;
using testing::modelRoute;

constexpr std::int64_t MiB = 1024 * 1024;

// The application is a function static, so the tests in one process share it. argc and argv are
// static as well, because QCoreApplication keeps referring to them for its whole life.
void ensureApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "interface_model_download";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// The letters a to z repeated. A 64 KiB chunk is 16 letters past a whole number of alphabets
// (65536 % 26), so a lost or swapped chunk shifts the pattern and shows up in a comparison.
QByteArray bodyOf(qint64 size) {
  QByteArray body(size, '\0');
  for (qint64 i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 26);
  return body;
}

std::string contentsOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Files that fail with `error` once more than `budget` bytes were appended.
class FailingFiles : public ModelFiles {
 public:
  FailingFiles(int error, std::int64_t budget) : error_(error), budget_(budget) {}
  void append(const char* data, std::size_t size) override {
    // The count goes up before the check, so the append that crosses the budget throws without
    // writing anything, while one that lands exactly on it still goes through.
    written_ += static_cast<std::int64_t>(size);
    if (written_ > budget_) throw std::system_error(error_, std::generic_category(), "write");
    ModelFiles::append(data, size);
  }

 private:
  int error_;
  std::int64_t budget_;
  std::int64_t written_ = 0;
};

// A fetch that ended fills one of the two: the path on success, the message on failure. Both stay
// empty when the wait ran out.
struct Result {
  std::optional<std::string> path;
  std::optional<std::string> failure;
};

class ModelDownloadTest : public ::testing::Test {
 protected:
  ModelDownloadTest() {
    // The process id and the test name keep runs and tests apart. Whatever an earlier process with
    // the same id left behind is removed first.
    folder = fs::path(::testing::TempDir()) /
             ("model-download-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    // Only the path is set here. The folder is not created, so a download has to make it, which
    // the permission checks rely on.
    models = folder / "models";
  }
  ~ModelDownloadTest() override { fs::remove_all(folder); }

  // Without files the download is default constructed; with them it gets the network source and
  // the given writer.
  std::unique_ptr<ModelDownload> makeDownload(std::unique_ptr<ModelFiles> files = nullptr) {
    auto download =
        files ? std::make_unique<ModelDownload>(makeNetworkModelSource(), std::move(files))
              : std::make_unique<ModelDownload>();
    // All downloads of a test report into the same vector, so a test that loops over cases clears
    // it before each one.
    QObject::connect(download.get(), &ModelDownload::progress,
                     [this](std::optional<double> value) { progress.push_back(value); });
    return download;
  }

  // Runs the fetch on the event loop until it ends.
  Result fetch(ModelDownload& download, std::int64_t expectedBytes, const std::string& url) {
    // Shared with the coroutine, so a fetch that outlasts the wait still has somewhere to write
    // after this function has returned.
    auto outcome = std::make_shared<Outcome>();
    run(download, expectedBytes, url, outcome);
    const bool ended = waitUntil([&] { return outcome->done; });
    EXPECT_TRUE(ended) << "the fetch did not end";
    return outcome->result;
  }

  struct Outcome {
    Result result;
    bool done = false;
  };
  // The strings and the outcome are taken by value so that they live in the coroutine's frame
  // across suspensions; the download is a reference, and its lifetime is up to the caller. An
  // exception other than ModelDownloadException leaves `done` false, and the test then fails when
  // its wait runs out.
  static QCoro::Task<> runFetch(ModelDownload& download, std::string directory,
                                std::int64_t expected, std::string url,
                                std::shared_ptr<Outcome> outcome, std::string file = "model.bin") {
    try {
      outcome->result.path =
          co_await download.fetch(std::move(directory), expected, std::move(file), std::move(url));
    } catch (const ModelDownloadException& error) {
      outcome->result.failure = error.what();
    }
    outcome->done = true;
  }
  void run(ModelDownload& download, std::int64_t expected, const std::string& url,
           std::shared_ptr<Outcome> outcome) {
    // The returned task is dropped on purpose: a QCoro task starts running at once and carries on
    // without its task object. The end is seen through `outcome`.
    runFetch(download, models.string(), expected, url, std::move(outcome));
  }

  // Turns the event loop until `done` holds, for at most 20 seconds.
  static bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 20000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    // Asked once more, so a condition that came true in the last turn of the loop still counts.
    return done();
  }

  // Turns the event loop for a while (for work that should, or should not, happen).
  static void spin(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }

  // Both names build on "model.bin", the default file name of runFetch; a test that passes another
  // name cannot rely on these two.
  bool partialExists() const { return fs::exists(models / "model.bin.part"); }
  bool finishedExists() const { return fs::exists(models / "model.bin"); }

  // The application object exists before the server and the downloads.
  struct ApplicationFirst {
    // Members are built in the order of declaration and before the constructor's body, so this has
    // to stay above `server`, whose sockets need the application.
    ApplicationFirst() { ensureApplication(); }
  } applicationFirst;
  fs::path folder;
  fs::path models;
  LoopbackModelServer server;
  std::vector<std::optional<double>> progress;
};

// --- Finished downloads ---

TEST_F(ModelDownloadTest, DownloadsIntoPlaceWithProgress) {
  struct Case {
    const char* name;
    bool declareLength;
    std::int64_t expected;
    bool fractions;  // progress values are fractions, not nothing
  };
  // 307217 bytes: four full chunks of 65536 and a last one of 45073, so the end of the body does
  // not fall on a chunk border.
  const QByteArray body = bodyOf(300 * 1024 + 17);
  const Case cases[] = {
      {"declared length, no expected size", true, 0, true},
      {"declared length replaces a wrong expected size", true, 5 * MiB, true},
      {"no declared length, exact expected size", false, body.size(), true},
      {"no declared length, no expected size", false, 0, false},
      {"no declared length, a little above the approximate size", false, body.size() - 1000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    progress.clear();
    // Removes the folders of the previous case, so that each case checks the permissions of
    // folders the download has just made.
    fs::remove_all(folder);
    ModelRoute route = modelRoute(200, body);
    route.declareLength = c.declareLength;
    route.chunkSize = 64 * 1024;
    server.route("/model", route);
    auto download = makeDownload();
    const Result result = fetch(*download, c.expected, server.url("/model"));
    download->dispose();

    ASSERT_EQ(result.failure, std::nullopt);
    EXPECT_EQ(result.path, (models / "model.bin").string());
    // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of 300 KiB.
    EXPECT_TRUE(contentsOf(models / "model.bin") == body.toStdString())
        << "the file holds the body";
    EXPECT_FALSE(partialExists());
    for (const fs::path& made : {folder, models}) {
      EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all)
          << made << ": every folder the download makes is the user's only";
    }
    EXPECT_EQ(fs::status(models / "model.bin").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << "the model is the user's only";
    // One value per chunk read (the client may read several of the server's writes at once),
    // then 1.0.
    ASSERT_GE(progress.size(), 2u);
    // The closing 1.0 comes even when no size was known. The loop below therefore stops one short
    // of the end and checks just the values of the chunks.
    EXPECT_EQ(progress.back(), 1.0);
    for (std::size_t i = 0; i + 1 < progress.size(); ++i) {
      EXPECT_EQ(progress[i].has_value(), c.fractions) << i;
      if (i > 0 && c.fractions) {
        EXPECT_GT(*progress[i], *progress[i - 1]);
      }
    }
    // Where the total is exact, the last chunk already reports 1.0 and the closing value repeats
    // it. In the second case this also proves that the declared length was used: against 5 MiB the
    // body would end near 0.06. The approximate size is left out, as the body runs 1000 bytes past
    // it.
    if (c.declareLength || c.expected == body.size()) {
      EXPECT_DOUBLE_EQ(*progress[progress.size() - 2], 1.0) << "the last chunk completes it";
    }
  }
}

TEST_F(ModelDownloadTest, AnEarlierPartialFileIsReplaced) {
  fs::create_directories(models);
  // Longer than the new body of 5 bytes, so appending to the old file or writing over it without
  // truncating would leave some x behind.
  std::ofstream(models / "model.bin.part") << std::string(4096, 'x');
  server.route("/model", modelRoute(200, "fresh"));
  auto download = makeDownload();
  const Result result = fetch(*download, 0, server.url("/model"));
  ASSERT_EQ(result.failure, std::nullopt);
  EXPECT_EQ(contentsOf(models / "model.bin"), "fresh");
}

// --- Failures: each one leaves neither the partial nor the finished file ---

TEST_F(ModelDownloadTest, ServerFailures) {
  struct Case {
    const char* name;
    ModelRoute route;
    std::int64_t expected;
    std::string failure;
  };
  const QByteArray body = bodyOf(3 * MiB);
  ModelRoute noLength = modelRoute(200, body);
  noLength.declareLength = false;
  ModelRoute dropped = modelRoute(200, body);
  // The header still declares the full 3 MiB, so the client can tell that the connection closed
  // too soon.
  dropped.closeAfter = MiB;
  // Just 1000 bytes of body follow the header, so the size failure expected here must come from
  // the declared length and not from counting bytes.
  ModelRoute oversizeDeclared = modelRoute(200, bodyOf(1000));
  oversizeDeclared.declaredLength = 2 * MiB + 1;    // more than 10 % above 1 MiB
  ModelRoute oversizeBody = modelRoute(200, body);  // 3 MiB sent for 2 MiB expected
  oversizeBody.declareLength = false;
  ModelRoute notFound = modelRoute(404, "no such model");
  ModelRoute serverError = modelRoute(503, "");
  const Case cases[] = {
      {"a body 1 MB short of the expected size", noLength, 4 * MiB,
       "The download ended early (3 MB of 4 MB). Check the connection and try again."},
      {"the connection drops before the declared length", dropped, 0,
       "Could not reach the model server. Check your connection."},
      {"a declared length more than a tenth above the expected size", oversizeDeclared, 1 * MiB,
       "The model server sent a larger file than expected (more than 1 MB)."},
      {"a body without a declared length that grows past the cap", oversizeBody, 2 * MiB,
       "The model server sent a larger file than expected (more than 2 MB)."},
      {"not found", notFound, 0, "The model server returned 404."},
      {"unavailable", serverError, 0, "The model server returned 503."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    progress.clear();
    // Replaces the route of the case before, so every case can use the same path.
    server.route("/model", c.route);
    auto download = makeDownload();
    const Result result = fetch(*download, c.expected, server.url("/model"));
    EXPECT_EQ(result.path, std::nullopt);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_FALSE(partialExists());
    EXPECT_FALSE(finishedExists());
  }
}

TEST_F(ModelDownloadTest, AnOversizeBodyIsCutOffAtTheCap) {
  ModelRoute route = modelRoute(200, bodyOf(8 * MiB));
  // With no declared length the client learns of the excess only while the body is arriving.
  route.declareLength = false;
  server.route("/model", route);
  auto download = makeDownload();
  const Result result = fetch(*download, 1 * MiB, server.url("/model"));
  ASSERT_TRUE(result.failure.has_value());
  for (const auto& value : progress) {
    ASSERT_TRUE(value.has_value());
    // The cap lies a tenth above the expected size, so for 1 MiB expected the highest fraction
    // allowed is 1.1.
    EXPECT_LE(*value, 1.1) << "nothing past the cap was handed to the file";
  }
  // Lets the server's chunk timers run on. They stop once the client's socket is gone; had the
  // connection stayed open, the count would keep growing during this time.
  spin(50);
  EXPECT_LT(server.bodyBytesSent(), 8 * MiB) << "the transfer was aborted";
}

TEST_F(ModelDownloadTest, NoServerAtTheAddress) {
  // Listening for a moment yields a port that was free just now. After close() nothing answers
  // there, so the connection is refused.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const std::string url = "http://127.0.0.1:" + std::to_string(closed.serverPort()) + "/model";
  closed.close();
  auto download = makeDownload();
  const Result result = fetch(*download, 0, url);
  EXPECT_EQ(result.failure, "Could not reach the model server. Check your connection.");
}

// --- Addresses and redirects ---

TEST_F(ModelDownloadTest, OnlySecureAddressesAreFetched) {
  server.route("/model", modelRoute(200, "model"));
  const std::string insecure = "The speech model can only be downloaded over https.";
  struct Case {
    std::string url;
    std::optional<std::string> failure;
  };
  const Case cases[] = {
      {"http://example.com/model.bin", insecure},
      {"http://10.0.0.1/model.bin", insecure},
      {"ftp://127.0.0.1/model.bin", insecure},
      {"file:///etc/passwd", insecure},
      {"not an address", insecure},
      {"", insecure},
      {server.url("/model"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    fs::remove_all(folder);
    auto download = makeDownload();
    const Result result = fetch(*download, 0, c.url);
    EXPECT_EQ(result.failure, c.failure);
  }
  // The single request belongs to the last case.
  EXPECT_EQ(server.requests(), std::vector<std::string>{"/model"});
}

TEST_F(ModelDownloadTest, ARedirectIsFollowedOnlyToHttps) {
  // A complete model waits at the redirect's target, so following the redirect would succeed and
  // the test would notice.
  server.route("/plain", modelRoute(200, "model"));
  ModelRoute toHttp = modelRoute(302, "");
  toHttp.headers = {"Location: " + server.url("/plain")};
  server.route("/to-http", toHttp);
  // No TLS here: a followed redirect to https ends in a connection failure, not a refusal.
  ModelRoute toHttps = modelRoute(301, "");
  toHttps.headers = {"Location: https://127.0.0.1:1/model"};
  server.route("/to-https", toHttps);

  auto refused = makeDownload();
  // The target is an http address on the loopback interface, which is accepted as a starting
  // address but refused as a redirect. The request list proves that "/plain" was not asked for.
  EXPECT_EQ(fetch(*refused, 0, server.url("/to-http")).failure,
            "The model server sent the download to an address that is not secure.");
  EXPECT_EQ(server.requests(), std::vector<std::string>{"/to-http"});
  EXPECT_FALSE(finishedExists());

  auto followed = makeDownload();
  EXPECT_EQ(fetch(*followed, 0, server.url("/to-https")).failure,
            "Could not reach the model server. Check your connection.");
}

// --- The file side ---

TEST_F(ModelDownloadTest, FileFailures) {
  struct Case {
    const char* name;
    int error;
    std::string failure;
  };
  // An empty failure stands for the general message, which names the models folder and so is put
  // together in the loop.
  const Case cases[] = {
      {"disk full", ENOSPC, "Not enough disk space for the speech model."},
      {"input/output error", EIO, ""},
  };
  server.route("/model", modelRoute(200, bodyOf(MiB)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The budget is 200 KiB of a 1 MiB body, so the write error strikes before the file is
    // complete and there is a partial file to clean up.
    auto download = makeDownload(std::make_unique<FailingFiles>(c.error, 200 * 1024));
    const Result result = fetch(*download, MiB, server.url("/model"));
    const std::string expected =
        c.failure.empty() ? "Could not write the model to " + models.string() + "." : c.failure;
    EXPECT_EQ(result.failure, expected);
    EXPECT_FALSE(partialExists());
    EXPECT_FALSE(finishedExists());
  }
}

TEST_F(ModelDownloadTest, AFileNameThatLeavesTheFolderIsRefused) {
  server.route("/model", modelRoute(200, "model"));
  for (const std::string name : {"../model.bin", "sub/model.bin", "..", ".", ""}) {
    SCOPED_TRACE(name);
    auto download = makeDownload();
    auto outcome = std::make_shared<Outcome>();
    // Called directly because fetch() and run() keep the default file name.
    runFetch(*download, models.string(), 0, server.url("/model"), outcome, name);
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
    EXPECT_EQ(outcome->result.failure, "Could not write the model to " + models.string() + ".");
  }
  EXPECT_TRUE(server.requests().empty());
  // This is where "../model.bin" would have ended up, one level above the models folder.
  EXPECT_FALSE(fs::exists(folder / "model.bin"));
}

TEST_F(ModelDownloadTest, AFolderThatCannotBeMade) {
  fs::create_directories(folder);
  // A regular file occupies the path of the folder, so creating the directory fails.
  std::ofstream(models) << "a file where the folder should be";
  server.route("/model", modelRoute(200, "model"));
  auto download = makeDownload();
  EXPECT_EQ(fetch(*download, 0, server.url("/model")).failure,
            "Could not write the model to " + models.string() + ".");
  EXPECT_TRUE(server.requests().empty()) << "nothing is fetched without a folder";
}

// --- Cancellation and disposal ---

TEST_F(ModelDownloadTest, CancelStopsTheDownloadAndLeavesNoPartialFile) {
  struct Case {
    const char* name;
    qint64 stallAfter;  // bytes the server sends before it stalls
  };
  // With 0 the client gets the response head and no body; with 256 KiB it is cancelled a quarter
  // of the way through the 1 MiB.
  const Case cases[] = {{"before the first chunk", 0}, {"in the middle", 256 * 1024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    progress.clear();
    ModelRoute route = modelRoute(200, bodyOf(MiB));
    route.stallAfter = c.stallAfter;
    server.route("/model", route);
    auto download = makeDownload();
    ModelDownload* raw = download.get();
    // Cancel once the server has sent what it will send.
    QTimer poll;
    // For a stall at 0 the byte count is met from the start, so the arrival of the request
    // decides. For 256 KiB the client must also have reported progress, since bytes the server has
    // sent may not have been read yet. The timer is declared after the download and so is
    // destroyed before it, which keeps `raw` valid in here.
    QObject::connect(&poll, &QTimer::timeout, [this, raw, &c] {
      if (server.bodyBytesSent() >= c.stallAfter && !server.requests().empty() &&
          (c.stallAfter == 0 || !progress.empty())) {
        raw->cancel();
      }
    });
    poll.start(5);
    const Result result = fetch(*download, MiB, server.url("/model"));
    EXPECT_EQ(result.failure, "Download cancelled.");
    EXPECT_TRUE(download->cancelled());
    EXPECT_FALSE(partialExists());
    EXPECT_FALSE(finishedExists());
    server.route("/model", modelRoute(200, "next"));
  }
}

TEST_F(ModelDownloadTest, CancelBeforeTheFetchFailsAtOnce) {
  server.route("/model", modelRoute(200, "model"));
  auto download = makeDownload();
  // The cancelled state outlasts the call, so a fetch started later fails before it sends a
  // request.
  download->cancel();
  EXPECT_EQ(fetch(*download, 0, server.url("/model")).failure, "Download cancelled.");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ModelDownloadTest, DisposeEndsProgressAndTheTransfer) {
  ModelRoute route = modelRoute(200, bodyOf(MiB));
  route.stallAfter = 128 * 1024;
  server.route("/model", route);
  auto download = makeDownload();
  ModelDownload* raw = download.get();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [this, raw] {
    // Waits for the first progress value, so the transfer is under way when it is disposed of.
    if (!progress.empty()) raw->dispose();
  });
  poll.start(5);
  const Result result = fetch(*download, MiB, server.url("/model"));
  EXPECT_EQ(result.failure, "Download cancelled.");
  // The server stalls after 128 KiB of 1 MiB, so chunks can reach 0.125 at most. A 1.0 could only
  // be the closing value, which must not come after dispose().
  for (const auto& value : progress) EXPECT_LT(*value, 1.0);
  EXPECT_FALSE(partialExists());
}

TEST_F(ModelDownloadTest, DestroyingTheDownloadMidwayCleansUp) {
  ModelRoute route = modelRoute(200, bodyOf(MiB));
  route.stallAfter = 128 * 1024;
  server.route("/model", route);
  auto download = makeDownload();
  auto outcome = std::make_shared<Outcome>();
  // Started with run() rather than fetch(), because the test has to destroy the download while the
  // coroutine is suspended.
  run(*download, MiB, server.url("/model"), outcome);
  ASSERT_TRUE(waitUntil([&] { return !progress.empty(); }));
  download.reset();
  // The suspended fetch still has to resume and report its end, or whoever awaits it would hang.
  // The outcome is shared, so it outlives the download.
  EXPECT_TRUE(waitUntil([&] { return outcome->done; }));
  EXPECT_EQ(outcome->result.failure, "Download cancelled.");
  EXPECT_FALSE(partialExists());
}

TEST(ModelDownloadSizes, WholeMebibytesRoundedToTheNearest) {
  // "MB" in the messages counts units of 1048576 bytes, and a half rounds up: 524287 bytes give 0,
  // 524288 give 1, and 547.5 units give 548.
  const std::pair<std::int64_t, std::string> cases[] = {
      {0, "0 MB"},           {MiB / 2 - 1, "0 MB"},
      {MiB / 2, "1 MB"},     {547 * MiB + MiB / 2, "548 MB"},
      {3 * MiB - 1, "3 MB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(megabytes(bytes), text) << bytes;
}

}  // namespace
}  // namespace quendrile::native
