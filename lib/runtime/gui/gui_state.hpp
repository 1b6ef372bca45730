// The GUI runtime's shared state: window records with their framebuffers
// and event rings, the backend operation table, and the error text. The
// drawing commands and the native backends work on these records.
#pragma once

#include <cstdint>

namespace ombrix {

inline constexpr int kAgMaxWindows = 8;
inline constexpr int kAgRingSlots = 64;
inline constexpr int kAgLineBytes = 192;
inline constexpr int kAgMaxSide = 16384;

struct AgWindow {
  bool inUse = false;
  int32_t width = 0, height = 0;
  uint32_t* fb = nullptr;
  bool dFlag = false;
  int32_t clipL = 0, clipT = 0, clipR = 0, clipB = 0;
  char ring[kAgRingSlots][kAgLineBytes] = {};
  int head = 0, count = 0;
  // Backend data: X11 graphics context, image and window id; GDK window.
  void* gc = nullptr;
  void* image = nullptr;
  unsigned long xid = 0;
  void* gdkWindow = nullptr;
};

struct AgBackend {
  const char* name;
  int (*probe)();
  int (*open)(AgWindow& w, const char* title);
  void (*present)(AgWindow& w);
  void (*pump)(AgWindow& w, int timeoutMs);
  void (*close)(AgWindow& w);
  void (*setTitle)(AgWindow& w, const char* title);
  int (*messageBox)(const char* title, const char* text, int kind);
};

// Window table, slots 1 to 8 used.
extern AgWindow ag_wins[kAgMaxWindows + 1];

// Records "subject: detail" (the subject alone for an empty detail when
// `bare`), cut to 255 bytes.
void agError(const char* subject, const char* detail, bool bare = false);
void agClearError();
bool agHasError();

// Resizes the framebuffer keeping the top-left content; false when refused.
bool agFbResize(AgWindow& w, int width, int height);
// Appends an event line with the coalescing of pointer moves.
void agPush(AgWindow& w, const char* line);
// Formats and appends one event line.
void agPushEvent(AgWindow& w, const char* type, int x, int y, const char* text, int mods,
                 const char* ch);

// Runs a command text into the framebuffer; the number of commands run.
int agDrawCommands(AgWindow& w, const char* text);

// The native backends (gui_x11.cpp, gui_gtk.cpp).
extern const AgBackend ag_x11;
extern const AgBackend ag_gtk;
int agWaylandPresent();
// The event name of a key symbol, or null; one-character names go to `one`.
const char* agKeyName(unsigned long keysym, char* one);
int agGtkLoad();
int agGtkMessageBox(const char* title, const char* text, int kind);

}  // namespace ombrix
