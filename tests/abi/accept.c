/* A compiled program's shape end to end: start, operands, the main frame,
   one case, the frame's pop, shutdown, the input's exit status. Everything
   is printed through the runtime. */
#include <pthread.h>
#include <string.h>

#include "ombrix_rt.h"

/* A worker thread has state of its own: its globals and arrays start
   empty and the main thread's stay as they were. */
static void* worker(void* arg) {
  (void)arg;
  ombrix_thread_init(2, 3);
  ombrix_g_set_str(0, "w");
  const char* parts[2] = {ombrix_g_str(0), ombrix_a_in(2, "x") ? " 1" : " 0"};
  ombrix_print_str(ombrix_strcat_n(parts, 2));
  ombrix_thread_flush_output();
  return 0;
}

static void threadCase(void) {
  ombrix_g_init(1);
  ombrix_g_set_str(0, "main");
  pthread_t t;
  if (pthread_create(&t, 0, worker, 0) != 0) return;
  pthread_join(t, 0);
  ombrix_g_print(0);
}

/* The first failure is kept and reported once, at the next report point:
   nothing printed after it reaches the output. */
static void pendingCase(int reset) {
  int h = ombrix_v_num(1);
  if (h != 0) ombrix_print_str("first handle is not 0");
  ombrix_print_str("before");
  ombrix_field_str(10000001);
  ombrix_print_str("after");
  if (reset) ombrix_v_reset();
}

static void numberTexts(void) {
  ombrix_print_num(1e20);
  ombrix_print_num(1e30);
  ombrix_print_num(3.0);
  ombrix_set_ofmt("%.2f");
  ombrix_print_num(0.1);
  ombrix_print_str(ombrix_num_to_str(-0.0));
  ombrix_print_str(ombrix_num_to_str(0.1234567));
  ombrix_print_str(ombrix_int_to_str(-9223372036854775807LL - 1));
}

/* Subscripts: _f 3.0, _i 3 and "3" are one element; under CONVFMT %.2f
   the float 3.5 names "3.50"; integers past 2^53 keep their digits. */
static void keysCase(void) {
  ombrix_a_init(2);
  ombrix_a_set_num_array(1);
  ombrix_a_incr_f(0, 3.0, 1);
  ombrix_a_incr_i(0, 3, 1);
  ombrix_a_incr(0, "3", 1);
  ombrix_set_convfmt("%.2f");
  ombrix_a_incr_f(0, 3.5, 1);
  ombrix_a_incr_i(0, 9007199254740993LL, 1);
  ombrix_arr_set_num_i(1, 9007199254740993LL, 1);
  const char* parts[13] = {ombrix_a_get_str(0, "3"),
                           " ",
                           ombrix_a_in(0, "3.50") ? "1" : "0",
                           " ",
                           ombrix_a_in(0, "3.5") ? "1" : "0",
                           " ",
                           ombrix_a_in(0, "9007199254740993") ? "1" : "0",
                           " ",
                           ombrix_a_in(0, "9007199254740992") ? "1" : "0",
                           " ",
                           ombrix_a_in(1, "9007199254740993") ? "1" : "0",
                           " ",
                           ombrix_a_in(1, "9007199254740992") ? "1" : "0"};
  ombrix_print_str(ombrix_strcat_n(parts, 13));
}

int main(int argc, char** argv) {
  const char* c = argc > 1 ? argv[1] : "";
  ombrix_rt_init();
  ombrix_init_args(argc > 1 ? argc - 1 : argc, argc > 1 ? argv + 1 : argv);
  ombrix_call_push(8);
  if (strcmp(c, "thread") == 0) threadCase();
  if (strcmp(c, "pending-reset") == 0) pendingCase(1);
  if (strcmp(c, "pending-pop") == 0) pendingCase(0);
  if (strcmp(c, "numbers") == 0) numberTexts();
  if (strcmp(c, "keys") == 0) keysCase();
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}
