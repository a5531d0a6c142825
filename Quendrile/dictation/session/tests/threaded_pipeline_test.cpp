// The pipeline on a real background thread: a cancel from the main thread while the run waits
// on its own thread, and a completed run published back on the main thread.
#include <gtest/gtest.h>

#include <future>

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

}  // namespace
}  // namespace quendrile::dictation
