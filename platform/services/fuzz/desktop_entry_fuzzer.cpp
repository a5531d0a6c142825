// Reads arbitrary bytes as a desktop entry file: reading must never fail, and a group added
// after the text must change nothing the "[Desktop Entry]" group says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/services/linux/desktop_entry.h"

using quendrile::platform::xdg::DesktopEntry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const DesktopEntry entry = DesktopEntry::parse(text);
  const DesktopEntry more =
      DesktopEntry::parse(text + "\n[Desktop Action extra]\nName=Extra\nStartupWMClass=x\n");
  for (const std::string_view key : {"Name", "Type", "StartupWMClass", "Hidden", "NoDisplay"}) {
    if (entry.value(key) != more.value(key)) std::abort();
  }
  if (entry.valid() != more.valid()) std::abort();
  if (entry.localised("Name", {}) != entry.value("Name")) std::abort();
  (void)entry.localised("Name", {"de_DE@euro", "de_DE", "de@euro", "de"});
  return 0;
}
