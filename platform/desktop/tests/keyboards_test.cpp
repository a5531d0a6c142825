// The Apple keyboard query over small copies of the kernel's input-device list, and the cache
// in front of it on a fake clock.
#include "platform/desktop/keyboards.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "platform/desktop/fake/fake_keyboards.h"
#include "platform/desktop/linux/proc_input_keyboards.h"

namespace quendrile::platform {
namespace {

// One device block as the kernel writes it.
std::string device(const std::string& identity, const std::string& name,
                   const std::string& handlers, const std::string& keys) {
  // Only the identity, name, handlers and key bitmap vary; the other lines are fixed filler. The
  // text ends in two newlines, so blocks can be joined with + and a blank line still parts them.
  return "I: " + identity + "\nN: Name=\"" + name + "\"\nP: Phys=usb-0000:00:14.0-1/input0\n" +
         "S: Sysfs=/devices/pci0000:00/input/input7\nU: Uniq=\nH: Handlers=" + handlers +
         "\nB: PROP=0\nB: EV=120013\nB: KEY=" + keys + "\nB: MSC=10\nB: LED=1f\n\n";
}

// Hexadecimal words of 64 bits, the highest first, so the last word holds the bits of keys 0 to
// 63. Here it ends in e: bit 0 is clear and bits 1 to 63 are set.
const std::string kFullKeys = "1000000000007 ff9f207ac14057ff febeffdfffefffff fffffffffffffffe";
// The last word is 0, so the device has none of keys 0 to 63 and must not count as a keyboard,
// although its handlers include "kbd".
const std::string kPowerKeys = "10000000000000 0";

const std::string kAppleUsb = device("Bus=0003 Vendor=05ac Product=024f Version=0111",
                                     "Magic Keyboard", "sysrq kbd leds event3 ", kFullKeys);
// The name says nothing of Apple, so the answer has to come from vendor 004c on bus 0005.
const std::string kAppleBluetooth = device("Bus=0005 Vendor=004c Product=0267 Version=0001",
                                           "Keyboard K", "sysrq kbd event9", kFullKeys);
// The vendor number is not one of Apple's, which leaves "Apple Inc." in the name as the one thing
// that can tell.
const std::string kAppleByName = device("Bus=0005 Vendor=1234 Product=0001 Version=0001",
                                        "Apple Inc. Magic Keyboard", "kbd event10", kFullKeys);
const std::string kOtherMaker = device("Bus=0003 Vendor=046d Product=c31c Version=0110",
                                       "Logitech USB Keyboard", "sysrq kbd leds event4", kFullKeys);
const std::string kPowerButton = device("Bus=0019 Vendor=0000 Product=0001 Version=0000",
                                        "Power Button", "kbd event0", kPowerKeys);
// An Apple mouse: a "kbd" handler for its few keys, but not the keyboard's.
const std::string kAppleMouse = device("Bus=0003 Vendor=05ac Product=0269 Version=0110",
                                       "Magic Mouse", "kbd mouse2 event5", "1f0000 0 0 0 0");
// Apple's number on a bus where vendor numbers are not the USB ones.
const std::string kAppleNumberOnVirtualBus = device(
    "Bus=0006 Vendor=05ac Product=0001 Version=0001", "uinput keyboard", "kbd event11", kFullKeys);

// Each text is one or more device blocks joined together, and one Apple keyboard anywhere among
// them is enough for true.
TEST(KeyboardList, TellsAppleKeyboardsFromOthers) {
  struct Case {
    const char* name;
    std::string text;
    // True means an Apple keyboard is listed, false that there are keyboards but none of Apple's,
    // and nullopt that no block counts as a keyboard. A mouse or power button alone therefore
    // gives nullopt, while the same mouse beside another maker's keyboard gives false.
    std::optional<bool> expected;
  };
  const Case cases[] = {
      {"apple_over_usb", kPowerButton + kAppleUsb, true},
      {"apple_over_bluetooth", kAppleBluetooth, true},
      {"apple_inc_name", kAppleByName, true},
      {"another_maker", kPowerButton + kOtherMaker, false},
      {"another_maker_and_an_apple_mouse", kOtherMaker + kAppleMouse, false},
      {"apple_number_on_another_bus", kAppleNumberOnVirtualBus, false},
      {"power_button_only", kPowerButton, std::nullopt},
      {"apple_mouse_only", kAppleMouse, std::nullopt},
      {"empty", "", std::nullopt},
      {"no_blank_line_at_the_end", kOtherMaker.substr(0, kOtherMaker.size() - 1) + kAppleUsb, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(appleKeyboardIn(c.text), c.expected);
  }
}

TEST(KeyboardList, DamagedBlocksAreNoKeyboards) {
  // Everything but the bitmap describes an Apple keyboard that would be recognised, so a nullopt
  // can come from the bitmap alone.
  auto withKeys = [](const std::string& keys) {
    return device("Bus=0003 Vendor=05ac Product=024f Version=0111", "Magic Keyboard", "kbd", keys);
  };
  struct Case {
    const char* name;
    std::string text;
  };
  // Each block has one defect and must be dropped whole: if it still counted as a keyboard, the
  // answer would be true or false instead of nullopt. In "a_missing_key" the word ends in c rather
  // than e, which clears bit 1 as well as bit 0, and that single key is enough to disqualify the
  // device.
  const Case cases[] = {
      {"no_key_bitmap", "I: Bus=0003 Vendor=05ac\nN: Name=\"Magic Keyboard\"\nH: Handlers=kbd\n"},
      {"garbled_bitmap", withKeys("ffffffff zz fffffffe")},
      {"bitmap_word_too_long", withKeys("1fffffffffffffffffe")},
      {"empty_bitmap", withKeys("")},
      {"a_missing_key", withKeys("fffffffffffffffc")},
      {"no_kbd_handler", device("Bus=0003 Vendor=05ac Product=024f Version=0111", "Magic Keyboard",
                                "sysrq leds event3", kFullKeys)},
      {"overlong_line", device("Bus=0003 Vendor=05ac Product=024f Version=0111",
                               std::string(5000, 'A'), "kbd", kFullKeys)},
      {"garbled_identity", device("Bus=00zz Vendor=05ac Product=024f Version=0111",
                                  "Magic Keyboard", "kbd", kFullKeys)},
      {"unquoted_name",
       "I: Bus=0003 Vendor=05ac\nN: Name=Magic\nH: Handlers=kbd\nB: KEY=" + kFullKeys + "\n"},
      {"line_without_a_kind",
       "I: Bus=0003 Vendor=05ac\nnonsense\nH: Handlers=kbd\nB: KEY=" + kFullKeys + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(appleKeyboardIn(c.text), std::nullopt);
  }
  // A later, sound block still counts after a damaged one.
  EXPECT_EQ(appleKeyboardIn(withKeys("zz") + kOtherMaker), false);
  // The length 4 is given because the text starts with a zero byte; built from the pointer alone,
  // the string would be empty. The two newlines end the junk before the sound block starts.
  EXPECT_EQ(appleKeyboardIn(std::string("\0\xff\n\n", 4) + kAppleUsb), true);
}

TEST(KeyboardList, TheBackendReadsTheListFileAndAnswersUnknownWhenItCannot) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::filesystem::path list = folder.filePath("devices").toStdString();
  // Nothing has been written to the new folder yet, so the list file does not exist.
  EXPECT_EQ(ProcInputKeyboards(list).hasAppleKeyboard(), std::nullopt) << "unreadable";
  // The temporary stream closes at the end of the statement, so the whole text is on disk before
  // the next line reads it.
  std::ofstream(list) << kPowerButton << kAppleBluetooth;
  EXPECT_EQ(ProcInputKeyboards(list).hasAppleKeyboard(), true);
  // Opening the file again truncates it; had the Apple block stayed in front, the answer would
  // still be true.
  std::ofstream(list) << kOtherMaker;
  EXPECT_EQ(ProcInputKeyboards(list).hasAppleKeyboard(), false);
  EXPECT_EQ(ProcInputKeyboards(folder.path().toStdString()).hasAppleKeyboard(), std::nullopt)
      << "a folder is no list";
}

TEST(KeyboardCacheTest, CallsWithinThreeSecondsShareOneQuery) {
  dispatch::FakeClock clock;
  auto keyboards = std::make_shared<FakeKeyboards>(true);
  KeyboardCache cache(keyboards, clock);
  EXPECT_EQ(cache.hasAppleKeyboardCached(), true);
  clock.advance(std::chrono::seconds(1));
  // The source now disagrees with the cached answer, so the next results show which of the two was
  // used.
  keyboards->setAnswer(false);
  EXPECT_EQ(cache.hasAppleKeyboardCached(), true) << "1 s later: the cached answer";
  EXPECT_EQ(keyboards->queries(), 1);
  // This brings the age to 1 + 2 = 3 s. An answer exactly three seconds old is already stale, so
  // the limit itself belongs to the new query.
  clock.advance(std::chrono::seconds(2));
  EXPECT_EQ(cache.hasAppleKeyboardCached(), false) << "3 s after the first: asked again";
  EXPECT_EQ(keyboards->queries(), 2);
}

TEST(KeyboardCacheTest, AnUnknownAnswerIsCachedToo) {
  dispatch::FakeClock clock;
  auto keyboards = std::make_shared<FakeKeyboards>(std::nullopt);
  KeyboardCache cache(keyboards, clock);
  EXPECT_EQ(cache.hasAppleKeyboardCached(), std::nullopt);
  clock.advance(dispatch::seconds(2.999));
  EXPECT_EQ(cache.hasAppleKeyboardCached(), std::nullopt);
  EXPECT_EQ(keyboards->queries(), 1);
}

}  // namespace
}  // namespace quendrile::platform
