// The request layer against the loopback server: what it sends, the statuses it answers, and
// the limits that end an exchange (body cap, deadline, closed port, unsafe address).
#include "interface/state/cloud/cloud_http.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include "interface/native/tests/loopback_model_server.h"
#include "interface/native/tests/task_runner.h"

namespace quendrile::cloud {
namespace {

using native::testing::LoopbackModelServer;
using native::testing::modelRoute;
using native::testing::ModelRoute;
using native::testing::run;
using native::testing::testApplication;

// Gives each test its own loopback server and makes sure of the Qt application, which the network
// classes and their timers need.
class CloudHttpTest : public ::testing::Test {
 protected:
  CloudHttpTest() { testApplication(); }

  // Runs the request to its end before returning, so the local CloudHttp outlives the task. The
  // checks are EXPECT because ASSERT cannot be used in a function that returns a value; a task
  // without a value yields a default reply.
  CloudReply send(CloudRequest request, CloudLimits limits = {}) {
    const CloudHttp http(limits);
    auto outcome = run(http.send(std::move(request)));
    EXPECT_TRUE(outcome.settled);
    EXPECT_FALSE(outcome.error) << outcome.failure();
    return outcome.value.value_or(CloudReply{});
  }
  CloudRequest post(const std::string& path, QByteArray body = "{}") {
    CloudRequest request;
    request.url = QUrl(QString::fromStdString(server.url(path)));
    request.headers = {{"content-type", "application/json"}, {"authorization", "Bearer t"}};
    request.body = std::move(body);
    return request;
  }

  LoopbackModelServer server;
};

// A 422 is chosen because Qt flags it as an error while finish() has to hand it on as an answer.
// The query in the path shows that the target is sent unshortened.
TEST_F(CloudHttpTest, SendsMethodHeadersAndBodyAndAnswersEveryStatus) {
  server.route("/echo", modelRoute(422, R"({"code":"x"})"));
  const CloudReply reply = send(post("/echo?grant=1", R"({"a":1})"));
  ASSERT_TRUE(reply.answered());
  EXPECT_EQ(reply.status, 422);
  EXPECT_EQ(reply.body, R"({"code":"x"})");
  ASSERT_EQ(server.received().size(), 1u);
  const auto& seen = server.received().front();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/echo?grant=1");
  EXPECT_EQ(seen.header("content-type"), "application/json");
  EXPECT_EQ(seen.header("authorization"), "Bearer t");
  EXPECT_EQ(seen.body, R"({"a":1})");
}

// Both addresses have a route, so a followed redirect would succeed and show up as a second entry
// in the server's requests.
TEST_F(CloudHttpTest, ARedirectIsAnAnswerAndIsNeverFollowed) {
  ModelRoute moved = modelRoute(302, "");
  moved.headers = {"Location: " + server.url("/elsewhere")};
  server.route("/moved", moved);
  server.route("/elsewhere", modelRoute(200, "{}"));
  const CloudReply reply = send(post("/moved"));
  ASSERT_TRUE(reply.answered());
  EXPECT_EQ(reply.status, 302);
  EXPECT_EQ(server.requests(), std::vector<std::string>{"/moved"});
}

// Exactly 100 bytes must pass and 101 must fail, whether the size is known from the header or only
// by counting.
TEST_F(CloudHttpTest, TheBodyCapCountsEveryByteAndAnUndeclaredLengthToo) {
  CloudLimits limits;
  limits.bodyCap = 100;
  struct Case {
    const char* name;
    qsizetype size;
    bool declareLength;
    bool answered;
  };
  for (const Case& c : {Case{"at the cap", 100, true, true}, Case{"one over", 101, true, false},
                        Case{"at the cap, undeclared", 100, false, true},
                        Case{"one over, undeclared", 101, false, false}}) {
    ModelRoute route = modelRoute(200, QByteArray(c.size, 'x'));
    route.declareLength = c.declareLength;
    // Small pieces put the crossing inside the transfer: 14 of them make 98 bytes, the 15th goes
    // past 100.
    route.chunkSize = 7;
    server.route("/body", route);
    const CloudReply reply = send(post("/body"), limits);
    EXPECT_EQ(reply.answered(), c.answered) << c.name;
    if (c.answered) {
      EXPECT_EQ(reply.body.size(), c.size) << c.name;
    } else {
      EXPECT_EQ(reply.failure, CloudFailure::tooLarge) << c.name;
    }
  }
}

// A declared 100,000 bytes must not be refused from the header in this mode, and the kept body
// must be exactly the cap's length even when a read overshoots it.
TEST_F(CloudHttpTest, KeepingTheFirstBytesAnswersTheStatusAndTheCapsWorthOfBody) {
  CloudLimits limits;
  limits.bodyCap = 100;
  limits.keepFirstBytes = true;
  struct Case {
    const char* name;
    qsizetype size;
    bool declareLength;
  };
  for (const Case& c : {Case{"at the cap", 100, true}, Case{"far over, declared", 100'000, true},
                        Case{"far over, undeclared", 100'000, false}}) {
    ModelRoute route = modelRoute(201, QByteArray(c.size, 'x'));
    route.declareLength = c.declareLength;
    route.chunkSize = 7;
    // The rest of a long body never comes: the reading must stop on its own.
    if (c.size > 100) route.stallAfter = 200;
    // The stall at 200 bytes lies past the cap of 100, so the answer has to come from readyRead;
    // waiting for finished would end in the deadline.
    server.route("/long", route);
    const CloudReply reply = send(post("/long"), limits);
    ASSERT_TRUE(reply.answered()) << c.name;
    EXPECT_EQ(reply.status, 201) << c.name;
    EXPECT_EQ(reply.body, QByteArray(100, 'x')) << c.name;
  }
}

// The status 200 and 10 bytes have already come when time runs out, yet the reply has to be the
// failure and not a partial answer.
TEST_F(CloudHttpTest, AStalledAnswerEndsAtTheDeadline) {
  ModelRoute stalled = modelRoute(200, QByteArray(1000, 'x'));
  stalled.stallAfter = 10;
  server.route("/stall", stalled);
  CloudLimits limits;
  limits.deadline = std::chrono::milliseconds(300);
  const CloudReply reply = send(post("/stall"), limits);
  EXPECT_EQ(reply.failure, CloudFailure::deadline);
}

// Covers both places where send looks at a cancel: the callback while the exchange runs, and the
// check before anything is set up.
TEST_F(CloudHttpTest, ACancelEndsTheRequestInFlightAndALaterRequestIsNotSent) {
  ModelRoute stalled = modelRoute(200, QByteArray(100, 'x'));
  stalled.stallAfter = 10;
  server.route("/stall", stalled);
  CloudRequest request = post("/stall");
  request.cancel = std::make_shared<CloudCancel>();
  // Kept apart because the request, with its own pointer, is moved into the task.
  const std::shared_ptr<CloudCancel> cancel = request.cancel;
  const CloudHttp http;
  auto outcome = native::testing::start(http.send(std::move(request)));
  // Waiting for body bytes makes sure the request is in flight; a cancel before that could end it
  // without the server having seen it.
  ASSERT_TRUE(native::testing::spinUntil([&] { return server.bodyBytesSent() >= 10; }));
  EXPECT_FALSE(outcome->settled);
  cancel->cancel();
  ASSERT_TRUE(native::testing::spinUntil([&] { return outcome->settled; }, 2000));
  EXPECT_EQ(outcome->value->failure, CloudFailure::cancelled);

  const std::size_t sent = server.requests().size();
  CloudRequest again = post("/stall");
  // The same object is still cancelled, so this send returns before it creates a client and the
  // server's count stays as it was.
  again.cancel = cancel;
  EXPECT_EQ(send(std::move(again)).failure, CloudFailure::cancelled);
  EXPECT_EQ(server.requests().size(), sent);
}

TEST_F(CloudHttpTest, AClosedPortOrADroppedAnswerIsAConnectionFailure) {
  // Port 0 lets the system pick a free port; closing the listener leaves a number nobody answers
  // on.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const quint16 port = closed.serverPort();
  closed.close();
  CloudRequest request;
  request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port));
  EXPECT_EQ(send(request).failure, CloudFailure::connection);

  // The server goes away after 10 of 1,000 bytes. A status of 200 has arrived by then, so only the
  // reply's error tells this from a full answer.
  ModelRoute dropped = modelRoute(200, QByteArray(1000, 'x'));
  dropped.closeAfter = 10;
  server.route("/drop", dropped);
  EXPECT_EQ(send(post("/drop")).failure, CloudFailure::connection);
}

TEST_F(CloudHttpTest, UnsafeAddressesAreRefusedBeforeAnythingIsSent) {
  for (const char* address :
       {"http://example.com/x", "ftp://127.0.0.1/x", "http://127.0.0.2/x", "not an address"}) {
    CloudRequest request;
    request.url = QUrl(QString::fromLatin1(address));
    EXPECT_EQ(send(request).failure, CloudFailure::insecureAddress) << address;
  }
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace quendrile::cloud
