// One call on a method channel as a coroutine: the caller awaits the other end's reply, which
// arrives on the main queue. The errors that reach a caller of a channel method live here.
#pragma once

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/channel/messenger.h"

namespace quendrile::native {

// The native side answered the call with an error.
class PlatformError : public std::runtime_error {
 public:
  explicit PlatformError(channel::ErrorReply reply);
  const std::string& code() const { return reply_.code; }
  const std::optional<std::string>& message() const { return reply_.message; }
  const channel::Value& details() const { return reply_.details; }

 private:
  channel::ErrorReply reply_;
};

// No handler on the native side answers the method.
class MissingHandlerError : public std::runtime_error {
 public:
  MissingHandlerError(const std::string& channel, const std::string& method);
};

// Awaits the reply of one call: `channel::Reply reply = co_await ChannelCall(channel, ...)`.
// A handler that never answers leaves the awaiting coroutine suspended.
class ChannelCall {
 public:
  ChannelCall(channel::MethodChannel channel, std::string method, channel::Value arguments = {});

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting);
  channel::Reply await_resume();

 private:
  struct Slot;
  channel::MethodChannel channel_;
  std::string method_;
  channel::Value arguments_;
  std::shared_ptr<Slot> slot_;
};

// The reply's value; a platform error or a missing handler answers null.
QCoro::Task<channel::Value> invokeOrNull(channel::MethodChannel channel, std::string method,
                                         channel::Value arguments = {});
// The reply's value; a platform error throws PlatformError, a missing handler
// MissingHandlerError.
QCoro::Task<channel::Value> invokeDirect(channel::MethodChannel channel, std::string method,
                                         channel::Value arguments = {});
// The value of a reply, or the reply's error thrown as above.
channel::Value valueOrThrow(const channel::Reply& reply, const channel::MethodChannel& channel,
                            const std::string& method);

}  // namespace quendrile::native
