// The GTK 3 side of the GUI runtime: libgtk-3 loaded with dlopen once per
// process, its message dialog (used by both native backends) and the
// Wayland check that steers the automatic backend choice.
#include <dlfcn.h>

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
static_assert(gfCount == sizeof kGtkNames / sizeof kGtkNames[0]);

struct GtkState {
  int state = 0;  // 0 untried, -1 failed, 1 ready
  void* lib = nullptr;
  Fn fn[gfCount] = {};
  bool toolkitReady = false;
  bool gdkReady = false;
};

GtkState ag_g;

template <typename T>
T as(GtkFn f) {
  return reinterpret_cast<T>(ag_g.fn[f]);
}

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

int gdkInit() {
  if (!agGtkLoad()) return 0;
  if (ag_g.gdkReady) return 1;
  if (!as<int (*)(int*, char***)>(gfGdkInitCheck)(nullptr, nullptr)) {
    agError("gtk", "gdk_init_check failed (no display)");
    return 0;
  }
  ag_g.gdkReady = true;
  agClearError();
  return 1;
}

int gtkProbe() { return gdkInit(); }

// Windows through GDK need its structure layouts, which this build does not
// carry: opening reports the failure and the program goes on without one.
int gtkOpen(AgWindow&, const char*) {
  if (!gdkInit()) return 0;
  agError("gtk", "gdk_window_new failed");
  return 0;
}
void gtkNothing(AgWindow&) {}
void gtkPump(AgWindow&, int) {}
void gtkSetTitle(AgWindow&, const char*) {}

}  // namespace

int agGtkLoad() {
  if (ag_g.state != 0) return ag_g.state > 0;
  ag_g.state = -1;
  ag_g.lib = loadEither("libgtk-3.so.0", "libgtk-3.so");
  if (ag_g.lib == nullptr) return 0;
  for (int i = 0; i < gfCount; ++i) {
    ag_g.fn[i] = reinterpret_cast<Fn>(::dlsym(ag_g.lib, kGtkNames[i]));
    if (ag_g.fn[i] == nullptr) {
      agError("missing symbol", kGtkNames[i]);
      return 0;
    }
  }
  ag_g.state = 1;
  return 1;
}

int agGtkMessageBox(const char* title, const char* text, int kind) {
  if (!agGtkLoad()) return -1;
  if (!ag_g.toolkitReady) {
    if (!as<int (*)(int*, char***)>(gfGtkInitCheck)(nullptr, nullptr)) return -1;
    ag_g.toolkitReady = true;
  }
  // GTK_DIALOG_MODAL, GTK_MESSAGE_INFO; buttons OK_CANCEL (5), YES_NO (4), OK (1).
  const int buttons = kind == 1 ? 5 : kind == 4 ? 4 : 1;
  void* dlg = as<void* (*)(void*, int, int, int, const char*, ...)>(gfMessageDialogNew)(
      nullptr, 1, 0, buttons, "%s", text);
  if (dlg == nullptr) return -1;
  as<void (*)(void*, const char*)>(gfWindowSetTitle)(dlg, title);
  const int response = as<int (*)(void*)>(gfDialogRun)(dlg);
  as<void (*)(void*)>(gfWidgetDestroy)(dlg);
  while (as<int (*)()>(gfEventsPending)()) as<int (*)(int)>(gfMainIterationDo)(0);
  // GTK_RESPONSE_OK -5, GTK_RESPONSE_YES -8.
  return response == -5 || response == -8 ? 1 : 0;
}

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

const AgBackend ag_gtk = {"gtk",   gtkProbe,   gtkOpen,     gtkNothing,
                          gtkPump, gtkNothing, gtkSetTitle, agGtkMessageBox};

}  // namespace ombrix
