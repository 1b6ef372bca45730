/* Native integers of compiled code: conversions into each width in wrap
   and trap mode, checked and wrapping arithmetic, and how a trap ends the
   run (the output so far kept, the position named, status 2). */
#include <limits.h>
#include <math.h>
#include <string.h>

#include "ombrix_rt.h"

static void show(long long v) { ombrix_print_str(ombrix_int_to_str(v)); }

/* I8 to U32 count from 1 to 6, with each signed width just before its unsigned one, while I64 is
   0. The runtime gets these as bare integers, so reordering the names changes what every call asks
   for. */
enum { I8 = 1, U8, I16, U16, I32, U32, I64 = 0 };
enum { TRAP = 0, WRAP = 1 };

static void intCase(const char* c) {
  if (strcmp(c, "wrap") == 0) {
    /* Wrapping keeps the low bits: 300 - 256 = 44 for U8, and 40000 - 65536 = -25536 for I16
       below. */
    show(ombrix_int_normalize(300, U8, WRAP, "f.drk", 1));
    show(ombrix_int_normalize(-1, U16, WRAP, "f.drk", 1));
    show(ombrix_int_normalize(128, I8, WRAP, "f.drk", 1));
    show(ombrix_int_normalize(40000, I16, WRAP, "f.drk", 1));
    show(ombrix_int_normalize(4294967296LL + 5, U32, WRAP, "f.drk", 1));
    show(ombrix_int_normalize(2147483648LL, I32, WRAP, "f.drk", 1));
    /* 99 is none of the kinds above, and under TRAP the rest of this list prints only if the call
       returns. */
    show(ombrix_int_normalize(LLONG_MIN, 99, TRAP, "f.drk", 1));
    /* This pair tells cutting toward zero (3 and -3) from rounding down (3 and -4). */
    show(ombrix_int_from_double(3.99, I64, TRAP, "f.drk", 1));
    show(ombrix_int_from_double(-3.99, I64, TRAP, "f.drk", 1));
    show(ombrix_int_from_double(NAN, U8, TRAP, "f.drk", 1));
    show(ombrix_int_from_double(1e19, I64, WRAP, "f.drk", 1));
    show(ombrix_int_from_double(-1e19, I64, WRAP, "f.drk", 1));
    /* -2^63 is exact as a double and is the lowest I64, so it fits even under TRAP. */
    show(ombrix_int_from_double(-9223372036854775808.0, I64, TRAP, "f.drk", 1));
    show(ombrix_int_from_double(1e19, I32, WRAP, "f.drk", 1));
    show(ombrix_int_from_double(1e30, I8, WRAP, "f.drk", 1));
    show(ombrix_int_from_double(1e30, U8, WRAP, "f.drk", 1));
    /* Cut to 255 this still fits U8; the double-u8 case below uses 256.0, the first value that
       does not. */
    show(ombrix_int_from_double(255.9, U8, TRAP, "f.drk", 1));
  } else if (strcmp(c, "arith") == 0) {
    show(ombrix_clamp_int(1e300));
    show(ombrix_clamp_int(-1e300));
    show(ombrix_clamp_int(NAN));
    show(ombrix_clamp_int(-2.5));
    show(ombrix_iadd_trap(LLONG_MAX - 1, 1, "f.drk", 1));
    show(ombrix_isub_trap(LLONG_MIN + 1, 1, "f.drk", 1));
    show(ombrix_imul_trap(LLONG_MIN, 0, "f.drk", 1));
    show(ombrix_imul_trap(0, LLONG_MIN, "f.drk", 1));
    /* 3037000499 is the largest integer whose square fits in 64 signed bits. The square of
       3037000500 below passes LLONG_MAX and wraps to -9223372036709301616. */
    show(ombrix_imul_trap(-3037000499LL, 3037000499LL, "f.drk", 1));
    show(ombrix_iadd_wrap(LLONG_MAX, 1));
    show(ombrix_isub_wrap(LLONG_MIN, 1));
    show(ombrix_imul_wrap(LLONG_MIN, -1));
    show(ombrix_imul_wrap(3037000500LL, 3037000500LL));
  } else {
    /* The trapping cases: "kept" first, then the trap. */
    ombrix_print_str("kept");
    if (strcmp(c, "normalize") == 0) ombrix_int_normalize(300, U8, TRAP, "f.drk", 7);
    if (strcmp(c, "negative-unsigned") == 0) ombrix_int_normalize(-1, U16, TRAP, "g.drk", 3);
    if (strcmp(c, "i8-low") == 0) ombrix_int_normalize(-129, I8, TRAP, "g.drk", 4);
    if (strcmp(c, "double-i64") == 0) ombrix_int_from_double(1e19, I64, TRAP, "h.drk", 12);
    if (strcmp(c, "double-u8") == 0) ombrix_int_from_double(256.0, U8, TRAP, "h.drk", 13);
    if (strcmp(c, "add") == 0) ombrix_iadd_trap(LLONG_MAX, 1, "a.drk", 1);
    if (strcmp(c, "sub") == 0) ombrix_isub_trap(LLONG_MIN, 1, "a.drk", 2);
    /* The product is 2^63, one more than LLONG_MAX. */
    if (strcmp(c, "mul") == 0) ombrix_imul_trap(LLONG_MIN, -1, "a.drk", 3);
    if (strcmp(c, "trap-null-file") == 0) ombrix_overflow_trap(0, -5);
    /* An unknown or missing case name also ends up here, since no call above matches it. */
    ombrix_print_str("not reached");
  }
}

int main(int argc, char** argv) {
  const char* c = argc > 1 ? argv[1] : "";
  ombrix_rt_init();
  ombrix_init_args(argc > 1 ? argc - 1 : argc, argc > 1 ? argv + 1 : argv);
  ombrix_call_push(8);
  intCase(c);
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}
