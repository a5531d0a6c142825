// The live dictation status, status-item menu and readiness-notice texts, each a fixed set of
// keys with one text per locale.
#pragma once

#include <span>

#include "core/copy/locale.h"
#include "core/copy/table.h"

namespace quendrile::copy {

// Voice bar, capsule, status item and shortcut-registration texts (42 entries).
CopyTable live_status_copy(Locale locale);
CopyTable live_status_copy(Locale locale, Platform platform);
// Status-item menu, tooltips, application menu and fix-a-word panel (26 entries; "{app}" is the
// application's display name).
CopyTable menu_copy(Locale locale);
CopyTable menu_copy(Locale locale, Platform platform);
// Readiness notices and badges (22 entries; "{percent}", "{done}", "{total}", "{file}",
// "{folder}", "{path}").
CopyTable notice_copy(Locale locale);
CopyTable notice_copy(Locale locale, Platform platform);

std::span<const Row> live_status_rows();
std::span<const Row> menu_rows();
std::span<const Row> notice_rows();

}  // namespace quendrile::copy
