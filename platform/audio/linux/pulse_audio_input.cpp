/*
 * Records from a PulseAudio server over a connection that is made on first use and replaced once
 * it is lost. Choosing a device stores a source name, inputFormat() turns that name into a format,
 * and start() opens the record stream with both. Blocks then reach the tap on the loop's thread,
 * and changes of the stream or of the server's default source reach the handler there. Because
 * start() reuses a stored format, inputFormat() has to be asked again after another source is
 * chosen.
 */
#include "platform/audio/linux/pulse_audio_input.h"

#include <utility>

#include "platform/audio/linux/pulse_connection.h"
#include "platform/audio/linux/pulse_sources.h"

namespace quendrile::platform {
namespace {

constexpr const char* kDefaultSource = "@DEFAULT_SOURCE@";

}  // namespace

PulseAudioInput::PulseAudioInput(std::string server, std::string streamName, double fragmentSeconds)
    : server_(std::move(server)),
      streamName_(std::move(streamName)),
      fragmentSeconds_(fragmentSeconds) {}

PulseAudioInput::~PulseAudioInput() {
  if (connection_) {
    PulseLock lock(connection_->loop());
    stopLocked();
    tap_ = nullptr;
    changeHandler_ = nullptr;
  }
  // Outside the lock, because the connection's destructor takes it itself and then stops the loop.
  // The stream is gone by now, as it was opened on this connection.
  connection_.reset();
}

// Call it without the loop's lock: replacing a lost connection stops the loop's thread, which must
// not happen under the lock. The chosen source name and the stored format survive a reconnect; the
// stream does not, so recording needs another start().
PulseConnection& PulseAudioInput::connection() {
  if (connection_) {
    bool alive;
    {
      PulseLock lock(connection_->loop());
      alive = connection_->connected();
      if (!alive) stopLocked();
    }
    if (alive) return *connection_;
    // The server went away: keep the tap and the handler for the new connection.
    Tap tap;
    std::function<void()> handler;
    {
      PulseLock lock(connection_->loop());
      tap = std::move(tap_);
      handler = std::move(changeHandler_);
    }
    connection_.reset();
    // The old loop's thread has ended and no new one exists yet, so no lock is needed. Restoring
    // before connecting also keeps both if the new connection throws.
    tap_ = std::move(tap);
    changeHandler_ = std::move(handler);
  }
  connection_ = std::make_unique<PulseConnection>(server_);
  return *connection_;
}

// Stores the source's name, which the stream is opened by. On failure the earlier choice stays,
// and a stream already running is not touched.
bool PulseAudioInput::setCurrentDevice(std::uint32_t deviceId) {
  try {
    PulseConnection& pulse = connection();
    PulseLock lock(pulse.loop());
    auto source = findPulseSource(pulse, deviceId);
    if (!source || source->name.empty()) return false;
    sourceName_ = source->name;
    return true;
  } catch (const AudioInputError&) {
    return false;
  }
}

void PulseAudioInput::useSystemDefault() { sourceName_.reset(); }

bool PulseAudioInput::useEchoCancellingSource() {
  try {
    PulseConnection& pulse = connection();
    PulseLock lock(pulse.loop());
    auto sources = listPulseSources(pulse);
    auto modules = listPulseModules(pulse);
    auto defaults = pulse.serverDefaults();
    // Both lists are required for the search; a missing answer about the defaults does not stop
    // it.
    if (!sources || !modules) return false;
    auto chosen = echoCancellingSource(*sources, *modules, defaults ? defaults->source : "");
    if (!chosen) return false;
    sourceName_ = std::move(*chosen);
    return true;
  } catch (const AudioInputError&) {
    return false;
  }
}

std::optional<AudioFormat> PulseAudioInput::inputFormat() {
  PulseConnection& pulse = connection();
  PulseLock lock(pulse.loop());
  // Cleared first, so that after a failed lookup start() asks again instead of using an old
  // format.
  format_.reset();
  auto source = findPulseSource(pulse, sourceName_.value_or(kDefaultSource));
  if (!source) return std::nullopt;
  // Rate and channel count are the source's own, the sample type is float: a 44100 Hz stereo
  // source gives 44100 Hz, two channels, float32.
  AudioFormat format{static_cast<double>(source->rate), source->channels, SampleType::float32};
  if (!format.valid() || source->channels > PA_CHANNELS_MAX) return std::nullopt;
  format_ = format;
  return format;
}

void PulseAudioInput::installTap(Tap tap) {
  // Without a connection there is no loop thread that could be calling the tap.
  if (!connection_) {
    tap_ = std::move(tap);
    return;
  }
  PulseLock lock(connection_->loop());
  tap_ = std::move(tap);
}

void PulseAudioInput::removeTap() {
  if (!connection_) {
    tap_ = nullptr;
    return;
  }
  Tap old;
  {
    PulseLock lock(connection_->loop());
    old = std::move(tap_);
    tap_ = nullptr;
  }
  // The old tap is destroyed outside the loop's lock: it may own resources of its caller.
}

void PulseAudioInput::setConfigurationChangeHandler(std::function<void()> handler) {
  // Outlives the lock below, so the replaced handler is destroyed after unlocking.
  std::function<void()> old;
  if (!connection_) {
    old = std::exchange(changeHandler_, std::move(handler));
    return;
  }
  PulseLock lock(connection_->loop());
  old = std::exchange(changeHandler_, std::move(handler));
}

void PulseAudioInput::start() {
  PulseConnection& pulse = connection();
  if (!format_) {
    if (!inputFormat()) throw AudioInputError("The input device has no usable format");
  }
  PulseLock lock(pulse.loop());
  if (stream_) return;
  const PulseRecordStream::Settings settings{streamName_, sourceName_.value_or(""), *format_, true,
                                             fragmentSeconds_};
  try {
    stream_ = std::make_unique<PulseRecordStream>(pulse, settings, static_cast<Listener&>(*this));
  } catch (const AudioAccessDenied& error) {
    throw AudioAccessDenied(std::string("PulseAudio recording failed: ") + error.what());
  } catch (const AudioInputError& error) {
    throw AudioInputError(std::string("PulseAudio recording failed: ") + error.what());
  }
  // A change of the server's default source changes what "the microphone" is.
  auto defaults = pulse.serverDefaults();
  defaultSource_ = defaults ? std::optional(defaults->source) : std::nullopt;
  // Runs on the loop's thread, where waiting for an answer would block the thread that delivers
  // it; hence askServerDefaults() and not serverDefaults().
  pulse.onServerChange([this] {
    connection_->askServerDefaults([this](const PulseConnection::ServerDefaults& now) {
      // The subscription outlasts stop(), and other server settings notify too. A switch from
      // source A to B calls the handler once; a further notice with B still the default ends here.
      if (!stream_ || !defaultSource_ || now.source == *defaultSource_) return;
      defaultSource_ = now.source;
      onStreamChanged();
    });
  });
}

void PulseAudioInput::stop() {
  if (!connection_) return;
  PulseLock lock(connection_->loop());
  stopLocked();
}

// Needs the loop's lock once connected. Clearing both members makes an answer about the defaults
// that is still on its way do nothing.
void PulseAudioInput::stopLocked() {
  stream_.reset();
  defaultSource_.reset();
}

// Called with the loop's lock held, so installTap() and removeTap() wait for a running tap to
// return.
void PulseAudioInput::onBlock(const AudioBufferView& block) {
  if (tap_) tap_(block);
}

void PulseAudioInput::onStreamChanged() {
  if (changeHandler_) changeHandler_();
}

}  // namespace quendrile::platform
