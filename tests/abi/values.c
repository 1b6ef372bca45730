/* Values of a compiled program by handle and by slot: constructors,
   readers, globals and locals, typed coercion, comparison and truth. */
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "ombrix_rt.h"

/* Runs one scenario, named by the first argument, against the runtime's value calls and prints
   what they return. main starts the runtime, pushes a call frame for the local slots, dispatches,
   then pops the frame and shuts down. Scenarios move values between global slots, local slots and
   integer handles, and print by text and by number to show each conversion. Lines go through say,
   which formats into 512 bytes, cutting longer text, and prints through a string handle, so they
   share the runtime's own output path. */
static void say(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  ombrix_vh_print(ombrix_v_str(buf));
}

static void globals(void) {
  ombrix_g_init(3);
  /* Slot 2 has not been written yet, so this shows how an unset slot reads both as text and as a
     number. */
  say("empty [%s] %g", ombrix_g_str(2), ombrix_g_num(2));
  ombrix_g_set_str(0, "3.5x");
  /* Reading the number into x first fixes the order: the text is fetched after the numeric read,
     so the line shows whether conversion alters the stored text. */
  double x = ombrix_g_num(0);
  say("3.5x reads %g, text [%s]", x, ombrix_g_str(0));
  ombrix_g_set_num(1, 3);
  say("3 [%s]", ombrix_g_str(1));
  ombrix_g_set_num(1, 0.5);
  say("0.5 [%s]", ombrix_g_str(1));
  ombrix_g_set_num(1, INFINITY);
  say("inf [%s]", ombrix_g_str(1));
  ombrix_g_copy(2, 0);
  /* The source changes after the copy, so the next line tells an independent value in slot 2 from
     one still tied to slot 0. */
  ombrix_g_set_str(0, "changed");
  say("copy [%s] source [%s]", ombrix_g_str(2), ombrix_g_str(0));
  /* The second argument is a null text pointer here, not the number zero. */
  ombrix_g_set_str(1, 0);
  say("null text [%s]", ombrix_g_str(1));
  ombrix_g_print(2);
  ombrix_g_set_vh(1, ombrix_v_int(-7));
  ombrix_vh_print(ombrix_v_slot(1));
}

static void locals(void) {
  ombrix_l_set_str(0, "abc");
  say("incr abc: %g stored %s", ombrix_l_incr(0, 1), ombrix_l_str(0));
  ombrix_l_set_str(1, "10");
  ombrix_l_incr(1, 0.5);
  ombrix_l_print(1);
  int h = ombrix_v_str("from handle");
  /* The source is a handle, whereas ombrix_g_copy above takes a slot number as its source. */
  ombrix_l_copy(2, h);
  say("%s / %s", ombrix_l_str(2), ombrix_vh_str(h));
  ombrix_l_set_num(3, 2.25);
  ombrix_vh_print(ombrix_v_local(3));
}

static void coerced(void) {
  static const struct {
    double x;
    const char* type;
  } rows[] = {{300, "u8"}, {3.9, "int"}, {NAN, "i32"}, {2.5, "float"}, {-1, "u16"}};
  /* Each row strains its type: 300 is above u8's 255, 3.9 has a fraction, NaN has no integer value
     and -1 is below u16's range. Both the returned number and the slot's text are printed, since
     either could miss the coercion. */
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
    double y = ombrix_l_set_coerced(0, rows[i].x, rows[i].type);
    say("%s %g slot %s", rows[i].type, y, ombrix_l_str(0));
  }
}

static void handles(void) {
  /* The long numbers sit on limits: 9007199254740993 is 2^53 + 1, which a double cannot hold,
     9223372036854775808 is one above the signed 64-bit maximum, and its negative is exactly the
     minimum. */
  static const char* texts[] = {"9007199254740993",
                                "12abc",
                                "1_000",
                                "1e3",
                                "-42",
                                "",
                                "x",
                                "+7",
                                " 12 ",
                                "18446744073709551615",
                                "9223372036854775808",
                                "-9223372036854775808",
                                "2.9"};
  for (size_t i = 0; i < sizeof texts / sizeof texts[0]; i++)
    say("[%s] %lld", texts[i], ombrix_vh_int(ombrix_v_str(texts[i])));
  int big = ombrix_v_int(9007199254740993LL);
  ombrix_vh_print(big);
  /* Passing through a double loses the last digit of 2^53 + 1, so this line is expected to differ
     from the one above. */
  ombrix_vh_print(ombrix_v_num(ombrix_vh_num(big)));
  /* The sum is not exactly 0.3 in binary, so the two text forms can show different precision. */
  int n = ombrix_v_num(0.1 + 0.2);
  say("str %s ostr %s", ombrix_vh_str(n), ombrix_vh_ostr(n));
  ombrix_vh_print(ombrix_v_uninit());
  say("uninit %g", ombrix_vh_num(ombrix_v_uninit()));
}

static void compare(void) {
  int nan = ombrix_v_num(NAN), one = ombrix_v_num(1);
  int abc = ombrix_v_str("abc"), abd = ombrix_v_str("abd"), ab = ombrix_v_str("ab");
  int ten = ombrix_v_str("10"), nine = ombrix_v_num(9), tenN = ombrix_v_num(10);
  int tenI = ombrix_v_int(10), e = ombrix_v_str("");
  static const int ops[] = {0, 1, 2, 3, 4, 5, 9, -1};
  const struct {
    const char* name;
    int a, b;
  } pairs[] = {{"nan 1", nan, one},        {"abc abd", abc, abd},
               {"ab abc", ab, abc},        {"str10 9", ten, nine},
               {"num10 9", tenN, nine},    {"int10 num10", tenI, tenN},
               {"str10 int10", ten, tenI}, {"empty uninit", e, ombrix_v_uninit()},
               {"1 1", one, one}};
  for (size_t i = 0; i < sizeof pairs / sizeof pairs[0]; i++) {
    char row[64] = "";
    /* Adds one digit per code in the order of ops, so the third digit answers code 2; eight digits
       fit easily in row. */
    for (size_t k = 0; k < sizeof ops / sizeof ops[0]; k++)
      strcat(row, ombrix_v_cmp(pairs[i].a, pairs[i].b, ops[k]) ? "1" : "0");
    say("%-12s %s", pairs[i].name, row);
  }
  /* This mode has no global table until now; the local slot below needs only the frame pushed by
     main. */
  ombrix_g_init(1);
  ombrix_g_set_num(0, 5);
  ombrix_l_set_num(0, 2);
  say("3<g5 %d 3<l2 %d 3>l2 %d", ombrix_cmp_num_g(3, 0, 0), ombrix_cmp_num_l(3, 0, 0),
      ombrix_cmp_num_l(3, 0, 2));
}

static void truthy(void) {
  const struct {
    const char* name;
    int h;
  } rows[] = {{"\"\"", ombrix_v_str("")},   {"\"0\"", ombrix_v_str("0")},
              {"0", ombrix_v_num(0)},       {"0.5", ombrix_v_num(0.5)},
              {"int 0", ombrix_v_int(0)},   {"nan", ombrix_v_num(NAN)},
              {"uninit", ombrix_v_uninit()}};
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++)
    say("%s %d", rows[i].name, ombrix_v_truthy(rows[i].h));
}

int main(int argc, char** argv) {
  /* The empty default keeps strcmp away from a null pointer; a word that matches no mode runs just
     the setup and teardown. */
  const char* c = argc > 1 ? argv[1] : "";
  ombrix_rt_init();
  ombrix_init_args(argc - 1, argv + 1);
  ombrix_call_push(8);
  if (strcmp(c, "globals") == 0) globals();
  if (strcmp(c, "locals") == 0) locals();
  if (strcmp(c, "coerced") == 0) coerced();
  if (strcmp(c, "handles") == 0) handles();
  if (strcmp(c, "compare") == 0) compare();
  if (strcmp(c, "truthy") == 0) truthy();
  if (strcmp(c, "truthy-invalid") == 0) {
    say("loop");
    /* The cap of three spins ends the loop even if the unknown handle reads as true; a false
       reading gives 0 spins. */
    int spins = 0;
    while (ombrix_v_truthy(999999) && spins < 3) spins++;
    say("spun %d", spins);
  }
  if (strcmp(c, "int-overflow") == 0) {
    say("before");
    /* 1e19 exceeds the signed 64-bit maximum of about 9.22e18, and the text after it shows that
       this call is expected not to return. */
    ombrix_vh_int(ombrix_v_str("1e19"));
    say("not reached");
  }
  if (strcmp(c, "coerce-fatal") == 0) ombrix_coerce_checked(300, "u8", 0, " in x");
  if (strcmp(c, "coerce-warn") == 0) say("%g", ombrix_coerce_checked(300, "u8", 1, " in x"));
  /* 44 fits in u8, and is also 300 - 256, so it contrasts with the two calls above that pass 300. */
  if (strcmp(c, "coerce-exact") == 0) say("%g", ombrix_coerce_checked(44, "u8", 0, " in x"));
  if (strcmp(c, "global-outside") == 0) say("%g", ombrix_g_num(0));
  if (strcmp(c, "g-init-negative") == 0) ombrix_g_init(-1);
  if (strcmp(c, "local-depth0") == 0) {
    /* Removes the only frame main pushed, so the local read that follows runs at depth zero. */
    ombrix_call_pop();
    ombrix_l_num(0);
    ombrix_v_reset();
  }
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}
