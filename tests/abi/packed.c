/* Packed typed arrays through the C ABI: integer lanes and their
   conversions, float arrays with presence and assigned flags, reserves and room, raw
   pointers, the integer-array view read inline, and quiet invalid handles. */
#include <math.h>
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

static void intLanes(void) {
  ombrix_a_set_int_array(0, 0);
  ombrix_a_set_int_array(1, 1);
  double r = ombrix_arr_set_int_i(0, 0, 3.9);
  say("%g %g\n", r, ombrix_arr_get_int_i(0, 0));
  ombrix_arr_set_int_i(0, 1, NAN);
  ombrix_arr_set_int_i(0, 2, 1e300);
  ombrix_arr_set_int_i(0, 3, -1e300);
  long long* d = ombrix_arr_int_data(0);
  say("%lld %lld %lld len %ld\n", d[1], d[2], d[3], ombrix_arr_int_len(0));
  ombrix_arr_set_int_i(1, 0, 300);
  ombrix_arr_set_int_i(1, 1, -1);
  ombrix_arr_set_int_i(1, 2, 1e300);
  unsigned char* b = ombrix_arr_int8_data(1);
  say("bytes %d %d %d len %ld int_data %s\n", b[0], b[1], b[2], ombrix_arr_int_len(1),
      ombrix_arr_int_data(1) ? "set" : "null");
  ombrix_arr_set_int_i(0, 4, 5);
  r = ombrix_arr_incr_int_i(0, 4, 0.5);
  say("incr %g stored %g\n", r, ombrix_arr_get_int_i(0, 4));
  r = ombrix_arr_incr_int_f(1, 0, 250);
  say("byte incr %g stored %g\n", r, ombrix_arr_get_int_f(1, 0));
}

static void intAbsent(void) {
  ombrix_a_set_int_array(0, 0);
  ombrix_arr_set_int_i(0, 0, 1);
  /* A dense key beyond the dense part reads 0 and creates nothing. */
  double r = ombrix_arr_get_int_i(0, 10);
  say("%g len %ld\n", r, ombrix_arr_int_len(0));
  /* Keys outside the dense range live under their text. */
  ombrix_arr_set_int_i(0, 200000000, 8);
  ombrix_arr_set_int_i(0, -1, 9);
  double a = ombrix_arr_get_int_i(0, 200000000), b = ombrix_arr_get_int_f(0, -1);
  r = ombrix_arr_get_int_i(0, 199999999);
  say("%g %g %g len %ld\n", a, b, r, ombrix_arr_int_len(0));
  /* 2^53 + 1 and 2^53 are two subscripts. */
  ombrix_arr_set_int_i(0, 9007199254740993LL, 5);
  a = ombrix_arr_get_int_i(0, 9007199254740992LL);
  say("%g %g\n", a, ombrix_arr_get_int_i(0, 9007199254740993LL));
}

static void intReserve(void) {
  ombrix_a_set_int_array(0, 0);
  ombrix_arr_int_reserve(0, 10);
  long long* d = ombrix_arr_int_data(0);
  long long sum = 0;
  for (int i = 0; i < 10; i++) sum += d[i];
  say("len %ld sum %lld\n", ombrix_arr_int_len(0), sum);
  ombrix_arr_int_reserve(0, 4); /* never shrinks */
  ombrix_arr_int_reserve(0, 0);
  say("len %ld\n", ombrix_arr_int_len(0));
}

static void pair(void) {
  ombrix_a_set_int_array(0, 0);
  ombrix_a_set_int_array(1, 0);
  for (long long k = 0; k < 3; k++) ombrix_arr_set2_int_i(0, 1, k, (double)k, (double)(10 * k));
  ombrix_arr_set2_int_i(0, 1, 1, 7.9, 70.9);
  say("%g %g %g | %g %g %g\n", ombrix_arr_get_int_i(0, 0), ombrix_arr_get_int_i(0, 1),
      ombrix_arr_get_int_i(0, 2), ombrix_arr_get_int_i(1, 0), ombrix_arr_get_int_i(1, 1),
      ombrix_arr_get_int_i(1, 2));
  /* One handle twice, at the dense length: one append, the second store wins. */
  ombrix_arr_set2_int_i(0, 0, 3, 4, 5);
  /* An invalid handle is skipped, the valid one stored. */
  ombrix_arr_set2_int_i(0, 99, 4, 6, 6);
  say("len %ld last %g %g\n", ombrix_arr_int_len(0), ombrix_arr_get_int_i(0, 3),
      ombrix_arr_get_int_i(0, 4));
}

static void numFlags(void) {
  ombrix_a_set_num_array(0);
  /* A read creates a present, unassigned element. */
  double r = ombrix_arr_get_num_i(0, 3);
  say("%g len %ld\n", r, ombrix_arr_num_len(0));
  unsigned char* p = ombrix_arr_num_packedset(0);
  unsigned char* a = ombrix_arr_num_assignedset(0);
  say("present %d assigned %d\n", p[3], a[3]);
  ombrix_arr_set_num_f(0, 3, 7);
  p = ombrix_arr_num_packedset(0);
  a = ombrix_arr_num_assignedset(0);
  say("present %d assigned %d value %g\n", p[3], a[3], ombrix_arr_num_data(0)[3]);
  /* Deleted through the flags: the raw read still sees the stale value. */
  p[3] = 0;
  a[3] = 0;
  r = ombrix_arr_get_num_i_raw(0, 3);
  double plain = ombrix_arr_get_num_i(0, 3);
  say("raw %g plain %g present %d\n", r, plain, ombrix_arr_num_packedset(0)[3]);
  /* A raw increment adds to the stored value; the plain one zeroes an absent slot. */
  ombrix_arr_set_num_i(0, 5, 2);
  p = ombrix_arr_num_packedset(0);
  p[5] = 0;
  say("raw incr %g\n", ombrix_arr_incr_num_i_raw(0, 5, 1));
  ombrix_arr_num_packedset(0)[5] = 0;
  say("incr %g\n", ombrix_arr_incr_num_i(0, 5, 1));
}

static void numKeys(void) {
  ombrix_a_set_num_array(0);
  ombrix_arr_set_num_i(0, 9007199254740993LL, 7);
  double a = ombrix_arr_get_num_i(0, 9007199254740992LL);
  say("%g %g\n", a, ombrix_arr_get_num_i(0, 9007199254740993LL));
  /* Refused growth: the element lives under its text, the dense part stays. */
  ombrix_arr_set_num_f(0, 10000000, 4);
  a = ombrix_arr_get_num_f(0, 10000000);
  say("%g len %ld\n", a, ombrix_arr_num_len(0));
  ombrix_arr_set_num_f(0, 2.5, 1);
  a = ombrix_arr_incr_num_f(0, 2.5, 0.5);
  say("%g %g\n", a, ombrix_arr_get_num_f(0, 2.5));
}

static void numReserve(void) {
  ombrix_a_set_num_array(0);
  ombrix_arr_set_num_f(0, 100000, 3); /* stranded: beyond the density limit */
  say("before %ld %s\n", ombrix_arr_num_len(0), ombrix_arr_num_data(0) ? "set" : "null");
  ombrix_arr_num_reserve(0, 100001);
  const double* d = ombrix_arr_num_data(0);
  say("after %ld value %g present %d assigned %d\n", ombrix_arr_num_len(0), d[100000],
      ombrix_arr_num_packedset(0)[100000], ombrix_arr_num_assignedset(0)[100000]);
}

/* Room set aside makes no element in any kind; filling it after keeps
   every value (an integer array's dense slot 0 is an element once a higher
   one is), and refused or absurd requests change nothing. */
static void room(void) {
  ombrix_a_set_int_array(1, 0);
  ombrix_a_set_num_array(2);
  for (int h = 0; h < 3; h++) {
    ombrix_arr_reserve(h, 5000);
    say("h%d reserved: length %g in %d\n", h, ombrix_bi_length_arr(h), ombrix_a_in_i(h, 10));
    for (long k = 1; k <= 5000; k++) ombrix_arr_set_num_i(h, k, (double)(k % 7));
    say("h%d filled: length %g a[4999] %g\n", h, ombrix_bi_length_arr(h),
        ombrix_arr_get_num_i(h, 4999));
  }
  ombrix_arr_reserve(3, -4);
  ombrix_arr_reserve(3, 0);
  ombrix_arr_reserve(3, 9223372036854775807L);
  ombrix_arr_reserve(-1, 10);
  ombrix_arr_reserve(99, 10);
  say("h3 length %g\n", ombrix_bi_length_arr(3));
}

static void otherKinds(void) {
  /* Handle 0 stays general, handle 1 is an integer array. */
  ombrix_a_set_int_array(1, 0);
  double a = ombrix_arr_set_num_f(0, 1, 2.5), b = ombrix_arr_incr_num_f(0, 1, 1);
  say("%g %g %g\n", a, b, ombrix_arr_get_num_i(0, 1));
  a = ombrix_arr_get_num_f(0, 0.5);
  say("%g %g\n", a, ombrix_arr_incr_num_i(0, -3, 4));
  a = ombrix_arr_set_num_i(1, 0, 2.75);
  b = ombrix_arr_incr_num_f(1, 0, 0.5);
  say("%g %g %g\n", a, b, ombrix_arr_get_num_i(1, 0));
  say("int_data of a float op's int array %lld\n", ombrix_arr_int_data(1)[0]);
}

static void invalid(void) {
  ombrix_a_set_num_array(0);
  double r[5] = {ombrix_arr_get_int_i(0, 1), ombrix_arr_set_int_i(-1, 1, 4),
                 ombrix_arr_incr_int_f(99, 1, 3), ombrix_arr_incr_num_f(99, 1, 3),
                 ombrix_arr_set_num_f(99, 1, 5)};
  say("%g %g %g %g %g\n", r[0], r[1], r[2], r[3], r[4]);
  say("%s %s %s %ld %ld\n", ombrix_arr_int_data(0) ? "set" : "null",
      ombrix_arr_num_data(1) ? "set" : "null", ombrix_arr_int8_data(-1) ? "set" : "null",
      ombrix_arr_int_len(0), ombrix_arr_num_len(7));
  ombrix_arr_int_reserve(5, 10);
  ombrix_arr_num_reserve(-2, 10);
  say("still running\n");
}

#ifdef AWK_IVIEW
static void view(void) {
  ombrix_a_set_int_array(0, 0);
  ombrix_a_set_int_array(1, 1);
  ombrix_a_set_int_array(2, 0);
  /* Before the registry is installed every access takes the call. */
  double r = ombrix_arr_set_int_i(0, 0, 1);
  say("before %s %g\n", awk_iview(0) ? "view" : "none", r);
  awk_ireg = (const awk_seqhdr_t*)ombrix_int_registry();
  ombrix_arr_int_reserve(0, 4);
  awk_ivw_t* v = awk_iview(0);
  say("vlen %lld base %s\n", v->vlen, v->vbase == ombrix_arr_int_data(0) ? "is data" : "differs");
  /* Hits write the lanes in place and return what was passed. */
  say("%g ", ombrix_arr_set_int_i(0, 2, 2.75));
  say("%g ", ombrix_arr_set_int_i_raw(0, 3, NAN));
  r = ombrix_arr_get_int_i(0, 2);
  say("%lld %lld %g\n", v->vbase[2], v->vbase[3], r);
  /* A miss at the dense length appends through the call; the view follows. */
  ombrix_arr_set_int_i(0, 4, 40);
  v = awk_iview(0);
  r = ombrix_arr_get_int_i_raw(0, 4);
  say("vlen %lld last %lld %g\n", v->vlen, v->vbase[4], r);
  /* Byte lanes, negative keys and handles outside the registry miss. */
  ombrix_arr_set_int_i(1, 0, 300);
  double g[3] = {ombrix_arr_get_int_i(1, 0), ombrix_arr_get_int_i(0, -1),
                 ombrix_arr_get_int_i(-1, 0)};
  say("bytes %lld %s %g %g %g\n", awk_iview(1)->vlen, awk_iview(4) ? "view" : "none", g[0], g[1],
      g[2]);
  /* The pair stores inline only when both arrays hit. */
  ombrix_arr_int_reserve(2, 2);
  ombrix_arr_set2_int_i(0, 2, 1, 11, 22);
  ombrix_arr_set2_int_i(0, 2, 3, 33, 44); /* handle 2 misses: one call for both */
  say("pair %lld %lld %lld %ld\n", v->vbase[1], awk_iview(2)->vbase[1], v->vbase[3],
      ombrix_arr_int_len(2));
}
#endif

int main(int argc, char** argv) {
  const char* c = argc > 1 ? argv[1] : "";
  ombrix_rt_init();
  ombrix_init_args(argc > 1 ? argc - 1 : argc, argc > 1 ? argv + 1 : argv);
  ombrix_thread_init(0, 4);
  ombrix_call_push(8);
  if (strcmp(c, "int-lanes") == 0) intLanes();
  if (strcmp(c, "int-absent") == 0) intAbsent();
  if (strcmp(c, "int-reserve") == 0) intReserve();
  if (strcmp(c, "pair") == 0) pair();
  if (strcmp(c, "num-flags") == 0) numFlags();
  if (strcmp(c, "num-keys") == 0) numKeys();
  if (strcmp(c, "num-reserve") == 0) numReserve();
  if (strcmp(c, "other-kinds") == 0) otherKinds();
  if (strcmp(c, "room") == 0) room();
  if (strcmp(c, "invalid") == 0) invalid();
#ifdef AWK_IVIEW
  if (strcmp(c, "view") == 0) view();
#else
  if (strcmp(c, "view") == 0) say("no view\n");
#endif
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}
