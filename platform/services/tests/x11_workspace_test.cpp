/*
 * Runs the X11 workspace against a real X server (Xvfb) on which a fake desktop plays applications
 * and window manager. A test creates windows with chosen class and type properties, publishes the
 * client list, stacking order and active window, and then asks the workspace directly or through
 * WorkspaceFrontApp. Desktop entry files written for each test link window classes to application
 * identifiers and names. The last tests cover connecting by display name, an unreachable display
 * and a server that goes away.
 */
#include "platform/services/linux/x11_workspace.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/testing/xvfb_test.h"
#include "platform/services/linux/x11_front_app.h"
#include "platform/services/testing/x11_fake_desktop.h"
#include "platform/testing/fixture_gate.h"

namespace quendrile::platform {
namespace {
namespace fs = std::filesystem;
using namespace std::string_literals;

// Gives each test a fake desktop, a folder of desktop entries, and a workspace and front provider
// connected to the same display.
class X11WorkspaceTest : public testing::XvfbTest<X11WorkspaceTest> {
 public:
  static constexpr const char* displayName = "front-app";

 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    // The base may skip or fail, and that only returns from its own SetUp. Without this check the
    // lines below would go on to use a server that may not be there.
    if (IsSkipped() || HasFatalFailure()) return;
    desktop = std::make_unique<testing::X11FakeDesktop>(xvfb->name());
    // Named after the running test, so entries of different tests do not mix.
    apps = xvfb->folder() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(apps);
    // The entries are written before the index is created on their folder, so the index finds them
    // whenever it reads. The identifier is the file name without .desktop, while StartupWMClass is
    // what a window's class is matched with.
    entry("org.example.Editor",
          "Name=Editor\nName[de]=Bearbeiter\nStartupWMClass=example-editor\n");
    entry("terminal", "Name=Terminal\nStartupWMClass=Term\n");
    entry("quendrile", "Name=Quendrile\nStartupWMClass=quendrile\n");
    // The byte 0xe9 alone is not valid UTF-8, which makes this an entry that exists but has no
    // usable name.
    entry("broken-name", "Name=Caf\xe9\nStartupWMClass=Broken\n");
    // The index knows only this test's folder and the locale de, so neither the installed
    // applications nor the locale of the machine affects the results.
    workspace =
        X11Workspace::connect({xvfb->name(), "quendrile",
                               std::make_shared<xdg::DesktopEntryIndex>(
                                   std::vector<fs::path>{apps}, std::vector<std::string>{"de"})});
    ASSERT_TRUE(workspace);
    front = std::make_shared<WorkspaceFrontApp>(workspace);
  }
  // Released from the user down to what it uses: the provider shares the workspace, and both look
  // at what the desktop set up. GoogleTest calls this after a skipped SetUp too, when the pointers
  // are still null and reset does nothing.
  void TearDown() override {
    front.reset();
    workspace.reset();
    desktop.reset();
  }

  void entry(const std::string& id, const std::string& keys) {
    // The stream is a temporary that ends with this statement, so the file is flushed and closed
    // before anything reads it.
    std::ofstream(apps / (id + ".desktop")) << "[Desktop Entry]\nType=Application\nExec=x\n"
                                            << keys;
  }

  // Flattens the running list into strings, in its order, so that one comparison covers order,
  // identifier and regularity.
  std::vector<std::string> runningIds() {
    std::vector<std::string> ids;
    for (const RunningApp& app : workspace->runningApps()) {
      ids.push_back(app.appId.value_or("(none)") + (app.regular ? "" : " (not regular)"));
    }
    return ids;
  }

  std::unique_ptr<testing::X11FakeDesktop> desktop;
  fs::path apps;
  std::shared_ptr<X11Workspace> workspace;
  std::shared_ptr<WorkspaceFrontApp> front;
};

TEST_F(X11WorkspaceTest, TheActiveWindowsApplicationIsInFront) {
  // WM_CLASS holds the instance and the class, each ended by a zero byte. The s suffix keeps those
  // bytes: this literal has 22, while a plain C string would end after editor. The class
  // example-editor equals the entry's StartupWMClass and so leads to org.example.Editor.
  const auto editor = desktop->window("editor\0example-editor\0"s);
  const auto own = desktop->window("quendrile\0Quendrile\0"s);
  const auto xterm = desktop->window("xterm\0XTerm\0"s);
  desktop->clientList({own, editor, xterm});
  desktop->active(editor);
  EXPECT_EQ(front->frontmost(), "org.example.Editor");
  EXPECT_EQ(front->displayName("org.example.Editor"), "Bearbeiter");
  const auto app = workspace->frontmostApp();
  ASSERT_TRUE(app);
  EXPECT_EQ(app->name, "Bearbeiter");
  EXPECT_TRUE(app->regular);

  // XTerm matches no entry, as the terminal entry asks for Term, so the class name serves as both
  // identifier and display name.
  desktop->active(xterm);
  EXPECT_EQ(front->frontmost(), "XTerm") << "no entry: the class name";
  EXPECT_EQ(front->displayName("XTerm"), "XTerm");
  EXPECT_EQ(runningIds(), (std::vector<std::string>{"quendrile", "org.example.Editor", "XTerm"}));
}

// Seven windows give six entries: the two windows of this application merge into one, which stays
// regular although one of them is a dialog.
TEST_F(X11WorkspaceTest, WithThisApplicationInFrontTheNextRegularApplicationStandsIn) {
  const auto own = desktop->window("quendrile\0Quendrile\0"s);
  const auto ownDialog = desktop->window("quendrile\0Quendrile\0"s, {"_NET_WM_WINDOW_TYPE_DIALOG"});
  const auto panel = desktop->window("panel\0Panel\0"s, {"_NET_WM_WINDOW_TYPE_DOCK"});
  // Has no window type at all; the skip-taskbar state alone makes it not regular.
  const auto pager = desktop->window("pager\0Pager\0"s, {}, {"_NET_WM_STATE_SKIP_TASKBAR"});
  // The types are listed in order of preference. The first is not one that decides here, the
  // dialog type does, and the normal type after it no longer counts.
  const auto dialog = desktop->window(
      "dlg\0Dialog\0"s, {"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_DIALOG",
                         "_NET_WM_WINDOW_TYPE_NORMAL"});
  const auto terminal = desktop->window("xterm\0Term\0"s, {"_NET_WM_WINDOW_TYPE_NORMAL"});
  const auto editor = desktop->window("editor\0example-editor\0"s);
  desktop->clientList({own, ownDialog, panel, pager, dialog, terminal, editor});
  desktop->active(ownDialog);
  EXPECT_EQ(front->frontmost(), "terminal");
  EXPECT_EQ(front->displayName("terminal"), "Terminal");
  EXPECT_EQ(runningIds(),
            (std::vector<std::string>{"quendrile", "Panel (not regular)", "Pager (not regular)",
                                      "Dialog (not regular)", "terminal", "org.example.Editor"}));

  // Without an active window the same rule applies.
  xcb_window_t none = XCB_WINDOW_NONE;
  desktop->active(none);
  EXPECT_EQ(front->frontmost(), "terminal");
}

TEST_F(X11WorkspaceTest, WithThisApplicationInFrontTheWindowBelowItStandsIn) {
  const auto editor = desktop->window("editor\0example-editor\0"s);
  const auto terminal = desktop->window("xterm\0Term\0"s, {"_NET_WM_WINDOW_TYPE_NORMAL"});
  const auto own = desktop->window("quendrile\0Quendrile\0"s);
  const auto panel = desktop->window("panel\0Panel\0"s, {"_NET_WM_WINDOW_TYPE_DOCK"});
  // Mapped editor first; the terminal was raised over it, then this application over both.
  desktop->clientList({editor, terminal, own, panel});
  // The stacking list runs from bottom to top, whereas the running list comes out from top to
  // bottom, as the expected identifiers below show.
  desktop->stackingList({editor, terminal, own, panel});
  desktop->active(own);
  EXPECT_EQ(front->frontmost(), "terminal");
  EXPECT_EQ(runningIds(), (std::vector<std::string>{"Panel (not regular)", "quendrile", "terminal",
                                                    "org.example.Editor"}));
  desktop->stackingList({terminal, editor, own, panel});  // the editor raised
  EXPECT_EQ(front->frontmost(), "org.example.Editor");
  // A window manager without a stacking list: the order of mapping.
  desktop->stackingList({});
  // With no stacking order, the client list is read from its front: the editor was mapped first
  // and wins, although the terminal came first in an earlier stacking.
  EXPECT_EQ(front->frontmost(), "org.example.Editor");
  desktop->stackingList({editor, own, terminal});
  desktop->active(own);
  EXPECT_EQ(front->frontmost(), "terminal") << "the terminal above this application";
  desktop->stackingList({});
}

// The lists may still name a window that no longer exists, since they are published apart from the
// windows themselves. Such ids must drop out without spoiling the rest.
TEST_F(X11WorkspaceTest, WindowsThatVanishedAreSkipped) {
  const auto gone = desktop->window("editor\0example-editor\0"s);
  const auto terminal = desktop->window("xterm\0Term\0"s);
  desktop->clientList({gone, terminal});
  desktop->active(gone);
  desktop->destroy(gone);
  // The active window is gone, so there is no front application; the provider then takes the first
  // regular one from the list.
  EXPECT_FALSE(workspace->frontmostApp());
  EXPECT_EQ(front->frontmost(), "terminal");
  EXPECT_EQ(runningIds(), (std::vector<std::string>{"terminal"}));
  // Ids that never were windows.
  desktop->clientList({0x7fffff, 0, terminal});
  // An active id that belongs to no window is handled like none at all.
  desktop->active(0x7fffff);
  EXPECT_EQ(front->frontmost(), "terminal");
}

// Of the twelve windows, seven yield no usable class and share the single (none) entry at the
// place of the first; the other five keep a name each.
TEST_F(X11WorkspaceTest, HostileWindowPropertiesNameNothingAndBreakNothing) {
  const auto huge = desktop->window("x\0"s + std::string(100000, 'A') + "\0"s);
  // Exactly at the limit, so the name is kept whole; the next window is one byte longer and gets
  // no name, not a shortened one.
  const auto longest =
      desktop->window("x\0"s + std::string(X11Workspace::kMaxNameBytes, 'B') + "\0"s);
  const auto tooLong =
      desktop->window("x\0"s + std::string(X11Workspace::kMaxNameBytes + 1, 'C') + "\0"s);
  // A missing final zero byte is tolerated: what follows the instance is taken as the class.
  const auto unterminated = desktop->window("inst\0Unterminated"s);
  // Only an instance and no class, so the instance serves as the name.
  const auto instanceOnly = desktop->window("solo"s);
  // The class is read as Latin-1: byte 0xe9 becomes U+00E9 and is expected back in UTF-8. The name
  // of a desktop entry, by contrast, must already be UTF-8.
  const auto latin1 = desktop->window("caf\0Caf\xe9\0"s);
  const auto control = desktop->window("ctl\0Bad\nName\0"s);
  // In Latin-1 the byte 0x85 is a control character too, so this name is refused like the one with
  // the newline.
  const auto c1 = desktop->window("ctl\0Bad\x85Name\0"s);
  const auto noClass = desktop->window("");
  const auto wrongFormat = desktop->window("");
  // The type is right, but the items are 32 bits wide and not bytes, so the property does not
  // count as text.
  desktop->set(wrongFormat, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 32, "abcdWXYZ");
  const auto wrongType = desktop->window("");
  desktop->set(wrongType, XCB_ATOM_WM_CLASS, XCB_ATOM_INTEGER, 8, "int\0Int\0"s);
  const auto badTypes = desktop->window("bt\0BadTypes\0"s);
  // A window type that is a string and not a list of atoms is disregarded, and the window counts
  // as regular.
  desktop->set(badTypes, desktop->atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_STRING, 8, "normal");
  desktop->clientList({huge, longest, tooLong, unterminated, instanceOnly, latin1, control, c1,
                       noClass, wrongFormat, wrongType, badTypes});
  desktop->active(huge);

  EXPECT_EQ(runningIds(),
            (std::vector<std::string>{"(none)", std::string(X11Workspace::kMaxNameBytes, 'B'),
                                      "Unterminated", "solo", "Caf\u00e9", "BadTypes"}));
  EXPECT_EQ(front->frontmost(), "") << "the first regular application has no identifier";
  desktop->active(latin1);
  EXPECT_EQ(front->frontmost(), "Caf\u00e9");

  // A root list of the wrong type lists nothing; an active window of the wrong format is none.
  desktop->set(desktop->root(), desktop->atom("_NET_CLIENT_LIST"), XCB_ATOM_CARDINAL, 32,
               std::string(reinterpret_cast<const char*>(&latin1), 4));
  desktop->set(desktop->root(), desktop->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 8, "abcd");
  // The workspace asks over its own connection, and X keeps requests in order only within one
  // connection. The properties must have reached the server before the questions below.
  desktop->sync();
  EXPECT_TRUE(workspace->runningApps().empty());
  EXPECT_FALSE(workspace->frontmostApp());
  EXPECT_EQ(front->frontmost(), "");
}

TEST_F(X11WorkspaceTest, NamesComeFromTheDesktopEntries) {
  EXPECT_EQ(workspace->ownAppId(), "quendrile");
  EXPECT_TRUE(workspace->isInstalled("terminal"));
  // Identifiers are entry names, not window classes, and are given without the .desktop ending.
  EXPECT_FALSE(workspace->isInstalled("XTerm"));
  EXPECT_FALSE(workspace->isInstalled("terminal.desktop"));
  // displayName follows the locale de, while plainName reads the unlocalised key and gives Editor.
  const NameEntry localised = workspace->displayName("org.example.Editor");
  EXPECT_TRUE(localised.present);
  EXPECT_EQ(localised.text, "Bearbeiter");
  EXPECT_EQ(workspace->plainName("org.example.Editor").text, "Editor");
  // A name that is not UTF-8 is present but no text; the identifier stands in.
  const NameEntry broken = workspace->displayName("broken-name");
  EXPECT_TRUE(broken.present);
  EXPECT_FALSE(broken.text);
  EXPECT_EQ(front->displayName("broken-name"), "broken-name");
  const auto window = desktop->window("b\0Broken\0"s);
  desktop->clientList({window});
  desktop->active(window);
  EXPECT_EQ(front->frontmost(), "broken-name");
  // The window is still identified through its entry; only the name is missing, and the provider
  // shows the identifier in its place.
  EXPECT_EQ(workspace->frontmostApp()->name, std::nullopt);
  EXPECT_FALSE(workspace->displayName("absent").present);
}

// Four threads put fifty rounds of questions each to one provider, and so to one shared workspace
// and its connection.
TEST_F(X11WorkspaceTest, AnyThreadMayAsk) {
  const auto editor = desktop->window("editor\0example-editor\0"s);
  const auto terminal = desktop->window("xterm\0Term\0"s);
  desktop->clientList({editor, terminal});
  desktop->active(terminal);
  std::vector<std::thread> threads;
  // Sized before the threads start and never resized, so each thread can write its own slot
  // without a lock.
  std::vector<std::string> answers(4);
  for (std::size_t t = 0; t < answers.size(); ++t) {
    // The index is captured by value because the loop changes it while the threads run; everything
    // else is shared by reference and outlives them thanks to the joins.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        const std::string id = front->frontmost();
        if (id != "terminal") answers[t] = id;
        // Mixes name lookups with the window queries, so the two kinds of question overlap between
        // threads.
        front->displayName("org.example.Editor");
      }
      if (answers[t].empty()) answers[t] = "terminal";
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(answers, std::vector<std::string>(4, "terminal"));
}

TEST_F(X11WorkspaceTest, TheConnectedProviderAnswersForItsDisplay) {
  const auto window = desktop->window("qftest\0QfTestClass\0"s);
  desktop->clientList({window});
  desktop->active(window);
  std::vector<std::string> log;
  // This provider is not handed the test's entry folder, and the window's class has to come back
  // as its own identifier.
  const auto connected =
      connectX11FrontApp(xvfb->name(), [&](std::string_view line) { log.emplace_back(line); });
  ASSERT_TRUE(connected);
  EXPECT_EQ(connected->frontmost(), "QfTestClass");
  EXPECT_TRUE(log.empty());

  // Without a display the result is null, and exactly one line that names the display goes to the
  // log. The log was empty until here, so the count below covers this call alone.
  EXPECT_FALSE(connectX11FrontApp(":9999", [&](std::string_view line) { log.emplace_back(line); }));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(":9999"), std::string::npos) << log[0];
}

TEST(X11WorkspaceServer, AnswersNothingWithoutAServer) {
  std::string why;
  // The failure text goes to the optional second argument; the connection made further down leaves
  // it out. A null entry index is accepted in both.
  EXPECT_FALSE(X11Workspace::connect({":9999", "quendrile", nullptr}, &why));
  EXPECT_NE(why.find(":9999"), std::string::npos) << why;

  // A server of its own and not the one of the fixture above, because this test shuts it down
  // halfway.
  auto server = std::make_unique<testing::XvfbDisplay>(testing::testFolder("front-app-gone"));
  QUENDRILE_REQUIRE_FIXTURE(server->ready(), server->why());
  auto workspace = X11Workspace::connect({server->name(), "quendrile", nullptr});
  ASSERT_TRUE(workspace);
  WorkspaceFrontApp front(workspace);
  // Nothing has opened a window on this new server, so the answer is empty while the connection
  // still works.
  EXPECT_EQ(front.frontmost(), "");
  server.reset();  // the server goes away under the open connection
  // With the connection broken, the same questions must return and give empty answers, without
  // hanging or ending the process.
  EXPECT_EQ(front.frontmost(), "");
  EXPECT_TRUE(workspace->runningApps().empty());
  EXPECT_FALSE(workspace->frontmostApp());
}

}  // namespace
}  // namespace quendrile::platform
