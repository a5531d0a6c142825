// The capture's devices as doubles that outlive the workers holding them, every queue a
// manual one, and the events of a session as text.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Quendrile/recording/capture_session.h"
#include "platform/audio/fake/fake_audio_input.h"
#include "platform/audio/fake/fake_default_output.h"
#include "platform/audio/fake/fake_echo_canceller.h"
#include "platform/audio/fake/fake_output_capture.h"
#include "platform/dispatch/manual_queue.h"

namespace quendrile::recording::testing {

// An AudioInput that forwards to a FakeAudioInput the test keeps.
class SharedInput final : public platform::AudioInput {
 public:
  explicit SharedInput(std::shared_ptr<platform::FakeAudioInput> fake) : fake_(std::move(fake)) {}
  bool isAuthorized() override { return fake_->isAuthorized(); }
  bool supportsDeviceSelection() const override { return fake_->supportsDeviceSelection(); }
  bool setCurrentDevice(std::uint32_t id) override { return fake_->setCurrentDevice(id); }
  void useSystemDefault() override { fake_->useSystemDefault(); }
  bool useEchoCancellingSource() override { return fake_->useEchoCancellingSource(); }
  std::optional<platform::AudioFormat> inputFormat() override { return fake_->inputFormat(); }
  void installTap(Tap tap) override { fake_->installTap(std::move(tap)); }
  void removeTap() override { fake_->removeTap(); }
  void start() override { fake_->start(); }
  void stop() override { fake_->stop(); }
  void setConfigurationChangeHandler(std::function<void()> handler) override {
    fake_->setConfigurationChangeHandler(std::move(handler));
  }

 private:
  std::shared_ptr<platform::FakeAudioInput> fake_;
};

// An OutputCapture that forwards to a FakeOutputCapture the test keeps.
class SharedCapture final : public platform::OutputCapture {
 public:
  explicit SharedCapture(std::shared_ptr<platform::FakeOutputCapture> fake)
      : fake_(std::move(fake)) {}
  void start(const std::string& output, platform::AudioInput::Tap tap) override {
    fake_->start(output, std::move(tap));
  }
  void stop() override { fake_->stop(); }

 private:
  std::shared_ptr<platform::FakeOutputCapture> fake_;
};

// Manual queues for every worker of a capture.
struct ManualQueues {
  std::shared_ptr<dispatch::ManualQueue> session = std::make_shared<dispatch::ManualQueue>("q");
  std::shared_ptr<dispatch::ManualQueue> mixer = std::make_shared<dispatch::ManualQueue>("mixer");
  std::shared_ptr<dispatch::ManualQueue> micReconfig =
      std::make_shared<dispatch::ManualQueue>("mic.reconfig");
  std::shared_ptr<dispatch::ManualQueue> micNotify =
      std::make_shared<dispatch::ManualQueue>("mic.notify");
  std::shared_ptr<dispatch::ManualQueue> tapReconfig =
      std::make_shared<dispatch::ManualQueue>("systap.reconfig");
  std::shared_ptr<dispatch::ManualQueue> tapNotify =
      std::make_shared<dispatch::ManualQueue>("systap.notify");

  MicEngine::Queues mic() const { return {micReconfig, micNotify}; }
  SystemTap::Queues tap() const { return {tapReconfig, tapNotify}; }
};

// Events as text, without the levels (one per written block).
class EventLog {
 public:
  void operator()(const CaptureEvent& event) {
    if (std::holds_alternative<capture_event::Level>(event)) {
      ++levels_;
      return;
    }
    std::lock_guard lock(mutex_);
    events_.push_back(describe(event));
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  int levels() const { return levels_; }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  std::atomic<int> levels_{0};
};

// `frames` frames of a constant at 48 kHz.
inline std::vector<float> constant(std::size_t frames, float value, int channels = 1) {
  return std::vector<float>(frames * static_cast<std::size_t>(channels), value);
}

}  // namespace quendrile::recording::testing
