// Joiner: the packets of each input copied in order, each later input's timeline laid right
// after the last whole packet of the one before it.
#include <algorithm>

#include "platform/media/linux/ffmpeg_common.h"

namespace quendrile::platform::media::ffmpeg {

void joinPackets(std::span<const int> inputs, int output, const InterruptCheck& interrupted) {
  if (inputs.empty()) throw MediaError("nothing to join");
  Output out(output, &interrupted);
  AVStream* stream = nullptr;
  AudioStreamFormat format;
  PacketPtr packet = makePacket();
  // Output frame at which the current input's first packet is placed.
  std::int64_t cursor = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    Input in(inputs[i], &interrupted);
    if (stream == nullptr) {
      format = in.format();
      stream = out.addStream();
      const int rc = avcodec_parameters_copy(stream->codecpar, in.stream()->codecpar);
      if (rc < 0) fail("cannot create the audio file", rc);
      stream->codecpar->codec_tag = 0;
      stream->time_base = {1, format.sampleRate};
      out.writeHeader(format.sampleRate);
      // The first input keeps its own timeline, priming before zero included.
      cursor = in.firstFrame();
    } else if (!(in.format() == format)) {
      throw MediaError("the files to join differ in their audio format");
    }
    const int rc = av_seek_frame(in.context(), in.streamIndex(), in.toTimeBase(in.firstFrame()),
                                 AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    if (rc < 0) fail("cannot seek in the audio file", rc);
    const bool last = i + 1 == inputs.size();
    std::int64_t lastStart = in.firstFrame();
    std::int64_t position = in.firstFrame();
    while (in.nextPacket(packet.get())) {
      if (interrupted && interrupted()) throw MediaInterrupted("the join was interrupted");
      const std::int64_t start = in.packetStart(packet.get(), position);
      const std::int64_t duration = in.toFrames(packet->duration);
      position = start + duration;
      lastStart = std::max(lastStart, start);
      const std::int64_t placed = cursor + (start - in.firstFrame());
      packet->stream_index = stream->index;
      packet->pts = placed;
      packet->dts = placed;
      // Only the very last packet keeps a short length, which ends the file's timeline
      // there; inside the file every packet spans a whole frame. The input's measured end
      // gives that length (a packet in fragments may come without one).
      packet->duration =
          last ? std::min(in.longestPacket(), in.endFrame() - start) : in.longestPacket();
      packet->pos = -1;
      av_packet_rescale_ts(packet.get(), {1, format.sampleRate}, stream->time_base);
      out.writePacket(packet.get());
    }
    cursor += lastStart - in.firstFrame() + in.longestPacket();
  }
  out.writeTrailer();
}

}  // namespace quendrile::platform::media::ffmpeg
