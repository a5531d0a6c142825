// The meeting-recording copy: capture and playback, recovery, local transcription, speaker
// identification, AI summaries and their sharing, the library and account deletion.
#pragma once

#include <span>

#include "core/copy/locale.h"
#include "core/copy/table.h"

namespace quendrile::copy {

// The 142 recording texts of `locale`, in table order.
CopyTable recording_copy(Locale locale);
CopyTable recording_copy(Locale locale, Platform platform);

std::span<const Row> recording_rows();

}  // namespace quendrile::copy
