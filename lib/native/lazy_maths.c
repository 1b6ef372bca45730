/* The maths functions the runtime and emitted programs call, opened from
 * libm.so.6 at their first call. Linked into native executables only (from
 * the archive the native build links): mapping and relocating the maths
 * library cost every start about 70 us and a sixth of its page faults,
 * though most programs compute no power or remainder. Each entry calls the
 * library's own function, so results and errno are the library's. */
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

static void* gLibm;

static void lazyMathsFail(const char* what) {
  static const char head[] = "ombrix: cannot load the maths library (";
  const char* why = dlerror();
  (void)!write(2, head, sizeof head - 1);
  for (const char* p = what; *p; ++p) (void)!write(2, p, 1);
  if (why) {
    (void)!write(2, ": ", 2);
    for (const char* p = why; *p; ++p) (void)!write(2, p, 1);
  }
  (void)!write(2, ")\n", 2);
  abort();
}

/* Racing threads may both open the library: dlopen counts references and
 * returns the same handle, and dlsym the same address. */
static void* lazyMathsSymbol(const char* name) {
  void* h = __atomic_load_n(&gLibm, __ATOMIC_ACQUIRE);
  if (!h) {
    h = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!h) lazyMathsFail("libm.so.6");
    __atomic_store_n(&gLibm, h, __ATOMIC_RELEASE);
  }
  void* f = dlsym(h, name);
  if (!f) lazyMathsFail(name);
  return f;
}

#define LAZY_MATHS(ret, name, params, args)                  \
  ret name params {                                          \
    static ret(*fn) params;                                  \
    ret(*f) params = __atomic_load_n(&fn, __ATOMIC_ACQUIRE); \
    if (!f) {                                                \
      f = (ret(*) params)lazyMathsSymbol(#name);             \
      __atomic_store_n(&fn, f, __ATOMIC_RELEASE);            \
    }                                                        \
    return f args;                                           \
  }

LAZY_MATHS(double, pow, (double x, double y), (x, y))
LAZY_MATHS(double, fmod, (double x, double y), (x, y))
LAZY_MATHS(double, atan2, (double y, double x), (y, x))
LAZY_MATHS(double, sin, (double x), (x))
LAZY_MATHS(double, cos, (double x), (x))
LAZY_MATHS(double, exp, (double x), (x))
LAZY_MATHS(double, log, (double x), (x))
LAZY_MATHS(double, sqrt, (double x), (x))
LAZY_MATHS(double, floor, (double x), (x))
LAZY_MATHS(double, ceil, (double x), (x))
LAZY_MATHS(double, trunc, (double x), (x))
/* The C++ runtime's shortest number formatting asks the rounding mode. */
LAZY_MATHS(int, fegetround, (void), ())
LAZY_MATHS(int, fesetround, (int mode), (mode))
