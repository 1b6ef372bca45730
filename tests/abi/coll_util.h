/* Helpers of the collection and struct drivers. Scalar handles are made
   and read through the collection and struct functions themselves: a
   number is element 0 of a one-element float List, a text the one key of
   a one-entry Dict, and a handle's text is what a str field of a struct
   stores. Output goes through stdio, flushed at once: the runtime writes
   nothing to standard output here. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "ombrix_rt.h"

static inline void out(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vprintf(fmt, ap);
  va_end(ap);
  fflush(stdout);
}

static inline int num(double x) {
  int l = ombrix_coll_list_float(&x, 1, "f64", "warn");
  return ombrix_path1_get_num(l, 0);
}

static inline int str(const char* s) {
  long long zero = 0;
  int d = ombrix_coll_dict_str_int(&s, &zero, 1, "int", "warn");
  return ombrix_path1_get_num(ombrix_bi_keys(d), 0);
}

/* The text of a value: the str field of the one-field struct __t. */
static inline const char* txt(int h) {
  static int defined = 0;
  if (!defined) {
    ombrix_struct_def("__t", "v");
    ombrix_struct_field_types("__t", "str");
    defined = 1;
  }
  ombrix_struct_arg_t a = {2, 0, 0.0, h};
  const char* p =
      ombrix_struct_get_string_ordinal(ombrix_struct_construct_native("__t", &a, 1), "v", 0);
  return p ? p : "(null)";
}

/* A List of the numbers given. */
static inline int nums(int n, ...) {
  int hs[16];
  va_list ap;
  va_start(ap, n);
  for (int i = 0; i < n && i < 16; i++) hs[i] = num(va_arg(ap, double));
  va_end(ap);
  return ombrix_coll_list(hs, n);
}

/* A case of a driver: the argument naming it and what it runs; a case with
   `rest` instead of `run` takes every argument starting with the name and
   hands it what follows. */
typedef struct {
  const char* name;
  void (*run)(void);
  void (*rest)(const char* tail);
} DriverCase;

/* The main of a driver: the runtime started with one frame pushed, the
   cases argv[1] names run, then the runtime shut down; the status is the
   program's own. */
static inline int runDriver(int argc, char** argv, const DriverCase* cases, size_t n) {
  ombrix_rt_init();
  ombrix_init_args(argc, argv);
  ombrix_call_push(8);
  const char* c = argc > 1 ? argv[1] : "";
  for (size_t i = 0; i < n; i++) {
    const DriverCase* d = &cases[i];
    size_t len = strlen(d->name);
    if (d->run && strcmp(c, d->name) == 0) d->run();
    if (d->rest && strncmp(c, d->name, len) == 0) d->rest(c + len);
  }
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}

#define DRIVER_MAIN(cases)                                                 \
  int main(int argc, char** argv) {                                        \
    return runDriver(argc, argv, cases, sizeof(cases) / sizeof(cases[0])); \
  }
