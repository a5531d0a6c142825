// Against a private PulseAudio daemon: a tone played into a null sink is recorded through
// the real backend from a source that carries the sink's monitor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/audio/audio_converter.h"
#include "platform/audio/linux/pulse_audio_input.h"
#include "platform/audio/linux/pulse_default_output.h"
#include "platform/audio/linux/pulse_input_devices.h"
#include "platform/audio/linux/pulse_sources.h"
#include "platform/audio/testing/private_pulse_daemon_test.h"
#include "platform/audio/wav_file.h"
#include "platform/testing/fixture_gate.h"

namespace quendrile::platform {
namespace {

using testing::privateDaemonFolder;
using testing::PrivatePulseDaemon;
using testing::PrivatePulseDaemonTest;

// The class passes itself to its base template, so a static member such as `daemonName` can be
// read through the template argument.
class PulseAudioTest : public PrivatePulseDaemonTest<PulseAudioTest> {
 public:
  // The unreachable-server test builds its socket path from this same constant, so that path lies
  // in the folder belonging to this daemon name.
  static constexpr const char* daemonName = "audio";
};

TEST_F(PulseAudioTest, ListsSourcesButNotMonitors) {
  PulseInputDevices devices(daemon->server());
  auto list = devices.available();
  // This must be an ASSERT, because the next line reads `list[0]`, which an empty list does not
  // have.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], (InputDevices::Device{"test_mic", "Test Microphone"}));
  EXPECT_TRUE(devices.deviceID("test_mic").has_value());
  // The null sink's monitor is left out of lookup as well as out of the list. "system" is not a
  // device ID here either, so it gives no value.
  EXPECT_EQ(devices.deviceID("test_sink.monitor"), std::nullopt);
  EXPECT_EQ(devices.deviceID("system"), std::nullopt);
}

TEST_F(PulseAudioTest, UnreachableServerGivesNoDevicesAndFailsToStart) {
  const std::string nowhere =
      "unix:" + (privateDaemonFolder(PulseAudioTest::daemonName) / "nowhere").string();
  // Listing fails softly with an empty list and choosing a device returns false, but asking for
  // the format and starting both throw.
  EXPECT_TRUE(PulseInputDevices(nowhere).available().empty());
  PulseAudioInput input(nowhere);
  EXPECT_FALSE(input.setCurrentDevice(0));
  EXPECT_THROW(input.inputFormat(), AudioInputError);
  EXPECT_THROW(input.start(), AudioInputError);
}

TEST_F(PulseAudioTest, UnknownDeviceIsRefused) {
  PulseAudioInput input(daemon->server());
  // The daemon is reachable here, so the refusal comes from the ID itself and not from a failed
  // connection.
  EXPECT_FALSE(input.setCurrentDevice(4242));
}

TEST_F(PulseAudioTest, RecordsTonePlayedIntoTheSink) {
  PulseInputDevices devices(daemon->server());
  auto micId = devices.deviceID(PrivatePulseDaemon::micName);
  ASSERT_TRUE(micId.has_value());

  PulseAudioInput input(daemon->server());
  // The device is chosen before the format is read, because the converter is built from that
  // format and the tap expects every buffer to have it.
  ASSERT_TRUE(input.setCurrentDevice(*micId));
  auto format = input.inputFormat();
  ASSERT_TRUE(format.has_value());
  // Everything captured is 16 kHz mono, so one element of `captured` is 1/16000 s. The duration
  // and frequency checks below depend on that.
  auto converter = makeAudioConverter(*format, {16000, 1, SampleType::float32});
  ASSERT_NE(converter, nullptr);

  // Guards `captured`, which the tap fills on a thread other than the test's.
  std::mutex mutex;
  std::vector<float> captured;
  // Atomic because the tap writes it while the test thread reads it. The initial ID matches no
  // running thread, so it is the tone search below that shows the tap really ran.
  std::atomic<std::thread::id> tapThread{};
  // Allocated once and used only by the tap, so it needs no lock. It holds about 4.1 s of 16 kHz
  // mono per buffer.
  std::vector<float> scratch(65536);
  input.installTap([&](const AudioBufferView& view) {
    tapThread = std::this_thread::get_id();
    ASSERT_EQ(view.format, *format);
    // Conversion runs before the lock is taken, so the mutex covers only the append. A count of
    // zero or less adds nothing.
    long n = converter->convert(view, scratch.data(), scratch.size());
    std::lock_guard lock(mutex);
    if (n > 0) captured.insert(captured.end(), scratch.begin(), scratch.begin() + n);
  });
  // The tap is already installed, so the first buffers are not missed.
  input.start();

  auto wav = daemon->folder() / "tone.wav";
  // 1.5 s at 48 kHz is 72000 stereo frames, or 288000 bytes of 16-bit samples. Both channels carry
  // the same sine, so averaging them to mono keeps the 0.5 peak.
  writeWav(wav, WavAudio{{48000, 2, SampleType::int16},
                         toInt16Bytes(sineWave(48000, 2, 1.5, 440.0, 0.5f))});
  auto player = daemon->play(wav);
  ASSERT_EQ(player->wait(std::chrono::seconds(20)), 0) << "paplay failed";
  // Sound may still be on its way to the tap when the player exits. Stopping at once could cut the
  // end of the tone and make it measure short.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  input.stop();
  input.removeTap();

  std::lock_guard lock(mutex);
  EXPECT_NE(tapThread.load(), std::this_thread::get_id());
  // Find the tone in what was recorded (silence before and after it).
  std::size_t first = captured.size(), last = 0;
  // With no loud sample, `first` stays at the size and `last` at 0, so the ASSERT below fails,
  // even for an empty recording (0 < 0).
  for (std::size_t i = 0; i < captured.size(); ++i) {
    // A fifth of the tone's peak. The sine dips below it in every cycle, so only the outermost
    // loud samples are kept, not an unbroken run.
    if (std::fabs(captured[i]) > 0.1f) {
      first = std::min(first, i);
      last = i;
    }
  }
  ASSERT_LT(first, last) << "no tone in " << captured.size() << " samples";
  // 1.5 s is 24000 samples; the tolerance accepts about 22400 to 25600.
  double seconds = static_cast<double>(last - first) / 16000.0;
  EXPECT_NEAR(seconds, 1.5, 0.1);
  float peak = 0;
  std::size_t crossings = 0;
  // Starts one past `first` because each step compares a sample with the one before it.
  for (std::size_t i = first + 1; i <= last; ++i) {
    peak = std::max(peak, std::fabs(captured[i]));
    // A sine changes sign twice per cycle: 440 Hz for 1.5 s gives about 1320 crossings, and 1320 /
    // 2 / 1.5 = 440.
    if ((captured[i - 1] < 0) != (captured[i] < 0)) ++crossings;
  }
  EXPECT_NEAR(peak, 0.5f, 0.05f);
  EXPECT_NEAR(crossings / 2.0 / seconds, 440.0, 10.0);

  // Stopped: nothing more arrives.
  std::size_t size = captured.size();
  // Releases the mutex for the pause, so that a late tap call could append and be noticed. The
  // guard unlocks it again at the end of the scope, so it must be locked once more before then.
  mutex.unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  mutex.lock();
  EXPECT_EQ(captured.size(), size);
}

// Waits up to 30 s for `done` (a loaded machine may be slow to deliver server events).
bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The condition is tested before the deadline, so one that already holds returns without
  // sleeping.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST_F(PulseAudioTest, DefaultOutputNamesTheDefaultSinkAndItsKind) {
  PulseDefaultOutput output(daemon->server());
  EXPECT_EQ(output.current(), (OutputDevice{PrivatePulseDaemon::sinkName, OutputKind::other}));
  std::atomic<int> changes{0};
  output.setChangeListener([&] { ++changes; });
  struct Case {
    const char* properties;
    OutputKind kind;
  };
  // Either the bus or the API is enough to mean Bluetooth. A handset counts as a headset, while
  // speaker and internal fall back to `other`, like the test sink without such a property.
  for (const Case& c : {Case{"device.bus=bluetooth", OutputKind::bluetooth},
                        Case{"device.api=bluez5", OutputKind::bluetooth},
                        Case{"device.form_factor=headphone", OutputKind::headphones},
                        Case{"device.form_factor=headset", OutputKind::headset},
                        Case{"device.form_factor=handset", OutputKind::headset},
                        Case{"device.form_factor=speaker", OutputKind::other},
                        Case{"device.form_factor=internal", OutputKind::other}}) {
    // Each case loads its sink under the same name, so the previous one has to be unloaded first.
    auto module = daemon->loadModule(
        "module-null-sink", std::string("sink_name=kind_sink sink_properties=") + c.properties);
    ASSERT_TRUE(module.has_value()) << c.properties;
    // Read before the switch, so the change it causes counts even if it is reported before the
    // wait begins.
    const int before = changes;
    ASSERT_TRUE(daemon->setDefaultSink("kind_sink"));
    EXPECT_TRUE(eventually([&] { return changes > before; })) << "no change reported";
    EXPECT_EQ(output.current(), (OutputDevice{"kind_sink", c.kind})) << c.properties;
    // The default moves back before the module goes, so it does not name a sink that is being
    // removed.
    ASSERT_TRUE(daemon->setDefaultSink(PrivatePulseDaemon::sinkName));
    ASSERT_TRUE(daemon->unloadModule(*module));
  }
  // `changes` is declared after `output` and so is destroyed first; a listener left installed
  // would hold a dangling reference.
  output.setChangeListener(nullptr);
  EXPECT_EQ(output.current(), (OutputDevice{PrivatePulseDaemon::sinkName, OutputKind::other}));
}

TEST_F(PulseAudioTest, ReportsAChangeOfTheDefaultInputWhileRecording) {
  // No device is chosen, so the input follows the daemon's default source, and changing that
  // default has to reach the handler.
  PulseAudioInput input(daemon->server());
  ASSERT_TRUE(input.inputFormat().has_value());
  std::atomic<int> changes{0};
  input.setConfigurationChangeHandler([&] { ++changes; });
  input.start();
  auto module = daemon->loadModule("module-null-source", "source_name=other_mic");
  ASSERT_TRUE(module.has_value());
  ASSERT_TRUE(daemon->setDefaultSource("other_mic"));
  EXPECT_TRUE(eventually([&] { return changes > 0; })) << "no configuration change";
  input.stop();
  // The handler refers to `changes`, which is destroyed before `input`.
  input.setConfigurationChangeHandler(nullptr);
  ASSERT_TRUE(daemon->setDefaultSource(PrivatePulseDaemon::micName));
  ASSERT_TRUE(daemon->unloadModule(*module));
}

TEST_F(PulseAudioTest, RecordsFromTheUsersEchoCancellingSourceOnlyWhenThereIsOne) {
  PulseAudioInput input(daemon->server());
  // The daemon has no echo-cancelling source yet, so the request is refused.
  EXPECT_FALSE(input.useEchoCancellingSource());
  auto module =
      daemon->loadModule("module-echo-cancel",
                         std::string("source_master=") + PrivatePulseDaemon::micName +
                             " sink_master=" + PrivatePulseDaemon::sinkName + " aec_method=null");
  // A PulseAudio installation can lack this module, so its absence goes through the fixture gate
  // and not a plain ASSERT.
  QUENDRILE_REQUIRE_FIXTURE(module, "module-echo-cancel could not be loaded into the test daemon");
  EXPECT_TRUE(input.useEchoCancellingSource());
  EXPECT_TRUE(input.inputFormat().has_value());
  EXPECT_NO_THROW(input.start());
  // Recording ends before the module that provides its source is unloaded.
  input.stop();
  ASSERT_TRUE(daemon->unloadModule(*module));
}

TEST(EchoCancellingSource, IsRecognisedByItsModuleOrName) {
  // Owner 9, used below, is not in this table, so those sources can be recognised only by name.
  const std::map<std::uint32_t, std::string> modules{{1, "module-alsa-card"},
                                                     {2, "module-echo-cancel"}};
  auto source = [](std::string name, std::uint32_t owner, std::optional<std::string> master = {},
                   bool monitor = false) {
    PulseSource s;
    s.name = std::move(name);
    s.ownerModule = owner;
    s.masterDevice = std::move(master);
    s.monitor = monitor;
    return s;
  };
  struct Case {
    const char* what;
    std::vector<PulseSource> sources;
    std::string defaultSource;
    std::optional<std::string> chosen;
  };
  // The cases fix the order of choice: the default source if it cancels echo itself, then one
  // whose master is the default, then the first in the list. With default "b", the second source
  // wins through its master; with "c", neither matches and the first is taken.
  for (const Case& c : {
           Case{"none", {source("mic", 1), source("sink.monitor", 1, {}, true)}, "mic", {}},
           Case{"by its module",
                {source("mic", 1), source("filtered", 2, "mic")},
                "mic",
                "filtered"},
           Case{"by PipeWire's name",
                {source("mic", 1), source("echo-cancel-source", 9)},
                "mic",
                "echo-cancel-source"},
           Case{"a monitor never",
                {source("mic", 1), source("echo-cancel-sink.monitor", 9, {}, true)},
                "mic",
                {}},
           Case{"the default itself first",
                {source("a.echo-cancel", 2, "a"), source("b.echo-cancel", 2, "b")},
                "b.echo-cancel",
                "b.echo-cancel"},
           Case{"then the one over the default",
                {source("a.echo-cancel", 2, "a"), source("b.echo-cancel", 2, "b")},
                "b",
                "b.echo-cancel"},
           Case{"then the first",
                {source("a.echo_cancel", 9), source("b.echo-cancel", 2)},
                "c",
                "a.echo_cancel"},
       }) {
    EXPECT_EQ(echoCancellingSource(c.sources, modules, c.defaultSource), c.chosen) << c.what;
  }
}

}  // namespace
}  // namespace quendrile::platform
