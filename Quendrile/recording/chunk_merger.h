// Joins the chunk files of a recording, in the order given, into one audio file: packets
// copied where the chunks share one format, else decoded and encoded again. The target is
// replaced in one rename only when everything succeeded; failures are short codes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/audio_files.h"
#include "platform/media/unique_fd.h"

namespace quendrile::recording {

struct MergeReport {
  std::int64_t skipped = 0;  // chunks left out; 1 when a lone chunk is unusable
  double seconds = 0;        // length of the joined audio as the reader measures it
};

struct MergeOutcome {
  std::optional<std::string> failure;
  std::int64_t skipped = 0;
  double seconds = 0;
  bool ok() const { return !failure; }
};

// Opens one chunk for reading; an invalid descriptor refuses it (it is then unreadable).
using ChunkOpener = std::function<platform::media::UniqueFd(const std::string& path)>;

// Opens read-only without following a link in the last component and without waiting; only a
// regular file of this user opens (platform/files).
platform::media::UniqueFd openChunkNoFollow(const std::string& path);

struct MergeOptions {
  ChunkOpener opener = openChunkNoFollow;
  // The whole merge's limit, from its start: opening the chunks, joining and copying.
  std::chrono::milliseconds timeout = std::chrono::seconds(300);
};

namespace ChunkMerger {

// A lone chunk is copied byte for byte, or, when it was written in fragments, written again as
// one indexed file. Failure codes: "no_chunks", "output_is_source", "single_chunk_unreadable",
// "copy_failed: " + text, "all_chunks_unreadable", "export_session_failed" (the staged file
// cannot be created), "export_timeout", "export_4: " + the media library's text,
// "file_permissions_failed", "finalize_failed: " + errno. `report` is set together on the
// paths that reach a count and left as it was otherwise (an empty list, a refused target).
std::optional<std::string> merge(platform::media::MediaFiles& media,
                                 const std::vector<std::string>& paths, const std::string& out,
                                 MergeReport& report, const MergeOptions& options = {});

MergeOutcome mergeChunks(platform::media::MediaFiles& media, const std::vector<std::string>& paths,
                         const std::string& out, const MergeOptions& options = {});

}  // namespace ChunkMerger
}  // namespace quendrile::recording
