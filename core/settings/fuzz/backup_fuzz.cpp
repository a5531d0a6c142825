// Fuzzes the backup reader: any text is read or refused with one of the two texts, and an
// accepted backup's written text reads back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/settings/backup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendrile;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto backup = Backup::parse(input);
  if (!backup) {
    if (backup.error() != kNotABackup && backup.error().find("Quendrile") == std::string::npos) {
      std::abort();
    }
    return 0;
  }
  const auto again = Backup::parse(backup->write());
  if (!again || !(*again == *backup)) std::abort();
  return 0;
}
