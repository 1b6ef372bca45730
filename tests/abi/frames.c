/* Call frames of a compiled program: arguments in each mode, reference
   codes, return values, temporary arrays, regions, and the pending failure
   reported at the frame pop or value reset that follows it. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "ombrix_rt.h"

static void say(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  ombrix_vh_print(ombrix_v_str(buf));
}

static void pendingFailure(int withReset) {
  int first = ombrix_v_num(1);
  if (first != 0) say("first handle is not 0");
  say("before");
  ombrix_vh_num(999999);
  say("after");
  if (withReset) ombrix_v_reset();
}

/* An array given back by a popped frame is the next one made. */
static void tempReuse(void) {
  ombrix_call_push(0);
  int a = ombrix_alloc_temp_arr();
  ombrix_call_pop();
  ombrix_call_push(0);
  int b = ombrix_alloc_temp_arr();
  ombrix_call_pop();
  ombrix_call_push(0);
  int c = ombrix_alloc_temp_int_arr(1);
  int d = ombrix_alloc_temp_num_arr();
  ombrix_call_pop();
  say("%s %s %s", a == b ? "same" : "differs", a == c ? "same" : "differs",
      d != c ? "fresh" : "shared");
}

/* The caller's array outlives the callee's pop; the callee's does not. */
static void tempKept(void) {
  int outer = ombrix_alloc_temp_arr();
  ombrix_call_push(0);
  int inner = ombrix_alloc_temp_arr();
  ombrix_call_pop();
  int next = ombrix_alloc_temp_arr();
  say("%s %s", next == inner ? "reused" : "new", next != outer ? "outer kept" : "outer lost");
}

static void argSet(void) {
  int h = ombrix_v_str("moved");
  ombrix_call_push(1);
  ombrix_arg_set(0, h);
  say("[%s] [%s]", ombrix_vh_str(h), ombrix_l_str(0));
  ombrix_call_pop();
}

static void capture(void) {
  int h = ombrix_v_str("kept");
  ombrix_call_push(1);
  ombrix_arg_set_capture(0, h);
  say("[%s] [%s]", ombrix_vh_str(h), ombrix_l_str(0));
  ombrix_call_pop();
}

static void retCallerValue(void) {
  int h = ombrix_v_str("keep");
  ombrix_call_push(0);
  ombrix_ret_set(h);
  ombrix_call_pop();
  int r = ombrix_v_ret();
  say("%s %s", ombrix_vh_str(h), ombrix_vh_str(r));
}

static void retNewString(void) {
  ombrix_call_push(0);
  ombrix_ret_set(ombrix_v_str("made inside"));
  ombrix_call_pop();
  ombrix_vh_print(ombrix_v_ret());
}

static void retLocal(void) {
  ombrix_call_push(1);
  ombrix_l_set_num(0, 42);
  ombrix_ret_set_local(0);
  say("slot [%s]", ombrix_l_str(0));
  ombrix_call_pop();
  ombrix_vh_print(ombrix_v_ret());
}

/* A by-reference parameter assigned 5: written back before the pop. */
static void byRef(void) {
  ombrix_g_init(1);
  ombrix_g_set_num(0, 1);
  ombrix_l_set_num(0, 1);
  int codes[2] = {ombrix_ref_local(0), ombrix_ref_global(0)};
  for (int i = 0; i < 2; i++) {
    ombrix_call_push(1);
    ombrix_arg_set_ref(0, codes[i]);
    ombrix_l_incr(0, 4);
    ombrix_ref_writeback(codes[i], ombrix_v_local(0));
    ombrix_call_pop();
  }
  say("local %s global %s codes %d %d", ombrix_l_str(0), ombrix_g_str(0), codes[0], codes[1]);
}

/* At depth 1 there is no caller: a local code reads empty, writes nowhere. */
static void refNoCaller(void) {
  ombrix_l_set_str(1, "main");
  ombrix_arg_set_ref(0, ombrix_ref_local(1));
  say("[%s]", ombrix_l_str(0));
  ombrix_ref_writeback(ombrix_ref_local(1), ombrix_v_str("lost"));
  say("[%s]", ombrix_l_str(1));
}

/* A reference parameter is the caller's variable while the call runs: a
   store by the variable's own name shows through the parameter and back;
   a parameter handed on by reference reaches the first variable; a value
   code binds a temporary of the callee's own. */
static void refLive(void) {
  ombrix_g_init(1);
  ombrix_g_set_num(0, 1);
  ombrix_l_set_str(0, "mine");
  int g = ombrix_ref_global(0), l = ombrix_ref_local(0);
  ombrix_call_push(2);
  ombrix_arg_set_ref(0, g);
  ombrix_arg_set_ref(1, l);
  ombrix_g_set_num(0, 5);
  say("via param %s", ombrix_l_str(0));
  ombrix_l_set_num(0, 7);
  say("global %s", ombrix_g_str(0));
  ombrix_call_push(2);
  ombrix_arg_set_ref(0, ombrix_ref_local(0));
  ombrix_arg_set_ref(1, ombrix_ref_local(1));
  ombrix_l_set_num(0, 8);
  ombrix_l_set_str(1, "theirs");
  ombrix_call_pop();
  say("after nested %s %s", ombrix_g_str(0), ombrix_l_str(1));
  ombrix_vh_print(ombrix_v_local(0));
  ombrix_ret_set_local(0);
  ombrix_call_pop();
  say("kept %s %s", ombrix_g_str(0), ombrix_l_str(0));
  ombrix_call_push(1);
  ombrix_arg_set_ref(0, ombrix_ref_value(ombrix_v_str("tmp")));
  ombrix_l_set_str(0, "tmp2");
  say("value %s global %s", ombrix_l_str(0), ombrix_g_str(0));
  ombrix_call_pop();
  ombrix_call_push(1);
  ombrix_arg_set_alias(0, ombrix_ref_value(ombrix_v_uninit()));
  say("left out [%s]", ombrix_l_str(0));
  ombrix_call_pop();
}

static void regionLocals(void) {
  for (int i = 0; i < 6; i++) ombrix_l_set_str(i, "set");
  int m = ombrix_region_enter();
  ombrix_region_own_l(m, 2, 4);
  ombrix_region_leave(m);
  for (int i = 0; i < 6; i++) say("%d [%s]", i, ombrix_l_str(i));
}

/* A callee returns with its region open: the pop releases it and resets
   what it owns; the caller's region stays until it is left. */
static void regionReturn(void) {
  ombrix_g_init(2);
  int outer = ombrix_region_enter();
  ombrix_l_set_str(0, "caller");
  ombrix_region_own_l(outer, 0, 1);
  ombrix_call_push(2);
  int inner = ombrix_region_enter();
  ombrix_region_own_l(inner, 0, 2);
  ombrix_g_set_str(0, "global");
  ombrix_g_set_str(1, "global");
  ombrix_region_own_g(inner, 0);
  ombrix_region_own_g(inner, 99);
  ombrix_call_pop();
  say("after pop: [%s] [%s] [%s]", ombrix_l_str(0), ombrix_g_str(0), ombrix_g_str(1));
  ombrix_region_leave(outer);
  say("after leave: [%s]", ombrix_l_str(0));
  ombrix_region_leave(outer);
  ombrix_region_reset_all();
  say("done");
}

static void regionNested(void) {
  ombrix_l_set_str(0, "a");
  ombrix_l_set_str(1, "b");
  int outer = ombrix_region_enter();
  ombrix_region_own_l(outer, 0, 1);
  int inner = ombrix_region_enter();
  ombrix_region_own_l(inner, 1, 2);
  ombrix_region_leave(outer);
  say("[%s] [%s]", ombrix_l_str(0), ombrix_l_str(1));
  ombrix_region_enter();
  ombrix_region_own_l(0, 0, 1);
  ombrix_l_set_str(0, "again");
  ombrix_region_reset_all();
  say("[%s] %d", ombrix_l_str(0), inner);
}

/* A self tail call keeps one frame: the arguments come back as handles of
   the renewed frame, every local starts empty, the depth stays. */
static void tailCall(void) {
  ombrix_call_push(3);
  ombrix_l_set_str(0, "a");
  ombrix_l_set_str(1, "b");
  ombrix_l_set_str(2, "stale");
  int depth = ombrix_call_depth();
  int hs[2] = {ombrix_v_local(1), ombrix_v_local(0)};
  ombrix_call_tail(3, 2, hs);
  say("[%s] [%s] [%s] [%s]", ombrix_l_str(0), ombrix_l_str(1), ombrix_l_str(2),
      depth == ombrix_call_depth() ? "same depth" : "depth moved");
  ombrix_arg_set(0, hs[0]);
  ombrix_arg_set(1, hs[1]);
  say("[%s] [%s]", ombrix_l_str(0), ombrix_l_str(1));
  ombrix_call_pop();
}

int main(int argc, char** argv) {
  const char* c = argc > 1 ? argv[1] : "";
  ombrix_rt_init();
  ombrix_init_args(argc - 1, argv + 1);
  ombrix_call_push(8);
  if (strcmp(c, "pending-reset") == 0) pendingFailure(1);
  if (strcmp(c, "pending-pop") == 0) pendingFailure(0);
  if (strcmp(c, "temp-reuse") == 0) tempReuse();
  if (strcmp(c, "temp-kept") == 0) tempKept();
  if (strcmp(c, "arg-set") == 0) argSet();
  if (strcmp(c, "capture") == 0) capture();
  if (strcmp(c, "ret-caller") == 0) retCallerValue();
  if (strcmp(c, "ret-new") == 0) retNewString();
  if (strcmp(c, "ret-local") == 0) retLocal();
  if (strcmp(c, "by-ref") == 0) byRef();
  if (strcmp(c, "ref-no-caller") == 0) refNoCaller();
  if (strcmp(c, "ref-live") == 0) refLive();
  if (strcmp(c, "ref-value-range") == 0) say("%d", ombrix_ref_value(999999));
  if (strcmp(c, "region-locals") == 0) regionLocals();
  if (strcmp(c, "region-return") == 0) regionReturn();
  if (strcmp(c, "region-nested") == 0) regionNested();
  if (strcmp(c, "tail") == 0) tailCall();
  if (strcmp(c, "tail-too-many") == 0) {
    int hs[2] = {ombrix_v_num(1), ombrix_v_num(2)};
    ombrix_call_push(1);
    ombrix_call_tail(1, 2, hs);
    ombrix_call_pop();
  }
  if (strcmp(c, "push-zero") == 0) {
    ombrix_call_push(0);
    ombrix_l_num(0);
    ombrix_call_pop();
  }
  if (strcmp(c, "push-negative") == 0) ombrix_call_push(-1);
  if (strcmp(c, "pop-depth0") == 0) ombrix_call_pop();
  if (strcmp(c, "ref-overflow") == 0) say("%d", ombrix_ref_global(2147483647));
  if (strcmp(c, "nested") == 0) {
    for (int i = 0; i < 1000; i++) ombrix_call_push(2);
    for (int i = 0; i < 1000; i++) ombrix_call_pop();
    say("depth back to 1");
  }
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}
