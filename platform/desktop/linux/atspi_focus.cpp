/*
 * Finds the focused object of another application over AT-SPI and reads or edits its text on one
 * serial queue. The X input focus gives a process id, that id picks an application on the bus, and
 * a depth-first walk of its tree finds the object with the focused state. focused() wraps that
 * object in an element, which the later calls unwrap again before they queue their own work. State
 * holds the queue, the X connection and the bus status, and is shared with the elements so that
 * they can outlive the AtspiFocus that made them.
 */
#include "platform/desktop/linux/atspi_focus.h"

// libatspi's headers come before Xlib's, whose macros (Status, Bool) clash with GLib names.
// clang-format off
#include <atspi/atspi.h>
#include <X11/Xatom.h>
#include <unistd.h>
// clang-format on

#include <algorithm>
#include <functional>

#include "platform/desktop/linux/x11_connection.h"
#include "platform/dispatch/serial_queue.h"

namespace quendrile::platform {
namespace {

using Outcome = AccessibilityFocusReading::Outcome;

// Clears a GError and answers whether there was one.
bool failed(GError*& error) {
  // GLib expects a null error variable at the start of a call, so the reset is what lets one
  // variable serve a chain of calls.
  if (!error) return false;
  g_error_free(error);
  error = nullptr;
  return true;
}

// Upper bound on the objects one search examines, counted over the whole recursion and not per
// level. Reaching it is no error: the search ends empty-handed and the application reads as having
// nothing focused.
constexpr int kMaxVisited = 4000;

}  // namespace

struct AtspiFocus::State {
  explicit State(Options o)
      : options(std::move(o)), queue(kThreadName, dispatch::QualityOfService::userInitiated) {}

  Options options;
  // Bus calls, X calls and the release of object references go through this queue, so the members
  // below need no lock.
  dispatch::SerialQueue queue;

  // Accessibility thread only.
  bool initialised = false;
  bool busAvailable = false;
  x11::DisplayPtr display;

  bool ensureBus() {
    // The flag is set before the attempt, so a failed start is remembered and not tried again;
    // later calls return the first result.
    if (!initialised) {
      initialised = true;
      const int timeout = static_cast<int>(options.callTimeout.count());
      const int started = atspi_init();
      busAvailable = (started == 0 || started == 1) && atspi_get_a11y_bus() != nullptr;
      // The second value is the allowance for applications that have just started: a callTimeout
      // of 250 gives 250 ms for a call and 1000 ms for that allowance.
      atspi_set_timeout(timeout, timeout * 4);
    }
    return busAvailable;
  }

  // The process that owns the window with the input focus; 0 when no window has it.
  pid_t focusedProcess() {
    if (!display) display = x11::openDisplay(options.display);
    if (!display) return 0;
    Display* dpy = display.get();
    const Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
    pid_t pid = 0;
    // The window with the focus may be an inner one without _NET_WM_PID, which sits on the
    // application's top-level window, so the ancestors are asked as well.
    x11::visitFocusAndAncestors(dpy, [&](Window window) {
      Atom type = None;
      int format = 0;
      unsigned long count = 0;
      unsigned long after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(dpy, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                             &after, &data) == Success &&
          data && count == 1 && format == 32) {
        // Xlib hands out format 32 items as longs, 8 bytes wide on 64-bit Linux, so the value is
        // read as an unsigned long and then narrowed.
        pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
      }
      if (data) XFree(data);
      return pid != 0;
    });
    return pid;
  }

  // Depth-first search for the object with the focused state. Sets `error` on a failed call.
  AtspiAccessible* findFocused(AtspiAccessible* object, int& visited, bool& error) {
    if (++visited > kMaxVisited) return nullptr;
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    const bool focused = states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
    if (states) g_object_unref(states);
    // The object is tested before its children, so the outermost focused one wins. The caller gets
    // a reference of its own, which survives the release of `child` one level up.
    if (focused) return static_cast<AtspiAccessible*>(g_object_ref(object));
    GError* gerror = nullptr;
    const int count = atspi_accessible_get_child_count(object, &gerror);
    if (failed(gerror)) {
      error = true;
      return nullptr;
    }
    for (int i = 0; i < count && !error; ++i) {
      AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, &gerror);
      if (failed(gerror)) {
        error = true;
        return nullptr;
      }
      if (!child) continue;
      AtspiAccessible* found = findFocused(child, visited, error);
      g_object_unref(child);
      if (found) return found;
    }
    return nullptr;
  }

  // Reads the focus; the focused object (a new reference) goes to `object` when asked for.
  AccessibilityFocusReading read(AtspiAccessible** object) {
    AccessibilityFocusReading reading;
    const pid_t pid = focusedProcess();
    // This test comes before the bus is touched. `object` is left alone here, so focused() finds
    // no element in this process's own windows.
    if (pid != 0 && pid == getpid()) {
      return options.ownFocus ? options.ownFocus() : reading;
    }
    if (!ensureBus()) {
      reading.outcome = Outcome::noBus;
      return reading;
    }
    if (pid == 0) return reading;  // no window has the focus
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) {
      reading.outcome = Outcome::unreadable;
      return reading;
    }
    GError* error = nullptr;
    const int apps = atspi_accessible_get_child_count(desktop, &error);
    if (failed(error)) {
      g_object_unref(desktop);
      reading.outcome = Outcome::unreadable;
      return reading;
    }
    AtspiAccessible* app = nullptr;
    for (int i = 0; i < apps && !app; ++i) {
      AtspiAccessible* candidate = atspi_accessible_get_child_at_index(desktop, i, &error);
      // An application that fails to answer is passed over, so a single stuck one does not spoil
      // the search among the rest.
      if (failed(error) || !candidate) continue;
      const guint candidatePid = atspi_accessible_get_process_id(candidate, &error);
      if (!failed(error) && static_cast<pid_t>(candidatePid) == pid) {
        app = candidate;
      } else {
        g_object_unref(candidate);
      }
    }
    g_object_unref(desktop);
    if (!app) {
      reading.outcome = Outcome::appNotOnBus;
      return reading;
    }
    if (gchar* name = atspi_accessible_get_name(app, &error)) {
      reading.app = name;
      g_free(name);
    }
    // The name is optional: a failed read leaves it empty, and the error is dropped here so that
    // the next call starts with a null variable.
    failed(error);
    int visited = 0;
    bool readError = false;
    AtspiAccessible* focused = findFocused(app, visited, readError);
    g_object_unref(app);
    if (readError) {
      if (focused) g_object_unref(focused);
      reading.outcome = Outcome::unreadable;
      return reading;
    }
    if (!focused) return reading;  // the application has nothing focused
    const AtspiRole role = atspi_accessible_get_role(focused, &error);
    if (failed(error)) {
      g_object_unref(focused);
      reading.outcome = Outcome::unreadable;
      return reading;
    }
    if (gchar* roleName = atspi_accessible_get_role_name(focused, &error)) {
      reading.role = roleName;
      g_free(roleName);
    }
    failed(error);
    reading.outcome = Outcome::element;
    reading.passwordRole = role == ATSPI_ROLE_PASSWORD_TEXT;
    if (object) {
      *object = focused;
    } else {
      g_object_unref(focused);
    }
    return reading;
  }
};

namespace {

// A focused object; its reference is given back on the accessibility thread.
class AtspiElement final : public FocusElement {
 public:
  AtspiElement(AtspiAccessible* object, std::shared_ptr<AtspiFocus::State> state)
      : object_(object), state_(std::move(state)) {}
  // The last holder may let go on another thread, so the release is queued. The lambda takes the
  // bare pointer because this element may be gone by the time it runs.
  ~AtspiElement() override {
    AtspiAccessible* object = object_;
    state_->queue.async([object] { g_object_unref(object); });
  }
  AtspiAccessible* object() const { return object_; }

 private:
  AtspiAccessible* object_;
  std::shared_ptr<AtspiFocus::State> state_;
};

// Gives null for an empty reference and for an element of another backend, which the callers turn
// into false or nothing. The pointer is borrowed: the caller's `element` has to stay alive while
// it is used.
AtspiAccessible* objectOf(const FocusElementRef& element) {
  const auto* atspi = dynamic_cast<const AtspiElement*>(element.get());
  return atspi ? atspi->object() : nullptr;
}

}  // namespace

AtspiFocus::AtspiFocus(Options options) : state_(std::make_shared<State>(std::move(options))) {}

AtspiFocus::~AtspiFocus() = default;

AccessibilityFocusReading AtspiFocus::read() {
  return state_->queue.syncResult([&] { return state_->read(nullptr); });
}

AccessibilityFocusDiagnostics AtspiFocus::diagnostics() { return focusDiagnostics(read()); }

bool AtspiFocus::busAvailable() {
  return state_->queue.syncResult([&] { return state_->ensureBus(); });
}

SecureFieldVerdict AtspiFocus::current() { return secureFieldVerdict(read()); }

FocusElementRef AtspiFocus::focused() {
  AtspiAccessible* object = nullptr;
  state_->queue.syncResult([&] { return state_->read(&object); });
  if (!object) return nullptr;
  return std::make_shared<AtspiElement>(object, state_);
}

// Costs an X lookup and a few calls on one object instead of a walk through the application's
// tree, which makes it cheaper than focused().
bool AtspiFocus::stillFocused(const FocusElementRef& element) {
  AtspiAccessible* object = objectOf(element);
  if (!object) return false;
  return state_->queue.syncResult([&] {
    // The focused window must still belong to the element's application, and the element
    // must still carry the focused state inside it.
    const pid_t pid = state_->focusedProcess();
    if (pid == 0 || pid == getpid()) return false;
    GError* error = nullptr;
    const guint owner = atspi_accessible_get_process_id(object, &error);
    if (failed(error) || static_cast<pid_t>(owner) != pid) return false;
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    const bool focused = states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
    if (states) g_object_unref(states);
    return focused;
  });
}

// Having the interface is not enough; the states must also say editable and not read-only. A
// missing state set counts as not settable.
bool AtspiFocus::isSettable(const FocusElementRef& element) {
  AtspiAccessible* object = objectOf(element);
  if (!object) return false;
  return state_->queue.syncResult([&] {
    AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(object);
    if (!editable) return false;
    g_object_unref(editable);
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    const bool settable = states && atspi_state_set_contains(states, ATSPI_STATE_EDITABLE) &&
                          !atspi_state_set_contains(states, ATSPI_STATE_READ_ONLY);
    if (states) g_object_unref(states);
    return settable;
  });
}

// Replaces in two steps, delete and then insert at the place where the selection began. Without a
// readable caret offset nothing is changed.
bool AtspiFocus::setSelectedText(const FocusElementRef& element, const std::string& text) {
  AtspiAccessible* object = objectOf(element);
  if (!object) return false;
  return state_->queue.syncResult([&] {
    AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(object);
    AtspiText* readable = atspi_accessible_get_text_iface(object);
    bool done = false;
    if (editable && readable) {
      GError* error = nullptr;
      int position = atspi_text_get_caret_offset(readable, &error);
      if (!failed(error)) {
        const int selections = atspi_text_get_n_selections(readable, &error);
        bool ok = !failed(error);
        if (ok && selections > 0) {
          AtspiRange* range = atspi_text_get_selection(readable, 0, &error);
          ok = !failed(error) && range;
          // An empty selection is treated as a bare caret. With 3 to 7 selected, characters 3 up
          // to but not including 7 are deleted and the new text goes in at 3, wherever the caret
          // stood.
          if (ok && range->end_offset > range->start_offset) {
            position = range->start_offset;
            ok = atspi_editable_text_delete_text(editable, range->start_offset, range->end_offset,
                                                 &error) &&
                 !failed(error);
          }
          if (range) g_free(range);
        }
        done = ok &&
               atspi_editable_text_insert_text(editable, position, text.c_str(),
                                               static_cast<gint>(text.size()), &error) &&
               !failed(error);
        // A call that returned false skips the failed() behind its &&, so an error it left is
        // freed here.
        failed(error);
      }
    }
    if (editable) g_object_unref(editable);
    if (readable) g_object_unref(readable);
    return done;
  });
}

// The count and the caret or selection are read independently, and one may be missing. 12
// characters with 3 to 7 selected give "12:3:4"; with a bare caret at 5 they give "12:5:0"; if the
// count fails, that becomes "-1:5:0".
std::optional<std::string> AtspiFocus::fingerprint(const FocusElementRef& element) {
  AtspiAccessible* object = objectOf(element);
  if (!object) return std::nullopt;
  return state_->queue.syncResult([&]() -> std::optional<std::string> {
    AtspiText* readable = atspi_accessible_get_text_iface(object);
    if (!readable) return std::nullopt;
    GError* error = nullptr;
    const int characters = atspi_text_get_character_count(readable, &error);
    const bool countRead = !failed(error);
    long start = -1;
    long length = -1;
    const int selections = atspi_text_get_n_selections(readable, &error);
    bool rangeRead = !failed(error);
    if (rangeRead && selections > 0) {
      AtspiRange* range = atspi_text_get_selection(readable, 0, &error);
      rangeRead = !failed(error) && range;
      if (rangeRead) {
        start = range->start_offset;
        length = range->end_offset - range->start_offset;
      }
      if (range) g_free(range);
    } else if (rangeRead) {
      const int caret = atspi_text_get_caret_offset(readable, &error);
      rangeRead = !failed(error);
      if (rangeRead) {
        start = caret;
        length = 0;
      }
    }
    g_object_unref(readable);
    if (!countRead && !rangeRead) return std::nullopt;
    return caretFingerprint(countRead ? characters : -1, start, length);
  });
}

std::optional<std::string> AtspiFocus::textBeforeCaret(const FocusElementRef& element) {
  AtspiAccessible* object = objectOf(element);
  if (!object) return std::nullopt;
  return state_->queue.syncResult([&]() -> std::optional<std::string> {
    AtspiText* readable = atspi_accessible_get_text_iface(object);
    if (!readable) return std::nullopt;
    GError* error = nullptr;
    // The text goes where the selection starts, else at the caret.
    int end = atspi_text_get_caret_offset(readable, &error);
    // Without a usable caret no text is read, and the caller gets nothing instead of an empty
    // string, which would mean the start of the field.
    bool read = !failed(error) && end >= 0;
    if (read && atspi_text_get_n_selections(readable, &error) > 0 && !failed(error)) {
      AtspiRange* range = atspi_text_get_selection(readable, 0, &error);
      if (!failed(error) && range && range->end_offset > range->start_offset) {
        end = range->start_offset;
      }
      if (range) g_free(range);
    }
    std::optional<std::string> before;
    if (read) {
      // A few characters are enough to see how the text before ends.
      constexpr int kLookBack = 4;
      // Offsets count characters, so the result may be longer than 4 bytes in UTF-8. With the end
      // at 6 it covers 2 to 6; with the end at 2 the start is held at 0, because 2 - 4 would be
      // negative.
      gchar* text = atspi_text_get_text(readable, std::max(0, end - kLookBack), end, &error);
      if (!failed(error) && text) before = std::string(text);
      if (text) g_free(text);
    }
    g_object_unref(readable);
    return before;
  });
}

bool AtspiFocus::isWebContent(const FocusElementRef& element) {
  AtspiAccessible* object = objectOf(element);
  if (!object) return false;
  return state_->queue.syncResult([&] {
    GError* error = nullptr;
    GHashTable* attributes = atspi_accessible_get_attributes(object, &error);
    // Attributes that cannot be read count as no web content.
    if (failed(error) || !attributes) return false;
    // Browsers name the element's tag on every object of a page.
    const bool web = g_hash_table_contains(attributes, "tag");
    g_hash_table_unref(attributes);
    return web;
  });
}

}  // namespace quendrile::platform
