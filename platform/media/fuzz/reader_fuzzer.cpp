// Any bytes as an audio file: the reader either refuses them with MediaError or measures a
// length and reads spans inside it, each exactly as long as asked, one plane per channel.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "platform/media/audio_files.h"
#include "platform/media/unique_fd.h"

using namespace quendrile::platform::media;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::unique_ptr<MediaFiles> media = makeMediaFiles();
  UniqueFd fd(memfd_create("fuzz-input", MFD_CLOEXEC));
  if (!fd || (size > 0 && write(fd.get(), data, size) != static_cast<ssize_t>(size))) return 0;
  try {
    auto reader = media->openReader(fd.get());
    const std::int64_t length = reader->length();
    if (length < 0) std::abort();
    // Bound the work for inputs whose timeline claims hours of audio.
    const std::int64_t limit = std::min<std::int64_t>(length, 1 << 18);
    Planes whole;
    reader->read(0, limit, whole);
    if (whole.size() != static_cast<std::size_t>(reader->format().channels)) std::abort();
    const std::int64_t spans[][2] = {{limit / 2, limit / 4}, {limit - 1, 1}, {limit / 3, 1}};
    for (const auto& span : spans) {
      if (span[0] < 0 || span[1] <= 0) continue;
      Planes part;
      reader->read(span[0], span[1], part);
      for (std::size_t c = 0; c < part.size(); ++c) {
        if (part[c].size() != static_cast<std::size_t>(span[1])) std::abort();
      }
    }
  } catch (const MediaError&) {
  }
  return 0;
}
