#include "platform/media/audio_files.h"
#include "platform/media/linux/ffmpeg_common.h"

extern "C" {
#include <libavutil/log.h>
}

namespace quendrile::platform::media {
namespace {

class FfmpegMediaFiles final : public MediaFiles {
 public:
  std::unique_ptr<AudioFileReader> openReader(int fd) override { return ffmpeg::openReader(fd); }
  std::unique_ptr<AudioFileWriter> createWriter(int fd, const EncoderSettings& settings) override {
    return ffmpeg::createWriter(fd, settings);
  }
  void joinPackets(std::span<const int> inputs, int output,
                   const InterruptCheck& interrupted) override {
    ffmpeg::joinPackets(inputs, output, interrupted);
  }
};

}  // namespace

std::unique_ptr<MediaFiles> makeMediaFiles() {
  // Failures reach callers as MediaError with the library's text; its own log stays quiet.
  av_log_set_level(AV_LOG_FATAL);
  return std::make_unique<FfmpegMediaFiles>();
}

}  // namespace quendrile::platform::media
