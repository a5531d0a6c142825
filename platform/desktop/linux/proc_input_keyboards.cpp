/*
 * Decides from the text of the kernel's input-device list whether an Apple keyboard is attached.
 * The list is read in one go and split into blocks at blank lines, and the I, N, H and B lines of
 * a block fill one InputDeviceEntry. A badly shaped line spoils at most its own block, so one odd
 * device does not hide the others. The entries are then tested first for being a keyboard and then
 * for the maker.
 */
#include "platform/desktop/linux/proc_input_keyboards.h"

#include <charconv>
#include <fstream>
#include <iterator>

namespace quendrile::platform {

namespace {

constexpr std::uint16_t kBusUsb = 0x03;
constexpr std::uint16_t kBusBluetooth = 0x05;
constexpr std::uint16_t kVendorAppleUsb = 0x05ac;
constexpr std::uint16_t kVendorAppleBluetooth = 0x004c;
// Longer lines are not the kernel's: the block they sit in counts as no keyboard.
constexpr std::size_t kMaxLine = 4096;
// Bits 1 to 31 of the key bitmap: Escape, 1 to 0, minus, equal, backspace, tab, Q to ].
constexpr std::uint64_t kKeyboardBits = 0xFFFFFFFEu;

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

template <class T>
std::optional<T> hexNumber(std::string_view text) {
  // Two digits per byte is the limit, leading zeros included: for 16 bits "05ac" passes and
  // "005ac" does not. The value therefore cannot overflow, and the digit test keeps out signs and
  // "0x".
  if (text.empty() || text.size() > sizeof(T) * 2) return std::nullopt;
  for (char c : text) {
    if (!isHexDigit(c)) return std::nullopt;
  }
  T value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The value of "Key=value" among the space-separated pairs of an "I:" line.
std::optional<std::string_view> pairValue(std::string_view line, std::string_view key) {
  // In "Bus=0003 Vendor=05ac" the key "Vendor" skips the first pair and yields "05ac". The '='
  // must follow the key directly, so "Ven" would not match.
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    const std::string_view pair = line.substr(at, end - at);
    if (pair.size() > key.size() && pair.substr(0, key.size()) == key && pair[key.size()] == '=') {
      return pair.substr(key.size() + 1);
    }
    at = end + 1;
  }
  return std::nullopt;
}

void readIdentity(std::string_view line, InputDeviceEntry& device) {
  const auto bus = pairValue(line, "Bus");
  const auto vendor = pairValue(line, "Vendor");
  device.bus = bus ? hexNumber<std::uint16_t>(*bus) : std::nullopt;
  device.vendor = vendor ? hexNumber<std::uint16_t>(*vendor) : std::nullopt;
  if (!device.bus || !device.vendor) device.damaged = true;
}

void readName(std::string_view value, InputDeviceEntry& device) {
  constexpr std::string_view prefix = "Name=";
  if (value.substr(0, prefix.size()) != prefix) {
    device.damaged = true;
    return;
  }
  value.remove_prefix(prefix.size());
  // The length test stops a lone quote from counting as both the opening and the closing one.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
    device.damaged = true;
    return;
  }
  device.name = std::string(value.substr(1, value.size() - 2));
}

void readHandlers(std::string_view value, InputDeviceEntry& device) {
  constexpr std::string_view prefix = "Handlers=";
  if (value.substr(0, prefix.size()) != prefix) {
    device.damaged = true;
    return;
  }
  value.remove_prefix(prefix.size());
  std::size_t at = 0;
  while (at < value.size()) {
    const std::size_t end = std::min(value.find(' ', at), value.size());
    if (end > at) device.handlers.emplace_back(value.substr(at, end - at));
    at = end + 1;
  }
}

// "KEY=<words, most significant first>": only the last word is kept.
void readBitmap(std::string_view value, InputDeviceEntry& device) {
  constexpr std::string_view prefix = "KEY=";
  if (value.substr(0, prefix.size()) != prefix) return;  // another bitmap (EV, MSC, LED, ...)
  value.remove_prefix(prefix.size());
  value = trim(value);
  const std::size_t space = value.rfind(' ');
  const std::string_view last = space == std::string_view::npos ? value : value.substr(space + 1);
  std::size_t at = 0;
  // Every word must be hexadecimal, or the bitmap is garbled.
  while (at < value.size()) {
    const std::size_t end = std::min(value.find(' ', at), value.size());
    // A garbled word stores nothing and does not mark the block damaged; isKeyboard refuses a
    // block without key bits anyway.
    if (end > at && !hexNumber<std::uint64_t>(value.substr(at, end - at))) return;
    at = end + 1;
  }
  device.lowKeyBits = hexNumber<std::uint64_t>(last);
}

}  // namespace

std::vector<InputDeviceEntry> parseInputDevices(std::string_view text) {
  std::vector<InputDeviceEntry> devices;
  // The block being read and whether one is open (a plain flag: GCC's optimiser reports the
  // members of an optional of this struct as maybe-uninitialized in release builds).
  InputDeviceEntry block;
  bool open = false;
  // Closes the open block, if there is one, so several blank lines in a row add no entries. The
  // fresh value is needed because a moved-from entry has unspecified contents.
  auto finish = [&] {
    if (open) devices.push_back(std::move(block));
    block = InputDeviceEntry{};
    open = false;
  };
  std::size_t at = 0;
  // The bound includes text.size(), so text ending in a newline gives one last empty line, which
  // closes the block and leaves through the break. Without that newline the loop runs out instead,
  // and the finish() after it closes the block.
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (trim(line).empty()) {
      finish();
      if (end >= text.size()) break;
      continue;
    }
    // Set before the shape test, so a block made up of unreadable lines still becomes an entry,
    // marked as damaged.
    open = true;
    if (line.size() > kMaxLine || line.size() < 3 || line[1] != ':') {
      block.damaged = true;
      continue;
    }
    const char kind = line[0];
    const std::string_view value = trim(line.substr(2));
    switch (kind) {
      case 'I':
        readIdentity(value, block);
        break;
      case 'N':
        readName(value, block);
        break;
      case 'H':
        readHandlers(value, block);
        break;
      case 'B':
        readBitmap(value, block);
        break;
      default:
        break;  // P, S, U and kinds of later kernels say nothing about keyboards
    }
  }
  finish();
  return devices;
}

bool isKeyboard(const InputDeviceEntry& device) {
  if (device.damaged || !device.lowKeyBits) return false;
  bool kbd = false;
  for (const auto& handler : device.handlers) kbd = kbd || handler == "kbd";
  // The mask leaves out bit 0, so a low word of fffffffffffffffe passes, while a device with a low
  // word of 0 fails. Stopping at bit 31 keeps the test within the lowest word on 32-bit kernels
  // too.
  return kbd && (*device.lowKeyBits & kKeyboardBits) == kKeyboardBits;
}

bool isAppleDevice(const InputDeviceEntry& device) {
  constexpr std::string_view appleName = "Apple Inc.";
  // The name is enough on its own, whatever the vendor number says.
  if (std::string_view(device.name).substr(0, appleName.size()) == appleName) return true;
  if (!device.bus || !device.vendor) return false;
  if (*device.bus != kBusUsb && *device.bus != kBusBluetooth) return false;
  return *device.vendor == kVendorAppleUsb || *device.vendor == kVendorAppleBluetooth;
}

std::optional<bool> appleKeyboardIn(std::string_view devicesText) {
  bool anyKeyboard = false;
  for (const InputDeviceEntry& device : parseInputDevices(devicesText)) {
    // The keyboard test comes first, so an Apple mouse next to another maker's keyboard gives
    // false, not true.
    if (!isKeyboard(device)) continue;
    if (isAppleDevice(device)) return true;
    anyKeyboard = true;
  }
  if (!anyKeyboard) return std::nullopt;
  return false;
}

ProcInputKeyboards::ProcInputKeyboards(std::filesystem::path list) : list_(std::move(list)) {}

std::optional<bool> ProcInputKeyboards::hasAppleKeyboard() {
  std::ifstream in(list_, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  text.resize(maxListBytes);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Reaching the end of the file before the buffer is full sets eof and fail but not bad, so that
  // normal case passes and gcount() gives the bytes read. A list longer than maxListBytes is cut
  // there.
  if (in.bad()) return std::nullopt;
  text.resize(static_cast<std::size_t>(in.gcount()));
  return appleKeyboardIn(text);
}

}  // namespace quendrile::platform
