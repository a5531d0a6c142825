#include "platform/media/linux/ffmpeg_common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

namespace quendrile::platform::media::ffmpeg {
namespace {

// Demuxers and decoders that a recording can need: anything else in a file is refused
// before the library parses it.
constexpr const char* kFormatWhitelist = "mov,mp4,m4a,3gp,3g2,mj2,wav";
constexpr const char* kCodecWhitelist =
    "aac,pcm_u8,pcm_s8,pcm_s16le,pcm_s16be,pcm_s24le,pcm_s24be,pcm_s32le,pcm_s32be,"
    "pcm_f32le,pcm_f32be,pcm_f64le,pcm_f64be";
// No file is ever opened by the library itself: a reference inside a file to another file
// or address finds no protocol.
constexpr const char* kProtocolWhitelist = "none";

constexpr int kIoBufferSize = 1 << 16;
// Timelines beyond this many frames (about 3 years at 96 kHz) are not a recording.
constexpr std::int64_t kTimelineLimit = std::int64_t{1} << 53;

int checkInterrupt(void* opaque) {
  const auto* check = static_cast<const InterruptCheck*>(opaque);
  return check != nullptr && *check && (*check)() ? 1 : 0;
}

bool listed(const char* list, const char* name) {
  const std::string_view all(list);
  const std::string_view wanted(name);
  std::size_t begin = 0;
  while (begin <= all.size()) {
    std::size_t end = all.find(',', begin);
    if (end == std::string_view::npos) end = all.size();
    if (all.substr(begin, end - begin) == wanted) return true;
    begin = end + 1;
  }
  return false;
}

}  // namespace

std::string errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

void fail(const std::string& what, int code) {
  if (code == AVERROR_EXIT) throw MediaInterrupted(what + ": interrupted");
  throw MediaError(what + ": " + errorText(code));
}

PacketPtr makePacket() {
  PacketPtr packet(av_packet_alloc());
  if (!packet) throw MediaError("out of memory");
  return packet;
}

FramePtr makeFrame() {
  FramePtr frame(av_frame_alloc());
  if (!frame) throw MediaError("out of memory");
  return frame;
}

void FormatContextDeleter::operator()(AVFormatContext* context) const {
  if (context == nullptr) return;
  if (context->iformat != nullptr) {
    avformat_close_input(&context);
  } else {
    avformat_free_context(context);
  }
}

DescriptorIo::DescriptorIo(int fd, bool writable) {
  fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) throw MediaError(std::string("cannot use the file: ") + std::strerror(errno));
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  if (buffer != nullptr) {
    context_ =
        avio_alloc_context(buffer, kIoBufferSize, writable ? 1 : 0, this,
                           writable ? nullptr : &DescriptorIo::readPacket,
                           writable ? &DescriptorIo::writePacket : nullptr, &DescriptorIo::seek);
  }
  if (context_ == nullptr) {
    av_free(buffer);
    close(fd_);
    throw MediaError("out of memory");
  }
}

DescriptorIo::~DescriptorIo() {
  if (context_ != nullptr) av_freep(&context_->buffer);
  avio_context_free(&context_);
  close(fd_);
}

std::int64_t DescriptorIo::size() const {
  struct stat status {};
  if (fstat(fd_, &status) != 0) return AVERROR(errno);
  return limit_ >= 0 ? std::min<std::int64_t>(limit_, status.st_size) : status.st_size;
}

int DescriptorIo::readPacket(void* opaque, std::uint8_t* buffer, int size) {
  auto* self = static_cast<DescriptorIo*>(opaque);
  if (self->limit_ >= 0) {
    if (self->position_ >= self->limit_) return AVERROR_EOF;
    size = static_cast<int>(std::min<std::int64_t>(size, self->limit_ - self->position_));
  }
  for (;;) {
    const ssize_t got = pread(self->fd_, buffer, static_cast<std::size_t>(size), self->position_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return AVERROR(errno);
    if (got == 0) return AVERROR_EOF;
    self->position_ += got;
    return static_cast<int>(got);
  }
}

int DescriptorIo::writePacket(void* opaque, std::uint8_t* buffer, int size) {
  auto* self = static_cast<DescriptorIo*>(opaque);
  int done = 0;
  while (done < size) {
    const ssize_t put =
        pwrite(self->fd_, buffer + done, static_cast<std::size_t>(size - done), self->position_);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return put < 0 ? AVERROR(errno) : AVERROR(EIO);
    self->position_ += put;
    done += static_cast<int>(put);
  }
  return done;
}

std::int64_t DescriptorIo::seek(void* opaque, std::int64_t offset, int whence) {
  auto* self = static_cast<DescriptorIo*>(opaque);
  if ((whence & AVSEEK_SIZE) != 0) return self->size();
  std::int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      break;
    case SEEK_CUR:
      base = self->position_;
      break;
    case SEEK_END:
      base = self->size();
      if (base < 0) return base;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) ||
      base + offset < 0) {
    return AVERROR(EINVAL);
  }
  self->position_ = base + offset;
  return self->position_;
}

std::optional<std::int64_t> fragmentsEnd(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return std::nullopt;
  const std::int64_t size = status.st_size;
  // A hostile file of countless tiny boxes is not walked to its end: it is read as it is.
  constexpr int kMostBoxes = 100'000;
  std::int64_t at = 0;
  std::int64_t wholeEnd = 0;  // end of the last box that is complete
  bool fragments = false;
  bool lastWasFragmentHeader = false;
  std::int64_t lastHeaderStart = 0;
  for (int box = 0; box < kMostBoxes && at < size; ++box) {
    std::uint8_t head[16];
    const ssize_t got = pread(fd, head, sizeof head, at);
    if (got < 8) break;
    const auto be32 = [&](int offset) {
      return (std::uint32_t{head[offset]} << 24) | (std::uint32_t{head[offset + 1]} << 16) |
             (std::uint32_t{head[offset + 2]} << 8) | std::uint32_t{head[offset + 3]};
    };
    const std::string_view type(reinterpret_cast<const char*>(head + 4), 4);
    if (box == 0 && type != "ftyp") return std::nullopt;
    std::int64_t length = be32(0);
    if (length == 1) {
      if (got < 16) break;
      const std::uint64_t large = (std::uint64_t{be32(8)} << 32) | be32(12);
      if (large > static_cast<std::uint64_t>(size)) break;
      length = static_cast<std::int64_t>(large);
    } else if (length == 0) {
      length = size - at;  // the last box runs to the end of the file
    }
    if (length < 8 || length > size - at) break;
    if (type == "moof") {
      fragments = true;
      lastHeaderStart = at;
    }
    lastWasFragmentHeader = type == "moof";
    at += length;
    wholeEnd = at;
  }
  if (!fragments) return std::nullopt;
  // A fragment header whose data never followed is no fragment.
  return lastWasFragmentHeader ? lastHeaderStart : wholeEnd;
}

Input::Input(int fd, const InterruptCheck* interrupted) {
  io_ = std::make_unique<DescriptorIo>(fd, false);
  if (const std::optional<std::int64_t> end = fragmentsEnd(fd)) {
    io_->limitTo(*end);
    fragmented_ = true;
  }
  AVFormatContext* raw = avformat_alloc_context();
  if (raw == nullptr) throw MediaError("out of memory");
  raw->pb = io_->context();
  raw->flags |= AVFMT_FLAG_CUSTOM_IO;
  raw->format_whitelist = av_strdup(kFormatWhitelist);
  raw->codec_whitelist = av_strdup(kCodecWhitelist);
  raw->protocol_whitelist = av_strdup(kProtocolWhitelist);
  interruptCallback_ = {&checkInterrupt, const_cast<InterruptCheck*>(interrupted)};
  raw->interrupt_callback = interruptCallback_;
  // On failure the library frees the context it was given.
  const int rc = avformat_open_input(&raw, "", nullptr, nullptr);
  if (rc < 0) fail("cannot open the audio file", rc);
  context_.reset(raw);

  for (unsigned i = 0; i < context_->nb_streams; ++i) {
    AVStream* candidate = context_->streams[i];
    if (streamIndex_ < 0 && candidate->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      streamIndex_ = static_cast<int>(i);
    } else {
      candidate->discard = AVDISCARD_ALL;
    }
  }
  if (streamIndex_ < 0) throw MediaError("the file has no audio stream");
  const AVCodecParameters* parameters = stream()->codecpar;
  decoder_ = avcodec_find_decoder(parameters->codec_id);
  if (decoder_ == nullptr || !listed(kCodecWhitelist, decoder_->name)) {
    throw MediaError("the file's audio codec is not supported");
  }
  if (parameters->sample_rate <= 0 || parameters->ch_layout.nb_channels <= 0) {
    // Some layouts are only described inside the stream (an AAC program configuration):
    // decode the first packets, with the whitelisted decoders only, to learn them.
    const int found = avformat_find_stream_info(context_.get(), nullptr);
    if (found < 0) fail("cannot read the audio file", found);
  }
  if (parameters->sample_rate <= 0 || parameters->ch_layout.nb_channels <= 0 ||
      parameters->ch_layout.nb_channels > 64) {
    throw MediaError("the file's audio stream has no usable rate or channel count");
  }
  if (stream()->time_base.num <= 0 || stream()->time_base.den <= 0) {
    throw MediaError("the file's audio stream has no time base");
  }
  format_.codec = decoder_->name;
  format_.sampleRate = parameters->sample_rate;
  format_.channels = parameters->ch_layout.nb_channels;
  if (parameters->extradata != nullptr && parameters->extradata_size > 0) {
    format_.extradata.assign(parameters->extradata,
                             parameters->extradata + parameters->extradata_size);
  }
  measure();
}

Input::~Input() = default;

std::int64_t Input::toFrames(std::int64_t ts) const {
  return av_rescale_q_rnd(ts, context_->streams[streamIndex_]->time_base, {1, format_.sampleRate},
                          static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

std::int64_t Input::toTimeBase(std::int64_t frames) const {
  return av_rescale_q_rnd(frames, {1, format_.sampleRate},
                          context_->streams[streamIndex_]->time_base,
                          static_cast<AVRounding>(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX));
}

bool Input::nextPacket(AVPacket* packet) {
  for (;;) {
    av_packet_unref(packet);
    const int rc = av_read_frame(context_.get(), packet);
    if (rc == AVERROR_EOF) return false;
    if (rc < 0) fail("cannot read the audio file", rc);
    if (packet->stream_index != streamIndex_) continue;
    if ((packet->flags & AV_PKT_FLAG_CORRUPT) != 0 || packet->size <= 0) {
      throw MediaError("the audio file is damaged: a packet is cut short");
    }
    return true;
  }
}

std::int64_t Input::packetStart(const AVPacket* packet, std::int64_t fallback) const {
  const std::int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
  return ts == AV_NOPTS_VALUE ? fallback : toFrames(ts);
}

// An MPEG-4 file lists every packet's position, size and time in its index: the timeline
// is measured from there and from its last packet alone, without reading the audio. Anything
// unexpected (no index, times out of order, a packet past the end of the file) leaves the
// measurement to a full pass over the packets.
bool Input::measureFromIndex() {
  if (std::strncmp(context_->iformat->name, "mov", 3) != 0) return false;
  AVStream* audio = stream();
  const int entries = avformat_index_get_entries_count(audio);
  const std::int64_t fileSize = avio_size(context_->pb);
  if (entries <= 0 || fileSize <= 0) return false;
  std::int64_t previous = 0;
  std::int64_t longest = 0;
  std::int64_t first = 0;
  for (int i = 0; i < entries; ++i) {
    const AVIndexEntry* entry = avformat_index_get_entry(audio, i);
    if (entry == nullptr || entry->size <= 0 || entry->pos < 0 ||
        entry->pos > fileSize - entry->size || entry->timestamp == AV_NOPTS_VALUE) {
      return false;
    }
    const std::int64_t start = toFrames(entry->timestamp);
    if (start <= -kTimelineLimit || start >= kTimelineLimit) return false;
    if (i == 0) {
      first = start;
    } else {
      if (start < previous) return false;
      longest = std::max(longest, start - previous);
    }
    previous = start;
  }
  const AVIndexEntry* last = avformat_index_get_entry(audio, entries - 1);
  if (av_seek_frame(context_.get(), streamIndex_, last->timestamp,
                    AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
    return false;
  }
  PacketPtr packet = makePacket();
  const bool read = nextPacket(packet.get()) && packetStart(packet.get(), previous) == previous;
  const std::int64_t duration = read && packet->duration > 0 ? toFrames(packet->duration) : 0;
  if (duration <= 0 || duration >= kTimelineLimit) {
    // Back to the first packet for the full pass.
    const int rc =
        av_seek_frame(context_.get(), streamIndex_, avformat_index_get_entry(audio, 0)->timestamp,
                      AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    if (rc < 0) fail("cannot read the audio file", rc);
    return false;
  }
  firstFrame_ = first;
  endFrame_ = previous + duration;
  longestPacket_ = std::max(longest, duration);
  return true;
}

void Input::measure() {
  // A fragmented file's index is built fragment by fragment and seeks in it land early: its
  // packets are counted one by one.
  if (!fragmented_ && measureFromIndex()) return;
  PacketPtr packet = makePacket();
  bool any = false;
  std::int64_t cursor = 0;
  const auto count = [&](std::int64_t start, std::int64_t duration) {
    if (start <= -kTimelineLimit || start >= kTimelineLimit || duration >= kTimelineLimit) {
      throw MediaError("the audio file is damaged: its timestamps are out of range");
    }
    firstFrame_ = any ? std::min(firstFrame_, start) : start;
    endFrame_ = any ? std::max(endFrame_, start + duration) : start + duration;
    longestPacket_ = std::max(longestPacket_, duration);
    cursor = start + duration;
    any = true;
  };
  // The lengths the library gives packets in fragments are not to be trusted (some come
  // without one, the last one's comes from the track's total): each packet ends where the next
  // one starts, and the last one is one codec frame long (end padding included).
  std::optional<std::int64_t> unmeasured;
  while (nextPacket(packet.get())) {
    const std::int64_t start = packetStart(packet.get(), cursor);
    if (fragmented_) {
      if (unmeasured) {
        if (start <= *unmeasured) {
          throw MediaError("the audio file is damaged: its packets are out of order");
        }
        count(*unmeasured, start - *unmeasured);
      }
      unmeasured = start;
      cursor = start;
      continue;
    }
    const std::int64_t duration = packet->duration > 0 ? toFrames(packet->duration) : 0;
    if (duration <= 0) throw MediaError("the audio file is damaged: a packet has no duration");
    count(start, duration);
  }
  if (unmeasured) {
    const int frameSize = stream()->codecpar->frame_size;
    const std::int64_t last = frameSize > 0 ? frameSize : longestPacket_;
    if (last <= 0) throw MediaError("the audio file is damaged: a packet has no duration");
    count(*unmeasured, last);
  }
  if (!any) throw MediaError("the audio file holds no audio");
}

Output::Output(int fd, const InterruptCheck* interrupted) {
  io_ = std::make_unique<DescriptorIo>(fd, true);
  AVFormatContext* raw = nullptr;
  const int rc = avformat_alloc_output_context2(&raw, nullptr, "ipod", nullptr);
  if (rc < 0 || raw == nullptr) fail("cannot create the audio file", rc < 0 ? rc : AVERROR(ENOMEM));
  context_.reset(raw);
  context_->pb = io_->context();
  context_->flags |= AVFMT_FLAG_CUSTOM_IO;
  interruptCallback_ = {&checkInterrupt, const_cast<InterruptCheck*>(interrupted)};
  context_->interrupt_callback = interruptCallback_;
}

Output::~Output() {
  // A file abandoned part way is left as it is: the caller removes it.
  context_->pb = nullptr;
}

AVStream* Output::addStream() {
  AVStream* stream = avformat_new_stream(context_.get(), nullptr);
  if (stream == nullptr) throw MediaError("out of memory");
  return stream;
}

void Output::writeHeader(int sampleRate, int fragmentMilliseconds) {
  AVDictionary* options = nullptr;
  av_dict_set_int(&options, "movie_timescale", sampleRate, 0);
  if (fragmentMilliseconds > 0) {
    // The header waits for the first fragment, so that its edit can hide the encoder's
    // priming; no index follows the last fragment, so a finished file reads as a cut one.
    av_dict_set(&options, "movflags", "empty_moov+delay_moov+default_base_moof+skip_trailer", 0);
    av_dict_set_int(&options, "frag_duration", std::int64_t{fragmentMilliseconds} * 1000, 0);
    fragmented_ = true;
  }
  const int rc = avformat_write_header(context_.get(), &options);
  av_dict_free(&options);
  if (rc < 0) fail("cannot write the audio file", rc);
  headerWritten_ = true;
}

void Output::writePacket(AVPacket* packet) {
  const int rc = av_write_frame(context_.get(), packet);
  if (rc < 0) fail("cannot write the audio file", rc);
  if (fragmented_) {
    // A fragment the muxer has cut must not wait in the buffer.
    avio_flush(context_->pb);
    if (context_->pb->error < 0) fail("cannot write the audio file", context_->pb->error);
  }
}

void Output::writeTrailer() {
  const int rc = av_write_trailer(context_.get());
  if (rc < 0) fail("cannot complete the audio file", rc);
  avio_flush(context_->pb);
  if (context_->pb->error < 0) fail("cannot complete the audio file", context_->pb->error);
}

}  // namespace quendrile::platform::media::ffmpeg
