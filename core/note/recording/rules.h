// Value rules that the recording store applies to a window or a speaker separation before
// storing it. Each check gives the first rule broken, in rule order, or nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/note/recording/limits.h"
#include "core/note/recording/window.h"

namespace quendrile::note::local_recording {

// The longest recording the store takes speaker turns for.
inline constexpr std::uint64_t kMaxDiarizedSamples = 460'800'000;  // eight hours

// `note_id` is the recording note named by the request. The text names the broken rule
// (for logs and tests); callers refuse the request whatever it says.
std::optional<std::string> window_problem(const Window& window, std::string_view note_id);
std::optional<std::string> diarization_problem(const DiarizationResult& result,
                                               std::string_view note_id);

// The number N of a speaker id "spk-N" with N from 1 to 32 in plain decimal (no sign, no
// leading zero); nothing for any other text.
std::optional<unsigned> speaker_number(std::string_view speaker);

}  // namespace quendrile::note::local_recording
