/*
 * Lets a coroutine await a single method-channel call. Suspending sends the call, the reply
 * callback stores the answer in a slot shared with the awaiter and resumes the coroutine, and
 * await_resume hands the reply over. The two wrappers at the end differ only in how they treat an
 * unsuccessful reply: invokeOrNull turns it into an empty value, invokeDirect throws.
 */
#include "interface/native/channel_call.h"

namespace quendrile::native {

using channel::Reply;
using channel::Value;

PlatformError::PlatformError(channel::ErrorReply reply)
    : std::runtime_error(reply.message ? reply.code + ": " + *reply.message : reply.code),
      reply_(std::move(reply)) {}

MissingHandlerError::MissingHandlerError(const std::string& channel, const std::string& method)
    : std::runtime_error("no handler for method " + method + " on channel " + channel) {}

// Owned jointly by the awaiter and the reply callback, so the callback's write does not depend on
// the awaiter's lifetime.
struct ChannelCall::Slot {
  std::optional<Reply> reply;
};

ChannelCall::ChannelCall(channel::MethodChannel channel, std::string method, Value arguments)
    : channel_(std::move(channel)),
      method_(std::move(method)),
      arguments_(std::move(arguments)),
      slot_(std::make_shared<Slot>()) {}

// Moves arguments_ out, so a ChannelCall can be awaited once only.
void ChannelCall::await_suspend(std::coroutine_handle<> waiting) {
  channel_.invokeMethod(method_, std::move(arguments_),
                        [slot = slot_, waiting](const Reply& reply) {
                          // Stored before resume(), because await_resume dereferences the optional
                          // without checking it.
                          slot->reply = reply;
                          waiting.resume();
                        });
}

Reply ChannelCall::await_resume() { return std::move(*slot_->reply); }

Value valueOrThrow(const Reply& reply, const channel::MethodChannel& channel,
                   const std::string& method) {
  // Both failures are ruled out first, so value() is read from a successful reply only.
  if (reply.isError()) throw PlatformError(reply.errorReply());
  if (reply.isNotImplemented()) throw MissingHandlerError(channel.name(), method);
  return reply.value();
}

QCoro::Task<Value> invokeOrNull(channel::MethodChannel channel, std::string method,
                                Value arguments) {
  const Reply reply = co_await ChannelCall(channel, method, std::move(arguments));
  // A native error and a missing handler both end as an empty Value here, so the caller cannot
  // tell them apart.
  co_return reply.isSuccess() ? reply.value() : Value();
}

QCoro::Task<Value> invokeDirect(channel::MethodChannel channel, std::string method,
                                Value arguments) {
  const Reply reply = co_await ChannelCall(channel, method, std::move(arguments));
  co_return valueOrThrow(reply, channel, method);
}

}  // namespace quendrile::native
