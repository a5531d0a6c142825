// Text insertion into applications in processes of their own, on a real X server with a
// session bus and an accessibility bus of the test's own.
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
// clang-format on

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Quendrile/desktop/insertion/text_insertion.h"
#include "platform/desktop/linux/atspi_focus.h"
#include "platform/desktop/linux/x11_clipboard.h"
#include "platform/desktop/linux/x11_connection.h"
#include "platform/desktop/linux/x11_key_synth.h"
#include "platform/desktop/linux/x11_window_focus.h"
#include "platform/desktop/testing/accessibility_bus.h"
#include "platform/desktop/testing/xtest_keyboard.h"
#include "platform/desktop/testing/xvfb_test.h"
#include "platform/dispatch/manual_queue.h"
#include "platform/testing/fixture_gate.h"

namespace quendrile::desktop {
namespace {

using platform::AccessibilityFocusReading;
using platform::InsertionOutcome;
using platform::testing::ChildProcess;
using platform::testing::readFile;
using platform::testing::waitUntil;
using Outcome = AccessibilityFocusReading::Outcome;
using namespace std::chrono_literals;

// A target window of the text-target program, focused with XSetInputFocus.
struct Target {
  std::unique_ptr<ChildProcess> process;
  std::filesystem::path log;

  // The line break is part of the search, so "text: hello" does not match "text: hello world", and
  // a line still being written does not count.
  bool saw(const std::string& line) const {
    return readFile(log).find(line + "\n") != std::string::npos;
  }
  // The program reports its window as a decimal number after "ready ". Without such a line the
  // result is 0, as `strtoul` gives for an empty string.
  Window window() const { return std::strtoul(last("ready ").c_str(), nullptr, 10); }
  // The last line that starts with `prefix`, without it.
  std::string last(const std::string& prefix) const {
    const std::string text = readFile(log);
    // Searching from the end finds the newest report. The line break in front ties the prefix to
    // the start of a line, so a match needs a line before it.
    const auto at = text.rfind("\n" + prefix);
    if (at == std::string::npos) return {};
    // Skips the line break and the prefix. With the break at 0 and the 11 characters of
    // "clipboard: ", the value starts at 12. If no line break follows it, the length is huge and
    // `substr` stops at the end of the log.
    const auto start = at + 1 + prefix.size();
    return text.substr(start, text.find('\n', start) - start);
  }
};

// A suite passes itself as the parameter, so each one gets a static `focus` of its own. The
// insertion works with real clipboard and key services but a manual main queue, so clipboard
// restores happen when a test advances it.
template <class Suite>
class InsertionTest : public platform::testing::XvfbTest<Suite> {
 protected:
  using Base = platform::testing::XvfbTest<Suite>;

  Target launch(const std::string& mode, std::vector<std::string> args = {}) {
    Target target;
    auto& xvfb = *Base::xvfb;
    // The number keeps the logs of two targets of the same mode apart, as in paste-only-1.log and
    // paste-only-2.log.
    target.log = xvfb.folder() / (mode + "-" + std::to_string(++launched) + ".log");
    std::vector<std::string> argv{QUENDRILE_TEXT_TARGET, mode};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = environment();
    // Forces Qt's accessibility support on, which it otherwise leaves off until an assistive tool
    // asks for it. The platform is set too, so that Qt uses X11 whatever the desktop around the
    // test.
    env.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
    env.push_back("QT_QPA_PLATFORM=xcb");
    target.process = std::make_unique<ChildProcess>(argv, env, target.log.string());
    // A function that returns a value cannot use the ASSERT macros, so a timeout is recorded here
    // and the test goes on.
    EXPECT_TRUE(waitUntil([&] { return !target.last("ready ").empty(); }, 15s))
        << readFile(target.log);
    const Window window = std::strtoul(target.last("ready ").c_str(), nullptr, 10);
    // The focus is asked for repeatedly, since X refuses it to a window that is not yet viewable.
    auto display = platform::x11::openDisplay(xvfb.name());
    EXPECT_TRUE(
        waitUntil([&] { return platform::testing::giveInputFocus(display.get(), window); }));
    return target;
  }

  virtual std::vector<std::string> environment() { return Base::xvfb->clientEnvironment(); }

  void makeInsertion() {
    const std::string display = Base::xvfb->name();
    pasteboard = std::make_shared<platform::X11Clipboard>(platform::X11Clipboard::Options{
        display, 2s, [this](std::string_view line) { log.emplace_back(line); }});
    keys = std::make_shared<platform::X11KeySynth>(platform::X11KeySynth::Options{display, {}});
    insertion = std::make_unique<TextInsertion>(
        TextInsertion::Services{focus, pasteboard, keys, &main, nullptr});
  }

  static inline std::shared_ptr<platform::AtspiFocus> focus;
  dispatch::ManualQueue main;
  std::shared_ptr<platform::X11Clipboard> pasteboard;
  std::shared_ptr<platform::X11KeySynth> keys;
  std::unique_ptr<TextInsertion> insertion;
  int launched = 0;
  std::vector<std::string> log;
};

class WithAccessibilityBus : public InsertionTest<WithAccessibilityBus> {
 public:
  static constexpr const char* displayName = "insertion";

  // The order matters: the bus is given the folder and name of the X server, and the focus reader
  // needs the bus. An early return reports nothing here; `SetUp` deals with what is missing for
  // each test.
  static void SetUpTestSuite() {
    InsertionTest::SetUpTestSuite();
    if (!xvfb->ready()) return;
    bus = new platform::testing::AccessibilityBus(xvfb->folder() / "bus", xvfb->name());
    if (!bus->ready()) return;
    // The accessibility library finds its bus through the session bus of this process.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus->sessionAddress().c_str(), 1);
    // Made after the address is in the environment, as the bus is looked up through it.
    focus = std::make_shared<platform::AtspiFocus>(
        platform::AtspiFocus::Options{xvfb->name(), 500ms, nullptr});
  }
  static void TearDownTestSuite() {
    // Taken down in reverse: the reader before the bus it talks to, and the bus before the X
    // server it was given. If the bus was never made, deleting the null pointer does nothing.
    focus.reset();
    delete bus;
    bus = nullptr;
    InsertionTest::TearDownTestSuite();
  }

 protected:
  void SetUp() override {
    InsertionTest::SetUp();
    // Has to come before `bus` is touched: without an X server the suite set-up returned early and
    // left it null.
    if (IsSkipped() || HasFatalFailure()) return;
    QUENDRILE_REQUIRE_FIXTURE(bus->ready(), bus->why());
    makeInsertion();
  }
  std::vector<std::string> environment() override { return bus->clientEnvironment(); }

  // Waits until the focused target shows on the accessibility bus.
  AccessibilityFocusReading focusedOnBus() {
    AccessibilityFocusReading reading;
    // The assignment keeps the reading that met the condition. After 15 s the last one is returned
    // whatever it says, so callers check the outcome themselves.
    waitUntil([&] { return (reading = focus->read()).outcome == Outcome::element; }, 15s);
    return reading;
  }

  static inline platform::testing::AccessibilityBus* bus = nullptr;
};

TEST_F(WithAccessibilityBus, AnEditableLineIsWrittenDirectly) {
  const auto screenshot = platform::testing::renderPath("desktop/line-target.png");
  // A picture left from an earlier run would satisfy the wait for the file at the end.
  std::filesystem::remove(screenshot);
  Target target = launch("line", {"--screenshot", screenshot});
  const AccessibilityFocusReading reading = focusedOnBus();
  ASSERT_EQ(reading.outcome, Outcome::element);
  EXPECT_FALSE(reading.passwordRole);
  EXPECT_EQ(focus->current(), platform::SecureFieldVerdict::open());
  // An unchanged count proves the direct route: a paste would have put the text on the clipboard
  // first.
  const std::int64_t count = pasteboard->changeCount();
  EXPECT_EQ(insertion->insert("hello world", true), InsertionOutcome::inserted());
  EXPECT_TRUE(waitUntil([&] { return target.saw("text: hello world"); })) << readFile(target.log);
  EXPECT_EQ(pasteboard->changeCount(), count);  // the clipboard was not touched
  EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(screenshot); }));
}

TEST_F(WithAccessibilityBus, AFoundElementIsStillFocusedUntilAnotherWindowTakesTheFocus) {
  Target first = launch("line");
  ASSERT_EQ(focusedOnBus().outcome, Outcome::element);
  const platform::FocusElementRef element = focus->focused();
  ASSERT_TRUE(element);
  EXPECT_TRUE(focus->stillFocused(element));
  Target second = launch("paste-only");
  EXPECT_TRUE(waitUntil([&] { return !focus->stillFocused(element); }))
      << "the first window's field still counts as focused";
  // The insertion prepared while the first window had the focus lands in the second one.
  insertion->prepare();
  EXPECT_EQ(insertion->insert("moved on", true), InsertionOutcome::pasted());
  EXPECT_TRUE(waitUntil([&] { return second.saw("text: moved on"); })) << readFile(second.log);
  EXPECT_FALSE(first.saw("text: moved on"));
}

// Stands in for a user who moves to another window while the insertion looks at the field:
// the focus goes to `other` on the n-th fingerprint read.
class FocusMovesOnRead final : public platform::FocusProbe {
 public:
  FocusMovesOnRead(std::shared_ptr<platform::FocusProbe> probe, std::string display, Window other,
                   int read)
      : probe_(std::move(probe)), display_(std::move(display)), other_(other), read_(read) {}

  platform::FocusElementRef focused() override { return probe_->focused(); }
  bool stillFocused(const platform::FocusElementRef& e) override { return probe_->stillFocused(e); }
  bool isSettable(const platform::FocusElementRef& e) override { return probe_->isSettable(e); }
  bool setSelectedText(const platform::FocusElementRef& e, const std::string& text) override {
    return probe_->setSelectedText(e, text);
  }
  std::optional<std::string> fingerprint(const platform::FocusElementRef& e) override {
    // True for one read only, counted from 1. The focus moves before the read is passed on, so it
    // has already changed when the insertion gets its answer and next asks the gate.
    if (++reads_ == read_) {
      auto display = platform::x11::openDisplay(display_);
      moved_ = platform::testing::giveInputFocus(display.get(), other_);
    }
    return probe_->fingerprint(e);
  }
  bool isWebContent(const platform::FocusElementRef& e) override { return probe_->isWebContent(e); }
  // Lets the test tell a copy caused by the move from one that happened for another reason.
  bool moved() const { return moved_; }

 private:
  std::shared_ptr<platform::FocusProbe> probe_;
  std::string display_;
  Window other_;
  int read_;
  int reads_ = 0;
  bool moved_ = false;
};

TEST_F(WithAccessibilityBus, AWindowThatTookTheFocusDuringTheInsertionGetsNothing) {
  struct Case {
    const char* name;
    const char* mode;  // of the window the dictation began in
    int read;          // the fingerprint read during which the focus moves
  };
  for (const Case& c : {
           // The read before the paste keystroke.
           Case{"while the paste is prepared", "paste-only", 1},
           // The read before the direct write.
           Case{"while the field is looked at", "line", 1},
       }) {
    SCOPED_TRACE(c.name);
    // Launched first, because `launch` gives each new window the focus: the one launched after it
    // ends up focused, and the dictation begins there.
    Target other = launch("paste-only");
    Target first = launch(c.mode);
    ASSERT_EQ(focusedOnBus().outcome, Outcome::element);
    platform::X11WindowFocus windows(Base::xvfb->name());
    const auto began = windows.focusedWindow();
    // If another window had the focus here, the gate would compare with the wrong one and the test
    // would prove nothing.
    ASSERT_EQ(began, std::optional<platform::WindowFocus::WindowId>(first.window()));
    auto probe =
        std::make_shared<FocusMovesOnRead>(focus, Base::xvfb->name(), other.window(), c.read);
    TextInsertion moving(TextInsertion::Services{probe, pasteboard, keys, &main, nullptr});
    const platform::InsertionGate stillThere = [&] { return windows.focusedWindow() == began; };
    EXPECT_EQ(moving.insert("not for you", true, stillThere), InsertionOutcome::copied());
    EXPECT_TRUE(probe->moved());
    // The text waits on the clipboard, and no window received it.
    EXPECT_TRUE(waitUntil([&] { return other.last("clipboard: ") == "not for you"; }))
        << readFile(other.log);
    // Had a restore been scheduled, it would run here and the last check would no longer find the
    // text.
    main.advanceBy(TextInsertion::kUnconfirmedRestoreDelay);
    // That nothing arrives can only be shown by waiting a while, so this runs its full second when
    // the test passes.
    EXPECT_FALSE(waitUntil([&] { return other.saw("text: not for you"); }, 1s))
        << readFile(other.log);
    EXPECT_FALSE(first.saw("text: not for you")) << readFile(first.log);
    EXPECT_EQ(other.last("clipboard: "), "not for you");
  }
}

// The counterpart of the test above: with the focus left in place the same kind of gate lets the
// paste through, so the copy there is due to the move.
TEST_F(WithAccessibilityBus, TheWindowTheDictationBeganInGetsThePaste) {
  Target other = launch("paste-only");
  Target first = launch("paste-only");
  ASSERT_EQ(focusedOnBus().outcome, Outcome::element);
  platform::X11WindowFocus windows(Base::xvfb->name());
  const auto began = windows.focusedWindow();
  const platform::InsertionGate stillThere = [&] { return windows.focusedWindow() == began; };
  EXPECT_EQ(insertion->insert("for you", true, stillThere), InsertionOutcome::pasted());
  EXPECT_TRUE(waitUntil([&] { return first.saw("text: for you"); })) << readFile(first.log);
  EXPECT_FALSE(other.saw("text: for you"));
}

TEST_F(WithAccessibilityBus, APasteOnlyFieldGetsTheRealPasteAndItsClipboardBack) {
  const auto screenshot = platform::testing::renderPath("desktop/paste-only-target.png");
  std::filesystem::remove(screenshot);
  Target target = launch("paste-only", {"--clipboard", "before", "--screenshot", screenshot});
  // The insertion may start only once the target has filled the clipboard, or there would be no
  // old content to bring back.
  ASSERT_TRUE(waitUntil([&] { return target.saw("clipboard: before"); })) << readFile(target.log);
  ASSERT_EQ(focusedOnBus().outcome, Outcome::element);
  EXPECT_EQ(insertion->insert("pasted text", true), InsertionOutcome::pasted());
  EXPECT_TRUE(target.saw("text: pasted text")) << readFile(target.log);
  EXPECT_EQ(target.last("clipboard: "), "pasted text");
  // The shorter delay is enough only when the paste was seen to land. It passes on the manual
  // queue, while the wait after it gives the other process real time to notice.
  main.advanceBy(TextInsertion::kRestoreDelay);
  EXPECT_TRUE(waitUntil([&] { return target.last("clipboard: ") == "before"; }))
      << readFile(target.log) << ::testing::PrintToString(log);
  const platform::PasteboardSnapshot back = pasteboard->snapshot();
  ASSERT_EQ(back.size(), 1u);
  // Looking the format up before reading it makes a missing one show as "(none)" in the failure
  // rather than throw.
  EXPECT_EQ(back[0].data.count("UTF8_STRING") ? back[0].data.at("UTF8_STRING") : "(none)",
            "before");
  EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(screenshot); }));
}

TEST_F(WithAccessibilityBus, ATerminalGetsControlShiftV) {
  Target target = launch("terminal");
  ASSERT_EQ(focusedOnBus().outcome, Outcome::element);
  // Ctrl+V in a terminal goes to the program running in it, so the paste key has to differ there.
  EXPECT_TRUE(keys->focusIsTerminal());
  EXPECT_EQ(insertion->insert("in the terminal", true), InsertionOutcome::pasted());
  EXPECT_TRUE(target.saw("text: in the terminal")) << readFile(target.log);
}

TEST_F(WithAccessibilityBus, APasswordFieldIsSecure) {
  Target target = launch("password");
  const AccessibilityFocusReading reading = focusedOnBus();
  ASSERT_EQ(reading.outcome, Outcome::element);
  EXPECT_TRUE(reading.passwordRole);
  EXPECT_EQ(focus->current(), platform::SecureFieldVerdict::secureFor("ax-secure-text-field"));
  const platform::AccessibilityFocusDiagnostics diagnostics = focus->diagnostics();
  EXPECT_EQ(diagnostics.outcome, "element");
  EXPECT_EQ(diagnostics.role, "password text");
  EXPECT_TRUE(diagnostics.note.empty());
}

// Starts no bus but makes the focus reader with the same options as the suite above, so the
// missing bus is the difference under test.
class NoAccessibilityBus : public InsertionTest<NoAccessibilityBus> {
 public:
  static constexpr const char* displayName = "insertion-no-bus";

  static void SetUpTestSuite() {
    InsertionTest::SetUpTestSuite();
    if (!xvfb->ready()) return;
    focus = std::make_shared<platform::AtspiFocus>(
        platform::AtspiFocus::Options{xvfb->name(), 500ms, nullptr});
  }
  static void TearDownTestSuite() {
    focus.reset();
    InsertionTest::TearDownTestSuite();
  }

 protected:
  void SetUp() override {
    InsertionTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    makeInsertion();
  }
};

TEST_F(NoAccessibilityBus, DictationStillArrivesAndTheDiagnosticsSayWhy) {
  Target target = launch("paste-only", {"--clipboard", "before"});
  ASSERT_TRUE(waitUntil([&] { return target.saw("clipboard: before"); })) << readFile(target.log);
  // Read directly and not through `focusedOnBus`, which waits for an element and would use up its
  // 15 s here.
  const AccessibilityFocusReading reading = focus->read();
  EXPECT_EQ(reading.outcome, Outcome::noBus);
  // A missing bus does not block dictation: the verdict stays open, and the diagnostics carry the
  // warning instead.
  EXPECT_EQ(focus->current(), platform::SecureFieldVerdict::open());
  EXPECT_NE(focus->diagnostics().note.find("password fields cannot be detected"),
            std::string::npos);
  // Without a focused object the paste is posted anyway: the text is typed, so the clipboard
  // is the user's again afterwards.
  EXPECT_EQ(insertion->insert("without the bus", true), InsertionOutcome::pasted());
  EXPECT_TRUE(waitUntil([&] { return target.saw("text: without the bus"); }))
      << readFile(target.log);
  // Without an element the landing cannot be seen, so the test lets the longer delay pass.
  main.advanceBy(TextInsertion::kUnconfirmedRestoreDelay);
  EXPECT_TRUE(waitUntil([&] { return target.last("clipboard: ") == "before"; }))
      << readFile(target.log);
}

}  // namespace
}  // namespace quendrile::desktop
