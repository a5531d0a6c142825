// The microphone of a meeting capture: records the default input as 48 kHz mono blocks with
// their host times, cleans them of the echo of what the machine plays when the default output
// is one that plays into the room, and rebuilds itself after a configuration change.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Quendrile/recording/mono_converter.h"
#include "Quendrile/recording/timed_echo_canceller.h"
#include "platform/audio/audio_input.h"
#include "platform/audio/default_output.h"
#include "platform/dispatch/queue.h"

namespace quendrile::recording {

class MicEngine : public std::enable_shared_from_this<MicEngine> {
 public:
  static constexpr char kReconfigLabel[] = "app.tallowmere.mic.reconfig";
  static constexpr char kNotifyLabel[] = "app.tallowmere.mic.notify";
  // A burst of configuration changes causes one reconfiguration, this long after the last.
  static constexpr dispatch::Duration kSettleDelay = dispatch::seconds(0.15);

  struct Queues {
    // Guards the running flag and the generation and runs reconfigurations (none: a serial
    // queue of its own labelled kReconfigLabel).
    std::shared_ptr<dispatch::Queue> reconfig;
    // Calls the notification callbacks (none: a serial queue labelled kNotifyLabel).
    std::shared_ptr<dispatch::Queue> notify;
  };

  // Makes the echo canceller of a start with echo cancellation; may throw
  // platform::EchoCancellerError. None: echo cancellation cannot be set up.
  using CancellerFactory = std::function<std::unique_ptr<platform::EchoCanceller>()>;

  static std::shared_ptr<MicEngine> make(std::unique_ptr<platform::AudioInput> input,
                                         std::shared_ptr<platform::DefaultOutput> output,
                                         Queues queues = {}, CancellerFactory canceller = {});
  // Removes the handler and the tap and stops the input.
  ~MicEngine();
  MicEngine(const MicEngine&) = delete;
  MicEngine& operator=(const MicEngine&) = delete;

  // Whether echo cancellation suits an output: none known → yes; Bluetooth → no (a headset
  // hears nothing of the room, and its microphone path is the headset's own); wired headphones
  // and headsets → no; anything else (speakers, line out, HDMI, USB) → yes.
  static bool shouldEnableAEC(const std::optional<platform::OutputDevice>& output);
  // The same for the default output now.
  bool shouldEnableAEC();

  // Whether the audio system lets this process record at all.
  bool isAuthorized();

  // Set before start; read each time they are used. `onAudio` runs on the input's own
  // thread; the others on the notify queue.
  MonoConverter::Sink onAudio;
  std::function<void()> onDeviceChange;
  std::function<void(bool enabled)> emitAEC;
  std::function<void()> onReconfigureFailed;

  // Starts recording, with echo cancellation first when preferred and without it when that
  // fails. Throws CaptureError: micPermission when the audio system refuses access,
  // engineStart otherwise. Called on the owner's queue.
  void start(bool preferAEC);
  // What plays, the echo canceller's far end (the system tap's samples); any one thread.
  void feedReference(const float* samples, long count, double hostTime);
  // Whether the far end is delivered at all; without it echo cancellation is switched off and
  // not chosen again. Called on the owner's queue.
  void setReferenceAvailable(bool available);
  // The default output changed (the tap records the new one): echo cancellation is chosen
  // again for it, without restarting the input; `emitAEC` tells a change. Any thread.
  void outputChanged();
  // Stops recording; a pending reconfiguration does nothing. Called on the owner's queue.
  void stop();
  // Whether echo cancellation is on; readable from any thread.
  bool aecEnabled() const { return aecEnabled_.load(); }

  dispatch::Queue& reconfigQueue() { return *reconfig_; }

 private:
  MicEngine(std::unique_ptr<platform::AudioInput> input,
            std::shared_ptr<platform::DefaultOutput> output, Queues queues,
            CancellerFactory canceller);
  // One attempt with or without echo cancellation; throws CaptureError.
  void startOnce(bool aec);
  // Removes the tap and stops the input; what the canceller holds is passed on and it goes.
  void resetInput();
  // A new canceller, or nothing when none can be made (`why` tells).
  std::shared_ptr<TimedEchoCanceller> makeCanceller(std::string& why);
  // Swaps the canceller under the microphone's blocks; the old one passes on what it holds.
  void useCanceller(std::shared_ptr<TimedEchoCanceller> canceller);
  void deliver(const float* samples, long count, double hostTime);  // on the input's thread
  void cancellerFailed();                                           // on the reconfig queue
  void notifyAEC();
  void installObserver();
  void configurationChanged();  // on the reconfig queue
  void reconfigure();           // on the reconfig queue

  std::unique_ptr<platform::AudioInput> input_;
  std::shared_ptr<platform::DefaultOutput> output_;
  std::shared_ptr<dispatch::Queue> reconfig_;
  std::shared_ptr<dispatch::Queue> notify_;
  CancellerFactory cancellerFactory_;
  // The canceller the microphone's blocks go through (none: they pass as they are); held while
  // a block goes through it, so a swap waits for that block.
  std::mutex echoMutex_;
  std::shared_ptr<TimedEchoCanceller> echo_;
  // The same canceller for the far end, which never waits for a microphone block.
  std::mutex referenceMutex_;
  std::shared_ptr<TimedEchoCanceller> referenceEcho_;
  MonoConverter::Sink toOwner_;     // calls onAudio when set
  bool referenceAvailable_ = true;  // on the reconfig queue
  std::atomic<bool> aecEnabled_{false};
  bool observing_ = false;  // set on the owner's queue at start, cleared on the reconfig queue
  bool running_ = false;    // on the reconfig queue
  int reconfigGen_ = 0;     // on the reconfig queue
};

}  // namespace quendrile::recording
