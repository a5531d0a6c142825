// The pipeline on a real background thread: a cancel from the main thread while the run waits
// on its own thread, and a completed run published back on the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "Quendrile/dictation/session/dictation_session.h"
#include "Quendrile/dictation/session/fake/session_fakes.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/manual_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/services/fake/fake_services.h"

namespace quendrile::dictation {
namespace {

class ThreadedPipelineTest : public ::testing::Test {
 protected:
  dispatch::ManualQueue main{"main"};
  // The pipeline runs on a thread of its own, which is joined before the main queue goes
  // (a run may still be leaving the main queue's async after its completion has run).
  dispatch::SerialQueue global{"global", dispatch::QualityOfService::userInitiated};
  dispatch::ScopedMainQueue scope{main, &global};
  std::shared_ptr<fake::FakeCapture> capture = std::make_shared<fake::FakeCapture>();
  std::shared_ptr<fake::FakeRecognizer> recognizer = std::make_shared<fake::FakeRecognizer>();
  std::shared_ptr<platform::fake::FakeTextInserter> inserter =
      std::make_shared<platform::fake::FakeTextInserter>();
  // The owner's context: the editor is in front.
  std::shared_ptr<SharedDictationContext> context = [] {
    auto made = std::make_shared<SharedDictationContext>();
    made->update([](DictationContext& c) {
      c.frontApp.provider = [] { return std::string("com.example.editor"); };
    });
    return made;
  }();
  std::shared_ptr<DictationSession> session =
      DictationSession::make(capture, recognizer, std::make_shared<fake::FakeCleaner>(),
                             {std::make_shared<platform::fake::FakeSecureField>(),
                              std::make_shared<platform::fake::FakePermissions>(), inserter},
                             {}, context);

  void SetUp() override {
    recognizer->setAnswer("hello there");
    session->setProcessing(ProcessingMode::polish);
  }
};

TEST_F(ThreadedPipelineTest, CancelWhileTheRunWaitsForPolishKeepsTheTextOut) {
  std::promise<void> entered;
  std::promise<void> release;
  auto released = release.get_future().share();
  session->updateHooks([&](auto& hooks) {
    hooks.polish = [&, released](const std::string& text, const std::string&) {
      entered.set_value();
      released.wait();
      return std::optional<std::string>(text + "!");
    };
  });
  std::vector<SessionState> heard;
  session->setOnStateChange([&](const SessionState& state) { heard.push_back(state); });

  bool done = false;
  session->begin();
  capture->deliver({0.1f, 0.2f});
  session->end([&] { done = true; });
  entered.get_future().wait();  // the run is inside polish, on another thread
  session->cancel();
  release.set_value();
  ASSERT_TRUE(main.runUntil([&] { return done; }));

  EXPECT_TRUE(inserter->insertCalls().empty());
  EXPECT_TRUE(session->state().is(SessionState::Kind::idle));
  EXPECT_EQ(heard, (std::vector<SessionState>{SessionState::listening(), SessionState::processing(),
                                              SessionState::idle()}));
}

TEST_F(ThreadedPipelineTest, ARunPublishesOnTheMainThread) {
  session->updateHooks([&](auto& hooks) {
    hooks.polish = [](const std::string& text, const std::string&) {
      return std::optional<std::string>(text + "!");
    };
  });
  bool onMain = false;
  session->setOnStateChange([&](const SessionState& state) {
    if (state.is(SessionState::Kind::finished)) onMain = dispatch::isMainThread();
  });
  bool done = false;
  session->begin();
  capture->deliver({0.1f});
  session->end([&] { done = true; });
  ASSERT_TRUE(main.runUntil([&] { return done; }));
  EXPECT_TRUE(onMain);
  EXPECT_EQ(session->state(), SessionState::finished("hello there!", InsertionOutcome::inserted()));
  EXPECT_EQ(session->lastPolish(), PolishOutcome::applied);
  ASSERT_TRUE(session->lastEdit().has_value());
  EXPECT_EQ(session->lastEdit()->local, "hello there");
}

// Runs side by side, as the global queue runs them: a later dictation that is quicker (its
// polish answers at once) still inserts after the earlier one, and a recognition that only
// ends when it is told to is told to by close.
class ConcurrentPipelineTest : public ::testing::Test {
 protected:
  dispatch::ManualQueue main{"main"};
  dispatch::ConcurrentQueue global{"global", 4, dispatch::QualityOfService::userInitiated};
  dispatch::ScopedMainQueue scope{main, &global};
  std::shared_ptr<fake::FakeCapture> capture = std::make_shared<fake::FakeCapture>();
  std::shared_ptr<platform::fake::FakeTextInserter> inserter =
      std::make_shared<platform::fake::FakeTextInserter>();

  std::shared_ptr<DictationSession> make(std::shared_ptr<Recognizer> recognizer) {
    return DictationSession::make(capture, std::move(recognizer),
                                  std::make_shared<fake::FakeCleaner>(),
                                  {std::make_shared<platform::fake::FakeSecureField>(),
                                   std::make_shared<platform::fake::FakePermissions>(), inserter});
  }
};

TEST_F(ConcurrentPipelineTest, TextsGoInInTheOrderTheirDictationsWereSpoken) {
  auto recognizer = std::make_shared<fake::FakeRecognizer>();
  recognizer->setAnswer("words");
  auto session = make(recognizer);
  session->setProcessing(ProcessingMode::polish);
  std::promise<void> firstPolishing;
  std::promise<void> secondPolished;
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> polishes = 0;
  session->updateHooks([&](auto& hooks) {
    hooks.polish = [&, released](const std::string&, const std::string&) {
      if (polishes++ == 0) {
        firstPolishing.set_value();
        released.wait();  // a slow answer for the first dictation
        return std::optional<std::string>("first");
      }
      secondPolished.set_value();
      return std::optional<std::string>("second");
    };
  });
  int earlier = 0;
  session->setOnEarlierResult([&](const SessionState&) { ++earlier; });

  session->begin();
  capture->deliver({0.1f});
  session->end();
  firstPolishing.get_future().wait();
  // The first dictation's speech is recognised: the next one may begin.
  ASSERT_TRUE(main.runUntil([&] { return !session->recognising(); }));
  session->begin();
  ASSERT_TRUE(session->state().is(SessionState::Kind::listening));
  capture->deliver({0.2f});
  bool done = false;
  session->end([&] { done = true; });
  secondPolished.get_future().wait();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(inserter->insertCalls().empty()) << "the second text waits for the first";
  release.set_value();
  ASSERT_TRUE(main.runUntil([&] { return done && earlier == 1; }));
  const auto calls = inserter->insertCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, "first");
  EXPECT_EQ(calls[1].text, "second");
  EXPECT_EQ(session->state(), SessionState::finished("second", InsertionOutcome::inserted()));
}

// A recogniser that goes on until it is told to stop, as a model that never stops decoding
// would, and then answers nothing.
class UntilCancelledRecognizer final : public Recognizer {
 public:
  std::string transcribe(std::span<const float>, const std::string&, float) override {
    std::unique_lock lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return cancelled_; });
    return {};
  }
  std::optional<std::string> resolvedLanguage() const override { return std::nullopt; }
  void cancelCurrent() override {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
  }
  void waitUntilEntered() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return entered_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool cancelled_ = false;
};

TEST_F(ConcurrentPipelineTest, CloseEndsARecognitionThatWouldNotEndByItself) {
  auto recognizer = std::make_shared<UntilCancelledRecognizer>();
  auto session = make(recognizer);
  std::vector<SessionState> heard;
  session->setOnStateChange([&](const SessionState& state) { heard.push_back(state); });
  bool done = false;
  session->begin();
  capture->deliver({0.1f});
  session->end([&] { done = true; });
  recognizer->waitUntilEntered();
  session->close();
  // The run is over long before the recogniser's own minute.
  ASSERT_TRUE(main.runUntil([&] { return done; }));
  EXPECT_TRUE(inserter->insertCalls().empty());
  EXPECT_EQ(heard, (std::vector<SessionState>{SessionState::listening(), SessionState::processing(),
                                              SessionState::idle()}));
}

}  // namespace
}  // namespace quendrile::dictation
