/*
 * Runs the maker from standardSessionMaker through a real bridge and checks its refusal of null
 * parts. The fixture supplies the ports and fake services, and parts() adds fake audio input and
 * devices. A maker has to sit in the ports before DictationBridge::make receives them, since
 * activation is what calls it.
 */
#include "Quendrile/app/standard_session.h"

#include <gtest/gtest.h>

#include "Quendrile/app/tests/bridge_fixture.h"
#include "platform/audio/fake/fake_audio_input.h"
#include "platform/audio/fake/fake_input_devices.h"

namespace quendrile::app::testing {
namespace {

class StandardSessionTest : public BridgeFixture {
 protected:
  StandardSessionParts parts() {
    return {std::make_shared<platform::FakeAudioInput>(),
            std::make_shared<platform::FakeInputDevices>(),
            {secureField, permissions, inserter}};
  }
};

TEST_F(StandardSessionTest, AnActivationBuildsASessionOverANewCapture) {
  auto p = ports();
  p.makeSession = standardSessionMaker(parts());
  bridge = DictationBridge::make(messenger->shell(), p);
  bridge->updateSettings([](BridgeSettings& s) { s.inputDeviceUID = "usb-mic"; });
  createModelFile();
  ASSERT_TRUE(activate(full())->value());
  ASSERT_NE(bridge->session, nullptr);
  EXPECT_EQ(bridge->session->state(), dictation::SessionState::idle());
  EXPECT_EQ(bridge->session->inputDeviceUID(), "usb-mic");
  const auto first = bridge->session;
  ASSERT_TRUE(activate(full())->value());
  EXPECT_NE(bridge->session, first) << "every activation builds a new session";
}

TEST_F(StandardSessionTest, MissingPartsAreRefused) {
  auto noInput = parts();
  noInput.input = nullptr;
  EXPECT_THROW(standardSessionMaker(noInput), std::invalid_argument);
  auto noServices = parts();
  noServices.services.inserter = nullptr;
  // The two refusals come at different moments: a null input throws while the maker is being made,
  // a null inserter only once the maker is called.
  auto maker = standardSessionMaker(noServices);
  EXPECT_THROW(maker(std::make_shared<dictation::fake::FakeRecognizer>(), nullptr),
               std::invalid_argument);
}

}  // namespace
}  // namespace quendrile::app::testing
