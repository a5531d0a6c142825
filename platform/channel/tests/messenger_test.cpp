/*
 * Checks the messenger's delivery rules on a hand-driven main queue. Nothing sent is handled until
 * a test runs the queue, so the state before and after delivery can be checked separately. Most
 * tests install a handler on one end, call from the other, run the queue and then examine the
 * replies. Other threads are used only to send calls or to compute an answer.
 */
#include "platform/channel/messenger.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/manual_queue.h"

namespace quendrile::channel {
namespace {

class MessengerTest : public ::testing::Test {
 protected:
  // Declaration order matters: the queue exists before the scope that refers to it and is
  // destroyed after it.
  dispatch::ManualQueue main_;
  dispatch::ScopedMainQueue scope_{main_};
  std::shared_ptr<Messenger> messenger_ = Messenger::make();
};

// An echo handler that answers each call with its method and arguments.
Handler echo(std::vector<std::string>* seen) {
  // Only the pointer is captured, so the vector must outlive the handler.
  return [seen](const MethodCall& call, Result result) {
    EXPECT_TRUE(dispatch::isMainThread());
    seen->push_back(call.method);
    result(Reply::success(Value::map({{"method", call.method}, {"arguments", call.arguments}})));
  };
}

TEST_F(MessengerTest, CallsReachTheOtherEndAndRepliesComeBackInBothDirections) {
  struct Case {
    const char* name;
    // Pointers to the two accessors let one body test both directions with the ends swapped.
    MessengerEnd& (Messenger::*from)();
    MessengerEnd& (Messenger::*to)();
  };
  for (const Case& c : {Case{"shell to interface", &Messenger::shell, &Messenger::interface},
                        Case{"interface to shell", &Messenger::interface, &Messenger::shell}}) {
    // A new messenger for each direction, so handlers from the first case cannot answer in the
    // second.
    auto messenger = Messenger::make();
    std::vector<std::string> seen;
    MethodChannel receiver((*messenger.*c.to)(), "com.example/test");
    receiver.setMethodCallHandler(echo(&seen));
    // A handler on the calling end must never receive its own call.
    std::vector<std::string> ownEnd;
    MethodChannel sender((*messenger.*c.from)(), "com.example/test");
    sender.setMethodCallHandler(echo(&ownEnd));

    std::optional<Reply> reply;
    sender.invokeMethod("ping", Value::map({{"n", 1}}), [&](const Reply& r) { reply = r; });
    EXPECT_TRUE(seen.empty()) << c.name << ": delivery waits for the main queue";
    // One run covers the whole round trip: handling the call queues the reply, which is then run
    // as well.
    main_.runUntilIdle();
    EXPECT_EQ(seen, std::vector<std::string>{"ping"}) << c.name;
    EXPECT_TRUE(ownEnd.empty()) << c.name;
    ASSERT_TRUE(reply.has_value()) << c.name;
    ASSERT_TRUE(reply->isSuccess()) << c.name;
    EXPECT_EQ(reply->value(),
              Value::map({{"method", "ping"}, {"arguments", Value::map({{"n", 1}})}}))
        << c.name;
  }
}

TEST_F(MessengerTest, ErrorRepliesAndMissingHandlersReachTheCaller) {
  MethodChannel shell(messenger_->shell(), "dictation");
  MethodChannel ui(messenger_->interface(), "dictation");
  shell.setMethodCallHandler([](const MethodCall& call, Result result) {
    if (call.method == "fail") {
      result(Reply::error("bad_args", "no path", Value::map({{"key", "path"}})));
    } else {
      result(Reply::notImplemented());
    }
  });
  std::vector<Reply> replies;
  auto keep = [&](const Reply& r) { replies.push_back(r); };
  ui.invokeMethod("fail", {}, keep);
  ui.invokeMethod("unknown", {}, keep);
  // The temporary channel is gone before the queue runs. The call still completes, because the
  // queued block holds its own copy of the channel name.
  MethodChannel(messenger_->interface(), "nobody.listens").invokeMethod("x", {}, keep);
  main_.runUntilIdle();
  ASSERT_EQ(replies.size(), 3u);
  ASSERT_TRUE(replies[0].isError());
  EXPECT_EQ(replies[0].errorReply(),
            (ErrorReply{"bad_args", "no path", Value::map({{"key", "path"}})}));
  EXPECT_TRUE(replies[1].isNotImplemented());
  EXPECT_TRUE(replies[2].isNotImplemented());

  // A removed handler no longer answers.
  shell.setMethodCallHandler({});
  // The earlier replies are dropped, so the count below covers only the call made after removal.
  replies.clear();
  ui.invokeMethod("fail", {}, keep);
  main_.runUntilIdle();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(replies[0].isNotImplemented());
}

TEST_F(MessengerTest, OnlyTheFirstAnswerCountsAndSilenceLeavesTheCallbackUncalled) {
  MethodChannel shell(messenger_->shell(), "c");
  std::optional<Result> kept;
  shell.setMethodCallHandler([&](const MethodCall& call, Result result) {
    if (call.method == "twice") {
      result(Reply::success(1));
      // Shares its answered flag with the first answer, so it is ignored.
      result(Reply::success(2));
    } else {
      kept = std::move(result);  // answered later, or never
    }
  });
  MethodChannel ui(messenger_->interface(), "c");
  std::vector<Reply> replies;
  ui.invokeMethod("twice", {}, [&](const Reply& r) { replies.push_back(r); });
  ui.invokeMethod("silent", {}, [&](const Reply& r) { replies.push_back(r); });
  main_.runUntilIdle();
  // Only "twice" has replied, and once; the kept result of "silent" has not been used yet.
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], Reply::success(1));
  ASSERT_TRUE(kept.has_value());
  (*kept)(Reply::success("late"));
  // Answering only queues the callback, even when done on the main thread, so the count changes
  // after the next run.
  EXPECT_EQ(replies.size(), 1u) << "a reply always travels through the main queue";
  main_.runUntilIdle();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1], Reply::success("late"));
}

TEST_F(MessengerTest, AnEventsAwaitedReplyComputedOnAnotherThreadArrivesOnTheMainQueue) {
  // The shell sends an event and waits for the interface's integer answer, which the
  // interface computes on a thread of its own.
  MethodChannel ui(messenger_->interface(), "dictation");
  std::thread worker;
  std::vector<std::string> events;
  ui.setMethodCallHandler([&](const MethodCall& call, Result result) {
    if (call.method != "correction") {
      events.push_back(call.method);
      result(Reply::success());
      return;
    }
    // The thread takes its own copy of the call, because the handler's reference need not outlive
    // the handler. It answers 41 + 1 = 42.
    worker = std::thread([call, result = std::move(result)] {
      result(Reply::success(call.arguments.find("words")->asInt() + 1));
    });
  });
  MethodChannel shell(messenger_->shell(), "dictation");
  std::optional<Reply> reply;
  bool onMain = false;
  shell.invokeMethod("correction", Value::map({{"words", 41}}), [&](const Reply& r) {
    onMain = dispatch::isMainThread();
    reply = r;
  });
  // Events sent without waiting get no callback and do not disturb the awaited one.
  shell.invokeMethod("state", Value::map({{"state", "idle"}}));
  // Running until idle would not be enough: the queue can be empty while the worker is still
  // computing.
  EXPECT_TRUE(main_.runUntil([&] { return reply.has_value(); }));
  // Joined before the ASSERT below, which could leave the test early; destroying a thread that is
  // still joinable ends the process.
  worker.join();
  EXPECT_TRUE(onMain);
  EXPECT_EQ(events, std::vector<std::string>{"state"});
  ASSERT_TRUE(reply->isSuccess());
  EXPECT_EQ(reply->value(), Value(42));
}

TEST_F(MessengerTest, IntegersAndDoublesStayApartEndToEnd) {
  MethodChannel shell(messenger_->shell(), "c");
  shell.setMethodCallHandler([](const MethodCall& call, Result result) {
    result(Reply::success(call.arguments));  // sends back exactly what came
  });
  MethodChannel ui(messenger_->interface(), "c");
  // The big number is 2^53 + 1, which a double cannot hold. A trip through one would turn it into
  // 9007199254740992.
  const Value sent = Value::map({{"int", 1},
                                 {"double", 1.0},
                                 {"big", std::int64_t{9007199254740993}},
                                 {"list", Value::list({0, 0.0, -1, -1.5})}});
  std::optional<Reply> reply;
  ui.invokeMethod("echo", sent, [&](const Reply& r) { reply = r; });
  main_.runUntilIdle();
  ASSERT_TRUE(reply && reply->isSuccess());
  const Value& back = reply->value();
  EXPECT_EQ(back, sent);
  // The kinds are checked as well as equality, since 1 and 1.0 must arrive as different kinds.
  EXPECT_TRUE(back.find("int")->isInt());
  EXPECT_TRUE(back.find("double")->isDouble());
  EXPECT_EQ(back.find("big")->asInt(), 9007199254740993);
  const auto& list = back.find("list")->asList();
  EXPECT_TRUE(list[0].isInt());
  EXPECT_TRUE(list[1].isDouble());
}

TEST_F(MessengerTest, CallsFromBackgroundThreadsAreHandledOnTheMainQueue) {
  MethodChannel shell(messenger_->shell(), "c");
  // A plain int is enough, as the handler runs only on the main queue; the reply counter below
  // relies on the same rule.
  int handled = 0;
  bool allOnMain = true;
  shell.setMethodCallHandler([&](const MethodCall&, Result result) {
    // Once false it stays false, so a single call handled off the main thread fails the test.
    allOnMain = allOnMain && dispatch::isMainThread();
    ++handled;
    result(Reply::success());
  });
  MethodChannel ui(messenger_->interface(), "c");
  int replies = 0;
  std::vector<std::thread> senders;
  for (int i = 0; i < 4; ++i) {
    senders.emplace_back([&] {
      // Four threads with 25 calls each make the 100 expected below.
      for (int j = 0; j < 25; ++j) ui.invokeMethod("m", {}, [&](const Reply&) { ++replies; });
    });
  }
  // All sends are queued by the time the joins finish, and handling starts only when the queue is
  // run next.
  for (auto& t : senders) t.join();
  EXPECT_TRUE(main_.runUntil([&] { return replies == 100; }));
  EXPECT_EQ(handled, 100);
  EXPECT_TRUE(allOnMain);
}

TEST_F(MessengerTest, ChannelsOutlivingTheirMessengerDoNothing) {
  // A local messenger, so that the reset below drops the last strong reference; the channels hold
  // only weak ones.
  auto messenger = Messenger::make();
  MethodChannel shell(messenger->shell(), "c");
  MethodChannel ui(messenger->interface(), "c");
  int handled = 0;
  shell.setMethodCallHandler([&](const MethodCall&, Result result) {
    ++handled;
    result(Reply::success());
  });
  std::vector<Reply> replies;
  // The queued block also holds the messenger weakly, so it does not keep it alive past the reset.
  ui.invokeMethod("queued", {}, [&](const Reply& r) { replies.push_back(r); });
  messenger.reset();
  // The weak reference can no longer be locked, so nothing is queued and this callback is never
  // called.
  ui.invokeMethod("after", {}, [&](const Reply& r) { replies.push_back(r); });
  shell.setMethodCallHandler({});
  main_.runUntilIdle();
  // The handler was destroyed with the messenger's tables, before the queued call could reach it.
  EXPECT_EQ(handled, 0);
  // The call sent while the messenger lived finds no handler any more.
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(replies[0].isNotImplemented());
}

}  // namespace
}  // namespace quendrile::channel
