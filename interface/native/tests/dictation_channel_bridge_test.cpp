// The interface's dictation channel client joined to the real native bridge in one process.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Quendrile/app/tests/bridge_fixture.h"
#include "interface/native/copy_records.h"
#include "interface/native/dictation_channel.h"
#include "interface/native/tests/channel_fixture.h"

namespace quendrile::native {
namespace {

// Puts the client on the messenger and main queue that the bridge fixture already uses, so a call
// made through run travels to the bridge and back while that queue is pumped.
class ClientAndBridgeTest : public app::testing::BridgeFixture {
 protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    // Replaces the fixture's own interface handler: the client answers the bridge's events.
    client = std::make_unique<DictationChannel>(messenger->interface(), "https://relay.example");
    // The connection has no context object, so it lasts as long as the client does.
    QObject::connect(client.get(), &DictationChannel::states,
                     [this](const DictationState& state) { states.push_back(state); });
  }
  // The client was built on the fixture's messenger, so it goes before the base class tears down.
  void TearDown() override {
    client.reset();
    BridgeFixture::TearDown();
  }

  template <class T>
  T run(QCoro::Task<T> task) {
    // A call the bridge leaves unanswered ends in runOn's std::logic_error rather than a hang.
    return testing::runOn(main, std::move(task));
  }
  void run(QCoro::Task<> task) { testing::runOn(main, std::move(task)); }

  std::unique_ptr<DictationChannel> client;
  // Every state since SetUp, oldest first.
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
  // front and back below are undefined on an empty vector, hence the assertion.
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.front().state, "listening");
  EXPECT_TRUE(states.front().isListening());
  const DictationState& last = states.back();
  EXPECT_EQ(last.state, "finished");
  EXPECT_TRUE(last.isTerminal());
  ASSERT_TRUE(last.text.has_value());
  // Looks for the words inside the text, so whatever surrounds them does not matter here.
  EXPECT_NE(last.text->find("hello there"), std::string::npos) << *last.text;
}

// Makes each push through the client and then reads the result on the bridge's side, so a member
// name spelled differently at the two ends would show.
TEST_F(ClientAndBridgeTest, PushesReachTheBridgeUnderTheNamesItReads) {
  std::vector<std::string> menu;
  // The menu has no setting to read back, so the hook copies out what arrived. Both at calls throw
  // if the "open" text or a second language is missing.
  setDesktopHook(
      &app::DesktopHooks::onMenu,
      [&](const std::map<std::string, std::string>& copy, const std::vector<std::string>& languages,
          const std::string& language, const std::string& processing) {
        menu = {copy.at("open"), languages.at(1), language, processing};
      });
  EXPECT_TRUE(run(client->setLanguage("ko")));
  run(client->setHotkey("Control+Space"));
  run(client->setQuicknoteHotkey("Meta+N"));
  EXPECT_TRUE(run(client->setCancelKey("none")));
  EXPECT_TRUE(run(client->setTrigger("toggle")));
  run(client->setVoiceBar(false));
  EXPECT_EQ(run(client->setProcessing("verbatim", "com.a=chat", "chat=casual")), "verbatim");
  run(client->setInputDevice("usb-mic", {"dock-mic"}));
  EXPECT_TRUE(run(client->setMenu(MenuCopy().toMap(), "ja", {"auto|Auto", "ja|日本語"}, "polish")));
  EXPECT_FALSE(run(client->setInsertion("clipboard")));

  EXPECT_EQ(bridge->settings().language, "ko");
  EXPECT_EQ(bridge->settings().hotkeySpec, "Control+Space");
  EXPECT_EQ(bridge->settings().quicknoteSpec, "Meta+N");
  EXPECT_EQ(bridge->settings().cancelKey, std::nullopt) << "none names no cancel key";
  EXPECT_EQ(bridge->trigger(), "toggle");
  EXPECT_FALSE(bridge->settings().voiceBarEnabled);
  EXPECT_EQ(bridge->settings().processing, quendrile::ProcessingMode::verbatim);
  EXPECT_EQ(bridge->settings().inputDeviceFallbacks, std::vector<std::string>{"dock-mic"});
  // "Open Quendrile" is the default MenuCopy's text, and the second language arrives as the joined
  // "ja|日本語", not split at the bar.
  EXPECT_EQ(menu, (std::vector<std::string>{"Open Quendrile", "ja|日本語", "ja", "polish"}));
}

}  // namespace
}  // namespace quendrile::native
