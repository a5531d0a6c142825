// The engine controller over the real dictation channel, with a native side whose answers the
// test holds back and releases in any order, so the races between operations can be staged.
#include "interface/native/local_asr_controller.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "interface/native/tests/channel_fixture.h"

namespace quendrile::native {
namespace {

using channel::Reply;
using channel::Value;
using testing::ChannelFixture;

// The native end: methods in `held` wait for the test to answer; the others answer from
// `answers` at once (not implemented when unscripted).
struct HeldNative {
  struct Pending {
    std::string method;
    channel::Result result;
  };
  std::set<std::string> held;
  std::map<std::string, std::function<Reply()>> answers;
  // calls and arguments grow together, so the same index in both means the same call. Clearing
  // calls alone ends that match.
  std::vector<std::string> calls;
  std::vector<Value> arguments;
  std::deque<Pending> pending;

  void install(channel::MessengerEnd& end) {
    // The handler keeps a pointer to this object, so it must not be moved or destroyed while calls
    // can still arrive.
    channel::MethodChannel(end, DictationChannel::channelName)
        .setMethodCallHandler([this](const channel::MethodCall& call, channel::Result result) {
          calls.push_back(call.method);
          arguments.push_back(call.arguments);
          // Holding wins over a scripted answer. Returning without using the result leaves the
          // caller's operation suspended until the test releases it.
          if (held.contains(call.method)) {
            pending.push_back({call.method, std::move(result)});
            return;
          }
          const auto answer = answers.find(call.method);
          // The answer is computed when the call arrives, so a test can change what it returns
          // between two calls.
          result(answer != answers.end() ? answer->second() : Reply::notImplemented());
        });
  }
  // Answers the oldest held call of `method`.
  void release(const std::string& method, Reply reply) {
    for (auto it = pending.begin(); it != pending.end(); ++it) {
      if (it->method == method) {
        // Taken out and erased before it is answered, so a new call that arrives during the answer
        // finds a list without this entry, and the iterator is no longer in use.
        auto result = std::move(it->result);
        pending.erase(it);
        result(std::move(reply));
        return;
      }
    }
    // A release with nothing to answer means the test staged the race wrongly, so it fails loudly
    // instead of passing by accident.
    throw std::logic_error("no held call of " + method);
  }
  int count(const std::string& method) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), method));
  }
};

Value status(bool supported, const char* selected, const char* state,
             std::optional<std::string> problem = std::nullopt) {
  Value::Map map{{"supported", supported}, {"selected", selected}, {"qwenModelState", state}};
  // Without a problem the key is absent from the map rather than present with a null value.
  if (problem) map.emplace("problem", *problem);
  return Value(std::move(map));
}

class LocalAsrControllerTest : public ChannelFixture {
 protected:
  LocalAsrControllerTest() {
    native_.install(messenger->shell());
    // Reads the member on each call, so a test changes the next status just by assigning
    // asrStatus.
    native_.answers["asrStatus"] = [this] { return Reply::success(asrStatus); };
    native_.answers["setAsrEngine"] = [] { return Reply::success(true); };
    native_.answers["installQwenModel"] = [] { return Reply::success(true); };
    native_.answers["cancelQwenModelInstall"] = [] { return Reply::success(); };
    native_.answers["removeQwenModel"] = [] { return Reply::success(true); };
    // Bound to the controller the fixture built. A test that replaces the controller no longer
    // counts notifications here.
    QObject::connect(controller.get(), &LocalAsrController::changed, [this] { ++notified; });
  }
  // Ends the controller while everything its callbacks use is still alive. notified is declared
  // after it and would otherwise be destroyed first.
  ~LocalAsrControllerTest() override { controller.reset(); }

  // Starts an operation without waiting for it.
  void start(QCoro::Task<> task) {
    // The task is a parameter, so it lives in the coroutine's own frame until it finishes. As a
    // capture it would die with the temporary lambda while the operation is still suspended.
    [](QCoro::Task<> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task));
  }
  // Lets queued channel work run. Tests call it after start and after an answer, before they check
  // what the controller did.
  void pump() { main.runUntilIdle(); }

  HeldNative native_;
  DictationChannel client{messenger->interface(), "https://relay.example"};
  Value asrStatus = status(true, "whisper", "ready");
  std::vector<LocalAsrEngine> persisted;
  bool persistFails = false;
  // Declared after client and persisted, which it uses, so that they are built before it and
  // destroyed after it.
  std::unique_ptr<LocalAsrController> controller = std::make_unique<LocalAsrController>(
      client, LocalAsrEngine::whisper, [this](LocalAsrEngine engine) -> QCoro::Task<> {
        // Thrown inside a coroutine, so the error reaches the controller when it awaits the save,
        // like a real failed write.
        if (persistFails) throw std::runtime_error("disk");
        persisted.push_back(engine);
        co_return;
      });
  int notified = 0;
};

// --- Refresh ---

TEST_F(LocalAsrControllerTest, OnlyTheLatestOfOverlappingRefreshesIsKept) {
  struct Case {
    const char* name;
    bool secondAnswersFirst;
  };
  for (const Case& c : {Case{"in order", false}, Case{"out of order", true}}) {
    SCOPED_TRACE(c.name);
    native_.held = {"asrStatus"};
    start(controller->refresh());
    start(controller->refresh());
    pump();
    ASSERT_EQ(native_.pending.size(), 2u);
    // release() can only answer the oldest held call of a method. Both results are taken out here
    // so that the second can be answered first.
    auto first = std::move(native_.pending[0].result);
    auto second = std::move(native_.pending[1].result);
    native_.pending.clear();
    const auto answerFirst = [&] {
      first(Reply::success(status(true, "qwen", "absent")));
      pump();
    };
    const auto answerSecond = [&] {
      second(Reply::success(status(false, "whisper", "invalid")));
      pump();
    };
    if (c.secondAnswersFirst) {
      answerSecond();
      // The latest refresh is done, so loading ends even though the older one is still unanswered.
      EXPECT_FALSE(controller->loading());
      answerFirst();
    } else {
      answerFirst();
      EXPECT_TRUE(controller->loading()) << "the older answer must not end the loading";
      EXPECT_FALSE(controller->status().has_value());
      answerSecond();
    }
    // Both orders must end with the second answer: unsupported and invalid. The first said
    // supported and absent, so these checks tell which one was kept.
    ASSERT_TRUE(controller->status().has_value());
    EXPECT_FALSE(controller->status()->supported);
    EXPECT_EQ(controller->status()->modelState, LocalModelState::invalid);
    EXPECT_FALSE(controller->loading());
    EXPECT_EQ(controller->failure(), std::nullopt);
    native_.held.clear();
    // A new controller gives the next case an empty status, which the in-order checks depend on.
    // The hold is lifted first, so later calls are answered at once.
    controller = std::make_unique<LocalAsrController>(
        client, LocalAsrEngine::whisper, [](LocalAsrEngine) -> QCoro::Task<> { co_return; });
  }
}

TEST_F(LocalAsrControllerTest, StatusFailuresAreRecordedAndClearedOnlyByAGoodStatus) {
  struct Step {
    const char* name;
    Value answer;
    std::optional<LocalAsrFailure> failure;
    bool hasStatus;
  };
  // The steps run on one controller and build on each other. In the third step the answer is
  // unusable, yet hasStatus is true because the status from the second step is kept; in the first
  // there was none to keep.
  const Step steps[] = {
      {"no answer", Value(), LocalAsrFailure::status, false},
      {"good answer clears it", status(true, "whisper", "ready"), std::nullopt, true},
      {"an answer of the wrong shape", Value::map({{"problem", 5}}), LocalAsrFailure::status, true},
      {"good again", status(true, "whisper", "absent"), std::nullopt, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    asrStatus = step.answer;
    run(controller->refresh());
    EXPECT_EQ(controller->failure(), step.failure);
    EXPECT_EQ(controller->status().has_value(), step.hasStatus);
    EXPECT_FALSE(controller->loading());
  }

  // A refresh does not clear a failure of another kind.
  native_.answers["installQwenModel"] = [] { return Reply::success(false); };
  // The last step left a supported status, without which install would send nothing and record no
  // failure.
  run(controller->install());
  ASSERT_EQ(controller->failure(), LocalAsrFailure::install);
  run(controller->refresh());
  EXPECT_EQ(controller->failure(), LocalAsrFailure::install);
}

// --- Exclusive operations ---

TEST_F(LocalAsrControllerTest, InstallSelectAndRemoveExcludeEachOther) {
  struct Case {
    const char* running;
    const char* heldMethod;
    std::function<QCoro::Task<>(LocalAsrController&)> start;
    std::function<bool(const LocalAsrController&)> flag;
  };
  // The select case picks whisper, the engine already in use, because the remove case that follows
  // would be ignored with qwen chosen. Choosing the current engine still runs the whole operation.
  const std::vector<Case> cases = {
      {"install", "installQwenModel", [](LocalAsrController& c) { return c.install(); },
       [](const LocalAsrController& c) { return c.installing(); }},
      {"select", "setAsrEngine",
       [](LocalAsrController& c) { return c.select(LocalAsrEngine::whisper); },
       [](const LocalAsrController& c) { return c.selecting(); }},
      {"remove", "removeQwenModel", [](LocalAsrController& c) { return c.remove(); },
       [](const LocalAsrController& c) { return c.removing(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.running);
    // Gives install the supported status it needs before it will start.
    run(controller->refresh());
    native_.held = {c.heldMethod};
    start(c.start(*controller));
    pump();
    ASSERT_TRUE(c.flag(*controller));
    // Taken once the held call has been logged, so any growth after this point comes from a
    // request that should have been ignored.
    const std::size_t callsBefore = native_.calls.size();
    const std::size_t persistedBefore = persisted.size();

    // Every other request, and the same one again, is ignored while it runs.
    run(controller->install());
    run(controller->select(LocalAsrEngine::qwen));
    run(controller->remove());
    EXPECT_EQ(native_.calls.size(), callsBefore);
    EXPECT_EQ(persisted.size(), persistedBefore);
    // The three flags add up as 0 or 1 each. A sum of 1 shows that the ignored requests neither
    // raised their own flag nor lowered that of the running operation.
    const int busyFlags =
        controller->installing() + controller->selecting() + controller->removing();
    EXPECT_EQ(busyFlags, 1);

    // Lifting the hold does not answer the call that is already waiting; the release below does
    // that.
    native_.held.clear();
    native_.release(c.heldMethod, Reply::success(true));
    pump();
    EXPECT_FALSE(c.flag(*controller));
    EXPECT_EQ(controller->failure(), std::nullopt);
  }
}

TEST_F(LocalAsrControllerTest, RequestsThatTheStateForbidsDoNothing) {
  // No status yet: nothing to install.
  run(controller->install());
  EXPECT_EQ(native_.count("installQwenModel"), 0);

  // A status that says unsupported.
  asrStatus = status(false, "whisper", "absent");
  // Now a status exists, so this checks the supported value itself rather than the lack of a
  // status.
  run(controller->refresh());
  run(controller->install());
  EXPECT_EQ(native_.count("installQwenModel"), 0);

  // Qwen chosen: it cannot be removed.
  controller->setEngine(LocalAsrEngine::qwen);
  run(controller->remove());
  EXPECT_EQ(native_.count("removeQwenModel"), 0);
  EXPECT_FALSE(controller->removing());
}

// --- Selection ---

TEST_F(LocalAsrControllerTest, SelectSavesAppliesAndRefreshes) {
  run(controller->select(LocalAsrEngine::qwen));
  EXPECT_EQ(persisted, std::vector{LocalAsrEngine::qwen});
  EXPECT_EQ(controller->engine(), LocalAsrEngine::qwen);
  ASSERT_EQ(native_.count("setAsrEngine"), 1);
  // No status was asked for before the selection, so this one request comes from the refresh that
  // follows the switch.
  EXPECT_EQ(native_.count("asrStatus"), 1);
  EXPECT_FALSE(controller->selecting());
  EXPECT_EQ(controller->failure(), std::nullopt);
}

TEST_F(LocalAsrControllerTest, SelectFailures) {
  struct Case {
    const char* name;
    bool persistFails;
    std::function<Reply()> switchAnswer;
    Value statusAfter;
    LocalAsrFailure failure;
    LocalAsrEngine engineAfter;
    std::vector<LocalAsrEngine> persistedAfter;
    int switches;
  };
  // The choice is saved before the switch is sent, so a failed save gives 0 switches and keeps
  // whisper. In the busy case qwen is saved and refused, the status names whisper as busy, and
  // whisper is then saved and sent: two saves, two switches. That second switch is refused too,
  // and the failure stays selection. The fallback needs both the busy problem and a selected
  // engine other than the requested one; the last two cases each lack one of these and keep qwen.
  const std::vector<Case> cases = {
      {"cannot save",
       true,
       [] { return Reply::success(true); },
       status(true, "whisper", "ready"),
       LocalAsrFailure::persistence,
       LocalAsrEngine::whisper,
       {},
       0},
      {"switch answered with a non-boolean",
       false,
       [] { return Reply::success("yes"); },
       status(true, "whisper", "ready"),
       LocalAsrFailure::selection,
       LocalAsrEngine::qwen,
       {LocalAsrEngine::qwen},
       1},
      {"refused while busy with whisper: falls back",
       false,
       [] { return Reply::success(false); },
       status(true, "whisper", "ready", "busy"),
       LocalAsrFailure::selection,
       LocalAsrEngine::whisper,
       {LocalAsrEngine::qwen, LocalAsrEngine::whisper},
       2},
      {"refused, not busy: keeps the choice",
       false,
       [] { return Reply::success(false); },
       status(true, "whisper", "ready"),
       LocalAsrFailure::selection,
       LocalAsrEngine::qwen,
       {LocalAsrEngine::qwen},
       1},
      {"refused while busy with the same engine",
       false,
       [] { return Reply::success(false); },
       status(true, "qwen", "ready", "busy"),
       LocalAsrFailure::selection,
       LocalAsrEngine::qwen,
       {LocalAsrEngine::qwen},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    persisted.clear();
    native_.calls.clear();
    persistFails = c.persistFails;
    // Puts the choice back without saving it, so persisted holds just what the selection below
    // writes.
    controller->setEngine(LocalAsrEngine::whisper);
    native_.answers["setAsrEngine"] = c.switchAnswer;
    asrStatus = c.statusAfter;
    run(controller->select(LocalAsrEngine::qwen));
    EXPECT_EQ(controller->failure(), c.failure);
    EXPECT_EQ(controller->engine(), c.engineAfter);
    EXPECT_EQ(persisted, c.persistedAfter);
    EXPECT_EQ(native_.count("setAsrEngine"), c.switches);
    EXPECT_FALSE(controller->selecting());
  }
}

TEST_F(LocalAsrControllerTest, FallbackSendsTheKeptEngine) {
  native_.answers["setAsrEngine"] = [] { return Reply::success(false); };
  asrStatus = status(true, "whisper", "ready", "busy");
  run(controller->select(LocalAsrEngine::qwen));
  std::vector<std::string> engines;
  for (std::size_t i = 0; i < native_.calls.size(); ++i) {
    if (native_.calls[i] == "setAsrEngine") {
      // Uses the same index in both lists, which works here because neither has been cleared.
      engines.push_back(native_.arguments[i].find("engine")->asText());
    }
  }
  EXPECT_EQ(engines, (std::vector<std::string>{"qwen", "whisper"}));
  // One more than a plain selection makes: the controller has no status at first and must ask to
  // learn that whisper is busy, and the fallback brings another request.
  EXPECT_EQ(native_.count("asrStatus"), 2);
}

// --- Install ---

TEST_F(LocalAsrControllerTest, InstallKeepsProgressOnlyWhileItRuns) {
  // Supplies the supported status that install needs, and accounts for one of the two status
  // requests counted at the end.
  run(controller->refresh());
  sendEvent(DictationChannel::channelName, "qwenModelProgress",
            Value::map({{"receivedBytes", 1}, {"totalBytes", 4}}));
  EXPECT_FALSE(controller->progress().has_value()) << "no install runs";

  native_.held = {"installQwenModel"};
  start(controller->install());
  pump();
  // Sent while the install call is still held, so the controller counts as installing and takes
  // the value: 3 of 4 bytes gives a fraction of 0.75.
  sendEvent(DictationChannel::channelName, "qwenModelProgress",
            Value::map({{"receivedBytes", 3}, {"totalBytes", 4}}));
  ASSERT_TRUE(controller->progress().has_value());
  EXPECT_EQ(controller->progress()->fraction(), 0.75);

  native_.release("installQwenModel", Reply::success(true));
  pump();
  EXPECT_FALSE(controller->installing());
  EXPECT_EQ(controller->failure(), std::nullopt);
  EXPECT_EQ(controller->progress()->receivedBytes, 3) << "the last value stays";
  EXPECT_EQ(native_.count("asrStatus"), 2) << "refreshed after the install";
}

TEST_F(LocalAsrControllerTest, InstallOutcomes) {
  struct Case {
    const char* name;
    Reply answer;
    bool cancelFirst;
    std::optional<LocalAsrFailure> failure;
  };
  // A false or non-boolean answer is an install failure unless the user cancelled first; after a
  // cancel the same answers leave no failure. The third case ends with a failure and the fourth
  // expects none, so a new install must also clear the old one.
  const Case cases[] = {
      {"installed", Reply::success(true), false, std::nullopt},
      {"answered false", Reply::success(false), false, LocalAsrFailure::install},
      {"answered with a non-boolean", Reply::success(7), false, LocalAsrFailure::install},
      {"cancelled, then false", Reply::success(false), true, std::nullopt},
      {"cancelled, then a non-boolean", Reply::success(7), true, std::nullopt},
  };
  // Once is enough for all cases, as asrStatus stays supported throughout.
  run(controller->refresh());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    native_.held = {"installQwenModel"};
    start(controller->install());
    pump();
    if (c.cancelFirst) {
      run(controller->cancelInstall());
      EXPECT_TRUE(controller->cancelling());
      // Repeated while the first cancel is still in force, so it must send nothing. Two cases
      // cancel twice each, yet the total below is 2 and not 4.
      run(controller->cancelInstall());
    }
    // The cancel request does not end the install. The controller stays busy until the install
    // call itself is answered, and then both flags drop.
    native_.release("installQwenModel", c.answer);
    pump();
    EXPECT_EQ(controller->failure(), c.failure);
    EXPECT_FALSE(controller->installing());
    EXPECT_FALSE(controller->cancelling());
  }
  EXPECT_EQ(native_.count("cancelQwenModelInstall"), 2) << "one request per cancelled install";
}

TEST_F(LocalAsrControllerTest, CancelWithoutAnInstallDoesNothing) {
  run(controller->cancelInstall());
  EXPECT_EQ(native_.count("cancelQwenModelInstall"), 0);
  // An ignored request must not even signal a change, or listeners would update for nothing.
  EXPECT_EQ(notified, 0);
}

// --- Removal ---

TEST_F(LocalAsrControllerTest, RemoveOutcomes) {
  struct Case {
    const char* name;
    Reply answer;
    std::optional<LocalAsrFailure> failure;
    int refreshes;
  };
  // A refusal with false is still a valid answer, so the status is asked for again. A text is no
  // valid answer and ends the removal without a refresh.
  const Case cases[] = {
      {"removed", Reply::success(true), std::nullopt, 1},
      {"answered false", Reply::success(false), LocalAsrFailure::removal, 1},
      {"answered with a text", Reply::success("no"), LocalAsrFailure::removal, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that each case counts its own refreshes. No status is loaded beforehand: with
    // whisper chosen, remove runs without one.
    native_.calls.clear();
    native_.answers["removeQwenModel"] = [&c] { return c.answer; };
    run(controller->remove());
    EXPECT_EQ(controller->failure(), c.failure);
    EXPECT_EQ(native_.count("asrStatus"), c.refreshes);
    EXPECT_FALSE(controller->removing());
  }
}

// --- Disposal ---

TEST_F(LocalAsrControllerTest, DisposeDuringAnInstallCancelsItOnceAndPublishesNothing) {
  run(controller->refresh());
  // Both methods are held so that an install and a refresh are in flight together when the
  // controller is disposed. The refresh above was answered, so there is a supported status to
  // compare with later.
  native_.held = {"installQwenModel", "asrStatus"};
  start(controller->install());
  start(controller->refresh());
  pump();
  const int before = notified;

  controller->dispose();
  // The second dispose must not send another cancel, which the count of 1 below checks.
  controller->dispose();
  pump();
  EXPECT_EQ(native_.count("cancelQwenModelInstall"), 1);

  sendEvent(DictationChannel::channelName, "qwenModelProgress",
            Value::map({{"receivedBytes", 1}, {"totalBytes", 2}}));
  // In a live controller this answer would record an install failure and notify. The answers come
  // after dispose, so failure and notified must stay as they were.
  native_.release("installQwenModel", Reply::success(false));
  // Says unsupported on purpose, so a late answer that was wrongly kept would show in the
  // supported check below.
  native_.release("asrStatus", Reply::success(status(false, "qwen", "absent")));
  pump();
  EXPECT_EQ(notified, before);
  EXPECT_FALSE(controller->progress().has_value());
  EXPECT_TRUE(controller->status()->supported) << "the answer in flight was dropped";
  EXPECT_EQ(controller->failure(), std::nullopt);
  EXPECT_FALSE(controller->installing());

  // Every operation is a no-op now.
  native_.held.clear();
  // With the hold lifted, a request that got through would be answered at once and would show up
  // as growth in calls.
  const std::size_t calls = native_.calls.size();
  run(controller->refresh());
  run(controller->select(LocalAsrEngine::qwen));
  run(controller->install());
  run(controller->remove());
  EXPECT_EQ(native_.calls.size(), calls);
  EXPECT_EQ(notified, before);
}

TEST_F(LocalAsrControllerTest, DisposeWhileSavingTheChoiceStopsTheSelection) {
  // The switch is held, not the save, so the choice has already been saved when dispose runs. The
  // refusal that follows must end the selection with no failure recorded and no status request.
  native_.held = {"setAsrEngine"};
  start(controller->select(LocalAsrEngine::qwen));
  pump();
  ASSERT_TRUE(controller->selecting());
  controller->dispose();
  native_.release("setAsrEngine", Reply::success(false));
  pump();
  EXPECT_FALSE(controller->selecting());
  EXPECT_EQ(native_.count("asrStatus"), 0) << "no refresh after dispose";
  EXPECT_EQ(controller->failure(), std::nullopt);
}

TEST_F(LocalAsrControllerTest, DestroyingTheControllerDropsAnswersInFlight) {
  native_.held = {"asrStatus", "installQwenModel"};
  start(controller->refresh());
  pump();
  // The refresh is still suspended at this point. Its answer arrives after the controller is gone
  // and must be dropped without touching it; the count then shows that no further request was
  // made.
  controller.reset();
  native_.release("asrStatus", Reply::success(status(true, "qwen", "ready")));
  pump();
  EXPECT_EQ(native_.count("asrStatus"), 1);
}

}  // namespace
}  // namespace quendrile::native
