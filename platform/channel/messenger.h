// An in-process messenger between the native shell and the interface library: named method
// channels, calls in both directions, and replies delivered on the main queue.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "platform/channel/value.h"

namespace quendrile::channel {

struct MethodCall {
  std::string method;
  Value arguments;
};

// A failed call: a snake_case code, an optional message and optional details.
struct ErrorReply {
  std::string code;
  std::optional<std::string> message;
  Value details;
  friend bool operator==(const ErrorReply&, const ErrorReply&) = default;
};

// The receiving side has no handler for the channel, or the handler does not know the method.
struct NotImplemented {
  friend bool operator==(const NotImplemented&, const NotImplemented&) = default;
};

// The answer to one call.
class Reply {
 public:
  Reply(Value value) : data_(std::move(value)) {}
  Reply(ErrorReply error) : data_(std::move(error)) {}
  Reply(NotImplemented) : data_(NotImplemented{}) {}
  static Reply success(Value value = {}) { return Reply(std::move(value)); }
  static Reply error(std::string code, std::optional<std::string> message = std::nullopt,
                     Value details = {}) {
    return Reply(ErrorReply{std::move(code), std::move(message), std::move(details)});
  }
  static Reply notImplemented() { return Reply(NotImplemented{}); }

  bool isSuccess() const { return data_.index() == 0; }
  bool isError() const { return data_.index() == 1; }
  bool isNotImplemented() const { return data_.index() == 2; }
  const Value& value() const { return std::get<Value>(data_); }
  const ErrorReply& errorReply() const { return std::get<ErrorReply>(data_); }

  friend bool operator==(const Reply&, const Reply&) = default;

 private:
  std::variant<Value, ErrorReply, NotImplemented> data_;
};

// Answers one call. May be called from any thread; the caller's callback runs on the main
// queue. Only the first answer counts; later ones are ignored.
using Result = std::function<void(Reply)>;
// Handles the calls of one channel on one end; runs on the main queue.
using Handler = std::function<void(const MethodCall& call, Result result)>;
using ReplyCallback = std::function<void(const Reply& reply)>;

class Messenger;

// One end of a messenger. The shell and the interface each hold one.
class MessengerEnd {
 public:
  // Installs (or, with an empty handler, removes) the handler of a channel on this end.
  void setHandler(const std::string& channel, Handler handler);
  // Sends a call to the other end's handler of the channel, on the main queue. The reply, if
  // a callback is given, comes back on the main queue: the handler's answer, or
  // NotImplemented when the other end has no handler for the channel. A handler that never
  // answers leaves the callback uncalled. Callable from any thread.
  void send(const std::string& channel, MethodCall call, ReplyCallback onReply = {});

 private:
  friend class Messenger;
  MessengerEnd(std::weak_ptr<Messenger> messenger, int side)
      : messenger_(std::move(messenger)), side_(side) {}
  std::weak_ptr<Messenger> messenger_;
  int side_;
};

// The two ends of one in-process messenger.
class Messenger : public std::enable_shared_from_this<Messenger> {
 public:
  static std::shared_ptr<Messenger> make();
  MessengerEnd& shell() { return *shell_; }
  MessengerEnd& interface() { return *interface_; }

 private:
  friend class MessengerEnd;
  Messenger() = default;
  Handler handler(int side, const std::string& channel) const;
  void setHandler(int side, const std::string& channel, Handler handler);
  void deliver(int fromSide, const std::string& channel, MethodCall call, ReplyCallback onReply);

  mutable std::mutex mutex_;
  std::map<std::string, Handler> handlers_[2];
  std::unique_ptr<MessengerEnd> shell_;
  std::unique_ptr<MessengerEnd> interface_;
};

// A named channel on one end: its handler and its outgoing calls. It refers to the messenger
// weakly: once the messenger is gone, its calls and handler changes do nothing.
class MethodChannel {
 public:
  MethodChannel(const MessengerEnd& end, std::string name) : end_(end), name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  void setMethodCallHandler(Handler handler) { end_.setHandler(name_, std::move(handler)); }
  // Calls a method on the other end; see MessengerEnd::send.
  void invokeMethod(const std::string& method, Value arguments = {}, ReplyCallback onReply = {}) {
    end_.send(name_, MethodCall{method, std::move(arguments)}, std::move(onReply));
  }

 private:
  MessengerEnd end_;
  std::string name_;
};

}  // namespace quendrile::channel
