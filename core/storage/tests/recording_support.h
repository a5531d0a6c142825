// Recording fixtures of the store tests: a local-only meeting recording with its one audio file
// and transcribed windows and speaker turns that pass every rule.
#pragma once

#include <string>

#include "core/note/recording/window.h"
#include "core/storage/store.h"
#include "core/storage/tests/note_support.h"

namespace quendrile::storage::testing {

inline const std::string kAudioSha = std::string(64, 'a');

inline note::Note recording_note(const std::string& id, std::string text = "") {
  note::Note n = meeting_note(id, std::move(text));
  n.audio.push_back(chunk("recordings/" + id + "/recording.m4a"));
  n.audio[0].sha256 = kAudioSha;
  return n;
}

// A window from `start` to `next` of `total` samples with one segment per given text.
inline note::local_recording::Window window(const std::string& id, std::uint64_t start,
                                            std::uint64_t next, std::uint64_t total,
                                            std::vector<std::string> texts = {"words"}) {
  note::local_recording::Window w;
  w.recording_id = id;
  w.audio_sha256 = kAudioSha;
  w.source_version = "src-1";
  w.algorithm_version = "algo/1";
  w.model_version = "model/1";
  w.start_sample = start;
  w.next_sample = next;
  w.total_samples = total;
  w.done = next == total;
  w.boundary = w.done ? "end" : "window";
  w.language = "en";
  const std::uint64_t from = start / 16;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    w.segments.push_back({.id = "s" + std::to_string(start) + "-" + std::to_string(i),
                          .start_ms = from + i,
                          .end_ms = from + i + 1,
                          .text = texts[i],
                          .speaker = std::nullopt,
                          .channel = std::nullopt});
  }
  return w;
}

// The speaker turns of all `total` samples of "rec-1" as the diarization helper answers them.
inline note::local_recording::DiarizationResult diarization_result(
    std::uint64_t total, std::vector<note::local_recording::DiarizationTurn> turns) {
  note::local_recording::DiarizationResult r;
  r.recording_id = "rec-1";
  r.audio_sha256 = kAudioSha;
  r.source_version = "src-1";
  r.algorithm_version = "dia/1";
  r.model_version = "seg/1";
  r.total_samples = total;
  r.turns = std::move(turns);
  return r;
}

}  // namespace quendrile::storage::testing
