// The interface's dictation channel client joined to the real native bridge in one process.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Quendrile/app/tests/bridge_fixture.h"
#include "interface/src/native/dictation_channel.h"
#include "interface/src/native/tests/channel_fixture.h"

namespace quendrile::native {
namespace {

class ClientAndBridgeTest : public app::testing::BridgeFixture {
 protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    // Replaces the fixture's own interface handler: the client answers the bridge's events.
    client = std::make_unique<DictationChannel>(messenger->interface(), "https://relay.example");
    QObject::connect(client.get(), &DictationChannel::states,
                     [this](const DictationState& state) { states.push_back(state); });
  }
  void TearDown() override {
    client.reset();
    BridgeFixture::TearDown();
  }

  template <class T>
  T run(QCoro::Task<T> task) {
    auto outcome = std::make_shared<testing::Outcome<T>>();
    testing::collect(std::move(task), outcome);
    EXPECT_TRUE(main.runUntil([&] { return outcome->done; }));
    if (outcome->error) std::rethrow_exception(outcome->error);
    return std::move(*outcome->value);
  }

  std::unique_ptr<DictationChannel> client;
  std::vector<DictationState> states;
};

TEST_F(ClientAndBridgeTest, ReadsTheBridgesStatus) {
  const auto status = run(client->status());
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->keyboardSeesFn, false);
  EXPECT_EQ(status->fnKeyClaim, std::nullopt);
  EXPECT_FALSE(status->model.empty());
  EXPECT_FALSE(status->modelsDirectory.empty());
  EXPECT_FALSE(status->hotkeyRegistered);
  EXPECT_EQ(status->problem, std::nullopt);
}

TEST_F(ClientAndBridgeTest, ActivatesAndReceivesTheStatesOfADictation) {
  createModelFile();
  ActivationOptions options;
  options.language = "en";
  EXPECT_TRUE(run(client->activate("whisper", options)));
  pump();
  EXPECT_EQ(run(client->setInsertion("direct")), true);

  finishDictation("hello there");
  pump();
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.front().state, "listening");
  EXPECT_TRUE(states.front().isListening());
  const DictationState& last = states.back();
  EXPECT_EQ(last.state, "finished");
  EXPECT_TRUE(last.isTerminal());
  ASSERT_TRUE(last.text.has_value());
  EXPECT_NE(last.text->find("hello there"), std::string::npos) << *last.text;
}

}  // namespace
}  // namespace quendrile::native
