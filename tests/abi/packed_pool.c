/* Two-part subscripts through the C ABI: cells held in the pooled store,
   the shapes that normalise into it, the accesses it cannot take, and the
   flush that writes it into the array. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "ombrix_rt.h"

/* Nothing else writes standard output while a case runs. */
static void say(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n > 0 && write(1, buf, (size_t)n) < 0) return;
}

static void num(const char* what, double x) { say("%s %g\n", what, x); }

/* A ninth second byte cannot get a row: its access flushes the store. */
static void overflowRows(int h) {
  for (int c = 'p'; c < 'p' + 8; c++) ombrix_a_get_num_it(h, 100, c);
  ombrix_a_set_num_it(h, 101, 'z', 0);
}

static void general(void) {
  ombrix_a_set_num_it(0, 3, 'x', 5);
  num("get", ombrix_a_get_num_it(0, 3, 'x'));
  num("in", ombrix_a_in_it(0, 3, 'x'));
  num("other row", ombrix_a_in_it(0, 3, 'y'));
  /* A read makes the element. */
  num("read", ombrix_a_get_num_it(0, 7, 'y'));
  num("read made it", ombrix_a_in_it(0, 7, 'y'));
  say("str [%s] [%s]\n", ombrix_a_get_str_it(0, 3, 'x'), ombrix_a_get_str_it(0, 7, 'y'));
  num("incr absent", ombrix_a_incr_it(0, 4, 'x', 2.5));
  num("incr", ombrix_a_incr_it(0, 4, 'x', 1));
  ombrix_a_del_it(0, 4, 'x');
  num("deleted", ombrix_a_in_it(0, 4, 'x'));
  ombrix_a_set_num_it(0, 4, 'x', 8);
  num("stored again", ombrix_a_get_num_it(0, 4, 'x'));
  say("handle %s\n", ombrix_v_arr_it(0, 3, 'x') > 0 ? "made" : "zero");
}

static void shapes(void) {
  ombrix_a_set_num_ii(0, 2, 3, 6);
  num("it of ii", ombrix_a_get_num_it(0, 2, '3'));
  num("ff", ombrix_a_get_num_ff(0, 2.0, 3.0));
  num("ft", ombrix_a_get_num_ft(0, 2.0, '3'));
  ombrix_a_set_num_ft(0, 9.0, 'q', 1);
  num("ft stored", ombrix_a_get_num_it(0, 9, 'q'));
  /* Texts the store cannot hold. */
  ombrix_a_set_num_ii(0, 2, 10, 7);
  num("ii 10", ombrix_a_get_num_ii(0, 2, 10));
  num("pooled after flush", ombrix_a_get_num_it(0, 2, '3'));
  ombrix_a_set_num_ff(0, 2.5, 3, 4);
  num("ff 2.5", ombrix_a_get_num_ff(0, 2.5, 3));
  num("ft 2.5", ombrix_a_get_num_ft(0, 2.5, '3'));
}

static void flush(void) {
  ombrix_a_set_num_it(0, 2, 'b', 1);
  ombrix_a_set_num_it(0, 0, 'a', 2);
  ombrix_a_set_num_it(0, 0, 'b', 3);
  ombrix_a_get_num_it(0, 6, 'c'); /* made by a read */
  /* A byte code past 255 names the first index and SUBSEP alone. */
  ombrix_a_set_num_it(0, 5, -1, 9);
  num("2 b", ombrix_a_get_num_it(0, 2, 'b'));
  num("0 a", ombrix_a_get_num_it(0, 0, 'a'));
  num("0 b", ombrix_a_get_num_it(0, 0, 'b'));
  say("6 c [%s] %d\n", ombrix_a_get_str_it(0, 6, 'c'), ombrix_a_in_it(0, 6, 'c'));
  num("5 alone", ombrix_a_get_num_it(0, 5, 256));
  ombrix_a_del_it(0, 0, 'a');
  num("deleted", ombrix_a_in_it(0, 0, 'a'));
}

static void integer(void) {
  ombrix_a_set_int_array(1, 0);
  ombrix_a_set_num_it(1, 0, 'x', 2.5);
  num("lane", ombrix_a_get_num_it(1, 0, 'x'));
  num("incr", ombrix_a_incr_it(1, 0, 'x', 0.75));
  num("after incr", ombrix_a_get_num_it(1, 0, 'x'));
  /* Reads of an integer array make nothing. */
  say("absent [%s] %g in %d\n", ombrix_a_get_str_it(1, 7, 'y'), ombrix_a_get_num_it(1, 7, 'y'),
      ombrix_a_in_it(1, 7, 'y'));
  overflowRows(1);
  num("flushed", ombrix_a_get_num_it(1, 0, 'x'));
  /* Through the array a read makes the element, with 0. */
  num("read", ombrix_a_get_num_it(1, 7, 'y'));
  num("read made it", ombrix_a_in_it(1, 7, 'y'));
}

static void floats(void) {
  ombrix_a_set_num_array(0);
  num("read", ombrix_a_get_num_it(0, 3, 'x'));
  ombrix_a_set_num_it(0, 4, 'x', 1.25);
  overflowRows(0);
  say("flushed [%s] in %d, [%s]\n", ombrix_a_get_str_it(0, 3, 'x'), ombrix_a_in_it(0, 3, 'x'),
      ombrix_a_get_str_it(0, 4, 'x'));
}

static void limits(void) {
  ombrix_a_set_num_it(0, 16777216, 'x', 1);
  ombrix_a_set_num_it(0, -1, 'x', 2);
  ombrix_a_set_num_it(0, 1, 28, 3);
  num("2^24", ombrix_a_get_num_it(0, 16777216, 'x'));
  num("-1", ombrix_a_get_num_it(0, -1, 'x'));
  num("28", ombrix_a_get_num_it(0, 1, 28));
}

static void sparse(void) {
  /* Far beyond any cell: the subscript text, not a row of 5,000,001. */
  ombrix_a_set_num_it(0, 5000000, 'x', 1);
  num("far", ombrix_a_get_num_it(0, 5000000, 'x'));
  num("in", ombrix_a_in_it(0, 5000000, 'x'));
}

static void prefilled(void) {
  ombrix_arr_set_num_f(0, 1, 1); /* the array holds an element first */
  ombrix_a_set_num_it(0, 3, 'x', 5);
  num("get", ombrix_a_get_num_it(0, 3, 'x'));
  num("in", ombrix_a_in_it(0, 3, 'x'));
  ombrix_a_del_it(0, 3, 'x');
  num("deleted", ombrix_a_in_it(0, 3, 'x'));
}

/* Keys with SUBSEP shown as ':'. */
static void keys(int h) {
  int n = ombrix_a_iter_start(h);
  for (int k = 0; k < n; k++) {
    char key[64];
    snprintf(key, sizeof key, "%s", ombrix_a_iter_key(k));
    double v = ombrix_a_get_num(h, key);
    for (char* p = key; *p; p++)
      if (*p == 0x1c) *p = ':';
    say("%s%s=%g", k ? " " : "", key, v);
  }
  ombrix_a_iter_end();
  say("\n");
}

/* The array as a whole: length counts the pooled cells, a for-in writes them
   out in column order, a clear drops them and switches the store on again. */
static void whole(void) {
  ombrix_a_set_num_it(0, 2, 'b', 1);
  ombrix_a_set_num_it(0, 0, 'a', 2);
  ombrix_a_set_num_it(0, 0, 'b', 3);
  num("length", ombrix_bi_length_arr(0));
  keys(0);
  num("length after the walk", ombrix_bi_length_arr(0));
  ombrix_a_clear(0);
  num("cleared", ombrix_bi_length_arr(0));
  ombrix_a_set_num_it(0, 3, 'x', 5);
  num("length", ombrix_bi_length_arr(0));
  keys(0);
}

/* A temporary array with pooled cells gives its handle back at the frame's
   end; the next one starts empty, its store on. */
static void temporary(void) {
  int first = -1;
  for (int k = 1; k <= 3; k++) {
    ombrix_call_push(0);
    int h = ombrix_alloc_temp_arr();
    if (first < 0) first = h;
    int had = ombrix_a_in_it(h, 1, 'a');
    ombrix_a_set_num_it(h, 1, 'a', k);
    say("%s %d %g length %g\n", h == first ? "same" : "other", had, ombrix_a_get_num_it(h, 1, 'a'),
        ombrix_bi_length_arr(h));
    ombrix_call_pop();
  }
}

int main(int argc, char** argv) {
  const char* c = argc > 1 ? argv[1] : "";
  ombrix_rt_init();
  ombrix_init_args(argc > 1 ? argc - 1 : argc, argc > 1 ? argv + 1 : argv);
  ombrix_thread_init(0, 3);
  ombrix_call_push(8);
  if (strcmp(c, "general") == 0) general();
  if (strcmp(c, "shapes") == 0) shapes();
  if (strcmp(c, "flush") == 0) flush();
  if (strcmp(c, "integer") == 0) integer();
  if (strcmp(c, "floats") == 0) floats();
  if (strcmp(c, "limits") == 0) limits();
  if (strcmp(c, "sparse") == 0) sparse();
  if (strcmp(c, "prefilled") == 0) prefilled();
  if (strcmp(c, "whole") == 0) whole();
  if (strcmp(c, "temporary") == 0) temporary();
  if (strcmp(c, "bad-handle") == 0) {
    num("get", ombrix_a_get_num_it(7, 1, 'a'));
    say("after\n");
  }
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}
