/*
 * Serves and reads the X11 CLIPBOARD selection on one event thread, to which the public methods
 * hand their work and wait; the change count is atomic and read directly. While we own the
 * selection, answer() serves requests from `owned`, and data too big for one property goes out
 * through startTransfer() and stepTransfer(). Reading runs the other way: snapshot() asks for the
 * target list and converts the targets one by one, while onEvent() records the replies that
 * convert() and readIncrements() wait for. The selection state has no lock and must stay on that
 * thread.
 */
#include "platform/desktop/linux/x11_clipboard.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/desktop/linux/x11_event_thread.h"

namespace quendrile::platform {

struct X11Clipboard::Impl {
  explicit Impl(Options o) : options(std::move(o)) {
    if (!options.log) options.log = standardErrorLog();
  }

  Options options;
  x11::EventThread events;
  std::string why;
  // Atomic because changeCount() reads it on the caller's thread, without a round trip through the
  // event thread.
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
  int newValues = 0;  // new values of our own property seen, for reading increments
  // The most another owner's increments may add up to.
  static constexpr std::size_t kMaxIncrementalBytes = 64 * 1024 * 1024;

  // A selection handed over in increments (INCR): each time the requestor deletes the
  // property, the next piece goes in; an empty piece ends it.
  struct Transfer {
    Window requestor = 0;
    Atom property = 0;
    Atom type = 0;
    // A copy of its own, so a transfer under way can finish after `owned` has been replaced or
    // cleared.
    std::string data;
    std::size_t sent = 0;
    std::chrono::steady_clock::time_point lastStep;
  };
  std::vector<Transfer> transfers;
  // A requestor that stops reading is given up after this long.
  static constexpr auto kTransferPatience = std::chrono::seconds(10);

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
    // Property changes on our own window drive newValues; without this mask readIncrements() would
    // time out waiting for its first piece.
    XSelectInput(display, window, PropertyChangeMask);
    clipboard = XInternAtom(display, "CLIPBOARD", False);
    targets = XInternAtom(display, "TARGETS", False);
    utf8 = XInternAtom(display, "UTF8_STRING", False);
    text = XInternAtom(display, "TEXT", False);
    incr = XInternAtom(display, "INCR", False);
    multiple = XInternAtom(display, "MULTIPLE", False);
    timestamp = XInternAtom(display, "TIMESTAMP", False);
    property = XInternAtom(display, "QUENDRILE_CLIPBOARD", False);
    // The last two masks report an owner that vanished without giving the selection up, which
    // changes the clipboard as well.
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
    // The server assigns extension event codes at run time, so this one cannot be a case label in
    // the switch below.
    if (event.type == fixesEventBase + XFixesSelectionNotify) {
      const auto& notice = reinterpret_cast<XFixesSelectionNotifyEvent&>(event);
      if (notice.owner == window) return;  // counted when we took it
      // clear() has already raised the change count, so the server's notice of that same clear is
      // swallowed here instead of counting twice.
      if (notice.owner == None && ownClearsPending > 0) {
        --ownClearsPending;
        return;
      }
      ++changeCount;
      return;
    }
    switch (event.type) {
      case PropertyNotify:
        if (event.xproperty.window == window) {
          if (event.xproperty.atom == property && event.xproperty.state == PropertyNewValue) {
            ++newValues;
          }
        } else if (event.xproperty.state == PropertyDelete) {
          // A deletion on a foreign window means a requestor has read its last piece and is ready
          // for the next.
          stepTransfer(event.xproperty);
        }
        break;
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

  // The most bytes one property change carries; larger data goes in increments. The plain
  // request limit rather than the BIG-REQUESTS one: not every requestor reads more at once.
  std::size_t pieceBytes() const {
    // XMaxRequestSize counts units of 4 bytes, and the 1024 bytes taken off leave room for the
    // request's own fields. A limit of 65535 units gives 261116 bytes, so 600000 bytes of text go
    // out as 261116, 261116 and 77768 bytes, then an empty piece.
    return static_cast<std::size_t>(std::max(XMaxRequestSize(dpy()) * 4 - 1024, 4096L));
  }

  // Announces `data` in increments: the requestor reads the INCR property, deletes it, and
  // each deletion brings the next piece.
  void startTransfer(Window requestor, Atom property, Atom type, const std::string& data) {
    const auto now = std::chrono::steady_clock::now();
    // One transfer at most may exist for a requestor and property, since stepTransfer() finds it
    // by that pair; a repeated request starts over from the first byte.
    std::erase_if(transfers, [&](const Transfer& t) {
      return (t.requestor == requestor && t.property == property) ||
             now - t.lastStep > kTransferPatience;
    });
    // Selected before the INCR property is written: a requestor that deletes it quickly would
    // otherwise go unnoticed, and no piece would follow.
    XSelectInput(dpy(), requestor, PropertyChangeMask);
    // A long, because Xlib reads format 32 data as an array of longs whatever their width.
    const long size = static_cast<long>(data.size());
    XChangeProperty(dpy(), requestor, property, incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    transfers.push_back({requestor, property, type, data, 0, now});
  }

  void stepTransfer(const XPropertyEvent& deleted) {
    auto it = std::find_if(transfers.begin(), transfers.end(), [&](const Transfer& t) {
      return t.requestor == deleted.window && t.property == deleted.atom;
    });
    if (it == transfers.end()) return;
    // Once all data is sent this comes to 0, and the zero-length property written below is the end
    // mark the requestor waits for.
    const std::size_t piece = std::min(pieceBytes(), it->data.size() - it->sent);
    XChangeProperty(dpy(), it->requestor, it->property, it->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(it->data.data() + it->sent),
                    static_cast<int>(piece));
    it->sent += piece;
    it->lastStep = std::chrono::steady_clock::now();
    if (piece == 0) {  // the empty piece went in: done
      const Window requestor = it->requestor;
      transfers.erase(it);
      // The event mask covers the requestor's whole window, so it stays while another property of
      // that window still has a transfer running.
      const bool more = std::any_of(transfers.begin(), transfers.end(),
                                    [&](const Transfer& t) { return t.requestor == requestor; });
      if (!more) XSelectInput(dpy(), requestor, NoEventMask);
    }
    XFlush(dpy());
  }

  // The type a target's data is announced with.
  Atom typeOf(const std::string& target) const {
    // TEXT lets the owner choose the encoding, so the reply has to name the one really used.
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
    // Older requestors may leave the property unset; the convention is then to use the target atom
    // as the property name.
    const Atom into = request.property != None ? request.property : request.target;
    if (owning && request.selection == clipboard) {
      if (request.target == targets) {
        std::vector<Atom> offered{targets};
        for (const auto& [target, data] : owned) offered.push_back(atom(target.c_str()));
        XChangeProperty(dpy(), request.requestor, into, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered.data()),
                        static_cast<int>(offered.size()));
        // Filling in the property is what marks success. A target we do not hold, or a request
        // that comes when we are not the owner, leaves it None, which tells the requestor it was
        // refused.
        reply.property = into;
      } else if (auto it = owned.find(name(request.target)); it != owned.end()) {
        if (it->second.size() > pieceBytes()) {
          startTransfer(request.requestor, into, typeOf(it->first), it->second);
        } else {
          XChangeProperty(dpy(), request.requestor, into, typeOf(it->first), 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(it->second.data()),
                          static_cast<int>(it->second.size()));
        }
        // For a transfer in increments this reply goes out with just the INCR property in place;
        // the data follows as the requestor deletes it.
        reply.property = into;
      }
    }
    XSendEvent(dpy(), request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(dpy());
  }

  bool own(std::map<std::string, std::string> content) {
    owned = std::move(content);
    XSetSelectionOwner(dpy(), clipboard, window, CurrentTime);
    // XSetSelectionOwner reports no result, so the server is asked who the owner is now.
    owning = XGetSelectionOwner(dpy(), clipboard) == window;
    if (!owning) {
      owned.clear();
      return false;
    }
    // Counted here because onEvent() skips notices that name our own window.
    ++changeCount;
    return true;
  }

  // Asks the owner for one target; its data, or nothing.
  std::optional<std::pair<Atom, std::string>> convert(Atom target) {
    // Leftovers of an earlier conversion must go first, or a late property or notice could pass
    // for the answer to this request.
    XDeleteProperty(dpy(), window, property);
    lastNotify.reset();
    XConvertSelection(dpy(), clipboard, target, property, window, CurrentTime);
    // lastNotify is set by onEvent(), so events have to keep flowing during the wait. Comparing
    // the target passes over a late reply to an earlier request that timed out.
    const bool answered = events.pumpUntil(
        [&] { return lastNotify && lastNotify->target == target; }, options.conversionTimeout);
    if (!answered) {
      options.log("the clipboard owner did not hand over " + name(target) + " in time");
      return std::nullopt;
    }
    if (lastNotify->property == None) return std::nullopt;  // refused
    auto taken = takeProperty();
    if (!taken) return std::nullopt;
    if (taken->type == incr) return readIncrements(target);
    // Format 32 is accepted for atom lists, as TARGETS returns them. A property that does not
    // exist reads as type None with format 0 and ends as nothing.
    if ((taken->type == XA_ATOM && taken->format == 32) || taken->format == 8) {
      return std::pair{taken->type, std::move(taken->bytes)};
    }
    return std::nullopt;
  }

  // Our property as it was, deleted; nothing when the server refuses. Items of format 32
  // come as longs, as Xlib hands them over.
  struct Property {
    Atom type = None;
    int format = 0;
    std::string bytes;
  };
  std::optional<Property> takeProperty() {
    Property taken;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length is in units of 4 bytes and large enough to fetch the whole property in one call.
    // Deleting it in the same request also tells an owner sending increments to write the next
    // piece.
    if (XGetWindowProperty(dpy(), window, property, 0, 0x7fffffff, True, AnyPropertyType,
                           &taken.type, &taken.format, &count, &after, &data) != Success) {
      return std::nullopt;
    }
    // The buffer is sized by Xlib's in-memory items, not by the wire format: with 8-byte longs,
    // three atoms take 24 bytes rather than 12.
    const std::size_t unit = taken.format == 32 ? sizeof(long) : taken.format == 16 ? 2 : 1;
    if (data) {
      taken.bytes.assign(reinterpret_cast<const char*>(data), count * unit);
      XFree(data);
    }
    return taken;
  }

  // The pieces of an owner's transfer in increments, the INCR property already deleted: each
  // new value is read and deleted until an empty one ends it.
  std::optional<std::pair<Atom, std::string>> readIncrements(Atom target) {
    std::pair<Atom, std::string> result{None, {}};
    for (;;) {
      // newValues moves when onEvent() runs, so a notice that was queued after the last deletion
      // is still uncounted here and ends the wait at once.
      const int seen = newValues;
      if (!events.pumpUntil([&] { return newValues != seen; }, options.conversionTimeout)) {
        options.log("the clipboard owner stopped handing over " + name(target));
        return std::nullopt;
      }
      const auto piece = takeProperty();
      if (!piece || (piece->format != 8 && !piece->bytes.empty())) return std::nullopt;
      // The type comes from the last piece that held data; a transfer that is empty from the start
      // gives type None and no bytes.
      if (piece->bytes.empty()) return result;
      result.first = piece->type;
      result.second += piece->bytes;
      if (result.second.size() > kMaxIncrementalBytes) return std::nullopt;
    }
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
      // These targets describe the selection or ask the owner to do something, such as DELETE,
      // which tells it to remove the content; converting them would yield no content to keep.
      const std::set<Atom> skip{targets,
                                multiple,
                                timestamp,
                                atom("SAVE_TARGETS"),
                                atom("DELETE"),
                                atom("INSERT_SELECTION"),
                                atom("INSERT_PROPERTY")};
      for (std::size_t i = 0; i < n; ++i) {
        if (skip.count(atoms[i])) continue;
        // Each silent target costs a full conversionTimeout: four of them at 500 ms keep the
        // caller waiting two seconds. A target that fails is left out and the rest are still read.
        if (auto data = convert(atoms[i]); data && data->first != XA_ATOM) {
          item.data[name(atoms[i])] = std::move(data->second);
        }
      }
    }
    // An owner that hands over nothing still gives one item without formats, whereas a clipboard
    // without an owner gives an empty snapshot.
    return {item};
  }

  void clear() {
    // Clearing a clipboard that has no owner is no change, so the count stays as it is.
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
  // The callbacks keep a reference to Impl, which lives on the heap and so stays at the same
  // address for as long as impl_ holds it.
  impl.why = impl.events.start(
      impl.options.display, kThreadName, [&impl](Display* d) { return impl.setup(d); },
      [&impl](XEvent& event) { impl.onEvent(event); }, [&impl](Display* d) { impl.teardown(d); });
  if (!impl.why.empty()) impl.options.log("the clipboard is not available: " + impl.why);
}

// The thread is stopped while Impl is whole: members declared after `events` would be destroyed
// before it, and the callbacks use them.
X11Clipboard::~X11Clipboard() { impl_->events.stop(); }

bool X11Clipboard::ready() const { return impl_->why.empty(); }
const std::string& X11Clipboard::why() const { return impl_->why; }

std::int64_t X11Clipboard::changeCount() { return impl_->changeCount.load(); }

bool X11Clipboard::setString(const std::string& text) {
  if (!ready()) return false;
  std::map<std::string, std::string> content{
      {"UTF8_STRING", text}, {"TEXT", text}, {"text/plain;charset=utf-8", text}};
  // STRING means Latin-1, where the two UTF-8 bytes of an accented letter would show as two
  // characters. Empty text passes this test and is offered under all five names.
  if (std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; })) {
    content["STRING"] = text;
    content["text/plain"] = text;
  }
  bool done = false;
  // The wait is what lets the lambda use this function's locals by reference.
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
