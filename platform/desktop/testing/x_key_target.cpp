// A window in a process of its own for desktop tests: takes the keyboard focus and writes one
// line per key event it receives ("ready <window>", then "down <keysym>" / "up <keysym>").
// An argument, when given, is the window's class (WM_CLASS).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 2;
  const int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 10, 10, 300, 200, 1,
                                      BlackPixel(display, screen), WhitePixel(display, screen));
  XSelectInput(display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
  XStoreName(display, window, "key target");
  if (argc > 1) {
    XClassHint hint{argv[1], argv[1]};
    XSetClassHint(display, window, &hint);
  }
  XMapWindow(display, window);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify) {
      XSetInputFocus(display, window, RevertToParent, CurrentTime);
      XSync(display, False);
      std::printf("ready %lu\n", window);
      std::fflush(stdout);
    } else if (event.type == KeyPress || event.type == KeyRelease) {
      const KeySym keysym = XLookupKeysym(&event.xkey, 0);
      const char* name = XKeysymToString(keysym);
      std::printf("%s %s\n", event.type == KeyPress ? "down" : "up", name ? name : "?");
      std::fflush(stdout);
    }
  }
}
