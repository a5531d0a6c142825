#include "platform/desktop/linux/x11_clipboard.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <set>

#include "platform/desktop/linux/x11_event_thread.h"

namespace quendrile::platform {

struct X11Clipboard::Impl {
  explicit Impl(Options o) : options(std::move(o)) {
    if (!options.log) options.log = standardErrorLog();
  }

  Options options;
  x11::EventThread events;
  std::string why;
  std::atomic<std::int64_t> changeCount{0};

  // Clipboard thread only.
  Window window = 0;
  int fixesEventBase = 0;
  Atom clipboard = 0, targets = 0, utf8 = 0, text = 0, incr = 0, property = 0, multiple = 0,
       timestamp = 0;
  bool owning = false;
  std::map<std::string, std::string> owned;  // target name -> data
  int ownClearsPending = 0;  // owner-None notices of our own clears, not to be counted
  std::optional<XSelectionEvent> lastNotify;

  Display* dpy() const { return events.display(); }
  Atom atom(const char* name) const { return XInternAtom(dpy(), name, False); }
  std::string name(Atom a) const {
    char* text = XGetAtomName(dpy(), a);
    std::string result = text ? text : "";
    if (text) XFree(text);
    return result;
  }

  std::string setup(Display* display) {
    int errorBase = 0;
    if (!XFixesQueryExtension(display, &fixesEventBase, &errorBase)) {
      return "the X server has no XFIXES extension";
    }
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);
    clipboard = XInternAtom(display, "CLIPBOARD", False);
    targets = XInternAtom(display, "TARGETS", False);
    utf8 = XInternAtom(display, "UTF8_STRING", False);
    text = XInternAtom(display, "TEXT", False);
    incr = XInternAtom(display, "INCR", False);
    multiple = XInternAtom(display, "MULTIPLE", False);
    timestamp = XInternAtom(display, "TIMESTAMP", False);
    property = XInternAtom(display, "QUENDRILE_CLIPBOARD", False);
    XFixesSelectSelectionInput(display, window, clipboard,
                               XFixesSetSelectionOwnerNotifyMask |
                                   XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    return {};
  }

  void teardown(Display* display) {
    if (owning) XSetSelectionOwner(display, clipboard, None, CurrentTime);
    XDestroyWindow(display, window);
  }

  void onEvent(XEvent& event) {
    if (event.type == fixesEventBase + XFixesSelectionNotify) {
      const auto& notice = reinterpret_cast<XFixesSelectionNotifyEvent&>(event);
      if (notice.owner == window) return;  // counted when we took it
      if (notice.owner == None && ownClearsPending > 0) {
        --ownClearsPending;
        return;
      }
      ++changeCount;
      return;
    }
    switch (event.type) {
      case SelectionRequest:
        answer(event.xselectionrequest);
        break;
      case SelectionClear:
        if (event.xselectionclear.selection == clipboard) {
          owning = false;
          owned.clear();
        }
        break;
      case SelectionNotify:
        if (event.xselection.requestor == window) lastNotify = event.xselection;
        break;
      default:
        break;
    }
  }

  // The type a target's data is announced with.
  Atom typeOf(const std::string& target) const {
    if (target == "TEXT") return utf8;
    if (target == "STRING") return XA_STRING;
    return atom(target.c_str());
  }

  void answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    const Atom into = request.property != None ? request.property : request.target;
    if (owning && request.selection == clipboard) {
      if (request.target == targets) {
        std::vector<Atom> offered{targets};
        for (const auto& [target, data] : owned) offered.push_back(atom(target.c_str()));
        XChangeProperty(dpy(), request.requestor, into, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered.data()),
                        static_cast<int>(offered.size()));
        reply.property = into;
      } else if (auto it = owned.find(name(request.target)); it != owned.end()) {
        const long limit = std::max(XExtendedMaxRequestSize(dpy()), XMaxRequestSize(dpy())) * 4;
        if (static_cast<long>(it->second.size()) < limit - 1024) {
          XChangeProperty(dpy(), request.requestor, into, typeOf(it->first), 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(it->second.data()),
                          static_cast<int>(it->second.size()));
          reply.property = into;
        }
      }
    }
    XSendEvent(dpy(), request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(dpy());
  }

  bool own(std::map<std::string, std::string> content) {
    owned = std::move(content);
    XSetSelectionOwner(dpy(), clipboard, window, CurrentTime);
    owning = XGetSelectionOwner(dpy(), clipboard) == window;
    if (!owning) {
      owned.clear();
      return false;
    }
    ++changeCount;
    return true;
  }

  // Asks the owner for one target; its data, or nothing.
  std::optional<std::pair<Atom, std::string>> convert(Atom target) {
    XDeleteProperty(dpy(), window, property);
    lastNotify.reset();
    XConvertSelection(dpy(), clipboard, target, property, window, CurrentTime);
    const bool answered = events.pumpUntil(
        [&] { return lastNotify && lastNotify->target == target; }, options.conversionTimeout);
    if (!answered) {
      options.log("the clipboard owner did not hand over " + name(target) + " in time");
      return std::nullopt;
    }
    if (lastNotify->property == None) return std::nullopt;  // refused
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy(), window, property, 0, 0x7fffffff, True, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success) {
      return std::nullopt;
    }
    std::optional<std::pair<Atom, std::string>> result;
    if (type == XA_ATOM && format == 32) {
      const Atom* atoms = reinterpret_cast<const Atom*>(data);
      result.emplace(type, std::string(reinterpret_cast<const char*>(atoms), count * sizeof(Atom)));
    } else if (type != incr && format == 8) {
      result.emplace(type, std::string(reinterpret_cast<const char*>(data), count));
    }
    if (data) XFree(data);
    return result;
  }

  PasteboardSnapshot snapshot() {
    // The server knows the owner for certain; a notice that we lost the clipboard may still
    // be on its way.
    const Window owner = XGetSelectionOwner(dpy(), clipboard);
    if (owner == window && owning) {
      return owned.empty() ? PasteboardSnapshot{} : PasteboardSnapshot{{owned}};
    }
    if (owner == None) return {};
    PasteboardItem item;
    const auto list = convert(targets);
    if (list && list->first == XA_ATOM) {
      const auto* atoms = reinterpret_cast<const Atom*>(list->second.data());
      const std::size_t n = list->second.size() / sizeof(Atom);
      const std::set<Atom> skip{targets,
                                multiple,
                                timestamp,
                                atom("SAVE_TARGETS"),
                                atom("DELETE"),
                                atom("INSERT_SELECTION"),
                                atom("INSERT_PROPERTY")};
      for (std::size_t i = 0; i < n; ++i) {
        if (skip.count(atoms[i])) continue;
        if (auto data = convert(atoms[i]); data && data->first != XA_ATOM) {
          item.data[name(atoms[i])] = std::move(data->second);
        }
      }
    }
    return {item};
  }

  void clear() {
    if (XGetSelectionOwner(dpy(), clipboard) == None) return;
    XSetSelectionOwner(dpy(), clipboard, None, CurrentTime);
    XSync(dpy(), False);  // other clients see the empty clipboard once this returns
    ++ownClearsPending;
    owning = false;
    owned.clear();
    ++changeCount;
  }
};

X11Clipboard::X11Clipboard(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
  Impl& impl = *impl_;
  impl.why = impl.events.start(
      impl.options.display, kThreadName, [&impl](Display* d) { return impl.setup(d); },
      [&impl](XEvent& event) { impl.onEvent(event); }, [&impl](Display* d) { impl.teardown(d); });
  if (!impl.why.empty()) impl.options.log("the clipboard is not available: " + impl.why);
}

X11Clipboard::~X11Clipboard() { impl_->events.stop(); }

bool X11Clipboard::ready() const { return impl_->why.empty(); }
const std::string& X11Clipboard::why() const { return impl_->why; }

std::int64_t X11Clipboard::changeCount() { return impl_->changeCount.load(); }

bool X11Clipboard::setString(const std::string& text) {
  if (!ready()) return false;
  std::map<std::string, std::string> content{
      {"UTF8_STRING", text}, {"TEXT", text}, {"text/plain;charset=utf-8", text}};
  if (std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; })) {
    content["STRING"] = text;
    content["text/plain"] = text;
  }
  bool done = false;
  impl_->events.performAndWait([&] { done = impl_->own(std::move(content)); });
  return done;
}

PasteboardSnapshot X11Clipboard::snapshot() {
  if (!ready()) return {};
  PasteboardSnapshot result;
  impl_->events.performAndWait([&] { result = impl_->snapshot(); });
  return result;
}

void X11Clipboard::clear() {
  if (!ready()) return;
  impl_->events.performAndWait([&] { impl_->clear(); });
}

bool X11Clipboard::write(const PasteboardSnapshot& items) {
  if (!ready()) return false;
  if (items.empty()) {
    clear();
    return true;
  }
  // The X clipboard holds one item: the first one's formats.
  bool done = false;
  impl_->events.performAndWait([&] { done = impl_->own(items.front().data); });
  return done;
}

}  // namespace quendrile::platform
