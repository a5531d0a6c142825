// The native end of the dictation channel as the tests script it: every call is written to a
// shared log and answered from a per-method script, else with a plain default.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/channel/messenger.h"

namespace quendrile::ui::state::testing {

// One line per call, shared by the scripted ends so that the order across them shows:
// "native:activate", "store:settings_get_all", ...
struct CallLog {
  std::vector<std::string> lines;
  // The lines with the given prefix, the prefix removed.
  std::vector<std::string> only(const std::string& prefix) const;
};

struct NativeCall {
  std::string method;
  channel::Value arguments;
};

class ScriptedNative {
 public:
  using Answer = std::function<channel::Reply(const channel::Value& arguments)>;

  ScriptedNative(std::shared_ptr<channel::Messenger> messenger, std::shared_ptr<CallLog> log);
  ~ScriptedNative();

  // Answers every later call of the method this way.
  void answer(const std::string& method, Answer answer);
  void answer(const std::string& method, channel::Value value);
  // Leaves every call of the method unanswered as if the native side had no such method.
  void unanswered(const std::string& method);
  // Keeps every later call of the method waiting until answerHeld().
  void hold(const std::string& method);
  // Answers the calls kept waiting, in order, as the method's script says; holds no more.
  void answerHeld();
  std::size_t heldCount() const { return held_.size(); }

  // Sends a native event to the interface; the reply, if any, lands in `reply`.
  void sendEvent(const std::string& method, channel::Value arguments = {},
                 std::shared_ptr<std::optional<channel::Reply>> reply = nullptr);

  const std::vector<NativeCall>& calls() const { return calls_; }
  // The arguments of every call of the method, in order.
  std::vector<channel::Value> callsOf(const std::string& method) const;
  void clearCalls() { calls_.clear(); }

  // The status map answered to "status" unless scripted otherwise.
  static channel::Value::Map defaultStatus();

 private:
  channel::Reply reply(const std::string& method, const channel::Value& arguments) const;

  std::shared_ptr<channel::Messenger> messenger_;
  std::shared_ptr<CallLog> log_;
  std::map<std::string, Answer> answers_;
  std::vector<NativeCall> calls_;
  std::set<std::string> holding_;
  std::vector<std::pair<NativeCall, channel::Result>> held_;
};

}  // namespace quendrile::ui::state::testing
