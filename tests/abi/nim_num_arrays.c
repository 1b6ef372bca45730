/* The number arrays of compiled Nim programs through their entries: float
   lanes while every store is a number a lane keeps as it is, elements a
   read makes (they count, and print as ""), the turn to AWK elements at the
   first store no lane keeps (text, a numeric string, the uninitialised
   value, an integer past 2^53), the dense view kept current and written in
   place, and the key walk. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "ombrix_rt.h"

typedef struct {
  long long len;
  double* base;
  const unsigned char* present;
  unsigned char* assigned;
} View;

static void out(const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  ombrix_printf_raw(buf);
}

#define K(s) s, (long)strlen(s)

/* The element's text as a program prints it, between brackets. */
static void printElem(void* a, const char* key) {
  unsigned long long v[5] = {0};
  ombrix_nna_get(a, K(key), v);
  ombrix_nstr_t t = ombrix_nv_str(v);
  out("[%.*s]", (int)t.n, t.p);
  ombrix_nv_destroy(v);
}

static void printKeys(void* a) {
  long n = 0;
  void* keys = ombrix_nna_keys_new(a, &n);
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

/* Lanes: dense stores, a hash key, a dense delete. */
static void lanes(void) {
  void* a = ombrix_nna_new();
  for (long long i = 0; i < 3; i++) ombrix_nna_set_num_i(a, i, (double)i * 1.5);
  ombrix_nna_set_num(a, K("x"), 2.5);
  View* v = ombrix_nna_view(a);
  out("%d %g %g %d\n", v->len >= 3, v->base[2], ombrix_nna_len(a), v->present[1]);
  ombrix_nna_del(a, K("1"));
  out("%d %d %g ", ombrix_nna_in(a, K("1")), ombrix_nna_in(a, K("x")), ombrix_nna_len(a));
  printElem(a, "x");
  out("\n");
  printKeys(a);
  ombrix_nna_release(a);
}

/* A read where nothing was stored makes the element: 0 as a number, ""
   as a value, counted and walked. */
static void unset(void) {
  void* a = ombrix_nna_new();
  ombrix_nna_set_num_i(a, 1, 0.5);
  out("%g ", ombrix_nna_get_num_i(a, 2));
  printElem(a, "3");
  out(" %g %d %d\n", ombrix_nna_len(a), ombrix_nna_in(a, K("2")), ombrix_nna_in(a, K("4")));
  printKeys(a);
  ombrix_nna_release(a);
}

/* Stores through the view into present slots show in every read; growth
   moves the storage and the view follows. */
static void view(void) {
  void* a = ombrix_nna_new();
  View* v = ombrix_nna_view(a);
  for (long long i = 0; i < 100; i++) ombrix_nna_set_num_i(a, i, (double)i);
  out("%d %g ", v->len >= 100, v->len >= 100 ? v->base[99] : -1.0);
  ombrix_nna_get_num_i(a, 5); /* referenced only: present, not assigned */
  ombrix_nna_del(a, K("7"));
  ombrix_nna_get_num_i(a, 7);
  out("%d%d ", v->present[7], v->assigned[7]);
  printElem(a, "7");
  v->base[7] = 7.25;
  v->assigned[7] = 1;
  out(" ");
  printElem(a, "7");
  out(" %g %g\n", ombrix_nna_get_num(a, K("7")), ombrix_nna_len(a));
  ombrix_nna_release(a);
}

/* The first store no lane keeps turns the array: elements keep their
   numbers, the store keeps its value, the view is empty from then on. */
static void turns(const char* which) {
  void* a = ombrix_nna_new();
  ombrix_nna_set_num_i(a, 0, 0.5);
  ombrix_nna_set_num_i(a, 1, 2);
  ombrix_nna_get_num_i(a, 2);
  unsigned long long v[5] = {0};
  if (strcmp(which, "text") == 0) ombrix_nv_set_str(v, K("abc"));
  if (strcmp(which, "strnum") == 0) ombrix_nv_set_field(v, K("1.50"));
  if (strcmp(which, "uninit") == 0) ombrix_nv_set_uninit(v);
  if (strcmp(which, "number") == 0) ombrix_nv_set_num(v, 0.25);
  if (strcmp(which, "int") == 0) ombrix_nv_set_int(v, 9007199254740991LL);
  if (strcmp(which, "past-2p53") == 0) ombrix_nv_set_int(v, 9007199254740993LL);
  if (strcmp(which, "int-past-2p53") == 0)
    ombrix_nna_set_int_i(a, 1, 9007199254740993LL);
  else
    ombrix_nna_set(a, K("1"), v);
  ombrix_nv_destroy(v);
  View* w = ombrix_nna_view(a);
  printElem(a, "0");
  printElem(a, "1");
  printElem(a, "2");
  out(" %s %g\n", w->len > 0 ? "lanes" : "elements", ombrix_nna_len(a));
  printKeys(a);
  ombrix_nna_release(a);
}

/* Handed out as AWK elements, the array stays so. */
static void elements(void) {
  void* a = ombrix_nna_new();
  ombrix_nna_set_num_i(a, 0, 4.5);
  void* arr = ombrix_nna_elements(a);
  unsigned long long v[5] = {0};
  ombrix_na_get(arr, K("0"), v);
  out("%g %lld\n", ombrix_nv_num(v), ((View*)ombrix_nna_view(a))->len);
  ombrix_nv_destroy(v);
  ombrix_nna_set_num_i(a, 1, 5);
  out("%g\n", ombrix_na_len(arr));
  ombrix_na_release(arr);
  ombrix_nna_clear(a);
  out("%g\n", ombrix_nna_len(a));
  ombrix_nna_release(a);
}

int main(int argc, char** argv) {
  ombrix_rt_init();
  ombrix_init_args(argc, argv);
  const char* c = argc > 1 ? argv[1] : "";
  if (strcmp(c, "lanes") == 0) lanes();
  if (strcmp(c, "unset") == 0) unset();
  if (strcmp(c, "view") == 0) view();
  if (strncmp(c, "turn-", 5) == 0) turns(c + 5);
  if (strcmp(c, "elements") == 0) elements();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}
