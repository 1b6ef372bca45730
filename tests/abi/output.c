/* Printing, number-to-text conversion and concatenation from compiled code,
   and how output ends: flushed at shutdown, reported when it fails. */
#include <limits.h>
#include <math.h>
#include <string.h>

#include "ombrix_rt.h"

/* Prints one group of results chosen by name, and main returns the runtime's exit code once the
   frame is popped and the runtime shut down. Each branch of the chain is independent, and an
   unknown name prints nothing. Numbers go out both directly and as text converted first, so the
   two routes can be compared. */
static void printCase(const char* c) {
  if (strcmp(c, "numbers") == 0) {
    ombrix_print_num(1e20);
    ombrix_print_num(1e30);
    ombrix_print_num(3.0);
    ombrix_print_num(0.1);
    ombrix_print_num(-0.0);
    ombrix_print_num(INFINITY);
    ombrix_print_num(-INFINITY);
    ombrix_print_num(NAN);
    ombrix_print_str(ombrix_num_to_str(-0.0));
    ombrix_print_str(ombrix_num_to_str(0.5));
    ombrix_print_str(ombrix_num_to_str(0.1234567));
    ombrix_print_str(ombrix_num_to_str(-2.5e-7));
    /* LLONG_MIN has no positive counterpart, so a conversion that negates first would overflow. */
    ombrix_print_str(ombrix_int_to_str(LLONG_MIN));
    ombrix_print_str(ombrix_int_to_str(LLONG_MAX));
    ombrix_print_str(ombrix_int_to_str(0));
  } else if (strcmp(c, "concat") == 0) {
    /* The null and the empty part both add nothing, so all five join to abcd. */
    const char* parts[] = {"a", 0, "bc", "", "d"};
    ombrix_print_str(ombrix_concat(0, "b"));
    ombrix_print_str(ombrix_concat("a", 0));
    ombrix_print_str(ombrix_concat(0, 0));
    ombrix_print_str(ombrix_concat("left-", "right"));
    ombrix_print_str(ombrix_strcat_n(parts, 5));
    ombrix_print_str(ombrix_strcat_n(parts, 0));
    ombrix_print_str(ombrix_strcat_n(0, 0));
    ombrix_print_str(ombrix_ofs());
    ombrix_print_str(0);
  } else if (strcmp(c, "kept-texts") == 0) {
    /* Texts handed out earlier stay valid while later ones are made. */
    const char* first = ombrix_concat("first ", "text");
    /* Each discarded result is 34 characters, about 680,000 in all, enough to disturb first if its
       storage were reused. */
    for (int i = 0; i < 20000; i++) ombrix_concat("filler filler filler ", "filler filler");
    ombrix_print_str(first);
  } else if (strcmp(c, "strcat-negative") == 0) {
    ombrix_print_str("before");
    ombrix_strcat_n(0, -1);
    ombrix_print_str("not printed");
  } else if (strcmp(c, "print") == 0) {
    ombrix_print_str("kept");
  } else if (strcmp(c, "many") == 0) {
    /* More than one buffer's worth, all of it reaching the reader. */
    for (int i = 0; i < 100000; i++) ombrix_print_num(i);
  } else if (strcmp(c, "fields-empty") == 0) {
    /* No record has been read at this point, so the record and its fields have no input behind
       them. */
    ombrix_print_record();
    ombrix_field_print(0);
    ombrix_field_print(3);
    ombrix_print_str("end");
  } else if (strcmp(c, "field-negative") == 0) {
    ombrix_print_str("before");
    ombrix_field_print(-1);
  } else if (strcmp(c, "thread-main") == 0) {
    /* Outside a worker these do nothing. */
    ombrix_thread_emit(0);
    ombrix_thread_flush_output();
    ombrix_print_str("main");
  }
}

int main(int argc, char** argv) {
  const char* c = argc > 1 ? argv[1] : "";
  ombrix_rt_init();
  /* Drops the program name so that the case name stands first in the program's arguments. */
  ombrix_init_args(argc > 1 ? argc - 1 : argc, argc > 1 ? argv + 1 : argv);
  ombrix_call_push(8);
  printCase(c);
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}
