/*
 * Carries calls between the two ends of a messenger by way of the main queue. A send locks the
 * end's weak reference and posts a block, which looks up the other side's handler and runs it. The
 * answer is posted to the main queue again before it reaches the caller's callback. The mutex
 * guards only the handler tables, so handlers run without it and may change them.
 */
#include "platform/channel/messenger.h"

#include <atomic>

#include "platform/dispatch/main_queue.h"

namespace quendrile::channel {

void MessengerEnd::setHandler(const std::string& channel, Handler handler) {
  if (auto messenger = messenger_.lock()) messenger->setHandler(side_, channel, std::move(handler));
}

void MessengerEnd::send(const std::string& channel, MethodCall call, ReplyCallback onReply) {
  if (auto messenger = messenger_.lock()) {
    messenger->deliver(side_, channel, std::move(call), std::move(onReply));
  }
}

std::shared_ptr<Messenger> Messenger::make() {
  std::shared_ptr<Messenger> messenger(new Messenger());
  // Each end refers back weakly; a strong reference would form a cycle and keep the messenger
  // alive forever.
  messenger->shell_.reset(new MessengerEnd(messenger, 0));
  messenger->interface_.reset(new MessengerEnd(messenger, 1));
  return messenger;
}

Handler Messenger::handler(int side, const std::string& channel) const {
  std::lock_guard lock(mutex_);
  auto it = handlers_[side].find(channel);
  return it == handlers_[side].end() ? Handler() : it->second;
}

void Messenger::setHandler(int side, const std::string& channel, Handler handler) {
  std::lock_guard lock(mutex_);
  if (handler) {
    handlers_[side][channel] = std::move(handler);
  } else {
    handlers_[side].erase(channel);
  }
}

void Messenger::deliver(int fromSide, const std::string& channel, MethodCall call,
                        ReplyCallback onReply) {
  auto& main = dispatch::mainQueue();
  // The reply goes through the main queue whatever thread answers, and only once.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  Result result = [answered, onReply = std::move(onReply)](Reply reply) {
    // The flag is shared by every copy of `result`, so `exchange` lets exactly one answer through,
    // even when threads race.
    if (answered->exchange(true)) return;
    if (!onReply) return;
    dispatch::mainQueue().async([onReply, reply = std::move(reply)] { onReply(reply); });
  };
  const int toSide = 1 - fromSide;
  main.async([weak = weak_from_this(), toSide, channel, call = std::move(call),
              result = std::move(result)]() mutable {
    auto messenger = weak.lock();
    // Looked up at delivery, so a handler set or removed after the send still counts.
    Handler handler = messenger ? messenger->handler(toSide, channel) : Handler();
    if (!handler) {
      result(Reply::notImplemented());
      return;
    }
    handler(call, std::move(result));
  });
}

}  // namespace quendrile::channel
