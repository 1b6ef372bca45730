/* Record and field stores as compiled programs make them: $i, $0 and NF,
   the rebuild of $0 with the OFS of the store, field increments, and the
   out-of-range field numbers that end the run. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "ombrix_rt.h"

/* Each run performs the one case named by the first argument: main sets up the runtime and a call
   frame, run makes the stores, and show or say prints what they left. The stores of a case act on
   one shared record, field count and OFS, so their order matters. */
static void say(const char* fmt, ...) {
  char b[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(b, sizeof b, fmt, ap);
  va_end(ap);
  ombrix_print_str(b);
}

/* The record in brackets and NF. */
static void show(void) { say("[%s] %g", ombrix_record_str(), ombrix_nf()); }

static void run(const char* c) {
  if (strcmp(c, "accept") == 0) {
    ombrix_set_ofs("-");
    ombrix_setfield_str(0, "a b c");
    ombrix_setfield_str(2, "x");
    show();
  } else if (strcmp(c, "too-many") == 0) {
    ombrix_print_str("before");
    ombrix_set_nf(10000001);
    ombrix_print_str("after");
    ombrix_v_reset();
  } else if (strcmp(c, "grow") == 0) {
    ombrix_setfield_str(0, "a");
    /* Storing $3 in a one-field record creates an empty $2, so NF becomes 3. */
    ombrix_setfield_str(3, "z");
    show();
    say("[%s]", ombrix_field_str(2));
  } else if (strcmp(c, "new-record") == 0) {
    ombrix_setfield_str(0, "a b");
    ombrix_setfield_str(1, "q");
    /* The new $0 must drop the "q" stored in $1 and keep its own two spaces, as no field store
       follows it. */
    ombrix_setfield_str(0, "p  q");
    show();
    say("[%s]", ombrix_field_str(1));
  } else if (strcmp(c, "nf") == 0) {
    ombrix_set_ofs("-");
    ombrix_setfield_str(0, "a b c d e");
    ombrix_setfield_str(5, "E");
    ombrix_set_nf(2);
    show();
    /* Cut to two fields, the record is "a-b"; growing back to five adds empty fields, "a-b---",
       and the old c, d and E must not return. */
    ombrix_set_nf(5);
    show();
    ombrix_setfield_str(0, "a b");
    ombrix_set_nf(2);
    show();
    ombrix_set_nf(0);
    show();
  } else if (strcmp(c, "ofs-at-store") == 0) {
    ombrix_setfield_str(0, "a b c");
    ombrix_setfield_str(2, "x");
    /* OFS changes after the store, so $0 is still "a x c"; only the store to $1 below makes it
       "y-x-c". */
    ombrix_set_ofs("-");
    show();
    ombrix_setfield_str(1, "y");
    show();
  } else if (strcmp(c, "numbers") == 0) {
    ombrix_setfield_str(0, "a b c");
    ombrix_setfield_num(2, 0.1 + 0.2);
    show();
    /* The text "0.3" converts to a different double than 0.1 + 0.2, so this holds only if the
       field kept its number besides its printed form. */
    say("%d", ombrix_field_num(2) == 0.1 + 0.2);
    ombrix_setfield_num(0, 3.0);
    show();
    ombrix_setfield_vh(3, ombrix_v_num(7.5));
    show();
    ombrix_setfield_vh(0, ombrix_v_str("m n"));
    show();
  } else if (strcmp(c, "incr") == 0) {
    ombrix_setfield_str(0, "a 5");
    say("%g", ombrix_field_incr(2, 1));
    show();
    say("%g", ombrix_field_incr(0, 2));
    show();
  } else if (strcmp(c, "neg-field") == 0) {
    ombrix_print_str("before");
    ombrix_setfield_num(-1, 5);
    ombrix_v_reset();
  } else if (strcmp(c, "neg-nf") == 0) {
    ombrix_set_nf(-3);
    ombrix_v_reset();
  } else if (strcmp(c, "big-field") == 0) {
    ombrix_field_incr(10000001, 1);
    ombrix_v_reset();
  } else if (strcmp(c, "counters") == 0) {
    /* Counters set to a fraction or past 2^53 read back as the
       interpreter's doubles; a whole number is the counter itself. */
    ombrix_nrec_set_counts(7, 2.5);
    say("%g %g", ombrix_nr(), ombrix_fnr());
    ombrix_trace_rule("END", "p.awk", 3);
    /* 2^53 + 1 has no double of its own; the literal already rounds to 9007199254740992. */
    ombrix_nrec_set_counts(9007199254740993.0, 4);
    say("%.17g %g", ombrix_nr(), ombrix_fnr());
  } else if (strcmp(c, "bad-handle") == 0) {
    ombrix_setfield_str(0, "a b");
    ombrix_setfield_vh(1, 9999);
    ombrix_print_record();
    ombrix_v_reset();
  }
}

int main(int argc, char** argv) {
  ombrix_rt_init();
  ombrix_init_args(argc > 1 ? argc - 1 : argc, argc > 1 ? argv + 1 : argv);
  ombrix_call_push(8);
  run(argc > 1 ? argv[1] : "");
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}
