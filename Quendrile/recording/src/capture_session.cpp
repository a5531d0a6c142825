/*
 * Starts and stops one capture at a time by wiring together a microphone engine, a tap on the
 * system output and a mixer that writes the chunks. Samples of both sources flow into the mixer,
 * and the tap's samples also reach the microphone engine as its echo reference. Starting, stopping
 * and asking for the state run on the session's queue, which guards the parts of the running
 * capture. Events go to one handler, on the thread that raised them. A start needs the mixer and
 * the microphone, but goes on without the tap.
 */
#include "Quendrile/recording/capture_session.h"

#include <array>
#include <atomic>
#include <sstream>
#include <utility>

#include "Quendrile/recording/capture_error.h"
#include "platform/audio/linux/pulse_audio_input.h"
#include "platform/audio/linux/pulse_default_output.h"
#include "platform/audio/linux/pulse_output_capture.h"
#include "platform/audio/linux/webrtc_echo_canceller.h"
#include "platform/dispatch/serial_queue.h"

namespace quendrile::recording {
namespace {

// Indexed by the variant's index, so the names must stand in the order of CaptureEvent's
// alternatives. The compiler rejects a surplus name but notices neither a swapped nor a lacking
// one; the latter reads as empty text.
constexpr std::array<std::string_view, std::variant_size_v<CaptureEvent>> kKindNames{
    "level", "chunkDone", "aec", "drift", "sourceStalled", "deviceChanged", "writeFailed"};

const char* reasonText(CaptureStartFailure::Reason reason) {
  switch (reason) {
    case CaptureStartFailure::Reason::alreadyRecording:
      return "a capture is already running";
    case CaptureStartFailure::Reason::microphonePermission:
      return "the microphone may not be recorded";
    case CaptureStartFailure::Reason::engineStart:
      return "the microphone could not be started";
    case CaptureStartFailure::Reason::write:
      return "the chunk files could not be written";
  }
  // Reached only by a value outside the enumerators. With no default in the switch, compilers can
  // warn when a new reason has no text.
  return "capture start failed";
}

}  // namespace

std::string_view kindName(const CaptureEvent& event) { return kKindNames[event.index()]; }

// Kinds without a branch below print their bare name, such as "writeFailed"; a ChunkDone of index
// 3 and path "a.m4a" gives "chunkDone(3, a.m4a)".
std::string describe(const CaptureEvent& event) {
  std::ostringstream out;
  out << kindName(event);
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, capture_event::Level>) {
          out << "(" << e.mic << ", " << e.system << ")";
        } else if constexpr (std::is_same_v<E, capture_event::ChunkDone>) {
          out << "(" << e.index << ", " << e.path << ")";
        } else if constexpr (std::is_same_v<E, capture_event::Aec>) {
          out << "(" << (e.enabled ? "true" : "false") << ")";
        } else if constexpr (std::is_same_v<E, capture_event::Drift>) {
          out << "(" << e.seconds << ")";
        } else if constexpr (std::is_same_v<E, capture_event::SourceStalled>) {
          out << "(" << e.source << ")";
        }
      },
      event);
  return out.str();
}

CaptureStartFailure::CaptureStartFailure(Reason reason)
    : std::runtime_error(reasonText(reason)), reason_(reason) {}

// Opens nothing yet: each factory keeps its own copy of `server` and builds its device when a
// start asks for it.
CaptureDevices pulseCaptureDevices(std::string server) {
  return CaptureDevices{[server] {
                          return std::make_unique<platform::PulseAudioInput>(
                              server, "Meeting Microphone",
                              platform::PulseOutputCapture::kFragmentSeconds);
                        },
                        [server] { return std::make_shared<platform::PulseDefaultOutput>(server); },
                        [server] { return std::make_unique<platform::PulseOutputCapture>(server); },
                        [] { return platform::makeWebRtcEchoCanceller(); }};
}

std::shared_ptr<CaptureSession> CaptureSession::make(platform::media::MediaFiles& media,
                                                     CaptureDevices devices, Options options) {
  // A shared owner is required: startOnQueue takes weak_from_this, and without one that pointer
  // would be empty and the device callbacks would emit nothing.
  return std::shared_ptr<CaptureSession>(
      new CaptureSession(media, std::move(devices), std::move(options)));
}

CaptureSession::CaptureSession(platform::media::MediaFiles& media, CaptureDevices devices,
                               Options options)
    : media_(media),
      devices_(std::move(devices)),
      options_(std::move(options)),
      q_(dispatch::givenOrSerial(options_.queue, kQueueLabel)) {}

void CaptureSession::setOnEvent(std::function<void(const CaptureEvent&)> onEvent) {
  onEvent_.set(std::move(onEvent));
}

// The handler is fetched once, so the test and the call see the same one even when setOnEvent
// replaces it meanwhile. Events that startOnQueue emits itself run on the session's queue while
// start is still waiting.
void CaptureSession::emit(const CaptureEvent& event) {
  auto onEvent = onEvent_.get();
  if (onEvent) onEvent(event);
}

bool CaptureSession::isRecording() {
  return q_->syncResult([this] { return recording_; });
}

void CaptureSession::start(const std::filesystem::path& dir, int chunkSeconds, bool processingPCM) {
  q_->sync([&] { startOnQueue(dir, chunkSeconds, processingPCM); });
}

// Works on locals and fills the members only at the end, so a throw on the way leaves the session
// idle and ready for another start. The mixer starts before the sources because their callbacks
// feed it.
void CaptureSession::startOnQueue(const std::filesystem::path& dir, int chunkSeconds,
                                  bool processingPCM) {
  using Reason = CaptureStartFailure::Reason;
  // Tested before any device is made, so a refused start does not disturb the running capture.
  if (recording_) throw CaptureStartFailure(Reason::alreadyRecording);
  std::shared_ptr<platform::DefaultOutput> output = devices_.defaultOutput();
  auto mic =
      MicEngine::make(devices_.microphone(), output, options_.micQueues, devices_.echoCanceller);
  if (!mic->isAuthorized()) throw CaptureStartFailure(Reason::microphonePermission);

  // The session owns the objects that will hold these callbacks; a strong pointer in them would
  // form a cycle and keep both alive for good.
  std::weak_ptr<CaptureSession> weak = weak_from_this();
  auto emitter = [weak](auto make) {
    return [weak, make](auto&&... args) {
      if (auto self = weak.lock()) self->emit(make(args...));
    };
  };
  // The mixer of a start that fails after it began is stopped without a word: its chunk 0
  // belongs to no capture.
  auto live = std::make_shared<std::atomic<bool>>(true);
  // Like emitter, but each callback also shares the `live` flag and tests it at every event, so
  // one store silences all of the mixer's callbacks.
  auto fromMixer = [weak, live](auto make) {
    return [weak, live, make](auto&&... args) {
      if (!live->load()) return;
      if (auto self = weak.lock()) self->emit(make(args...));
    };
  };
  auto mixer =
      std::make_shared<MixerWriter>(media_, options_.mixerQueue, options_.chunkFloorSeconds);
  // The mixer's callbacks are set before its start, so events of the first chunk already find
  // them.
  mixer->onChunkDone = fromMixer([](int index, const std::string& path) -> CaptureEvent {
    return capture_event::ChunkDone{index, path};
  });
  mixer->onDrift =
      fromMixer([](double seconds) -> CaptureEvent { return capture_event::Drift{seconds}; });
  mixer->onStall = fromMixer([](const std::string& source) -> CaptureEvent {
    return capture_event::SourceStalled{source};
  });
  mixer->onLevel = fromMixer([](double m, double s) -> CaptureEvent {
    return capture_event::Level{m, s};
  });
  mixer->onWriteError =
      fromMixer([](const std::string&) -> CaptureEvent { return capture_event::WriteFailed{}; });
  // The microphone has not started yet, so there is no source to stop here; every exception of the
  // mixer is reported as a write failure.
  try {
    mixer->start(dir, chunkSeconds, processingPCM);
  } catch (const std::exception&) {
    throw CaptureStartFailure(Reason::write);
  }

  // The sources hold the mixer weakly; it goes only after they stopped.
  std::weak_ptr<MixerWriter> weakMixer = mixer;
  mic->onAudio = [weakMixer](const float* samples, long count, double hostTime) {
    if (auto m = weakMixer.lock()) m->feedMic(samples, count, hostTime);
  };
  mic->onDeviceChange = emitter([]() -> CaptureEvent { return capture_event::DeviceChanged{}; });
  // A failed reconfiguration has no event of its own: it is reported as a stall of "mic", as a tap
  // that cannot start is one of "sys".
  mic->onReconfigureFailed =
      emitter([]() -> CaptureEvent { return capture_event::SourceStalled{"mic"}; });
  mic->emitAEC = emitter([](bool enabled) -> CaptureEvent { return capture_event::Aec{enabled}; });
  try {
    mic->start(mic->shouldEnableAEC());
  } catch (const std::exception& error) {
    // Cleared before stop, since events raised while the mixer stops would otherwise still reach
    // the handler.
    live->store(false);
    mixer->stop();
    // The cast gives null for exceptions of other types, which then count as engineStart.
    // Permission can still be refused here although isAuthorized said yes above.
    const auto* capture = dynamic_cast<const CaptureError*>(&error);
    throw CaptureStartFailure(capture != nullptr &&
                                      capture->kind() == CaptureError::Kind::micPermission
                                  ? Reason::microphonePermission
                                  : Reason::engineStart);
  }

  // The tap's samples are also the echo canceller's far end: what plays is what echoes.
  std::shared_ptr<SystemTap> tap = SystemTap::make(devices_.outputCapture(), output,
                                                   options_.tapQueues, options_.tapDiagnostics);
  std::weak_ptr<MicEngine> weakMic = mic;
  tap->onAudio = [weakMixer, weakMic](const float* samples, long count, double hostTime) {
    if (auto m = weakMixer.lock()) m->feedSys(samples, count, hostTime);
    if (auto engine = weakMic.lock()) engine->feedReference(samples, count, hostTime);
  };
  auto deviceChanged = emitter([]() -> CaptureEvent { return capture_event::DeviceChanged{}; });
  // The event goes out before the microphone engine is told that the output changed.
  tap->onDeviceChange = [deviceChanged, weakMic] {
    deviceChanged();
    if (auto engine = weakMic.lock()) engine->outputChanged();
  };
  bool tapStarted = true;
  try {
    tap->start();
  } catch (const std::exception&) {
    // Not fatal: the capture continues with the microphone alone, and the engine is told that no
    // reference will come.
    tapStarted = false;
    tap.reset();
    mic->setReferenceAvailable(false);
  }
  // Read after the tap's outcome is known. The handler gets this event first and then, without a
  // tap, the stall of "sys".
  emit(capture_event::Aec{mic->aecEnabled()});
  if (!tapStarted) emit(capture_event::SourceStalled{"sys"});

  // From here the session counts as recording. stop relies on recording_ implying that mic_ and
  // mixer_ are set, while tap_ may be null.
  mic_ = std::move(mic);
  tap_ = std::move(tap);
  mixer_ = std::move(mixer);
  recording_ = true;
}

std::optional<CaptureResult> CaptureSession::stop() {
  return q_->syncResult([this]() -> std::optional<CaptureResult> {
    if (!recording_) return std::nullopt;
    // Both sources stop before the mixer, so nothing feeds it while it closes the last chunk.
    mic_->stop();
    if (tap_) tap_->stop();
    MixerWriter::StopResult written = mixer_->stop();
    // Has to be read before mic_ is released just below.
    const bool aec = mic_->aecEnabled();
    mic_.reset();
    tap_.reset();
    mixer_.reset();
    recording_ = false;
    return CaptureResult{std::move(written.chunks), written.durationSec, aec};
  });
}

}  // namespace quendrile::recording
