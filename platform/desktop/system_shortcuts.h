// What the system itself does with the Fn (Globe) key and how many keyboard layouts are
// enabled, so the first-run shortcut can avoid a key the system already uses.
#pragma once

#include <optional>
#include <string_view>

#include "core/names/names.h"

namespace quendrile::platform {

enum class FnClaim { inputSource, emoji, dictation };

constexpr auto name_table(names::Of<FnClaim>) {
  return names::table<FnClaim>({{FnClaim::inputSource, "input_source"},
                                {FnClaim::emoji, "emoji"},
                                {FnClaim::dictation, "dictation"}});
}

class SystemShortcuts {
 public:
  virtual ~SystemShortcuts() = default;
  // What pressing Fn does in the system; nothing when it does nothing.
  virtual std::optional<FnClaim> fnKeyClaim() = 0;
  // Enabled keyboard input sources (layouts), at least 1.
  virtual int inputSourceCount() = 0;
  // Whether a keyboard's Fn key can reach applications at all; only then is it worth asking
  // which keyboard is attached.
  virtual bool fnReachesApplications() = 0;
};

}  // namespace quendrile::platform
