#include "platform/services/testing/x11_fake_desktop.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quendrile::platform::testing {

X11FakeDesktop::X11FakeDesktop(const std::string& display) {
  int screen = 0;
  c_ = xcb_connect(display.c_str(), &screen);
  if (xcb_connection_has_error(c_)) {
    ADD_FAILURE() << "no X server on " << display;
    return;
  }
  root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
}

X11FakeDesktop::~X11FakeDesktop() { xcb_disconnect(c_); }

xcb_atom_t X11FakeDesktop::atom(const std::string& name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

xcb_window_t X11FakeDesktop::window(const std::string& wmClass,
                                    const std::vector<std::string>& types,
                                    const std::vector<std::string>& states) {
  const xcb_window_t w = xcb_generate_id(c_);
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 100, 100, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  if (!wmClass.empty()) set(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, wmClass);
  setAtoms(w, "_NET_WM_WINDOW_TYPE", types);
  setAtoms(w, "_NET_WM_STATE", states);
  return w;
}

void X11FakeDesktop::set(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
                         const std::string& bytes) {
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, property, type, format,
                      static_cast<std::uint32_t>(bytes.size() / (format / 8)), bytes.data());
}

void X11FakeDesktop::setAtoms(xcb_window_t w, const std::string& property,
                              const std::vector<std::string>& names) {
  if (names.empty()) return;
  std::vector<xcb_atom_t> atoms;
  for (const auto& name : names) atoms.push_back(atom(name));
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom(property), XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(atoms.size()), atoms.data());
}

void X11FakeDesktop::clientList(const std::vector<xcb_window_t>& windows) {
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW,
                      32, static_cast<std::uint32_t>(windows.size()), windows.data());
  sync();
}

void X11FakeDesktop::stackingList(const std::vector<xcb_window_t>& windows) {
  if (windows.empty()) {
    xcb_delete_property(c_, root_, atom("_NET_CLIENT_LIST_STACKING"));
  } else {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_CLIENT_LIST_STACKING"),
                        XCB_ATOM_WINDOW, 32, static_cast<std::uint32_t>(windows.size()),
                        windows.data());
  }
  sync();
}

void X11FakeDesktop::active(xcb_window_t w) {
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW,
                      32, 1, &w);
  sync();
}

void X11FakeDesktop::destroy(xcb_window_t w) {
  xcb_destroy_window(c_, w);
  sync();
}

void X11FakeDesktop::sync() {
  std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

}  // namespace quendrile::platform::testing
