// The GUI runtime's window table, backend choice and C interface. Windows
// are software framebuffers; a backend (mock, none, x11, gtk, cocoa) puts
// them on screen and feeds event lines. Nothing here aborts: failures give
// a neutral result and a text for ombrix_gui_error.
#include "runtime/gui/ombrix_dozov_rt.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/gui/gui_state.hpp"
#include "runtime/system/capability.hpp"
#include "runtime/system/platform.hpp"

// Serves windows by small ids that index ag_wins from 1, which leaves 0 free to mean failure.
// Calls that need a backend go through agPick, which settles on one at first use and keeps it
// until ombrix_gui_use clears the choice. Event lines wait in a ring per window and leave it one
// at a time through ombrix_gui_poll; drawing changes the framebuffer first and presents it
// afterwards. Several returned texts live in shared static buffers, so a caller must copy one
// before a later call rewrites it.
extern char** environ;

namespace ombrix {

AgWindow ag_wins[kAgMaxWindows + 1];

namespace {

const AgBackend* ag_be = nullptr;
char ag_want[16] = "auto";
char ag_err[256] = "";
char ag_evbuf[kAgLineBytes];
// Sixteen hex digits and the terminating zero.
char ag_hashbuf[17];
char ag_capbuf[160];
bool ag_cocoaReported = false;

// With no screen behind it, a mock window is just its framebuffer and ring. ag_cocoa borrows the
// present, pump, close and title stubs, which it can't reach because its open fails.
int mockProbe() { return 1; }
int mockOpen(AgWindow&, const char*) { return 1; }
void mockPresent(AgWindow&) {}
void mockPump(AgWindow&, int) {}
void mockClose(AgWindow&) {}
void mockSetTitle(AgWindow&, const char*) {}
int mockMessageBox(const char*, const char*, int) { return 1; }

// Asking for "none" by name ends here too: the failed probe makes agPick fall back to ag_none,
// with this text as the reason.
int noneProbe() {
  agError("none", "no native GUI backend selected");
  return 0;
}

// The flag lets the text be set once per process; later calls leave ag_err as it stands.
void cocoaReport() {
  if (ag_cocoaReported) return;
  ag_cocoaReported = true;
  agError("cocoa", "not running on macOS");
}
int cocoaProbe() {
  cocoaReport();
  return 0;
}
int cocoaOpen(AgWindow&, const char*) {
  cocoaReport();
  return 0;
}
int cocoaMessageBox(const char*, const char*, int) {
  cocoaReport();
  return -1;
}

const AgBackend ag_mock = {"mock",   mockProbe, mockOpen,     mockPresent,
                           mockPump, mockClose, mockSetTitle, mockMessageBox};
// The null entries need a check only in open and message_box. The other calls need an open window,
// which this backend can't give, and ombrix_gui_use refuses to switch while one is open.
const AgBackend ag_none = {"none", noneProbe, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const AgBackend ag_cocoa = {"cocoa",  cocoaProbe, cocoaOpen,    mockPresent,
                            mockPump, mockClose,  mockSetTitle, cocoaMessageBox};

const AgBackend* tableNamed(const char* name) {
  static const AgBackend* const all[] = {&ag_mock, &ag_none, &ag_x11, &ag_gtk, &ag_cocoa};
  for (const AgBackend* b : all)
    if (std::strcmp(b->name, name) == 0) return b;
  return nullptr;
}

bool knownName(const char* name) {
  return std::strcmp(name, "auto") == 0 || tableNamed(name) != nullptr;
}

// A name set through ombrix_gui_use beats the environment variable, which is read only while the
// wish is "auto". An unset, empty or "auto" variable leads on to probing.
const AgBackend* agPick() {
  if (ag_be != nullptr) return ag_be;
  const char* want = ag_want;
  if (std::strcmp(want, "auto") == 0) {
    const char* env = std::getenv("OMBRIX_GUI_BACKEND");
    want = env != nullptr ? env : "";
  }
  if (*want != '\0' && std::strcmp(want, "auto") != 0) {
    const AgBackend* b = tableNamed(want);
    if (b == nullptr) {
      agError("unknown GUI backend", want);
      ag_be = &ag_none;
    } else {
      // A backend asked for by name is not replaced by another that might work: if its probe
      // fails, the result is ag_none.
      ag_be = b->probe() ? b : &ag_none;
    }
    return ag_be;
  }
  const AgBackend* order[3];
  int n = 0;
  // GTK goes first only when DISPLAY is unset and Wayland is present, giving gtk, x11. Otherwise n
  // is 1 after the next line and the order is x11, gtk.
  if (std::getenv("DISPLAY") == nullptr && agWaylandPresent()) order[n++] = &ag_gtk;
  order[n++] = &ag_x11;
  if (n == 1) order[n++] = &ag_gtk;
  for (int i = 0; i < n; ++i)
    if (order[i]->probe()) return ag_be = order[i];
  // A text already set, for instance by a failed probe, is kept in preference to this general one.
  if (!agHasError()) agError("no native GUI backend available", hostOsName());
  return ag_be = &ag_none;
}

// The common gate for ids from the program: out-of-range numbers and closed slots both give null.
AgWindow* openWindow(int id) {
  if (id < 1 || id > kAgMaxWindows || !ag_wins[id].inUse) return nullptr;
  return &ag_wins[id];
}

const char* orEmpty(const char* s) { return s != nullptr ? s : ""; }

bool anyOpen() {
  for (int i = 1; i <= kAgMaxWindows; ++i)
    if (ag_wins[i].inUse) return true;
  return false;
}

// A full ring loses its oldest line. Head moves on by one and count drops by one, so head + count
// wraps round to the slot just vacated.
void ringAdd(AgWindow& w, const char* line) {
  if (w.count == kAgRingSlots) {
    w.head = (w.head + 1) % kAgRingSlots;
    --w.count;
  }
  char* slot = w.ring[(w.head + w.count) % kAgRingSlots];
  std::snprintf(slot, kAgLineBytes, "%s", line);
  ++w.count;
}

bool canLoad(const char* a, const char* b) {
  void* h = ::dlopen(a, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) h = ::dlopen(b, RTLD_NOW | RTLD_LOCAL);
  return h != nullptr;
}

}  // namespace

// With bare set, an empty detail gives the subject alone; otherwise the colon is written even when
// nothing follows it.
void agError(const char* subject, const char* detail, bool bare) {
  if (bare && (detail == nullptr || *detail == '\0'))
    std::snprintf(ag_err, sizeof ag_err, "%s", subject);
  else
    std::snprintf(ag_err, sizeof ag_err, "%s%s%s", subject, ": ", orEmpty(detail));
}
void agClearError() { ag_err[0] = '\0'; }
bool agHasError() { return ag_err[0] != '\0'; }

// Sizes below 1 become 1 and sizes above kAgMaxSide fail. On failure the old framebuffer, size and
// clip are untouched. An unchanged size returns early and so keeps the clip as well.
bool agFbResize(AgWindow& w, int width, int height) {
  if (width > kAgMaxSide || height > kAgMaxSide) return false;
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  if (width == w.width && height == w.height && w.fb != nullptr) return true;
  auto* fb = static_cast<uint32_t*>(std::calloc(size_t(width) * size_t(height), 4));
  if (fb == nullptr) return false;
  if (w.fb != nullptr) {
    // Only the overlap is carried over, row by row because the row lengths differ. Going from
    // 640x400 to 800x300 copies 300 rows of 640 pixels; the rest stays zero from calloc.
    const int cw = width < w.width ? width : w.width;
    const int ch = height < w.height ? height : w.height;
    for (int y = 0; y < ch; ++y)
      std::memcpy(fb + size_t(y) * width, w.fb + size_t(y) * w.width, size_t(cw) * 4);
    std::free(w.fb);
  }
  w.fb = fb;
  w.width = width;
  w.height = height;
  // The old clip may reach outside the new buffer, so it is reset to the whole window.
  w.clipL = w.clipT = 0;
  w.clipR = width;
  w.clipB = height;
  return true;
}

// Consecutive mouse moves collapse into the newest, so a fast pointer can't push other events out
// of the ring. A move after a different event gets its own slot, which keeps the order. The 11
// bytes compared include the tab.
void agPush(AgWindow& w, const char* line) {
  if (std::strncmp(line, "mouse_move\t", 11) == 0 && w.count > 0) {
    char* newest = w.ring[(w.head + w.count - 1) % kAgRingSlots];
    if (std::strncmp(newest, "mouse_move\t", 11) == 0) {
      std::snprintf(newest, kAgLineBytes, "%s", line);
      return;
    }
  }
  ringAdd(w, line);
}

void agPushEvent(AgWindow& w, const char* type, int x, int y, const char* text, int mods,
                 const char* ch) {
  char line[kAgLineBytes];
  std::snprintf(line, sizeof line, "%s\t%d\t%d\t%s\t%d\t%s", type, x, y, orEmpty(text), mods,
                orEmpty(ch));
  agPush(w, line);
}

}  // namespace ombrix

using namespace ombrix;

extern "C" {

const char* ombrix_gui_platform(void) { return hostOsName(); }
const char* ombrix_gui_error(void) { return ag_err; }

// Success means the name is known, not that the backend works: probing waits for the next agPick.
int ombrix_gui_use(const char* name) {
  if (name == nullptr || *name == '\0') name = "auto";
  if (!knownName(name)) {
    agError("unknown GUI backend", name);
    return 0;
  }
  if (anyOpen()) {
    agError("cannot switch GUI backend", "windows are open");
    return 0;
  }
  std::snprintf(ag_want, sizeof ag_want, "%s", name);
  ag_be = nullptr;
  return 1;
}

const char* ombrix_gui_backend(void) { return agPick()->name; }

const char* ombrix_gui_capabilities(void) {
  const AgBackend* b = agPick();
  ag_capbuf[0] = '\0';
  if (b != &ag_none) {
    std::snprintf(ag_capbuf, sizeof ag_capbuf, "%s,raster", b->name);
    // Each append is limited to the room left less one byte, because strncat adds its terminator
    // beyond the count it is given.
    if (b == &ag_x11 || b == &ag_gtk) {
      if (agWaylandPresent())
        std::strncat(ag_capbuf, ",wayland", sizeof ag_capbuf - 1 - std::strlen(ag_capbuf));
      if (agGtkLoad())
        std::strncat(ag_capbuf, ",gtk-dialogs", sizeof ag_capbuf - 1 - std::strlen(ag_capbuf));
      if (canLoad("libGL.so.1", "libGL.so"))
        std::strncat(ag_capbuf, ",opengl", sizeof ag_capbuf - 1 - std::strlen(ag_capbuf));
    }
  }
  // Picking and loading above may have left error texts, which are not failures of this query.
  agClearError();
  return ag_capbuf;
}

int ombrix_gui_open(const char* title, int width, int height) {
  const AgBackend* b = agPick();
  if (b->open == nullptr) return 0;
  int id = 0;
  for (int i = 1; i <= kAgMaxWindows && id == 0; ++i)
    if (!ag_wins[i].inUse) id = i;
  if (id == 0) {
    agError("gui", "too many windows");
    return 0;
  }
  AgWindow& w = ag_wins[id];
  w = AgWindow();
  if (width <= 0) width = 640;
  if (height <= 0) height = 400;
  if (width > kAgMaxSide || height > kAgMaxSide || !agFbResize(w, width, height)) {
    agError("gui", "out of memory");
    std::free(w.fb);
    w = AgWindow();
    return 0;
  }
  // The slot counts as taken while the backend opens it. If that fails, the framebuffer is freed
  // and the slot wiped, so the id can be used again.
  w.inUse = true;
  if (!b->open(w, orEmpty(title))) {
    std::free(w.fb);
    w = AgWindow();
    return 0;
  }
  return id;
}

int ombrix_gui_set_title(int id, const char* title) {
  AgWindow* w = openWindow(id);
  if (w == nullptr) return 0;
  agPick()->setTitle(*w, orEmpty(title));
  return 1;
}

int ombrix_gui_draw(int id, const char* commands) {
  AgWindow* w = openWindow(id);
  if (w == nullptr) return -1;
  int n = agDrawCommands(*w, orEmpty(commands));
  agPick()->present(*w);
  return n;
}

const char* ombrix_gui_poll(int id, int timeoutMs) {
  ag_evbuf[0] = '\0';
  AgWindow* w = openWindow(id);
  if (w == nullptr) return ag_evbuf;
  // The backend is pumped only when the ring is empty, so waiting lines are delivered without
  // delay. An empty result means no event or no such window.
  if (w->count == 0) agPick()->pump(*w, timeoutMs);
  if (w->count > 0) {
    std::memcpy(ag_evbuf, w->ring[w->head], kAgLineBytes);
    w->head = (w->head + 1) % kAgRingSlots;
    --w->count;
  }
  return ag_evbuf;
}

int ombrix_gui_width(int id) {
  AgWindow* w = openWindow(id);
  return w != nullptr ? w->width : 0;
}
int ombrix_gui_height(int id) {
  AgWindow* w = openWindow(id);
  return w != nullptr ? w->height : 0;
}

int ombrix_gui_close(int id) {
  AgWindow* w = openWindow(id);
  if (w == nullptr) return 0;
  // The backend lets go of the window while its framebuffer still exists. It must leave w->fb
  // alone, since the next line frees it.
  agPick()->close(*w);
  std::free(w->fb);
  *w = AgWindow();
  return 1;
}

int ombrix_gui_message_box(const char* title, const char* text, int kind) {
  const AgBackend* b = agPick();
  if (b->messageBox == nullptr) return -1;
  return b->messageBox(orEmpty(title), orEmpty(text), kind);
}

int ombrix_gui_open_url(const char* url) {
  // A leading dash would reach xdg-open as an option instead of an address.
  if (url == nullptr || *url == '\0' || *url == '-') return 0;
  // Starting the opener starts a process.
  capabilityRequire(capProc, "proc");
  char prog[] = "xdg-open";
  char* argv[] = {prog, const_cast<char*>(url), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, prog, nullptr, nullptr, argv, environ) != 0) return 0;
  // Not waited for; a later reap keeps no zombie for long.
  ::waitpid(-1, nullptr, WNOHANG);
  return 1;
}

int ombrix_gui_mock_push(int id, const char* line) {
  AgWindow* w = openWindow(id);
  if (w == nullptr || line == nullptr) return 0;
  // Goes round agPush, so pushed mouse moves are not merged.
  ringAdd(*w, line);
  return 1;
}

const char* ombrix_gui_frame_hash(int id) {
  ag_hashbuf[0] = '\0';
  AgWindow* w = openWindow(id);
  if (w == nullptr) return ag_hashbuf;
  uint64_t h = 0x14650fb0739d0383ULL;
  const uint64_t prime = 0x100000001b3ULL;
  const size_t n = size_t(w->width) * size_t(w->height);
  for (size_t i = 0; i < n; ++i) {
    uint32_t p = w->fb[i];
    for (int b = 0; b < 4; ++b) {
      h ^= (p >> (8 * b)) & 0xff;
      h *= prime;
    }
  }
  // Mixing in the size separates frames with equal pixel bytes but different shapes, such as blank
  // 2x3 and 3x2 windows.
  h ^= (uint64_t(uint32_t(w->width)) << 16) + uint64_t(uint32_t(w->height));
  h *= prime;
  std::snprintf(ag_hashbuf, sizeof ag_hashbuf, "%016llx", static_cast<unsigned long long>(h));
  return ag_hashbuf;
}

// Colours come back as 0 to 0xffffff, so -1 can't be confused with a pixel.
int ombrix_gui_pixel(int id, int x, int y) {
  AgWindow* w = openWindow(id);
  if (w == nullptr || x < 0 || y < 0 || x >= w->width || y >= w->height) return -1;
  return int(w->fb[size_t(y) * w->width + x] & 0xffffff);
}

int ombrix_gui_save_ppm(int id, const char* path) {
  AgWindow* w = openWindow(id);
  if (w == nullptr || path == nullptr || *path == '\0') return 0;
  capabilityRequirePath(capFs, "fs", path);
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) {
    agError(path, std::strerror(errno));
    return 0;
  }
  bool ok = std::fprintf(f, "P6\n%d %d\n255\n", w->width, w->height) > 0;
  unsigned char row[3 * 1024];
  for (int y = 0; y < w->height && ok; ++y) {
    const uint32_t* src = w->fb + size_t(y) * w->width;
    // Rows go out in pieces that fit the stack buffer: a width of 2500 is written as 1024, 1024
    // and 452 pixels.
    for (int x0 = 0; x0 < w->width && ok; x0 += 1024) {
      int n = w->width - x0 < 1024 ? w->width - x0 : 1024;
      for (int i = 0; i < n; ++i) {
        uint32_t p = src[x0 + i];
        row[3 * i] = (p >> 16) & 0xff;
        row[3 * i + 1] = (p >> 8) & 0xff;
        row[3 * i + 2] = p & 0xff;
      }
      ok = std::fwrite(row, 3, size_t(n), f) == size_t(n);
    }
  }
  // Buffered bytes may fail to reach the disk only now or in fclose, so both results count towards
  // success.
  if (std::fflush(f) != 0) ok = false;
  const int savedErrno = errno;
  if (std::fclose(f) != 0) ok = false;
  if (!ok) agError(path, std::strerror(errno != 0 ? errno : savedErrno));
  return ok ? 1 : 0;
}

const char* ombrix_rt_target(void) { return "native"; }
const char* ombrix_rt_host_os(void) { return hostOsName(); }
const char* ombrix_rt_host_arch(void) { return hostArchName(); }

}  // extern "C"
