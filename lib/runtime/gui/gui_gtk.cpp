// The GTK 3 backend: libgtk-3 loaded with dlopen once per process, GDK
// windows painted from the framebuffer through cairo, its message dialog
// (used by both native backends) and the Wayland check that steers the
// automatic backend choice.
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "runtime/gui/gui_state.hpp"

namespace ombrix {

namespace {

using Fn = void (*)();

// The 25 entry points, resolved by name; the calls cast to their C shapes.
const char* const kGtkNames[] = {
    "gdk_init_check",
    "gdk_window_new",
    "gdk_window_show",
    "gdk_window_destroy",
    "gdk_window_set_title",
    "gdk_event_get",
    "gdk_event_free",
    "gdk_flush",
    "gdk_keyval_to_unicode",
    "gdk_window_begin_draw_frame",
    "gdk_window_end_draw_frame",
    "gdk_drawing_context_get_cairo_context",
    "cairo_region_create_rectangle",
    "cairo_region_destroy",
    "cairo_image_surface_create_for_data",
    "cairo_surface_destroy",
    "cairo_set_source_surface",
    "cairo_paint",
    "gtk_init_check",
    "gtk_message_dialog_new",
    "gtk_window_set_title",
    "gtk_dialog_run",
    "gtk_widget_destroy",
    "gtk_events_pending",
    "gtk_main_iteration_do",
};
// The enumerators are positions in kGtkNames. The jump to 18 skips the GDK and cairo entries 1 to
// 17, which GtkFnIndex below numbers, so inserting or moving a name means adjusting both enums.
enum GtkFn {
  gfGdkInitCheck,
  gfGtkInitCheck = 18,
  gfMessageDialogNew,
  gfWindowSetTitle,
  gfDialogRun,
  gfWidgetDestroy,
  gfEventsPending,
  gfMainIterationDo,
  gfCount
};
// Catches a name added or removed without its enumerator (18 + 7 = 25), but not two names that
// were swapped.
static_assert(gfCount == sizeof kGtkNames / sizeof kGtkNames[0]);

struct GtkState {
  int state = 0;  // 0 untried, -1 failed, 1 ready
  void* lib = nullptr;
  Fn fn[gfCount] = {};
  // Set once gtk_init_check has succeeded, which the message box needs; gdkReady is the separate
  // mark for gdk_init_check, which the windows need.
  bool toolkitReady = false;
  bool gdkReady = false;
};

GtkState ag_g;

// The cast is unchecked: T must match the C prototype exactly, and agGtkLoad must have succeeded
// first, since the pointers are null until then.
template <typename T>
T as(GtkFn f) {
  return reinterpret_cast<T>(ag_g.fn[f]);
}

// Tries the versioned library name first and the plain one second. An error is recorded after both
// have failed, and it names the second file, which is the one dlerror then describes.
void* loadEither(const char* a, const char* b) {
  const char* file = a;
  void* h = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    file = b;
    h = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  }
  if (h == nullptr) agError(file, ::dlerror(), true);
  return h;
}

// A failed load is remembered by agGtkLoad, but a failed display connection is not: gdkReady stays
// false, so the next call tries gdk_init_check again.
int gdkInit() {
  if (!agGtkLoad()) return 0;
  if (ag_g.gdkReady) return 1;
  if (!as<int (*)(int*, char***)>(gfGdkInitCheck)(nullptr, nullptr)) {
    agError("gtk", "gdk_init_check failed (no display)");
    return 0;
  }
  ag_g.gdkReady = true;
  // Drops a message left by an earlier failed attempt, so that a working backend does not report
  // an old error.
  agClearError();
  return 1;
}

int gtkProbe() { return gdkInit(); }

// GDK 3's public structures, as its headers lay them out (the library is
// only opened at run time, so they are repeated here).
struct GdkWindowAttrC {
  char* title;
  int eventMask;
  int x, y, width, height;
  int wclass;  // GDK_INPUT_OUTPUT
  void* visual;
  int windowType;  // GDK_WINDOW_TOPLEVEL
  void* cursor;
  char* wmclassName;
  char* wmclassClass;
  int overrideRedirect;
  int typeHint;
};
// The event structures share this head, so gdkEvent can read type and window before it knows which
// fuller layout applies.
struct GdkEventAnyC {
  int type;
  void* window;
  signed char sendEvent;
};
struct GdkEventPointerC {  // motion and button events share this head
  int type;
  void* window;
  signed char sendEvent;
  uint32_t time;
  double x, y;
  double* axes;
  unsigned state;
  unsigned button;
};
// The fields stop at the last one used here. That is enough because GDK allocates the event and
// this code just reads it through a pointer; the order and types of the fields must still match
// GDK's.
struct GdkEventKeyC {
  int type;
  void* window;
  signed char sendEvent;
  uint32_t time;
  unsigned state;
  unsigned keyval;
};
struct GdkEventConfigureC {
  int type;
  void* window;
  signed char sendEvent;
  int x, y, width, height;
};
struct GdkEventScrollC {
  int type;
  void* window;
  signed char sendEvent;
  uint32_t time;
  double x, y;
  unsigned state;
  int direction;
};
struct CairoRectInt {
  int x, y, width, height;
};

enum GdkEventTypeC {
  gdkDelete = 0,
  gdkExpose = 2,
  gdkMotionNotify = 3,
  gdkButtonPress = 4,
  gdkButtonRelease = 7,
  gdkKeyPress = 8,
  gdkConfigure = 13,
  gdkScroll = 31
};

// Positions 1 to 17 of kGtkNames, continuing after gdk_init_check at 0. The order has to follow
// the table line by line.
enum GtkFnIndex {
  giWindowNew = 1,
  giWindowShow,
  giWindowDestroy,
  giWindowSetTitle,
  giEventGet,
  giEventFree,
  giFlush,
  giKeyvalToUnicode,
  giBeginDrawFrame,
  giEndDrawFrame,
  giDrawingContextCairo,
  giRegionCreateRect,
  giRegionDestroy,
  giSurfaceForData,
  giSurfaceDestroy,
  giSetSourceSurface,
  giPaint
};

template <typename T>
T gi(GtkFnIndex f) {
  return reinterpret_cast<T>(ag_g.fn[f]);
}

int gtkOpen(AgWindow& w, const char* title) {
  if (!gdkInit()) return 0;
  // Zeroed first, so the visual, the cursor and the other fields not set below are null or 0.
  GdkWindowAttrC a = {};
  a.title = const_cast<char*>(title);
  a.eventMask = (1 << 1) | (1 << 2) | (1 << 8) | (1 << 9) | (1 << 10) | (1 << 17) | (1 << 21);
  a.width = w.width;
  a.height = w.height;
  a.wclass = 0;
  a.windowType = 1;
  void* win = gi<void* (*)(void*, GdkWindowAttrC*, int)>(giWindowNew)(nullptr, &a, 1 << 1);
  if (win == nullptr) {
    agError("gtk", "gdk_window_new failed");
    return 0;
  }
  // Stored before events are pumped, because gdkWindowOf finds the record of an event by this
  // pointer.
  w.gdkWindow = win;
  gi<void (*)(void*)>(giWindowShow)(win);
  gi<void (*)()>(giFlush)();
  return 1;
}

// Paints the whole framebuffer. The cairo surface wraps w.fb without copying it and is destroyed
// before returning, so a later resize may replace the framebuffer. The row stride is four bytes
// per pixel: a width of 640 gives 2560 bytes.
void gtkPresent(AgWindow& w) {
  if (w.gdkWindow == nullptr || ag_g.state != 1) return;
  CairoRectInt r = {0, 0, w.width, w.height};
  void* region = gi<void* (*)(const CairoRectInt*)>(giRegionCreateRect)(&r);
  void* ctx = gi<void* (*)(void*, void*)>(giBeginDrawFrame)(w.gdkWindow, region);
  void* cr = gi<void* (*)(void*)>(giDrawingContextCairo)(ctx);
  void* surface = gi<void* (*)(unsigned char*, int, int, int, int)>(giSurfaceForData)(
      reinterpret_cast<unsigned char*>(w.fb), 1 /* CAIRO_FORMAT_RGB24 */, w.width, w.height,
      w.width * 4);
  gi<void (*)(void*, void*, double, double)>(giSetSourceSurface)(cr, surface, 0, 0);
  gi<void (*)(void*)>(giPaint)(cr);
  gi<void (*)(void*)>(giSurfaceDestroy)(surface);
  // Ending the frame puts the drawing on the window; the region handed to the begin call is
  // released after that.
  gi<void (*)(void*, void*)>(giEndDrawFrame)(w.gdkWindow, ctx);
  gi<void (*)(void*)>(giRegionDestroy)(region);
  gi<void (*)()>(giFlush)();
}

void gtkClose(AgWindow& w) {
  if (w.gdkWindow == nullptr || ag_g.state != 1) return;
  gi<void (*)(void*)>(giWindowDestroy)(w.gdkWindow);
  gi<void (*)()>(giFlush)();
  // With the handle cleared, a second close does nothing and late events for the window no longer
  // find a record.
  w.gdkWindow = nullptr;
}

void gtkSetTitle(AgWindow& w, const char* title) {
  if (w.gdkWindow == nullptr || ag_g.state != 1) return;
  gi<void (*)(void*, const char*)>(giWindowSetTitle)(w.gdkWindow, title);
}

// Maps GDK's state bits to the runtime's own: Shift 1, Control 2, Alt 4, Super or Meta 8. A state
// of 5 (bits 0 and 2) gives 1 | 2 = 3. Caps Lock and the mouse button bits are dropped.
int gdkMods(unsigned state) {
  return ((state & 1u) ? 1 : 0) | ((state & 4u) ? 2 : 0) | ((state & 8u) ? 4 : 0) |
         ((state & ((1u << 26) | (1u << 28))) ? 8 : 0);
}

// Slot 0 is not used, so the search starts at 1. Null means that the event belongs to no open
// window of the runtime.
AgWindow* gdkWindowOf(void* win) {
  for (int i = 1; i <= kAgMaxWindows; ++i)
    if (ag_wins[i].inUse && ag_wins[i].gdkWindow == win) return &ag_wins[i];
  return nullptr;
}

// Writes up to four bytes and a terminator, so out needs room for five. U+20AC takes the third
// branch and becomes E2 82 AC.
void utf8(uint32_t c, char* out) {
  if (c < 0x80) {
    out[0] = char(c);
    out[1] = 0;
  } else if (c < 0x800) {
    out[0] = char(0xC0 | (c >> 6));
    out[1] = char(0x80 | (c & 0x3F));
    out[2] = 0;
  } else if (c < 0x10000) {
    out[0] = char(0xE0 | (c >> 12));
    out[1] = char(0x80 | ((c >> 6) & 0x3F));
    out[2] = char(0x80 | (c & 0x3F));
    out[3] = 0;
  } else {
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    out[4] = 0;
  }
}

// Sends either a "key" or a "char" event for one press. Named keys such as "enter", and single
// characters pressed with Control, Alt or Super, go out as "key"; the rest is text. Control+A
// gives key "a" with mods 2, while Shift+A gives char "A" with mods 1.
void gdkKey(AgWindow& w, const GdkEventKeyC& k) {
  const int mods = gdkMods(k.state);
  char one[2];
  const char* name = agKeyName(k.keyval, one);
  if (name != nullptr && (name[1] != '\0' || (mods & (2 | 4 | 8)) != 0)) {
    agPushEvent(w, "key", 0, 0, name, mods, "");
    return;
  }
  uint32_t c = gi<uint32_t (*)(unsigned)>(giKeyvalToUnicode)(k.keyval);
  // A key without a character, such as Shift pressed alone, converts to 0 and is dropped here
  // together with the control codes.
  if (c < 32 || c == 127) return;
  char buf[5];
  utf8(c, buf);
  agPushEvent(w, "char", 0, 0, "", mods & 1, buf);
}

void gdkEvent(void* ev) {
  auto* any = static_cast<GdkEventAnyC*>(ev);
  // The event may belong to a different window from the one being pumped; it goes into the ring of
  // its own window.
  AgWindow* w = gdkWindowOf(any->window);
  if (w == nullptr) return;
  switch (any->type) {
    case gdkDelete:
      agPushEvent(*w, "close", 0, 0, "", 0, "");
      break;
    case gdkExpose:
      // Repaints from the framebuffer at once, so the exposed area is restored without waiting for
      // the program to react to the event.
      gtkPresent(*w);
      agPushEvent(*w, "expose", 0, 0, "", 0, "");
      break;
    case gdkMotionNotify: {
      auto* m = static_cast<GdkEventPointerC*>(ev);
      agPushEvent(*w, "mouse_move", int(m->x), int(m->y), "", 0, "");
      break;
    }
    case gdkButtonPress:
    case gdkButtonRelease: {
      auto* b = static_cast<GdkEventPointerC*>(ev);
      const char* which = b->button == 2 ? "2" : b->button == 3 ? "3" : "1";
      agPushEvent(*w, any->type == gdkButtonPress ? "mouse_down" : "mouse_up", int(b->x), int(b->y),
                  which, gdkMods(b->state), "");
      break;
    }
    case gdkKeyPress:
      gdkKey(*w, *static_cast<GdkEventKeyC*>(ev));
      break;
    case gdkConfigure: {
      auto* c = static_cast<GdkEventConfigureC*>(ev);
      // Configure events also arrive when a window merely moves, hence the size comparison. The
      // "resize" event is sent after the framebuffer has its new size, and not at all when
      // agFbResize refuses.
      if (c->width > 0 && c->height > 0 && (c->width != w->width || c->height != w->height) &&
          agFbResize(*w, c->width, c->height))
        agPushEvent(*w, "resize", c->width, c->height, "", 0, "");
      break;
    }
    case gdkScroll: {
      auto* s = static_cast<GdkEventScrollC*>(ev);
      // Direction 0 is up and 1 is down; sideways and smooth scrolling are ignored. Up is reported
      // as "-1", matching the X11 backend.
      if (s->direction == 0 || s->direction == 1)
        agPushEvent(*w, "scroll", int(s->x), int(s->y), s->direction == 0 ? "-1" : "1",
                    gdkMods(s->state), "");
      break;
    }
    default:
      break;
  }
}

// The monotonic clock keeps the deadline in gtkPump steady when the system time is changed.
int64_t monoMsNow() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Empties GDK's queue, then returns once w has an event waiting or the deadline has passed. Zero
// or a negative timeout therefore means one pass without waiting. Events for other windows are
// handled too but do not end the wait. Between passes it sleeps 5 ms, since gdk_event_get does not
// block.
void gtkPump(AgWindow& w, int timeoutMs) {
  if (ag_g.state != 1 || !ag_g.gdkReady) return;
  const int64_t deadline = monoMsNow() + (timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    while (void* ev = gi<void* (*)()>(giEventGet)()) {
      gdkEvent(ev);
      gi<void (*)(void*)>(giEventFree)(ev);
    }
    if (w.count > 0 || monoMsNow() >= deadline) return;
    ::usleep(5000);
  }
}

}  // namespace

int agGtkLoad() {
  if (ag_g.state != 0) return ag_g.state > 0;
  // Marked as failed before trying, so each early return below leaves a lasting failure and later
  // calls neither reopen the library nor record the error again.
  ag_g.state = -1;
  ag_g.lib = loadEither("libgtk-3.so.0", "libgtk-3.so");
  if (ag_g.lib == nullptr) return 0;
  for (int i = 0; i < gfCount; ++i) {
    ag_g.fn[i] = reinterpret_cast<Fn>(::dlsym(ag_g.lib, kGtkNames[i]));
    // One missing symbol rejects the whole library, so with state 1 each pointer in the table is
    // known to be set.
    if (ag_g.fn[i] == nullptr) {
      agError("missing symbol", kGtkNames[i]);
      return 0;
    }
  }
  ag_g.state = 1;
  return 1;
}

// Returns 1 for OK or Yes, 0 for another answer or a closed dialog, and -1 when no dialog could be
// shown. It needs no runtime window and blocks until the user answers.
int agGtkMessageBox(const char* title, const char* text, int kind) {
  if (!agGtkLoad()) return -1;
  if (!ag_g.toolkitReady) {
    if (!as<int (*)(int*, char***)>(gfGtkInitCheck)(nullptr, nullptr)) return -1;
    ag_g.toolkitReady = true;
  }
  // GTK_DIALOG_MODAL, GTK_MESSAGE_INFO; buttons OK_CANCEL (5), YES_NO (4), OK (1).
  const int buttons = kind == 1 ? 5 : kind == 4 ? 4 : 1;
  // The text is passed as an argument to "%s" and not as the format, so a percent sign in it is
  // shown as it is.
  void* dlg = as<void* (*)(void*, int, int, int, const char*, ...)>(gfMessageDialogNew)(
      nullptr, 1, 0, buttons, "%s", text);
  if (dlg == nullptr) return -1;
  as<void (*)(void*, const char*)>(gfWindowSetTitle)(dlg, title);
  const int response = as<int (*)(void*)>(gfDialogRun)(dlg);
  // No GTK main loop is running afterwards, so the pending events are worked off right here;
  // otherwise the destroyed dialog could stay on the screen.
  as<void (*)(void*)>(gfWidgetDestroy)(dlg);
  while (as<int (*)()>(gfEventsPending)()) as<int (*)(int)>(gfMainIterationDo)(0);
  // GTK_RESPONSE_OK -5, GTK_RESPONSE_YES -8.
  return response == -5 || response == -8 ? 1 : 0;
}

// The variable alone is not enough, as it may outlive its compositor, so a connection is tried and
// closed again at once. Without the variable the library is not opened and no error is recorded.
int agWaylandPresent() {
  if (std::getenv("WAYLAND_DISPLAY") == nullptr) return 0;
  void* lib = loadEither("libwayland-client.so.0", "libwayland-client.so");
  if (lib == nullptr) return 0;
  auto connect = reinterpret_cast<void* (*)(const char*)>(::dlsym(lib, "wl_display_connect"));
  auto disconnect = reinterpret_cast<void (*)(void*)>(::dlsym(lib, "wl_display_disconnect"));
  if (connect == nullptr || disconnect == nullptr) {
    agError("missing symbol", connect == nullptr ? "wl_display_connect" : "wl_display_disconnect");
    return 0;
  }
  void* d = connect(nullptr);
  if (d == nullptr) return 0;
  disconnect(d);
  return 1;
}

// The entries follow the field order of AgBackend. The extern declaration in the header gives this
// const object external linkage.
const AgBackend ag_gtk = {"gtk",   gtkProbe, gtkOpen,     gtkPresent,
                          gtkPump, gtkClose, gtkSetTitle, agGtkMessageBox};

}  // namespace ombrix
