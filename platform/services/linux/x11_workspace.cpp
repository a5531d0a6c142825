/*
 * Asks an X server which windows are open or active and turns them into application descriptions,
 * using the desktop entry index for identifiers and names. runningApps() and frontmostApp() take
 * the mutex, let connected() open or renew the connection, read window ids from the root window
 * and pass them to windowFacts(). describe() then maps the collected facts to an application after
 * the lock is released, since it needs no X connection. A connection that breaks midway shows up
 * as missing replies, and the next call reconnects.
 */
#include "platform/services/linux/x11_workspace.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "core/unicode/utf8.h"

namespace quendrile::platform {
namespace {

// Replies from xcb are allocated with malloc and belong to the caller, so free() rather than
// delete must release them.
struct ReplyFree {
  void operator()(void* reply) const { std::free(reply); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, ReplyFree>;

// The reply of a property request; none when the window is gone or the request failed.
PropertyReply takeReply(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  // The error is collected and freed here; callers learn of a failure only through the null reply.
  // A window that merely lacks the property still gives a reply, with type none and no value.
  xcb_generic_error_t* error = nullptr;
  PropertyReply reply(xcb_get_property_reply(c, cookie, &error));
  std::free(error);
  return reply;
}

// The 32-bit items of a reply of this type, or nothing.
std::vector<std::uint32_t> items32(const PropertyReply& reply, xcb_atom_t type) {
  // A property can be set by any client with any type and format, so both are checked before the
  // bytes are read as 32-bit numbers.
  if (!reply || reply->type != type || reply->format != 32) return {};
  const int bytes = xcb_get_property_value_length(reply.get());
  if (bytes <= 0) return {};
  const auto* begin = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes: 12 bytes give three items.
  return std::vector<std::uint32_t>(begin, begin + bytes / 4);
}

// A name a window gave itself, made safe to pass on: nothing when too long or when it holds
// control characters; UTF-8 as it is, anything else read as Latin-1.
std::optional<std::string> windowName(std::string_view bytes) {
  // An empty name also gives nothing, so a caller that must tell empty from rejected has to look
  // at the input as well.
  if (bytes.empty() || bytes.size() > X11Workspace::kMaxNameBytes) return std::nullopt;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return std::nullopt;
  }
  if (unicode::is_valid_utf8(bytes)) return std::string(bytes);
  // Latin-1 bytes equal their code points: 0xE9 alone is not valid UTF-8 and becomes U+00E9, the
  // two bytes C3 A9.
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 && byte < 0xA0) return std::nullopt;  // C1 controls
    unicode::append_utf8(out, byte);
  }
  return out;
}

}  // namespace

// Atom numbers are assigned by the running server, so these hold for one connection and are
// fetched again after a reconnect.
struct X11Workspace::Atoms {
  xcb_atom_t activeWindow = 0, clientList = 0, windowType = 0, typeNormal = 0, state = 0,
             skipTaskbar = 0, utf8String = 0, clientListStacking = 0;
  // The EWMH window types; the first of these a window lists decides its kind.
  std::vector<xcb_atom_t> types;
};

// What windowFacts() learned about one window. The other fields mean something only when `exists`
// is true; a missing name was absent, empty or rejected.
struct X11Workspace::WindowFacts {
  bool exists = false;
  std::optional<std::string> instanceName;
  std::optional<std::string> className;
  bool regular = false;
};

namespace {

// Sends the requests for the atoms together and then collects the answers, which costs one round
// trip instead of one per name. Gives null unless every atom was obtained, so users of Atoms need
// not test single fields.
std::unique_ptr<X11Workspace::Atoms> internAtoms(xcb_connection_t* c) {
  static constexpr const char* kTypes[] = {
      "_NET_WM_WINDOW_TYPE_NORMAL",        "_NET_WM_WINDOW_TYPE_DESKTOP",
      "_NET_WM_WINDOW_TYPE_DOCK",          "_NET_WM_WINDOW_TYPE_TOOLBAR",
      "_NET_WM_WINDOW_TYPE_MENU",          "_NET_WM_WINDOW_TYPE_UTILITY",
      "_NET_WM_WINDOW_TYPE_SPLASH",        "_NET_WM_WINDOW_TYPE_DIALOG",
      "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
      "_NET_WM_WINDOW_TYPE_TOOLTIP",       "_NET_WM_WINDOW_TYPE_NOTIFICATION",
      "_NET_WM_WINDOW_TYPE_COMBO",         "_NET_WM_WINDOW_TYPE_DND"};
  // The order is bound to the indices below: these seven names fill atoms[0] to atoms[6], and the
  // window types follow from index 7.
  std::vector<const char*> names = {
      "_NET_ACTIVE_WINDOW",         "_NET_CLIENT_LIST", "_NET_WM_WINDOW_TYPE",      "_NET_WM_STATE",
      "_NET_WM_STATE_SKIP_TASKBAR", "UTF8_STRING",      "_NET_CLIENT_LIST_STACKING"};
  names.insert(names.end(), std::begin(kTypes), std::end(kTypes));
  std::vector<xcb_intern_atom_cookie_t> cookies;
  for (const char* name : names) {
    // The 0 asks the server to create an atom that does not exist yet, so a desktop that never
    // used one of these names does not make the set incomplete.
    cookies.push_back(
        xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::string_view(name).size()), name));
  }
  std::vector<xcb_atom_t> atoms;
  bool complete = true;
  for (const auto cookie : cookies) {
    xcb_generic_error_t* error = nullptr;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, &error);
    std::free(error);
    // The loop goes on after a failure so that the remaining replies are still collected and
    // freed.
    complete = complete && reply && reply->atom != XCB_ATOM_NONE;
    atoms.push_back(reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE});
    std::free(reply);
  }
  if (!complete) return nullptr;
  auto out = std::make_unique<X11Workspace::Atoms>();
  out->activeWindow = atoms[0];
  out->clientList = atoms[1];
  out->windowType = atoms[2];
  out->state = atoms[3];
  out->skipTaskbar = atoms[4];
  out->utf8String = atoms[5];
  out->clientListStacking = atoms[6];
  out->types.assign(atoms.begin() + 7, atoms.end());
  // Relies on _NET_WM_WINDOW_TYPE_NORMAL staying first in kTypes.
  out->typeNormal = out->types.front();
  return out;
}

// The connection and the root window of its default screen; null when the server is away.
xcb_connection_t* open(const std::string& display, std::uint32_t& root) {
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
  // xcb_connect returns a connection object even on failure, so the error state is what tells, and
  // the object must be disconnected in either case.
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return nullptr;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  // The screen number comes from the display name: ":0.1" gives 1 and steps once. The `rem` tests
  // cover a number beyond the screens the server lists.
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem <= 0 || !screens.data) {
    xcb_disconnect(c);
    return nullptr;
  }
  root = screens.data->root;
  return c;
}

}  // namespace

// Keeps "there is a name" apart from "the name is usable": ill-formed UTF-8 gives present = true
// without text.
NameEntry nameEntryOf(const std::optional<std::string>& value) {
  NameEntry entry;
  entry.present = value.has_value();
  if (value && unicode::is_valid_utf8(*value)) entry.text = *value;
  return entry;
}

// Without an index from the caller, the one for this process's environment is used, so `entries`
// can be dereferenced from here on.
X11Workspace::X11Workspace(Options options) : options_(std::move(options)) {
  if (!options_.entries) options_.entries = xdg::DesktopEntryIndex::standard();
}

X11Workspace::~X11Workspace() {
  if (connection_) xcb_disconnect(connection_);
}

std::shared_ptr<X11Workspace> X11Workspace::connect(Options options, std::string* why) {
  std::shared_ptr<X11Workspace> workspace(new X11Workspace(std::move(options)));
  // Declared after `workspace`, so on failure the lock is released before the last reference, and
  // the mutex with it, goes away.
  std::lock_guard lock(workspace->mutex_);
  if (workspace->connected()) return workspace;
  if (why) {
    const std::string& name = workspace->options_.display;
    *why = "no X server answers on " + (name.empty() ? std::string("$DISPLAY") : name);
  }
  return nullptr;
}

// Must be called with mutex_ held, and before connection_, root_ or atoms_ is used. A broken
// connection is closed and opened anew, which also renews the root window and the atoms; after a
// failure connection_ is null and the next call tries again.
bool X11Workspace::connected() {
  if (connection_ && !xcb_connection_has_error(connection_)) return true;
  if (connection_) xcb_disconnect(connection_);
  connection_ = open(options_.display, root_);
  if (!connection_) return false;
  atoms_ = internAtoms(connection_);
  if (!atoms_) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
  }
  return connection_ != nullptr;
}

// Needs mutex_ held and a successful connected(). The result has the size and order of `windows`;
// a window that has gone keeps its place with exists = false.
std::vector<X11Workspace::WindowFacts> X11Workspace::windowFacts(
    const std::vector<std::uint32_t>& windows) {
  xcb_connection_t* c = connection_;
  const Atoms& a = *atoms_;
  // Every request first, then every reply: one round trip for the whole list.
  constexpr std::uint32_t kClassLongs = (2 * kMaxNameBytes + 2 + 3) / 4;
  struct Cookies {
    xcb_get_property_cookie_t wmClass, type, state, transientFor;
  };
  std::vector<Cookies> cookies;
  cookies.reserve(windows.size());
  for (const std::uint32_t w : windows) {
    cookies.push_back(
        {xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_GET_PROPERTY_TYPE_ANY, 0, kClassLongs),
         xcb_get_property(c, 0, w, a.windowType, XCB_ATOM_ATOM, 0, 32),
         xcb_get_property(c, 0, w, a.state, XCB_ATOM_ATOM, 0, 64),
         xcb_get_property(c, 0, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1)});
  }
  std::vector<WindowFacts> facts(windows.size());
  for (std::size_t i = 0; i < windows.size(); ++i) {
    WindowFacts& f = facts[i];
    const PropertyReply wmClass = takeReply(c, cookies[i].wmClass);
    const PropertyReply type = takeReply(c, cookies[i].type);
    const PropertyReply state = takeReply(c, cookies[i].state);
    const PropertyReply transientFor = takeReply(c, cookies[i].transientFor);
    // The four replies are taken before this test, so skipping a window leaves none of them queued
    // in the connection. One failed request is enough to treat the window as gone.
    f.exists = wmClass && type && state && transientFor;
    if (!f.exists) continue;

    // WM_CLASS: the instance name and the class name, each ended by a zero byte. A value cut
    // short by the length limit names nothing.
    if ((wmClass->type == XCB_ATOM_STRING || wmClass->type == a.utf8String) &&
        wmClass->format == 8 && wmClass->bytes_after == 0) {
      const std::string_view value(
          static_cast<const char*>(xcb_get_property_value(wmClass.get())),
          static_cast<std::size_t>(std::max(0, xcb_get_property_value_length(wmClass.get()))));
      // For "term\0Term\0" the first zero is at 4, giving the instance "term" and the class
      // "Term". Without a zero byte the whole value is the instance and the class is empty.
      const std::size_t zero = value.find('\0');
      const std::string_view instance = value.substr(0, zero);
      const std::string_view rest =
          zero == std::string_view::npos ? std::string_view() : value.substr(zero + 1);
      const std::string_view className = rest.substr(0, rest.find('\0'));
      f.instanceName = windowName(instance);
      f.className = windowName(className);
      // One part that cannot be a name makes the whole value suspect.
      if ((!instance.empty() && !f.instanceName) || (!className.empty() && !f.className)) {
        // An empty part is no reason to come here: "\0Term\0" keeps its class and just has no
        // instance name.
        f.instanceName.reset();
        f.className.reset();
      }
    }

    // An ordinary window: its first known type is normal (no type at all counts as normal
    // unless it is transient for another window) and it is not kept off the task bar.
    bool normal = items32(transientFor, XCB_ATOM_WINDOW).empty();
    for (const std::uint32_t t : items32(type, XCB_ATOM_ATOM)) {
      // Types outside the known list are passed over: an unknown type followed by a dialog type
      // makes the window not normal. If none is known, the transient test above stands.
      if (std::find(a.types.begin(), a.types.end(), t) == a.types.end()) continue;
      normal = t == a.typeNormal;
      break;
    }
    const auto states = items32(state, XCB_ATOM_ATOM);
    const bool skipped = std::find(states.begin(), states.end(), a.skipTaskbar) != states.end();
    f.regular = normal && !skipped;
  }
  return facts;
}

// Tries an installed entry first, then this program's own id, then the raw class and instance
// names. It reads only its argument and options_, so it runs without the lock, and the folder
// reading an index lookup may trigger does not hold up X requests.
RunningApp X11Workspace::describe(const WindowFacts& window) {
  RunningApp app;
  app.regular = window.regular;
  const std::string instance = window.instanceName.value_or("");
  const std::string className = window.className.value_or("");
  if (auto entry = options_.entries->forWindowClass(instance, className)) {
    app.appId = entry->appId;
    // A name that is empty or not valid UTF-8 is left out, while the identifier still counts.
    if (const NameEntry name = nameEntryOf(entry->localisedName);
        name.text && !name.text->empty()) {
      app.name = name.text;
    }
  } else if (!options_.ownAppId.empty() && (xdg::asciiLower(className) == options_.ownAppId ||
                                            xdg::asciiLower(instance) == options_.ownAppId)) {
    app.appId = options_.ownAppId;
  } else if (!className.empty()) {
    app.appId = className;
  } else if (!instance.empty()) {
    app.appId = instance;
  }
  return app;
}

std::optional<std::string> X11Workspace::ownAppId() {
  if (options_.ownAppId.empty()) return std::nullopt;
  return options_.ownAppId;
}

std::vector<RunningApp> X11Workspace::runningApps() {
  std::vector<WindowFacts> facts;
  {
    std::lock_guard lock(mutex_);
    if (!connected()) return {};
    // The stacking order, topmost first, so that the application under this one comes before
    // the others; the order of mapping where the window manager keeps no stacking list.
    const auto stackingCookie = xcb_get_property(connection_, 0, root_, atoms_->clientListStacking,
                                                 XCB_ATOM_WINDOW, 0, kMaxClients);
    // Sent before the stacking reply is awaited, so the fallback costs no extra round trip; its
    // reply is collected even when it is not needed.
    const auto listCookie = xcb_get_property(connection_, 0, root_, atoms_->clientList,
                                             XCB_ATOM_WINDOW, 0, kMaxClients);
    std::vector<std::uint32_t> windows =
        items32(takeReply(connection_, stackingCookie), XCB_ATOM_WINDOW);
    const PropertyReply list = takeReply(connection_, listCookie);
    if (windows.empty()) {
      windows = items32(list, XCB_ATOM_WINDOW);
    } else {
      // The stacking list runs from bottom to top: windows A1, B, A2 become A2, B, A1, and the
      // applications come out as A, then B.
      std::reverse(windows.begin(), windows.end());
    }
    facts = windowFacts(windows);
  }
  // One entry per application, at the place of its first window; it is ordinary when any of
  // its windows is.
  std::vector<RunningApp> apps;
  for (const WindowFacts& window : facts) {
    if (!window.exists) continue;  // closed since the list was read
    RunningApp app = describe(window);
    // Windows without a usable class or instance name compare equal here and share one entry.
    auto same = std::find_if(apps.begin(), apps.end(),
                             [&](const RunningApp& seen) { return seen.appId == app.appId; });
    if (same == apps.end()) {
      apps.push_back(std::move(app));
    } else {
      // A dialog on top of its main window is met first and may not be regular; the main window
      // found later makes the application regular.
      same->regular = same->regular || app.regular;
    }
  }
  return apps;
}

std::optional<RunningApp> X11Workspace::frontmostApp() {
  std::vector<WindowFacts> facts;
  {
    std::lock_guard lock(mutex_);
    if (!connected()) return std::nullopt;
    const PropertyReply active = takeReply(
        connection_,
        xcb_get_property(connection_, 0, root_, atoms_->activeWindow, XCB_ATOM_WINDOW, 0, 1));
    const auto windows = items32(active, XCB_ATOM_WINDOW);
    // The property can be missing, or hold the null window when no window is active. Returning
    // here also guarantees that facts.front() below has an element.
    if (windows.empty() || windows.front() == XCB_WINDOW_NONE) return std::nullopt;
    facts = windowFacts(windows);
  }
  // The active window can close between the two requests; that counts as no front application.
  if (!facts.front().exists) return std::nullopt;
  return describe(facts.front());
}

// Asks the index alone, so it works without an X connection. The identifier is compared
// case-sensitively, unlike in the window class lookup.
bool X11Workspace::isInstalled(const std::string& appId) {
  return options_.entries->find(appId).has_value();
}

// The name in the user's language where the entry has one, otherwise the untranslated Name; an
// identifier the index does not know gives a default NameEntry.
NameEntry X11Workspace::displayName(const std::string& appId) {
  const auto entry = options_.entries->find(appId);
  return entry ? nameEntryOf(entry->localisedName) : NameEntry{};
}

// Reads the untranslated Name whatever the locale, so its result can differ from displayName() for
// the same identifier.
NameEntry X11Workspace::plainName(const std::string& appId) {
  const auto entry = options_.entries->find(appId);
  return entry ? nameEntryOf(entry->name) : NameEntry{};
}

}  // namespace quendrile::platform
