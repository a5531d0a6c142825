// The front of meeting capture: records the microphone and what the machine plays at the
// same time into the chunk files of one recording segment, through a microphone engine, a
// system audio tap and a mixer made fresh for every capture, and funnels what they report
// into one event callback.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Quendrile/recording/mic_engine.h"
#include "Quendrile/recording/mixer_writer.h"
#include "Quendrile/recording/system_tap.h"
#include "platform/audio/audio_input.h"
#include "platform/audio/default_output.h"
#include "platform/audio/output_capture.h"
#include "platform/dispatch/guarded.h"
#include "platform/dispatch/queue.h"
#include "platform/media/audio_files.h"

namespace quendrile::recording {

// What a capture reports, in the order of the cases.
namespace capture_event {
struct Level {
  double mic = 0;
  double system = 0;
};
struct ChunkDone {
  int index = 0;
  std::string path;
};
struct Aec {
  bool enabled = false;
};
struct Drift {
  double seconds = 0;
};
struct SourceStalled {
  std::string source;  // "mic" or "sys"
};
struct DeviceChanged {};
struct WriteFailed {};
}  // namespace capture_event

using CaptureEvent =
    std::variant<capture_event::Level, capture_event::ChunkDone, capture_event::Aec,
                 capture_event::Drift, capture_event::SourceStalled, capture_event::DeviceChanged,
                 capture_event::WriteFailed>;

// The case's name: "level", "chunkDone", "aec", "drift", "sourceStalled", "deviceChanged",
// "writeFailed".
std::string_view kindName(const CaptureEvent& event);
// The case with its payload, for logs and tests: "aec(true)", "sourceStalled(sys)".
std::string describe(const CaptureEvent& event);

struct CaptureResult {
  std::vector<std::string> chunks;
  double durationSeconds = 0;
  bool aecEnabled = false;
  friend bool operator==(const CaptureResult&, const CaptureResult&) = default;
};

// Why a start failed. (Linux has no minimum system version, so there is no failure for an
// unsupported system.)
class CaptureStartFailure : public std::runtime_error {
 public:
  enum class Reason { alreadyRecording, microphonePermission, engineStart, write };
  explicit CaptureStartFailure(Reason reason);
  Reason reason() const { return reason_; }
  friend bool operator==(const CaptureStartFailure& a, const CaptureStartFailure& b) {
    return a.reason_ == b.reason_;
  }

 private:
  Reason reason_;
};

// What a capture records from; each capture asks for new ones. The engine and the tap of
// one capture share its default output. `echoCanceller` cleans the microphone of what the tap
// records (none: a capture never cancels echo).
struct CaptureDevices {
  std::function<std::unique_ptr<platform::AudioInput>()> microphone;
  std::function<std::shared_ptr<platform::DefaultOutput>()> defaultOutput;
  std::function<std::unique_ptr<platform::OutputCapture>()> outputCapture;
  MicEngine::CancellerFactory echoCanceller;
};

// The PulseAudio devices of `server` (empty: the user's own server) with WebRTC's echo
// canceller.
CaptureDevices pulseCaptureDevices(std::string server = {});

struct CaptureSessionOptions {
  std::shared_ptr<dispatch::Queue> queue;           // none: a serial queue of the session's label
  std::shared_ptr<dispatch::Queue> mixerQueue;      // none: each mixer's own
  MicEngine::Queues micQueues;                      // none: each engine's own
  SystemTap::Queues tapQueues;                      // none: each tap's own
  int chunkFloorSeconds = 60;                       // the shortest chunk (MixerWriter)
  std::optional<platform::LogSink> tapDiagnostics;  // see SystemTap::make
};

class CaptureSession : public std::enable_shared_from_this<CaptureSession> {
 public:
  static constexpr char kQueueLabel[] = "works.zembo.quendrile.capture";

  using Options = CaptureSessionOptions;

  static std::shared_ptr<CaptureSession> make(platform::media::MediaFiles& media,
                                              CaptureDevices devices, Options options = {});
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;

  // The event callback, read each time an event is emitted (from any thread); none drops
  // them. Events arrive on the thread where they arise: the mixer's queue, the engine's or
  // the tap's notify queue, and, inside a start, the session's queue.
  void setOnEvent(std::function<void(const CaptureEvent&)> onEvent);

  bool isRecording();
  // Starts a capture into `dir` (see MixerWriter::start). Throws CaptureStartFailure. When
  // only the system tap fails, the capture records the microphone alone, without echo
  // cancellation (it has nothing to cancel against), and reports aec then sourceStalled "sys".
  void start(const std::filesystem::path& dir, int chunkSeconds, bool processingPCM);
  // Stops the capture; nothing when none runs.
  std::optional<CaptureResult> stop();

 private:
  CaptureSession(platform::media::MediaFiles& media, CaptureDevices devices, Options options);
  void startOnQueue(const std::filesystem::path& dir, int chunkSeconds, bool processingPCM);
  void emit(const CaptureEvent& event);

  platform::media::MediaFiles& media_;
  CaptureDevices devices_;
  Options options_;
  std::shared_ptr<dispatch::Queue> q_;
  dispatch::Guarded<std::function<void(const CaptureEvent&)>> onEvent_;
  // On q_.
  std::shared_ptr<MicEngine> mic_;
  std::shared_ptr<SystemTap> tap_;
  std::shared_ptr<MixerWriter> mixer_;
  bool recording_ = false;
};

}  // namespace quendrile::recording
