/* The integer arrays of compiled Nim programs through their entries: lanes
   while every store is an integer a lane holds, the turn to AWK elements at
   the first store that is not (kept from then on), the paired store's
   order, deletes that keep a dense slot, the key walk, the dense view and
   its reserve, and how values meet a number in the loops over them. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "ombrix_rt.h"

static void out(const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  ombrix_printf_raw(buf);
}

#define K(s) s, (long)strlen(s)

/* The element's text as a program prints it. */
static void printElem(void* a, const char* key) {
  unsigned long long v[5] = {0};
  ombrix_nia_get(a, K(key), v);
  ombrix_nstr_t t = ombrix_nv_str(v);
  out("%.*s", (int)t.n, t.p);
  ombrix_nv_destroy(v);
}

static void printKeys(void* a) {
  long n = 0;
  void* keys = ombrix_nia_keys_new(a, &n);
  for (long i = 0; i < n; i++) {
    unsigned long long v[5] = {0};
    ombrix_nb_keys_at(keys, i, v);
    ombrix_nstr_t t = ombrix_nv_str(v);
    out("%s%.*s", i ? "," : "", (int)t.n, t.p);
    ombrix_nv_destroy(v);
  }
  ombrix_nb_keys_free(keys);
  out("\n");
}

/* Lanes: dense stores, a hash key, a dense delete keeping its slot. */
static void lanes(void) {
  void* a = ombrix_nia_new(0);
  for (long long i = 0; i < 3; i++)
    ombrix_nia_set_int(a, i == 0 ? "0" : i == 1 ? "1" : "2", 1, i * 10);
  ombrix_nia_set_int(a, K("x"), 5);
  long long* view = ombrix_nia_view(a);
  out("%lld %lld %g\n", view[0], ((long long**)view)[1][2], ombrix_nia_len(a));
  ombrix_nia_del(a, K("1"));
  ombrix_nia_del(a, K("x"));
  out("%d %d %g ", ombrix_nia_in(a, K("1")), ombrix_nia_in(a, K("x")), ombrix_nia_len(a));
  printElem(a, "1");
  out(" %g\n", ombrix_nia_get_num(a, K("7")));
  printKeys(a);
  ombrix_nia_release(a);
}

/* The first store no lane holds turns the array: elements keep their
   numbers, the store keeps its value, and the view is gone. */
static void turns(const char* which) {
  void* a = ombrix_nia_new(0);
  ombrix_nia_set_int(a, K("0"), 1);
  ombrix_nia_set_int(a, K("1"), 2);
  if (strcmp(which, "fraction") == 0) ombrix_nia_set_num(a, K("1"), 0.5);
  if (strcmp(which, "int64-max") == 0) ombrix_nia_set_int(a, K("1"), 9223372036854775807LL);
  if (strcmp(which, "text") == 0) {
    unsigned long long v[5] = {0};
    ombrix_nv_set_str(v, K("abc"));
    ombrix_nia_set(a, K("1"), v);
    ombrix_nv_destroy(v);
  }
  if (strcmp(which, "past-2p53") == 0) ombrix_nia_set_int(a, K("1"), 9007199254740993LL);
  if (strcmp(which, "incr-past-int64") == 0) {
    ombrix_nia_set_num(a, K("1"), 9223372036854774784.0);
    ombrix_nia_incr(a, K("1"), 2048.0);
  }
  printElem(a, "0");
  out(" ");
  printElem(a, "1");
  out(" %s\n", ombrix_nia_view(a) ? "view" : "no-view");
  ombrix_nia_incr(a, K("1"), 1.0);
  printElem(a, "1");
  out("\n");
  printKeys(a);
  ombrix_nia_release(a);
}

/* Two stores under one key: the first array then the second, so the same
   array twice keeps the second value. */
static void pair(void) {
  void* a = ombrix_nia_new(0);
  void* b = ombrix_nia_new(0);
  ombrix_nia_set_int_pair(a, b, K("0"), 1, 2);
  ombrix_nia_set_int_pair(a, a, K("1"), 1, 2);
  ombrix_nia_set_int_pair(a, a, K("k"), 3, 4);
  printElem(a, "0");
  out(" ");
  printElem(b, "0");
  out(" ");
  printElem(a, "1");
  out(" ");
  printElem(a, "k");
  out(" %g\n", ombrix_nia_len(a));
  ombrix_nia_release(a);
  ombrix_nia_release(b);
}

/* Handed out as AWK elements, the array stays so. */
static void elements(void) {
  void* a = ombrix_nia_new(0);
  ombrix_nia_set_int(a, K("0"), 4);
  void* arr = ombrix_nia_elements(a);
  unsigned long long v[5] = {0};
  ombrix_na_get(arr, K("0"), v);
  out("%g %s\n", ombrix_nv_num(v), ombrix_nia_view(a) ? "view" : "no-view");
  ombrix_nv_destroy(v);
  ombrix_nia_set_int(a, K("1"), 5);
  out("%g\n", ombrix_na_len(arr));
  ombrix_na_release(arr);
  ombrix_nia_clear(a);
  out("%g\n", ombrix_nia_len(a));
  ombrix_nia_release(a);
}

/* Reserved slots are elements holding 0, seen through the view; a shorter
   size leaves the array as it is, and a turned array reserves nothing. */
static void reserve(void) {
  void* a = ombrix_nia_new(0);
  ombrix_nia_set_int(a, K("0"), 7);
  ombrix_nia_set_int(a, K("5"), 9);
  ombrix_nia_reserve(a, 8);
  long long* view = ombrix_nia_view(a);
  out("%lld %lld %lld %g\n", view[0], ((long long**)view)[1][3], ((long long**)view)[1][5],
      ombrix_nia_len(a));
  printKeys(a);
  ombrix_nia_reserve(a, 2);
  out("%lld\n", ((long long*)ombrix_nia_view(a))[0]);
  ombrix_nia_set_num(a, K("1"), 0.5);
  ombrix_nia_reserve(a, 20);
  out("%s %g\n", ombrix_nia_view(a) ? "view" : "no-view", ombrix_nia_len(a));
  ombrix_nia_release(a);
}

/* How values meet a number: a pure number, numeric text and the unset
   value compare as numbers; only the pure number is its number's key. */
static void numClass(void) {
  unsigned long long v[5] = {0};
  ombrix_nv_set_num(v, 3);
  out("num %d", ombrix_nv_num_class(v));
  ombrix_nv_set_field(v, K("01"));
  out(" field-digits %d", ombrix_nv_num_class(v));
  ombrix_nv_set_field(v, K("x1"));
  out(" field-text %d", ombrix_nv_num_class(v));
  ombrix_nv_set_str(v, K("9"));
  out(" string %d", ombrix_nv_num_class(v));
  ombrix_nv_set_uninit(v);
  out(" unset %d\n", ombrix_nv_num_class(v));
  ombrix_nv_destroy(v);
}

int main(int argc, char** argv) {
  ombrix_rt_init();
  ombrix_init_args(argc, argv);
  const char* c = argc > 1 ? argv[1] : "";
  if (strcmp(c, "lanes") == 0) lanes();
  if (strncmp(c, "turn-", 5) == 0) turns(c + 5);
  if (strcmp(c, "pair") == 0) pair();
  if (strcmp(c, "elements") == 0) elements();
  if (strcmp(c, "reserve") == 0) reserve();
  if (strcmp(c, "num-class") == 0) numClass();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}
