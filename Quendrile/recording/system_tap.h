// What the machine plays, for a meeting capture: a record stream on what plays into the
// default output, as 48 kHz mono blocks with their host times. It follows the default
// output: when the user switches to another one, it rebuilds against the new one.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quendrile/recording/mono_converter.h"
#include "platform/audio/default_output.h"
#include "platform/audio/output_capture.h"
#include "platform/dispatch/queue.h"
#include "platform/log/log_sink.h"

namespace quendrile::recording {

class SystemTap : public std::enable_shared_from_this<SystemTap> {
 public:
  static constexpr char kReconfigLabel[] = "app.tallowmere.systap.reconfig";
  static constexpr char kNotifyLabel[] = "app.tallowmere.systap.notify";
  // The environment variable that makes the tap describe its first three blocks.
  static constexpr char kDiagVariable[] = "QD_CAPTURE_DIAG";

  struct Queues {
    // Runs rebuilds and guards the running flag (none: a serial queue labelled kReconfigLabel).
    std::shared_ptr<dispatch::Queue> reconfig;
    // Calls onDeviceChange (none: a serial queue labelled kNotifyLabel).
    std::shared_ptr<dispatch::Queue> notify;
  };

  // `diagnostics`: where the three diagnostic lines go; nothing: standard error when
  // QD_CAPTURE_DIAG is set (to any value) now, else nowhere.
  static std::shared_ptr<SystemTap> make(std::unique_ptr<platform::OutputCapture> capture,
                                         std::shared_ptr<platform::DefaultOutput> output,
                                         Queues queues = {},
                                         std::optional<platform::LogSink> diagnostics = {});
  // Removes the listener and tears the chain down.
  ~SystemTap();
  SystemTap(const SystemTap&) = delete;
  SystemTap& operator=(const SystemTap&) = delete;

  // Set before start. `onAudio` runs on the capture's own thread, `onDeviceChange` on the
  // notify queue after each successful rebuild.
  MonoConverter::Sink onAudio;
  std::function<void()> onDeviceChange;

  // Builds the chain against the default output, then listens for changes of the default.
  // Throws CaptureError::tapCreate naming the failing call. Called on the owner's queue.
  void start();
  // removeOutputListener, then on the reconfig queue: not running, chain torn down.
  void stop();
  void removeOutputListener();
  // On the reconfig queue: rebuilds when running and the default output is another one.
  void rebuildIfOutputChanged();

  dispatch::Queue& reconfigQueue() { return *reconfig_; }
  // The output the current chain was built against ("" when there was none); read on the
  // reconfig queue.
  const std::string& anchoredOutputUID() const { return anchoredOutputUID_; }

 private:
  SystemTap(std::unique_ptr<platform::OutputCapture> capture,
            std::shared_ptr<platform::DefaultOutput> output, Queues queues,
            std::optional<platform::LogSink> diagnostics);
  void createChain();  // throws CaptureError::tapCreate
  void rollback();
  void installOutputListener();
  void deliver(const platform::AudioBufferView& block);  // on the capture's thread

  std::unique_ptr<platform::OutputCapture> capture_;
  std::shared_ptr<platform::DefaultOutput> output_;
  std::shared_ptr<dispatch::Queue> reconfig_;
  std::shared_ptr<dispatch::Queue> notify_;
  std::optional<platform::LogSink> diagnostics_;
  std::atomic<long> diagCallbacks_{0};  // blocks seen while onAudio was set; never reset
  bool listening_ = false;              // on the owner's queue
  bool running_ = false;                // on the reconfig queue
  std::string anchoredOutputUID_;
  // Used only on the capture's thread while the chain is up; replaced only while it is down.
  std::unique_ptr<MonoConverter> converter_;
};

}  // namespace quendrile::recording
