// A cheap structural check of a Whisper model file before whisper.cpp reads it: whisper.cpp
// asserts on some malformed headers and accepts a file cut short inside its vocabulary.
#pragma once

#include <filesystem>

namespace quendrile::dictation {

// True when the file is a complete model in whisper.cpp's ggml format: a sane header, mel
// filters, vocabulary and at least one tensor, each tensor's data wholly present.
bool isCompleteWhisperModel(const std::filesystem::path& path);

}  // namespace quendrile::dictation
