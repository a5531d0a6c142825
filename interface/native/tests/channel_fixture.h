// The interface's channel clients over a real in-process messenger, with the native end's
// handler scripted by the test and the main queue pumped by hand.
#pragma once

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/channel/messenger.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/manual_queue.h"

namespace quendrile::channel {
// Readable values in test failures.
inline void PrintTo(const Value& value, std::ostream* out) { *out << describe(value); }
inline void PrintTo(const Reply& reply, std::ostream* out) {
  if (reply.isSuccess()) {
    *out << describe(reply.value());
  } else if (reply.isError()) {
    *out << "error " << reply.errorReply().code;
  } else {
    *out << "not implemented";
  }
}
}  // namespace quendrile::channel

namespace quendrile::native::testing {

// Where a task's result lands once it has finished.
template <class T>
struct Outcome {
  bool done = false;
  std::optional<T> value;
  std::exception_ptr error;
};

struct Nothing {
  friend bool operator==(Nothing, Nothing) = default;
};

template <class T>
QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
  try {
    outcome->value = co_await std::move(task);
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->done = true;
}

inline QCoro::Task<> collect(QCoro::Task<> task, std::shared_ptr<Outcome<Nothing>> outcome) {
  try {
    co_await std::move(task);
    outcome->value = Nothing{};
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->done = true;
}

// A scripted native side: one answer per method name; calls are recorded in order.
struct ScriptedNative {
  using Answer = std::function<channel::Reply(const channel::Value& arguments)>;
  std::map<std::string, Answer> answers;
  std::vector<channel::MethodCall> calls;
  // Answers methods without a script with this reply (not implemented by default).
  channel::Reply otherwise = channel::Reply::notImplemented();

  void install(channel::MessengerEnd& end, const std::string& channelName) {
    channel::MethodChannel(end, channelName)
        .setMethodCallHandler([this](const channel::MethodCall& call, channel::Result result) {
          calls.push_back(call);
          const auto answer = answers.find(call.method);
          result(answer != answers.end() ? answer->second(call.arguments) : otherwise);
        });
  }
};

// Starts a task, pumps `main` until it finishes (waiting for other threads' work for a while)
// and answers its value; a failure is rethrown.
template <class T>
T runOn(dispatch::ManualQueue& main, QCoro::Task<T> task) {
  auto outcome = std::make_shared<Outcome<T>>();
  collect(std::move(task), outcome);
  if (!main.runUntil([&] { return outcome->done; })) {
    throw std::logic_error("the call was not answered");
  }
  if (outcome->error) std::rethrow_exception(outcome->error);
  return std::move(*outcome->value);
}
inline void runOn(dispatch::ManualQueue& main, QCoro::Task<> task) {
  auto outcome = std::make_shared<Outcome<Nothing>>();
  collect(std::move(task), outcome);
  if (!main.runUntil([&] { return outcome->done; })) {
    throw std::logic_error("the call was not answered");
  }
  if (outcome->error) std::rethrow_exception(outcome->error);
}

class ChannelFixture : public ::testing::Test {
 protected:
  dispatch::ManualQueue main{"main"};
  dispatch::ScopedMainQueue scope{main};
  std::shared_ptr<channel::Messenger> messenger = channel::Messenger::make();
  ScriptedNative native;

  // Starts a task, pumps the main queue until it finishes and answers its value; a failure is
  // rethrown.
  template <class T>
  T run(QCoro::Task<T> task) {
    return runOn(main, std::move(task));
  }
  void run(QCoro::Task<> task) { runOn(main, std::move(task)); }

  // The native side's handler of a channel: sends an event to the interface and pumps; the
  // reply, if one came.
  std::optional<channel::Reply> sendEvent(const std::string& channelName, const std::string& method,
                                          channel::Value arguments = {}) {
    auto reply = std::make_shared<std::optional<channel::Reply>>();
    channel::MethodChannel(messenger->shell(), channelName)
        .invokeMethod(method, std::move(arguments),
                      [reply](const channel::Reply& answer) { *reply = answer; });
    main.runUntilIdle();
    return *reply;
  }
};

}  // namespace quendrile::native::testing
