/* rand, srand, system, close, fflush, the signal queries and length of a
   value from compiled code. */
#include <pthread.h>
#include <string.h>

#include "ombrix_rt.h"

/* The line is neither flushed nor closed here, so the stream stays open after the thread has
   ended. */
static void* fileWriter(void* arg) {
  (void)arg;
  ombrix_redir_write("f", 1, "from a thread\n");
  return 0;
}

static void builtinCase(const char* c) {
  if (strcmp(c, "random") == 0) {
    ombrix_print_num(ombrix_bi_srand(5));
    ombrix_print_num(ombrix_bi_srand(1));
    ombrix_print_num(ombrix_bi_rand());
    double r = ombrix_bi_rand();
    ombrix_print_str(r >= 0 && r < 1 ? "in range" : "out of range");
    ombrix_print_num(ombrix_bi_srand_noarg());
  } else if (strcmp(c, "system-order") == 0) {
    ombrix_printf_raw("before\n");
    ombrix_redir_write("f", 1, "in file\n");
    /* The two lines before this go through the runtime's own streams, while echo and cat write
       from another process, so the order holds only if everything is flushed before the command
       starts. The exit 3 gives a status other than zero to print. */
    ombrix_print_num(ombrix_bi_system("echo cmd; cat f; exit 3"));
    ombrix_print_str("after");
  } else if (strcmp(c, "system-flushes-all") == 0) {
    /* A file another thread opened is flushed before the command, and the
       command is free to run while other threads write. */
    pthread_t t;
    if (pthread_create(&t, 0, fileWriter, 0) != 0) return;
    /* Joining first makes sure the write has happened before the command reads the file. */
    pthread_join(t, 0);
    ombrix_bi_system("cat f");
    ombrix_redir_write("f", 1, "second\n");
    ombrix_bi_fflush("f");
    ombrix_bi_system("cat f");
  } else if (strcmp(c, "close") == 0) {
    ombrix_print_num(ombrix_bi_close("never"));
    ombrix_print_num(ombrix_bi_close(0));
    ombrix_redir_write("f", 1, "x\n");
    ombrix_print_num(ombrix_bi_close_vh(ombrix_v_str("f")));
    /* The command drains its input before it exits, so the write does not meet a closed pipe, and
       close has the status 4 to report. */
    ombrix_redir_write("cat >/dev/null; exit 4", 3, "x\n");
    ombrix_print_num(ombrix_bi_close("cat >/dev/null; exit 4"));
  } else if (strcmp(c, "fflush") == 0) {
    ombrix_redir_write("f", 1, "flushed\n");
    ombrix_print_str("first");
    ombrix_print_num(ombrix_bi_fflush(""));
    ombrix_bi_system("cat f");
    ombrix_print_num(ombrix_bi_fflush("/dev/stderr"));
  } else if (strcmp(c, "signals") == 0) {
    /* No signal handling is set up here, so the answers depend on what the process inherited from
       its parent. */
    ombrix_print_num(ombrix_bi_signal_ignored("INT"));
    ombrix_print_num(ombrix_bi_signal_ignored("HUP"));
  } else if (strcmp(c, "length") == 0) {
    int items[3] = {ombrix_v_num(1), ombrix_v_num(2), ombrix_v_num(3)};
    ombrix_print_num(ombrix_bi_length_val(ombrix_v_str("hello")));
    ombrix_print_num(ombrix_bi_length_val(ombrix_v_num(12345)));
    ombrix_print_num(ombrix_bi_length_val(ombrix_v_num(0.5)));
    ombrix_print_num(ombrix_bi_length_val(ombrix_coll_list(items, 3)));
  } else if (strcmp(c, "length-bad-handle") == 0) {
    ombrix_print_num(ombrix_bi_length_val(99999));
  } else if (strcmp(c, "close-bad-handle") == 0) {
    ombrix_print_num(ombrix_bi_close_vh(-2));
  }
}

int main(int argc, char** argv) {
  const char* c = argc > 1 ? argv[1] : "";
  ombrix_rt_init();
  /* The case name takes the place of the program name: "prog close" is passed on as one argument,
     "close". */
  ombrix_init_args(argc > 1 ? argc - 1 : argc, argc > 1 ? argv + 1 : argv);
  ombrix_call_push(8);
  builtinCase(c);
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}
