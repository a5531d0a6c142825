// One file's bounded download against a scripted loopback server: only a complete 200 answer
// of the table's size and digest is good, and a bad answer stops the transfer at once.
#include "Quendrile/dictation/engines/qwen/bounded_model_download.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

#include "Quendrile/dictation/engines/qwen/tests/qwen_network_support.h"
#include "Quendrile/dictation/engines/qwen/tests/qwen_test_support.h"
#include "interface/native/tests/loopback_model_server.h"
#include "platform/dispatch/qt_work_thread.h"

namespace quendrile::dictation {
namespace {

namespace fs = std::filesystem;
using native::testing::LoopbackModelServer;
using native::testing::ModelRoute;
using native::testing::modelRoute;
using testing::spin;

// At 300'000 bytes the body spans several pieces: sent in chunks of 64 KiB it takes five, four
// full ones and a rest of 37'856 bytes.
constexpr qint64 kSize = 300'000;

// The product alone would repeat every 256 bytes; adding i / 1000 shifts the pattern once per
// thousand, so a lost or swapped block changes the digest. Byte 1 is 37, and byte 1000 is 37'001 &
// 0xff = 137. A byte depends on its index alone, so a longer body starts with exactly the bytes of
// a shorter one.
QByteArray bodyOf(qint64 size) {
  QByteArray body(size, '\0');
  for (qint64 i = 0; i < size; ++i) body[i] = static_cast<char>((i * 37 + i / 1000) & 0xff);
  return body;
}

// Size and digest are taken from `body`, so the entry describes exactly these bytes. A test gets a
// mismatch by serving something else under the same entry.
QwenModelFile entryFor(const std::string& name, const QByteArray& body) {
  return {name, body.size(),
          note::local_recording::sha256_hex(std::string_view(body.constData(), body.size()))};
}

// Bases are built in the order written and before the members, so QtApplication exists before the
// network thread and the server, and is destroyed after them.
class BoundedDownload : private testing::QtApplication, public ::testing::Test {
 protected:
  // `written` stays empty when the caller passed its own descriptor, because only the file opened
  // by fetch is read back.
  struct Outcome {
    bool good = false;
    std::int64_t bytes = 0;
    std::string written;
  };

  // Fetches `path` of the server as `file` into a fresh file (or into `fd` when given).
  Outcome fetch(const std::string& path, const QwenModelFile& file, DownloadLimits limits = {},
                int fd = -1) {
    const fs::path target = home.path() / "download.part";
    const bool own = fd < 0;
    // The table tests call fetch repeatedly with the same target, so O_TRUNC is what keeps bytes
    // of one case out of the next.
    if (own) fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    Outcome outcome;
    {
      // The inner block destroys the download before the descriptor is closed below, and copies
      // its results out first.
      BoundedModelDownload download(network, QUrl(QString::fromStdString(server.url(path))), file,
                                    fd, limits);
      download.start();
      EXPECT_TRUE(spin([&] { return download.isFinished(); }, 20'000)) << path << " never ended";
      outcome.good = download.good();
      outcome.bytes = download.bytes();
    }
    // A descriptor from the caller is neither closed nor read here; closing it remains the
    // caller's job.
    if (own) {
      ::close(fd);
      outcome.written = testing::readFile(target);
    }
    return outcome;
  }

  testing::TemporaryHome home;
  std::shared_ptr<dispatch::QtWorkThread> network =
      std::make_shared<dispatch::QtWorkThread>("qwen-test-network");
  LoopbackModelServer server;
};

TEST_F(BoundedDownload, OnlyTheCompleteAnswerOfTheTablesFileIsGood) {
  const QByteArray body = bodyOf(kSize);
  QByteArray altered = body;
  // Flips one bit at index 100'000. The length stays right, so only the digest can tell this body
  // from the good one.
  altered[kSize / 3] = static_cast<char>(altered[kSize / 3] ^ 0x40);

  struct Case {
    const char* name;
    ModelRoute route;
    bool good;
    std::int64_t bytes;  // -1: not checked
  };
  // Without a declared length the headers give no reason to refuse, so the limit has to be
  // enforced by counting the bytes that arrive.
  auto withoutLength = [](QByteArray content, int chunk) {
    ModelRoute route = modelRoute(200, std::move(content));
    route.declareLength = false;
    route.chunkSize = chunk;
    return route;
  };
  ModelRoute announcedTooLong = modelRoute(200, body);
  // Announces 300'001 bytes for a body of 300'000. The expected count of 0 shows that the refusal
  // comes from the header, before any of the body is written.
  announcedTooLong.declaredLength = kSize + 1;
  ModelRoute cutShort = modelRoute(200, body);
  // The connection closes after 150'000 of the 300'000 bytes.
  cutShort.closeAfter = kSize / 2;

  const Case cases[] = {
      {"the file itself", modelRoute(200, body), true, kSize},
      {"the file without a length", withoutLength(body, 64 * 1024), true, kSize},
      {"status 206", modelRoute(206, body), false, 0},
      {"status 304", modelRoute(304, body), false, 0},
      {"status 404", modelRoute(404, "missing"), false, 0},
      {"an announced length above the size", announcedTooLong, false, 0},
      {"no length and one byte too many", withoutLength(body + "!", kSize), false, -1},
      {"one altered byte", modelRoute(200, altered), false, kSize},
      {"a body cut short", cutShort, false, -1},
  };
  for (const Case& c : cases) {
    // Each case replaces the route at the same path, while the entry keeps describing the
    // unaltered body; the server's answer is the only thing that varies.
    server.route("/file.bin", c.route);
    const Outcome outcome = fetch("/file.bin", entryFor("file.bin", body));
    EXPECT_EQ(outcome.good, c.good) << c.name;
    EXPECT_LE(outcome.bytes, kSize) << c.name << ": never more than the size";
    // Holds for failed downloads as well: the reported count has to match what really is in the
    // file.
    EXPECT_EQ(static_cast<std::int64_t>(outcome.written.size()), outcome.bytes) << c.name;
    // When the body is cut short or overflows, the final count depends on how the pieces arrive,
    // so those cases check only the upper bound above.
    if (c.bytes >= 0) {
      EXPECT_EQ(outcome.bytes, c.bytes) << c.name;
    }
    if (c.good) {
      // Comparing inside EXPECT_TRUE keeps a failure from printing both 300'000-byte strings.
      EXPECT_TRUE(outcome.written == body.toStdString()) << c.name << ": the bytes as sent";
    }
  }
}

TEST_F(BoundedDownload, AnEntryWithoutADigestIsNeverGood) {
  const QByteArray body = bodyOf(1000);
  server.route("/file.bin", modelRoute(200, body));
  QwenModelFile entry = entryFor("file.bin", body);
  // The whole body still arrives and is counted, but with no digest to compare against, the result
  // has to be false.
  entry.sha256.clear();
  const Outcome outcome = fetch("/file.bin", entry);
  EXPECT_FALSE(outcome.good);
  EXPECT_EQ(outcome.bytes, 1000);
}

TEST_F(BoundedDownload, AnOverflowingStreamIsCancelledAtThatPiece) {
  // Far more than the size, sent without a length in small pieces: the server stops
  // sending once the download has hung up.
  const QByteArray body = bodyOf(kSize + 16 * 1024 * 1024);
  ModelRoute route = modelRoute(200, body);
  route.declareLength = false;
  route.chunkSize = 16 * 1024;
  server.route("/file.bin", route);
  // The entry fits the first 300'000 bytes exactly, so their digest would match; only the surplus
  // makes the answer bad. In pieces of 16'384 bytes the limit falls inside the nineteenth, since
  // eighteen make 294'912.
  const Outcome outcome = fetch("/file.bin", entryFor("file.bin", body.left(kSize)));
  EXPECT_FALSE(outcome.good);
  EXPECT_LE(outcome.bytes, kSize);
  // Waits until the server has sent nothing more for a while.
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 20'000) {
    // Two equal readings 300 ms apart count as the end of sending. The condition that is never
    // true makes spin use up its whole time.
    const qint64 sent = server.bodyBytesSent();
    spin([] { return false; }, 300);
    if (server.bodyBytesSent() == sent) break;
  }
  // The body is 17'077'216 bytes long. The bound of half leaves room for what socket buffers took
  // in before the server noticed the hang-up.
  EXPECT_LT(server.bodyBytesSent(), body.size() / 2) << "the rest was never sent";
}

TEST_F(BoundedDownload, ARedirectToPlainHttpIsNotFollowed) {
  const QByteArray body = bodyOf(1000);
  server.route("/plain.bin", modelRoute(200, body));
  ModelRoute redirect = modelRoute(302, "");
  redirect.headers = {"Location: " + server.url("/plain.bin")};
  server.route("/file.bin", redirect);
  const Outcome outcome = fetch("/file.bin", entryFor("file.bin", body));
  EXPECT_FALSE(outcome.good);
  EXPECT_EQ(outcome.bytes, 0);
  // The list holds the first path alone, which proves that the target was never asked for, not
  // merely that its body was dropped.
  EXPECT_EQ(server.requests(), std::vector<std::string>{"/file.bin"});

  struct Case {
    const char* target;
    bool follows;
  };
  // A redirect to plain http is refused even on loopback, although acceptsResponse takes a direct
  // answer from there. An empty target is refused too.
  for (const Case& c :
       {Case{"https://mirror.example/file.bin", true}, Case{"http://127.0.0.1:1/file.bin", false},
        Case{"http://mirror.example/file.bin", false}, Case{"ftp://mirror.example/file.bin", false},
        Case{"", false}}) {
    EXPECT_EQ(BoundedModelDownload::followsRedirect(QUrl(c.target)), c.follows) << c.target;
  }
}

TEST_F(BoundedDownload, AStallEndsAtTheLimit) {
  const QByteArray body = bodyOf(kSize);
  ModelRoute route = modelRoute(200, body);
  route.stallAfter = kSize / 2;
  server.route("/file.bin", route);
  // The braces set the first limit to 300 ms and leave the others at their defaults. That is far
  // below the 20 seconds fetch waits, so the limit itself must end the transfer.
  const Outcome outcome =
      fetch("/file.bin", entryFor("file.bin", body), {std::chrono::milliseconds(300)});
  EXPECT_FALSE(outcome.good);
  EXPECT_EQ(outcome.bytes, kSize / 2);
}

TEST_F(BoundedDownload, AFailingWriteEndsTheDownload) {
  const QByteArray body = bodyOf(kSize);
  server.route("/file.bin", modelRoute(200, body));
  // On Linux this device opens normally but fails each write with ENOSPC, which gives a write
  // error without filling a disk.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0) << "no /dev/full here";
  const Outcome outcome = fetch("/file.bin", entryFor("file.bin", body), {}, full);
  ::close(full);
  EXPECT_FALSE(outcome.good);
  // Data did arrive from the server, so a count of 0 shows that bytes are counted when written and
  // not when received.
  EXPECT_EQ(outcome.bytes, 0);
}

TEST_F(BoundedDownload, ACancelEndsTheTransferAndACancelledDownloadSendsNothing) {
  const QByteArray body = bodyOf(kSize);
  ModelRoute route = modelRoute(200, body);
  // The stall holds the transfer open after 1000 bytes, so the cancel below meets a download that
  // is really under way.
  route.stallAfter = 1000;
  server.route("/file.bin", route);
  const fs::path target = home.path() / "file.part";
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  {
    BoundedModelDownload download(network, QUrl(QString::fromStdString(server.url("/file.bin"))),
                                  entryFor("file.bin", body), fd);
    download.start();
    ASSERT_TRUE(spin([&] { return download.bytes() == 1000; }, 20'000));
    download.cancel();
    ASSERT_TRUE(spin([&] { return download.isFinished(); }, 20'000));
    EXPECT_FALSE(download.good());
  }
  {
    BoundedModelDownload download(network, QUrl(QString::fromStdString(server.url("/other.bin"))),
                                  entryFor("file.bin", body), fd);
    // Cancelled before it starts, the download must still reach its finished state, or a caller
    // waiting for it would hang.
    download.cancel();
    download.start();
    ASSERT_TRUE(spin([&] { return download.isFinished(); }, 20'000));
    EXPECT_FALSE(download.good());
  }
  ::close(fd);
  // Gives a request sent by mistake time to reach the server before the list is read; "/other.bin"
  // must not appear in it.
  spin([] { return false; }, 100);
  EXPECT_EQ(server.requests(), std::vector<std::string>{"/file.bin"});
}

TEST_F(BoundedDownload, OnlySafeTransportsAreAnswered) {
  struct Case {
    const char* url;
    int status;
    bool accepted;
  };
  const Case cases[] = {
      {"https://models.example/file.bin", 200, true},
      {"http://127.0.0.1:8080/file.bin", 200, true},
      {"http://[::1]:8080/file.bin", 200, true},
      {"http://models.example/file.bin", 200, false},
      {"https://models.example/file.bin", 203, false},
  };
  for (const Case& c : cases) {
    // std::nullopt stands for an answer that announced no length, which is no reason to refuse.
    // The last argument is the size from the table.
    EXPECT_EQ(BoundedModelDownload::acceptsResponse(c.status, QUrl(c.url), std::nullopt, 10),
              c.accepted)
        << c.url;
  }
  EXPECT_TRUE(BoundedModelDownload::acceptsResponse(200, QUrl(cases[0].url), 10, 10));
  // An announced length equal to the size passes, and one byte more, 11 against 10, is refused.
  EXPECT_FALSE(BoundedModelDownload::acceptsResponse(200, QUrl(cases[0].url), 11, 10));
}

}  // namespace
}  // namespace quendrile::dictation
