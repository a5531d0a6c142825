// Apple keyboards from the kernel's input-device list (/proc/bus/input/devices): readable by
// every user and present under X11 and Wayland alike, with each device's bus, vendor, name,
// handlers and key bitmap.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/keyboards.h"

namespace quendrile::platform {

// One device block of the list, as far as it could be read.
struct InputDeviceEntry {
  std::optional<std::uint16_t> bus;
  std::optional<std::uint16_t> vendor;
  std::string name;
  std::vector<std::string> handlers;
  // The lowest word of the key bitmap; nothing when the bitmap is missing or garbled.
  std::optional<std::uint64_t> lowKeyBits;
  // A line of the block could not be read (too long, or a known field out of shape).
  bool damaged = false;
};

// The device blocks of the list's text, in order. Nothing in the text makes it throw.
std::vector<InputDeviceEntry> parseInputDevices(std::string_view text);

// A keyboard as udev counts one: the "kbd" handler and every key of bits 1 to 31 (Escape,
// the digits and the first letter row). A damaged block is no keyboard.
bool isKeyboard(const InputDeviceEntry& device);
// Apple's vendor numbers on USB (0x05ac) or Bluetooth (0x004c, also 0x05ac), or a name that
// begins with "Apple Inc.".
bool isAppleDevice(const InputDeviceEntry& device);
// True when an Apple keyboard is listed, false when only other keyboards are, nothing when
// the list holds no keyboard.
std::optional<bool> appleKeyboardIn(std::string_view devicesText);

class ProcInputKeyboards final : public Keyboards {
 public:
  static constexpr std::size_t maxListBytes = 1 << 20;

  explicit ProcInputKeyboards(std::filesystem::path list = "/proc/bus/input/devices");
  // Nothing when the list cannot be read or holds no keyboard.
  std::optional<bool> hasAppleKeyboard() override;

 private:
  std::filesystem::path list_;
};

}  // namespace quendrile::platform
