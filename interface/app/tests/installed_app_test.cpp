// The installed application on a test X server: the build installed into a temporary prefix,
// started with a temporary home (the test's tiny speech model already in place, so nothing is
// downloaded), loads its interface library, opens its database, shows its first screen, and
// ends on SIGTERM and through the menu's Quit shortcut, also with files in its data folder that
// break every bound; its recogniser runs on the CPU backend installed beside it. A picture of the
// first screen is kept under the build tree's renders/app/
// for people to look at.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Quendrile/dictation/engines/model_catalog.h"
#include "Quendrile/dictation/engines/tests/fixtures.h"
#include "platform/desktop/linux/x11_connection.h"
#include "platform/desktop/testing/window_manager.h"
#include "platform/desktop/testing/xtest_keyboard.h"
#include "platform/desktop/testing/xvfb_test.h"
#include "platform/testing/child_process.h"
// The X headers come last: their macros clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace quendrile::app {
namespace {

using platform::testing::ChildProcess;
using platform::testing::readFile;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The whole screen as an image.
QImage grabScreen(Display* display) {
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage* image =
      XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return {};
  QImage picture(attributes.width, attributes.height, QImage::Format_RGB32);
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      picture.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y)) | 0xFF000000u);
    }
  }
  XDestroyImage(image);
  return picture;
}

class InstalledApp : public platform::testing::XvfbTest<InstalledApp> {
 public:
  static constexpr const char* displayName = "installed-app";

  static void SetUpTestSuite() {
    XvfbTest::SetUpTestSuite();
    prefix = new fs::path(platform::testing::testFolder("installed-app-prefix"));
    fs::remove_all(*prefix);
    ChildProcess install(
        {QUENDRILE_CMAKE, "--install", QUENDRILE_BUILD_DIR, "--prefix", prefix->string()}, {},
        (prefix->parent_path() / "installed-app-install.log").string());
    installed = install.wait(300s) == std::optional<int>(0);
  }
  static void TearDownTestSuite() {
    if (prefix) fs::remove_all(*prefix);
    delete prefix;
    prefix = nullptr;
    XvfbTest::TearDownTestSuite();
  }

 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(installed) << readFile(prefix->parent_path() / "installed-app-install.log");
    folder = xvfb->folder() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    home = folder / "home";
    fs::create_directories(home / ".config");
    char pattern[] = "/tmp/quendrile-app-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    tmp = pattern;
    // Under /tmp, so that the single-instance socket's path fits a local address wherever
    // the build tree lives.
    runtime = tmp / "run";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    // The model the application looks for, so that it starts no download.
    const fs::path model = dictation::fixtures::whisperModel(
        "installed-app", {"--mode", "scripted", "--lang", "en", "--text", "hello"});
    const fs::path placed = home / ".quendrile" / "models" / dictation::ModelCatalog::model().file;
    fs::create_directories(placed.parent_path());
    fs::copy_file(model, placed, fs::copy_options::overwrite_existing);
  }

  void TearDown() override {
    if (!tmp.empty()) fs::remove_all(tmp);
  }

  // `debug`: with QUENDRILE_DEBUG set, so that the log tells what the recogniser runs on.
  std::unique_ptr<ChildProcess> start(bool debug = false) {
    std::vector<std::string> env = xvfb->clientEnvironment();
    if (debug) env.push_back("QUENDRILE_DEBUG=1");
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
    env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    env.push_back("TMPDIR=" + tmp.string());
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("QUENDRILE_INTERFACE_LIBRARY=");  // the installed library, not an override
    env.push_back("PULSE_SERVER=unix:/nonexistent/quendrile-pulse");
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/quendrile-bus");
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{(*prefix / "bin" / "quendrile").string()}, env,
        (folder / "app.log").string());
  }

  std::string log() const { return readFile(folder / "app.log"); }

  // The screen the interface shows once it has booted and loaded.
  std::string firstScreen() {
    std::string screen;
    platform::testing::waitUntil(
        [&] {
          const std::string text = log();
          for (const char* name :
               {"onboarding", "firstSentence", "shell", "bootError", "loadFailed"}) {
            if (text.find(std::string("[quendrile] screen: ") + name + "\n") != std::string::npos) {
              screen = name;
              return true;
            }
          }
          return false;
        },
        90s);
    return screen;
  }

  static inline fs::path* prefix = nullptr;
  static inline bool installed = false;
  fs::path folder;
  fs::path home;
  fs::path tmp;
  fs::path runtime;
};

TEST_F(InstalledApp, ShowsItsFirstScreenOverItsDatabaseAndEndsOnSigterm) {
  auto app = start();
  const std::string screen = firstScreen();
  ASSERT_TRUE(screen == "onboarding" || screen == "firstSentence" || screen == "shell")
      << screen << "\n"
      << log();
  EXPECT_TRUE(fs::exists(home / ".quendrile" / "quendrile.db"));
  // No download started: the model folder holds only the placed model.
  std::vector<std::string> models;
  for (const auto& entry : fs::directory_iterator(home / ".quendrile" / "models")) {
    models.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(models, std::vector<std::string>{dictation::ModelCatalog::model().file});

  auto display = platform::x11::openDisplay(xvfb->name());
  ASSERT_TRUE(platform::testing::waitUntil(
      [&] { return platform::testing::viewableTopLevel(display.get(), "Quendrile") != 0; }, 30s));
  std::this_thread::sleep_for(1500ms);  // the first frame is painted
  const QImage picture = grabScreen(display.get());
  ASSERT_FALSE(picture.isNull());
  const fs::path png = platform::testing::renderPath("app/installed-first-screen.png");
  ASSERT_TRUE(picture.save(QString::fromStdString(png.string())));

  ASSERT_EQ(::kill(app->pid(), SIGTERM), 0);
  EXPECT_EQ(app->wait(30s), std::optional<int>(0)) << log();
  // The interface closed its database on the way out: the write-ahead log is folded back in.
  EXPECT_FALSE(fs::exists(home / ".quendrile" / "quendrile.db-wal"));
}

// whisper.cpp runs on the CPU backend module for this processor, loaded from the prefix's
// lib/quendrile where the build installed its modules (every variant, or the one for this
// processor).
TEST_F(InstalledApp, RecognisesOnTheCpuBackendInstalledBesideIt) {
  auto app = start(true);
  ASSERT_FALSE(firstScreen().empty()) << log();
  const std::string runsOn = "[quendrile] whisper runs on ";
  ASSERT_TRUE(
      platform::testing::waitUntil([&] { return log().find(runsOn) != std::string::npos; }, 90s))
      << log();
  const std::string text = log();
  const std::size_t at = text.find(runsOn) + runsOn.size();
  const fs::path module = text.substr(at, text.find(' ', at) - at);
  // The folder as the dynamic loader found it: bin/../lib/quendrile.
  EXPECT_EQ(module.parent_path().lexically_normal(), *prefix / "lib" / "quendrile") << module;
  EXPECT_TRUE(module.filename().string().starts_with("libggml-cpu")) << module;
  ASSERT_EQ(::kill(app->pid(), SIGTERM), 0);
  EXPECT_EQ(app->wait(30s), std::optional<int>(0)) << log();
}

TEST_F(InstalledApp, QuitsThroughTheMenusQuitShortcut) {
  auto app = start();
  ASSERT_FALSE(firstScreen().empty()) << log();
  auto display = platform::x11::openDisplay(xvfb->name());
  Window window = 0;
  ASSERT_TRUE(platform::testing::waitUntil(
      [&] {
        return (window = platform::testing::viewableTopLevel(display.get(), "Quendrile")) != 0;
      },
      30s));
  ASSERT_TRUE(platform::testing::waitUntil(
      [&] { return platform::testing::giveInputFocus(display.get(), window); }, 10s));
  platform::testing::XTestKeyboard keyboard(xvfb->name());
  ASSERT_TRUE(keyboard.connected());
  keyboard.tap({XK_Control_L, XK_q});
  keyboard.sync();
  EXPECT_EQ(app->wait(30s), std::optional<int>(0)) << log();
  EXPECT_FALSE(fs::exists(home / ".quendrile" / "quendrile.db-wal"));
}

// Files in the data folder that break every bound: a recording whose session file nests 32,000
// levels in 64,000 bytes, a pipe in the marks file's place (nothing ever writes to it), an
// account session file as deep. The application starts, shows its first screen, leaves the
// files as they were and ends on SIGTERM.
TEST_F(InstalledApp, StartsPastHostileFilesInItsDataFolder) {
  const fs::path data = home / ".quendrile";
  const std::string deep = std::string(32000, '[') + std::string(32000, ']');
  fs::create_directories(data / "recordings" / "rec-deep");
  std::ofstream(data / "recordings" / "rec-deep" / "session.json") << deep;
  std::ofstream(data / "session.json") << deep;
  ASSERT_EQ(::mkfifo((data / "marks.json").c_str(), 0600), 0);

  auto app = start();
  const std::string screen = firstScreen();
  ASSERT_TRUE(screen == "onboarding" || screen == "firstSentence" || screen == "shell")
      << screen << "\n"
      << log();
  // The files are left as they were.
  EXPECT_TRUE(fs::is_fifo(data / "marks.json"));
  EXPECT_EQ(platform::testing::readFile(data / "recordings" / "rec-deep" / "session.json"), deep);
  ASSERT_EQ(::kill(app->pid(), SIGTERM), 0);
  EXPECT_EQ(app->wait(30s), std::optional<int>(0)) << log();
}

}  // namespace
}  // namespace quendrile::app
