/*
 * Checks what the X11 backend reports about its access to input, keys, the microphone and password
 * fields, against a real Xvfb display and against one that does not exist. The states of the sound
 * server and the accessibility bus are passed in as functions, so those tests need neither
 * service. Layout groups are changed on the running server with setxkbmap, and the sound server
 * probe itself is tried on a private daemon.
 */
#include "platform/desktop/linux/x11_desktop_access.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/audio/testing/private_pulse_daemon_test.h"
#include "platform/desktop/testing/xvfb_test.h"

namespace quendrile::platform {
namespace {

class DesktopAccess : public testing::XvfbTest<DesktopAccess> {
 public:
  static constexpr const char* displayName = "access";

 protected:
  // The log callback writes to this fixture, so the returned object must not outlive the test. A
  // null bus means that nobody can tell whether the accessibility bus runs.
  X11Permissions permissions(const std::string& display, bool soundAnswers = true,
                             std::function<bool()> bus = nullptr) {
    return X11Permissions({display, [soundAnswers] { return soundAnswers; },
                           [this](std::string_view line) { log.emplace_back(line); },
                           std::move(bus)});
  }
  std::vector<std::string> log;
};

TEST_F(DesktopAccess, AnXServerWithXInput2AndXtestIsWorkingAndGranted) {
  auto p = permissions(xvfb->name());
  EXPECT_EQ(p.inputControl(), InputControlState::working);
  EXPECT_TRUE(p.inputControlTrusted(true));
  EXPECT_TRUE(p.inputControlUsable());
  EXPECT_EQ(p.keyObservation(), KeyObservationState::granted);
  EXPECT_TRUE(p.requestKeyObservation());
  EXPECT_TRUE(log.empty());
}

TEST_F(DesktopAccess, NoXServerIsNotGrantedWithTheReasonLogged) {
  auto p = permissions(":9999");
  EXPECT_EQ(p.inputControl(), InputControlState::notGranted);
  EXPECT_FALSE(p.inputControlTrusted(false));
  EXPECT_FALSE(p.inputControlUsable());
  EXPECT_EQ(p.keyObservation(), KeyObservationState::denied);
  // Four questions were asked of the missing display, yet the reason is logged once.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(":9999"), std::string::npos) << log[0];
  EXPECT_NE(log[0].find("Wayland"), std::string::npos) << log[0];
}

TEST_F(DesktopAccess, TheMicrophoneFollowsTheSoundServer) {
  auto answering = permissions(xvfb->name(), true);
  EXPECT_EQ(answering.microphone(), MicrophoneAuthorization::authorized);
  auto silent = permissions(xvfb->name(), false);
  // No sound server is nothing a policy decided: denied until one runs, never restricted.
  EXPECT_EQ(silent.microphone(), MicrophoneAuthorization::denied);
  std::vector<bool> answers;
  answering.requestMicrophone([&](bool granted) { answers.push_back(granted); });
  silent.requestMicrophone([&](bool granted) { answers.push_back(granted); });
  // The answers are compared right after the two requests, so each callback has to run before
  // requestMicrophone returns.
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
  EXPECT_FALSE(answering.openSettings(SettingsPane::inputMonitoring));
}

TEST_F(DesktopAccess, PasswordFieldsAreToldApartWhileTheAccessibilityBusRuns) {
  EXPECT_TRUE(permissions(xvfb->name()).passwordFieldCheck()) << "nothing tells: counts as there";
  EXPECT_TRUE(permissions(xvfb->name(), true, [] { return true; }).passwordFieldCheck());
  EXPECT_FALSE(permissions(xvfb->name(), true, [] { return false; }).passwordFieldCheck());
}

TEST_F(DesktopAccess, InputSourcesAreTheLayoutGroupsAndFnIsNeverClaimed) {
  X11SystemShortcuts shortcuts(xvfb->name());
  EXPECT_EQ(shortcuts.fnKeyClaim(), std::nullopt);
  EXPECT_EQ(shortcuts.inputSourceCount(), 1);
  testing::ChildProcess setLayouts({"setxkbmap", "-display", xvfb->name(), "-layout", "us,de,fr"},
                                   {}, (xvfb->folder() / "setxkbmap.log").string());
  ASSERT_EQ(setLayouts.wait(std::chrono::seconds(10)), 0)
      << testing::readFile(xvfb->folder() / "setxkbmap.log");
  // The same object reported 1 before the change, so the count has to be read from the server on
  // each call and not kept from construction.
  EXPECT_EQ(shortcuts.inputSourceCount(), 3);
  // Puts the single layout back, so that the display is left as the test found it.
  testing::ChildProcess back({"setxkbmap", "-display", xvfb->name(), "-layout", "us"}, {});
  EXPECT_EQ(back.wait(std::chrono::seconds(10)), 0);
  // Without a server the count falls back to 1, not 0.
  EXPECT_EQ(X11SystemShortcuts(":9999").inputSourceCount(), 1);
}

class PulseAnswers : public testing::PrivatePulseDaemonTest<PulseAnswers> {
 public:
  static constexpr const char* daemonName = "desktop-access";
};

TEST_F(PulseAnswers, ARunningDaemonAnswersAMissingOneDoesNot) {
  // The first call builds the check for one server address and the second pair of parentheses runs
  // it.
  EXPECT_TRUE(pulseAudioAnswers(daemon->server())());
  EXPECT_FALSE(pulseAudioAnswers("unix:/nonexistent/quendrile/native")());
}

TEST(FnClaims, HaveTheirNames) {
  EXPECT_EQ(names::of(FnClaim::inputSource), "input_source");
  EXPECT_EQ(names::of(FnClaim::emoji), "emoji");
  EXPECT_EQ(names::of(FnClaim::dictation), "dictation");
}

}  // namespace
}  // namespace quendrile::platform
