// A session wired to scripted engines and services, with the main queue and the pipeline's
// global queue both pumped by the test on one fake clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Quendrile/dictation/session/dictation_session.h"
#include "Quendrile/dictation/session/fake/session_fakes.h"
#include "Quendrile/dictation/values/dictation_context.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/manual_queue.h"
#include "platform/services/fake/fake_services.h"

namespace quendrile::dictation {

// Readable states in test failures.
inline void PrintTo(const SessionState& state, std::ostream* out) {
  *out << state.word();
  if (state.is(SessionState::Kind::finished)) {
    *out << "(\"" << state.finishedPayload().text << "\", "
         << names::of(state.finishedPayload().outcome.kind) << ")";
  } else if (state.is(SessionState::Kind::failed)) {
    *out << "(\"" << state.failureMessage() << "\")";
  } else if (state.is(SessionState::Kind::refused)) {
    *out << "(" << static_cast<int>(state.refusal().kind) << ", " << state.refusal().reason << ")";
  }
}

}  // namespace quendrile::dictation

namespace quendrile::dictation::testing {

class SessionFixture : public ::testing::Test {
 protected:
  using Kind = SessionState::Kind;

  dispatch::ManualQueue main{"main"};
  dispatch::ManualQueue global{"global", main.sharedClock()};
  dispatch::ScopedMainQueue scope{main, &global};

  std::shared_ptr<fake::FakeCapture> capture = std::make_shared<fake::FakeCapture>();
  std::shared_ptr<fake::FakeRecognizer> recognizer = std::make_shared<fake::FakeRecognizer>();
  std::shared_ptr<fake::FakeCleaner> cleaner = std::make_shared<fake::FakeCleaner>();
  std::shared_ptr<platform::fake::FakeSecureField> secureField =
      std::make_shared<platform::fake::FakeSecureField>();
  std::shared_ptr<platform::fake::FakePermissions> permissions =
      std::make_shared<platform::fake::FakePermissions>();
  std::shared_ptr<platform::fake::FakeTextInserter> inserter =
      std::make_shared<platform::fake::FakeTextInserter>();
  std::shared_ptr<DictationSession> session;

  std::vector<SessionState> states;  // every state the owner heard of, in order
  std::string frontApp = "com.example.editor";
  std::optional<std::uint64_t> frontWindow;  // the focused window; none: not known
  int frontAppCalls = 0;
  std::function<void()> onFrontApp;  // runs inside every frontApp call
  // The owner's context: the front application answers `frontApp`, named "Name of <id>".
  std::shared_ptr<SharedDictationContext> context = std::make_shared<SharedDictationContext>();

  void SetUp() override {
    context->update([this](DictationContext& c) {
      c.frontApp.provider = [this] {
        ++frontAppCalls;
        if (onFrontApp) onFrontApp();
        return frontApp;
      };
      c.frontApp.nameProvider = [](const std::string& id) { return "Name of " + id; };
      c.frontApp.window = [this] { return frontWindow; };
    });
    recognizer->setAnswer("hello world");
    session = DictationSession::make(capture, recognizer, cleaner,
                                     {secureField, permissions, inserter}, {}, context);
    session->setOnStateChange([this](const SessionState& state) { states.push_back(state); });
  }

  void TearDown() override { session.reset(); }

  // Runs the pipeline and the main queue until neither has anything ready.
  void pump() {
    while (global.runUntilIdle() + main.runUntilIdle() > 0) {
    }
  }

  // One dictation of `samples` (a default second of quiet speech when empty), run to its end.
  void dictate(std::vector<float> samples = {}) {
    if (samples.empty()) samples.assign(16000, 0.1f);
    session->begin();
    capture->deliver(samples);
    session->end();
    pump();
  }

  Instant now() const { return main.clock().uptime(); }
};

}  // namespace quendrile::dictation::testing
