// The X11 backend: libX11 is opened with dlopen on first need and its entry
// points looked up by name (types come from the Xlib headers only), so the
// program starts on machines without a display. The client-side image
// shares the window's framebuffer, so presenting copies nothing here.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <poll.h>

#include <cstdlib>
#include <cstring>

#include "runtime/gui/gui_state.hpp"

namespace ombrix {

namespace {

// clang-format off
#define AG_X11_FUNCS(X)                                                            \
  X(XOpenDisplay) X(XDefaultScreen) X(XRootWindow) X(XBlackPixel)                   \
  X(XCreateSimpleWindow) X(XStoreName) X(XSelectInput) X(XInternAtom)               \
  X(XSetWMProtocols) X(XMapWindow) X(XCreateGC) X(XFreeGC) X(XDefaultVisual)        \
  X(XDefaultDepth) X(XCreateImage) X(XPutImage) X(XFree) X(XFlush) X(XPending)      \
  X(XNextEvent) X(XLookupString) X(XDestroyWindow) X(XConnectionNumber)
// clang-format on

struct X11State {
  int state = 0;  // 0 untried, -1 failed, 1 ready
  void* lib = nullptr;
// decltype takes the prototype from the Xlib headers without evaluating the name, so no link-time
// reference to libX11 arises. A function added to the list gets its field here and its lookup in
// x11Load.
#define AG_X11_FIELD(f) decltype(&::f) f = nullptr;
  AG_X11_FUNCS(AG_X11_FIELD)
#undef AG_X11_FIELD
  Display* dpy = nullptr;
  int screen = 0;
  Atom wmDelete = 0;
};

// One display connection and one set of entry points serve all X11 windows of the process.
X11State ag_x;

int x11Load() {
  if (ag_x.state != 0) return ag_x.state > 0;
  // Set to failed up front, so whichever check below returns, the failure lasts and later calls
  // return 0 at once.
  ag_x.state = -1;
  if (std::getenv("DISPLAY") == nullptr) {
    agError("x11", "DISPLAY is not set");
    return 0;
  }
  const char* file = "libX11.so.6";
  ag_x.lib = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (ag_x.lib == nullptr) {
    file = "libX11.so";
    ag_x.lib = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  }
  if (ag_x.lib == nullptr) {
    agError(file, ::dlerror(), true);
    return 0;
  }
// The return leaves x11Load itself at the first name that cannot be found, with that name in the
// error text.
#define AG_X11_RESOLVE(f)                                           \
  ag_x.f = reinterpret_cast<decltype(&::f)>(::dlsym(ag_x.lib, #f)); \
  if (ag_x.f == nullptr) {                                          \
    agError("missing symbol", #f);                                  \
    return 0;                                                       \
  }
  AG_X11_FUNCS(AG_X11_RESOLVE)
#undef AG_X11_RESOLVE
  ag_x.dpy = ag_x.XOpenDisplay(nullptr);
  if (ag_x.dpy == nullptr) {
    agError("x11", "cannot open display");
    return 0;
  }
  ag_x.screen = ag_x.XDefaultScreen(ag_x.dpy);
  // The framebuffer holds 32-bit pixels that are sent without conversion, so shallower screens are
  // refused.
  if (ag_x.XDefaultDepth(ag_x.dpy, ag_x.screen) < 24) {
    agError("x11", "needs a 24/32-bit TrueColor visual");
    return 0;
  }
  ag_x.wmDelete = ag_x.XInternAtom(ag_x.dpy, "WM_DELETE_WINDOW", False);
  ag_x.state = 1;
  agClearError();
  return 1;
}

void destroyImage(AgWindow& w) {
  if (w.image == nullptr) return;
  auto* img = static_cast<XImage*>(w.image);
  img->data = nullptr;  // the framebuffer is the runtime's, not Xlib's
  // XDestroyImage is a macro over this function pointer, so no symbol has to be looked up. It
  // would free the pixel data as well, which is why data is cleared first.
  img->f.destroy_image(img);
  w.image = nullptr;
}

// The image keeps the address and the size of the framebuffer, so it must be rebuilt whenever
// either changes. Any earlier image is released first, and on failure w.image is null, which makes
// x11Present do nothing.
bool makeImage(AgWindow& w) {
  destroyImage(w);
  Visual* vis = ag_x.XDefaultVisual(ag_x.dpy, ag_x.screen);
  int depth = ag_x.XDefaultDepth(ag_x.dpy, ag_x.screen);
  XImage* img =
      ag_x.XCreateImage(ag_x.dpy, vis, unsigned(depth), ZPixmap, 0, reinterpret_cast<char*>(w.fb),
                        unsigned(w.width), unsigned(w.height), 32, w.width * 4);
  if (img == nullptr) return false;
  w.image = img;
  // A depth of 24 does not settle the storage size: a server may pack such pixels into three
  // bytes, which would not fit the four-byte framebuffer layout.
  if (img->bits_per_pixel != 32) {
    destroyImage(w);
    agError("x11", "visual is not 32 bits per pixel");
    return false;
  }
  return true;
}

int x11Probe() { return x11Load(); }

int x11Open(AgWindow& w, const char* title) {
  if (!x11Load()) return 0;
  Window root = ag_x.XRootWindow(ag_x.dpy, ag_x.screen);
  unsigned long black = ag_x.XBlackPixel(ag_x.dpy, ag_x.screen);
  Window win = ag_x.XCreateSimpleWindow(ag_x.dpy, root, 0, 0, unsigned(w.width), unsigned(w.height),
                                        0, black, black);
  if (win == 0) {
    agError("x11", "XCreateSimpleWindow failed");
    return 0;
  }
  w.xid = win;
  ag_x.XStoreName(ag_x.dpy, win, title);
  ag_x.XSelectInput(ag_x.dpy, win,
                    KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                        PointerMotionMask | ExposureMask | StructureNotifyMask);
  // Asks the window manager to send a message when the user closes the window, which handleEvent
  // turns into "close". Without this the manager may simply cut the connection to the display.
  ag_x.XSetWMProtocols(ag_x.dpy, win, &ag_x.wmDelete, 1);
  w.gc = ag_x.XCreateGC(ag_x.dpy, win, 0, nullptr);
  // The image comes last of the resources, so a failure undoes the context and the window and
  // resets the record; a later x11Close then finds xid 0 and returns.
  if (!makeImage(w)) {
    ag_x.XFreeGC(ag_x.dpy, static_cast<GC>(w.gc));
    ag_x.XDestroyWindow(ag_x.dpy, win);
    w.gc = nullptr;
    w.xid = 0;
    return 0;
  }
  ag_x.XMapWindow(ag_x.dpy, win);
  ag_x.XFlush(ag_x.dpy);
  return 1;
}

void x11Present(AgWindow& w) {
  if (w.image == nullptr || ag_x.state != 1) return;
  ag_x.XPutImage(ag_x.dpy, w.xid, static_cast<GC>(w.gc), static_cast<XImage*>(w.image), 0, 0, 0, 0,
                 unsigned(w.width), unsigned(w.height));
  ag_x.XFlush(ag_x.dpy);
}

// Releases what belongs to this window and leaves the shared display open for the others. Clearing
// xid makes a second close harmless.
void x11Close(AgWindow& w) {
  if (ag_x.state != 1 || w.xid == 0) return;
  destroyImage(w);
  if (w.gc != nullptr) ag_x.XFreeGC(ag_x.dpy, static_cast<GC>(w.gc));
  ag_x.XDestroyWindow(ag_x.dpy, w.xid);
  ag_x.XFlush(ag_x.dpy);
  w.gc = nullptr;
  w.xid = 0;
}

void x11SetTitle(AgWindow& w, const char* title) {
  if (ag_x.state != 1 || w.xid == 0) return;
  ag_x.XStoreName(ag_x.dpy, w.xid, title);
  ag_x.XFlush(ag_x.dpy);
}

// Yields the same bits as gdkMods: Shift 1, Control 2, Alt (Mod1) 4, Super (Mod4) 8. Shift with
// Alt is a state of 9 and gives 1 | 4 = 5.
int modBits(unsigned state) {
  return ((state & ShiftMask) ? 1 : 0) | ((state & ControlMask) ? 2 : 0) |
         ((state & Mod1Mask) ? 4 : 0) | ((state & Mod4Mask) ? 8 : 0);
}

AgWindow* windowOf(Window id) {
  for (int i = 1; i <= kAgMaxWindows; ++i)
    if (ag_wins[i].inUse && ag_wins[i].xid == id) return &ag_wins[i];
  return nullptr;
}

// Follows the same rule as gdkKey: named keys, and characters with Control, Alt or Super, become
// "key", the rest "char". The text comes from XLookupString, which returns Latin-1 and no bytes
// for keys without text.
void keyEvent(AgWindow& w, XKeyEvent& ev) {
  char buf[16] = {};
  KeySym sym = 0;
  int n = ag_x.XLookupString(&ev, buf, sizeof buf - 1, &sym, nullptr);
  const int mods = modBits(ev.state);
  char one[2];
  const char* name = agKeyName(sym, one);
  if (name != nullptr && (name[1] != '\0' || (mods & (2 | 4 | 8)) != 0)) {
    agPushEvent(w, "key", 0, 0, name, mods, "");
    return;
  }
  if (n < 1) return;
  unsigned char c = static_cast<unsigned char>(buf[0]);
  if (c < 32 || c == 127) return;
  char utf[3] = {};
  if (c < 128) {
    utf[0] = char(c);
  } else {
    // Latin-1 codes equal the Unicode code points, so two UTF-8 bytes are enough: E9 becomes C3
    // A9.
    utf[0] = char(0xC0 | (c >> 6));
    utf[1] = char(0x80 | (c & 0x3F));
  }
  agPushEvent(w, "char", 0, 0, "", mods & 1, utf);
}

void handleEvent(XEvent& ev) {
  AgWindow* w = windowOf(ev.xany.window);
  if (w == nullptr) return;
  switch (ev.type) {
    case KeyPress:
      keyEvent(*w, ev.xkey);
      break;
    case ButtonPress:
    case ButtonRelease: {
      const XButtonEvent& b = ev.xbutton;
      // X reports the wheel as buttons 4 (up) and 5 (down), with a press and a release per notch.
      // Just the press is passed on, so one notch gives one "scroll".
      if (b.button == 4 || b.button == 5) {
        if (ev.type == ButtonPress)
          agPushEvent(*w, "scroll", b.x, b.y, b.button == 4 ? "-1" : "1", modBits(b.state), "");
        break;
      }
      const char* which = b.button == 2 ? "2" : b.button == 3 ? "3" : "1";
      agPushEvent(*w, ev.type == ButtonPress ? "mouse_down" : "mouse_up", b.x, b.y, which,
                  modBits(b.state), "");
      break;
    }
    case MotionNotify:
      agPushEvent(*w, "mouse_move", ev.xmotion.x, ev.xmotion.y, "", 0, "");
      break;
    case Expose:
      // The count tells how many expose events are still to follow; painting at 0 draws once for
      // the whole series.
      if (ev.xexpose.count == 0) {
        x11Present(*w);
        agPushEvent(*w, "expose", 0, 0, "", 0, "");
      }
      break;
    case ConfigureNotify: {
      const int nw = ev.xconfigure.width, nh = ev.xconfigure.height;
      if (nw > 0 && nh > 0 && (nw != w->width || nh != w->height)) {
        // The image points into the old framebuffer, so it goes before agFbResize may replace that
        // memory. If the resize is refused, an image is built again at the size still in the
        // record, so that the window can be presented further.
        destroyImage(*w);
        if (agFbResize(*w, nw, nh) && makeImage(*w))
          agPushEvent(*w, "resize", nw, nh, "", 0, "");
        else if (w->image == nullptr)
          makeImage(*w);
      }
      break;
    }
    case ClientMessage:
      // The first data word of the message holds the protocol atom; other client messages are
      // ignored.
      if (Atom(ev.xclient.data.l[0]) == ag_x.wmDelete) agPushEvent(*w, "close", 0, 0, "", 0, "");
      break;
    default:
      break;
  }
}

void x11Pump(AgWindow& w, int timeoutMs) {
  if (ag_x.state != 1) return;
  // XPending is asked before the poll because Xlib may already have read events into its own
  // queue, where the socket no longer shows them. The wait happens at most once and ends with any
  // traffic, so the call can return with no event for w.
  if (timeoutMs > 0 && w.count == 0 && ag_x.XPending(ag_x.dpy) == 0) {
    struct pollfd pfd = {ag_x.XConnectionNumber(ag_x.dpy), POLLIN, 0};
    ::poll(&pfd, 1, timeoutMs);
  }
  while (ag_x.XPending(ag_x.dpy) > 0) {
    XEvent ev;
    ag_x.XNextEvent(ag_x.dpy, &ev);
    handleEvent(ev);
  }
}

}  // namespace

// GDK's key values are the X key symbols, so both backends share this.
const char* agKeyName(unsigned long k, char* one) {
  // The names inline: a table of pointers is relocated data, written at
  // every start.
  struct Named {
    KeySym sym;
    // Ten bytes hold the longest name, "backspace", with its terminator.
    char name[10];
  };
  // Static storage keeps a returned name valid after the call. A one-character name lives in the
  // caller's two-byte buffer instead and lasts as long as that does.
  static constexpr Named names[] = {
      {XK_Tab, "tab"},
      {XK_ISO_Left_Tab, "tab"},
      {XK_BackSpace, "backspace"},
      {XK_Return, "enter"},
      {XK_KP_Enter, "enter"},
      {XK_Escape, "esc"},
      {XK_Home, "home"},
      {XK_End, "end"},
      {XK_Left, "left"},
      {XK_Right, "right"},
      {XK_Up, "up"},
      {XK_Down, "down"},
      {XK_Page_Up, "pageup"},
      {XK_Page_Down, "pagedown"},
      {XK_Delete, "delete"},
      {XK_F1, "f1"},
      {XK_F2, "f2"},
      {XK_F3, "f3"},
      {XK_F4, "f4"},
      {XK_F5, "f5"},
      {XK_F6, "f6"},
      {XK_F7, "f7"},
      {XK_F8, "f8"},
      {XK_F9, "f9"},
      {XK_F10, "f10"},
      {XK_F11, "f11"},
      {XK_F12, "f12"},
  };
  for (const Named& n : names)
    if (n.sym == k) return n.name;
  // Space (32) is left out and has no name, so the key handlers send it as text. Capitals are
  // folded, 'A' (65) to 'a' (97), and Shift shows in the modifiers instead.
  if (k >= 33 && k <= 126) {
    one[0] = (k >= 'A' && k <= 'Z') ? char(k - 'A' + 'a') : char(k);
    one[1] = '\0';
    return one;
  }
  return nullptr;
}

// Both native backends show their message boxes as GTK dialogs.
const AgBackend ag_x11 = {"x11",   x11Probe, x11Open,     x11Present,
                          x11Pump, x11Close, x11SetTitle, agGtkMessageBox};

}  // namespace ombrix
