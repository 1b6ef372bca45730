/* The entries that end a compiled program on purpose: failed assertions, a
   scalar freeze, a foreign handle of the wrong kind, a missing library or
   symbol, an extern called with another argument count. Each keeps what
   was printed before it; a signal that cannot be caught only warns. */
#include <string.h>

#include "ombrix_rt.h"

/* Runs one ending chosen by name, after printing a line that must survive it. Some cases end the
   program inside the call, others leave a failure pending until main pops the frame, and a few run
   through normally. x and y are never read or written: their addresses serve as two distinct
   objects behind foreign handles. */
static int x, y;

static void endCase(const char* c) {
  ombrix_print_str("kept");
  if (strcmp(c, "assert-line") == 0) ombrix_assert_fail(0, 12);
  if (strcmp(c, "assert-value") == 0) ombrix_bi_assert_fail(ombrix_ffi_new_handle("conn", &x));
  /* No handle was made in this run, so 4242 names none. */
  if (strcmp(c, "assert-outside") == 0) ombrix_bi_assert_fail(4242);
  if (strcmp(c, "freeze-scalar") == 0) ombrix_freeze_target(ombrix_ffi_new_handle("conn", &x));
  if (strcmp(c, "freeze-outside") == 0) {
    ombrix_freeze_target(4242);
    ombrix_print_str("not printed: the failure is pending");
  }
  if (strcmp(c, "ffi") == 0 || strcmp(c, "ffi-wrong-type") == 0) {
    int a = ombrix_ffi_new_handle("conn", &x);
    /* Two handles of one type over different addresses show that resolving goes by handle, not by
       type alone. */
    int b = ombrix_ffi_new_handle("conn", &y);
    ombrix_print_str(ombrix_ffi_resolve_handle("conn", a) == &x ? "first" : "wrong");
    ombrix_print_str(ombrix_ffi_resolve_handle("conn", b) == &y ? "second" : "wrong");
    /* Both names share this block: c[3] is the terminator for ffi and a dash for ffi-wrong-type,
       which then asks for a conn handle as stmt. */
    if (c[3] == '-') ombrix_ffi_resolve_handle("stmt", b);
  }
  if (strcmp(c, "ffi-outside") == 0) {
    ombrix_print_str(ombrix_ffi_resolve_handle("conn", 4242) ? "wrong" : "null");
  }
  if (strcmp(c, "lib-missing") == 0)
    ombrix_lib_require("nosuch", " (libnosuch.so.9|libnosuch.so) ");
  if (strcmp(c, "lib-sym") == 0) {
    /* The cast must match the real signature of cos, as nothing checks it; cos(0) prints 1. */
    double (*fn)(double) = (double (*)(double))ombrix_lib_sym("m", "(libm.so.6)", "cos");
    ombrix_lib_require("m", "(libm.so.6)");
    ombrix_print_num(fn(0.0));
  }
  if (strcmp(c, "lib-no-symbol") == 0) ombrix_lib_sym("m", "libm.so.6|libm.so", "no_such_symbol");
  if (strcmp(c, "lib-sym-missing") == 0) ombrix_lib_sym("gone", "libgone.so.1", "f");
  if (strcmp(c, "lib-have-denied") == 0) {
    /* The pushed set lacks what a library lookup needs, so the next call is denied even for a
       library that exists. */
    ombrix_cap_push(2U); /* fs only */
    ombrix_lib_have(ombrix_v_str("m"), ombrix_v_str("(libm.so.6)"));
  }
  if (strcmp(c, "extern-sym") == 0) {
    /* Looked up without naming a library; the count for four is 4, cast because ombrix_print_num
       takes a double. */
    size_t (*len)(const char*) = (size_t(*)(const char*))ombrix_extern_sym("strlen");
    ombrix_print_num((double)len("four"));
  }
  if (strcmp(c, "extern-sym-missing") == 0) ombrix_extern_sym("no_such_c_fn_xq");
  if (strcmp(c, "extern-arity") == 0) {
    ombrix_extern_arity_fail("abs", 1, 2);
    ombrix_print_str("not printed: the failure is pending");
  }
  if (strcmp(c, "sig-uncatchable") == 0) {
    ombrix_sig_report_uncatchable("SIGKILL");
    ombrix_print_str("runs on");
  }
}

int main(int argc, char** argv) {
  const char* c = argc > 1 ? argv[1] : "";
  ombrix_rt_init();
  ombrix_init_args(argc > 1 ? argc - 1 : argc, argc > 1 ? argv + 1 : argv);
  ombrix_call_push(8);
  endCase(c);
  ombrix_call_pop();
  ombrix_rt_shutdown();
  /* Reached only by cases that return; it reports the status left after the pop and shutdown. */
  return ombrix_input_exit_code();
}
