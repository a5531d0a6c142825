// One PulseAudio record stream of float samples, shared by the microphone input and the
// output capture: each block carries the host time of its first frame, and a stream that is
// moved, suspended or fails after it started recording is reported.
#pragma once

#include <string>

#include "platform/audio/audio_format.h"
#include "platform/audio/linux/pulse_connection.h"

namespace quendrile::platform {

class PulseRecordStream {
 public:
  // Called on the connection's loop thread with the loop's lock held.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void onBlock(const AudioBufferView& block) = 0;
    virtual void onStreamChanged() = 0;
  };

  struct Settings {
    std::string name;           // the stream's name as the server lists it
    std::string device;         // the source's name; empty: the server's default source
    AudioFormat format;         // float32 at the source's own rate and channels
    bool followDefault = true;  // false: never moved to another source by the server
    // How much the server gathers before it sends: also how far apart in time the blocks of
    // two streams reading one source may be.
    double fragmentSeconds = 0.02;
  };

  // With the lock held: connects and waits until the stream records. Throws
  // PulseConnection::fail's errors, naming the PulseAudio call that failed.
  PulseRecordStream(PulseConnection& connection, const Settings& settings, Listener& listener);
  // With the lock held: disconnects; no listener call follows.
  ~PulseRecordStream();
  PulseRecordStream(const PulseRecordStream&) = delete;
  PulseRecordStream& operator=(const PulseRecordStream&) = delete;

 private:
  static void onRead(pa_stream* stream, std::size_t bytes, void* self);
  static void onState(pa_stream* stream, void* self);
  static void onMoved(pa_stream* stream, void* self);
  static void onSuspended(pa_stream* stream, void* self);
  void close();

  PulseConnection& connection_;
  Listener& listener_;
  AudioFormat format_;
  pa_stream* stream_ = nullptr;
  bool recording_ = false;  // ready once; later failures are reported
};

}  // namespace quendrile::platform
