// The running applications of an X11 desktop as an EWMH window manager publishes them (the
// active window, the client list in stacking order, topmost first), named through the
// installed desktop entries.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/front_app.h"
#include "platform/services/linux/desktop_entry_index.h"

struct xcb_connection_t;

namespace quendrile::platform {

// A window's application is identified by the desktop entry its WM_CLASS leads to (see
// DesktopEntryIndex::forWindowClass), else by a WM_CLASS naming this application itself, else
// by the WM_CLASS class name as it is. Windows are read defensively: names longer than
// kMaxNameBytes or holding control characters identify nothing, names that are not UTF-8 are
// read as Latin-1 (the ICCCM's STRING), and a window that vanished is skipped. Every call may
// come from any thread; one connection of its own serves them in turn.
class X11Workspace final : public Workspace {
 public:
  struct Options {
    std::string display;  // empty: $DISPLAY
    // This application's identifier; its desktop entry is "<ownAppId>.desktop".
    std::string ownAppId = "quendrile";
    // The installed applications; null: the standard folders of this process's environment.
    std::shared_ptr<xdg::DesktopEntryIndex> entries;
  };

  // Null, with the reason in `why`, when no X server answers on the display.
  static std::shared_ptr<X11Workspace> connect(Options options, std::string* why = nullptr);
  ~X11Workspace() override;
  X11Workspace(const X11Workspace&) = delete;
  X11Workspace& operator=(const X11Workspace&) = delete;

  std::optional<std::string> ownAppId() override;
  std::vector<RunningApp> runningApps() override;
  std::optional<RunningApp> frontmostApp() override;
  bool isInstalled(const std::string& appId) override;
  NameEntry displayName(const std::string& appId) override;
  NameEntry plainName(const std::string& appId) override;

  static constexpr std::size_t kMaxNameBytes = 256;
  static constexpr std::uint32_t kMaxClients = 4096;

  struct Atoms;
  struct WindowFacts;

 private:
  explicit X11Workspace(Options options);
  bool connected();  // with mutex_ held: (re)connects when the connection broke
  std::vector<WindowFacts> windowFacts(const std::vector<std::uint32_t>& windows);
  RunningApp describe(const WindowFacts& window);

  Options options_;
  std::mutex mutex_;
  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
  std::unique_ptr<Atoms> atoms_;
};

// How a desktop entry's name reads as a name entry: absent, a text, or bytes that are not one.
NameEntry nameEntryOf(const std::optional<std::string>& value);

}  // namespace quendrile::platform
