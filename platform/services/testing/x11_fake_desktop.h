// A test's own client of an X server playing the applications (windows with WM_CLASS and
// EWMH properties) and the window manager (the root's client list and active window).
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quendrile::platform::testing {

class X11FakeDesktop {
 public:
  // Connects to `display`; a failed connection fails the calling test.
  explicit X11FakeDesktop(const std::string& display);
  ~X11FakeDesktop();
  X11FakeDesktop(const X11FakeDesktop&) = delete;
  X11FakeDesktop& operator=(const X11FakeDesktop&) = delete;

  xcb_atom_t atom(const std::string& name);
  // A new window with WM_CLASS as given (nothing when empty: "instance\0Class\0"), and the
  // named atoms as its _NET_WM_WINDOW_TYPE and _NET_WM_STATE when given.
  xcb_window_t window(const std::string& wmClass, const std::vector<std::string>& types = {},
                      const std::vector<std::string>& states = {});
  // Sets any property from raw bytes (a multiple of format / 8 of them).
  void set(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
           const std::string& bytes);
  // The root's _NET_CLIENT_LIST and _NET_ACTIVE_WINDOW, as a window manager keeps them.
  void clientList(const std::vector<xcb_window_t>& windows);
  // The root's _NET_CLIENT_LIST_STACKING, bottom first; empty removes it.
  void stackingList(const std::vector<xcb_window_t>& windows);
  void active(xcb_window_t window);
  void destroy(xcb_window_t window);
  // Waits until the server has carried out every request so far.
  void sync();
  xcb_window_t root() const { return root_; }

 private:
  void setAtoms(xcb_window_t window, const std::string& property,
                const std::vector<std::string>& names);

  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
};

}  // namespace quendrile::platform::testing
