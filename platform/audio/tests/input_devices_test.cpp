/*
 * Checks which sources InputDevices lists and which it finds by identifier, against a made-up
 * source list. The fixture fills the list again before each test, so a test may change it freely.
 */
#include <gtest/gtest.h>

#include "platform/audio/fake/fake_input_devices.h"

namespace quendrile::platform {
namespace {

using Device = InputDevices::Device;

// Passing nullopt as `uid` or `name` stands for a property that could not be read.
InputSource source(std::uint32_t id, std::optional<std::string> uid,
                   std::optional<std::string> name, std::uint32_t channels) {
  return InputSource{id, std::move(uid), std::move(name), channels};
}

class InputDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    devices.sources = std::vector<InputSource>{
        source(7, "usb-mic", "USB Microphone", 1),
        source(3, "speakers", "Speakers", 0),          // output only
        source(9, "nameless", std::nullopt, 2),        // name cannot be read
        source(11, std::nullopt, "No Identifier", 2),  // identifier cannot be read
        source(4, "builtin-mic", "Built-in Microphone", 2),
    };
  }
  FakeInputDevices devices;
};

TEST_F(InputDevicesTest, ListsRecordableNamedDevicesInOrder) {
  // The numbers 7 and 4 are out of order on purpose of the check: the answer follows the source
  // list and is not sorted.
  EXPECT_EQ(devices.available(), (std::vector<Device>{{"usb-mic", "USB Microphone"},
                                                      {"builtin-mic", "Built-in Microphone"}}));
}

TEST_F(InputDevicesTest, UnreadableListIsEmpty) {
  // Leaves no list at all, which differs from an empty one; both methods must cope with that
  // without throwing.
  devices.sources.reset();
  EXPECT_TRUE(devices.available().empty());
  EXPECT_EQ(devices.deviceID("usb-mic"), std::nullopt);
}

TEST_F(InputDevicesTest, LooksUpDeviceNumbers) {
  struct Case {
    const char* uid;
    std::optional<std::uint32_t> expected;
  };
  // The expected values are the sources' own numbers, not positions: the built-in microphone is
  // fifth in the list and answers 4.
  const Case cases[] = {
      {"usb-mic", 7u},
      {"builtin-mic", 4u},
      {"nameless", 9u},            // a name is not needed here
      {"speakers", std::nullopt},  // cannot record
      {"system", std::nullopt},
      {"", std::nullopt},
      {"unplugged", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(devices.deviceID(c.uid), c.expected) << c.uid;
  }
}

TEST_F(InputDevicesTest, FirstRecordableMatchWins) {
  // Source 1 comes first but has no input channels, so it is passed over. Of the two that can
  // record, 7 stands before 20 and is the answer.
  devices.sources->insert(devices.sources->begin(), source(1, "usb-mic", "Old Output", 0));
  devices.sources->push_back(source(20, "usb-mic", "Duplicate", 1));
  EXPECT_EQ(devices.deviceID("usb-mic"), 7u);
}

}  // namespace
}  // namespace quendrile::platform
