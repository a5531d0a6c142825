// The answers of the recording jobs as the dictation channel carries them: a window or a
// diarization result record turned into a channel map, and read back from one.
#pragma once

#include "core/note/recording/window.h"
#include "platform/channel/value.h"

namespace quendrile::recording {

// The record's JSON form as a map; absent optional texts become nulls.
channel::Value answerValue(const note::local_recording::Window& window);
channel::Value answerValue(const note::local_recording::DiarizationResult& result);

// A channel map read through the record's own reader. Throws json::Error.
note::local_recording::Window windowFromValue(const channel::Value& value);
note::local_recording::DiarizationResult diarizationFromValue(const channel::Value& value);

}  // namespace quendrile::recording
