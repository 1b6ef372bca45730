/* Hatching C functions on the thread carrier, the worker's record loop,
   channels between the main thread and a worker, and a failing worker.
   The driver starts no thread itself: the carrier does, through
   ombrix_hatch_thread, and the entry below plays the generated one. */
#include <stdlib.h>
#include <string.h>

#include "ombrix_rt.h"

static void say(const char* a, const char* b) {
  const char* parts[2] = {a, b};
  ombrix_print_str(ombrix_strcat_n(parts, 2));
}

/* The namespace worker: records from the parent until its input closes,
   each one's second field printed (a line to the parent). */
static int recordLoop(void) {
  ombrix_call_push(1);
  for (;;) {
    int r = ombrix_thread_recv_record();
    if (r < 0) break;
    ombrix_thread_set_record(r);
    ombrix_v_reset();
    if (strcmp(ombrix_field_str(1), "boom") == 0) ombrix_field_str(10000001);
    say("field 2: ", ombrix_field_str(2));
  }
  ombrix_print_str("loop done");
  ombrix_thread_flush_output();
  ombrix_call_pop();
  return 0;
}

static int entry(const char* target, int* args, int argc, int isFn) {
  if (!target) return 2;
  ombrix_thread_init(0, 0);
  if (!isFn && strcmp(target, "ns") == 0) return recordLoop();
  if (isFn && strcmp(target, "join") == 0) {
    const char* parts[3] = {ombrix_vh_str(args[0]), "+", ombrix_vh_str(args[1])};
    const char* joined = ombrix_strcat_n(parts, 3);
    say("worker: ", joined);
    ombrix_thread_emit(ombrix_v_str(joined));
    ombrix_thread_flush_output();
    return 0;
  }
  if (isFn && strcmp(target, "count") == 0) {
    /* No arguments: the worker is handed none, as an interpreted one is. */
    say("argc ", ombrix_int_to_str(argc));
    ombrix_thread_emit(ombrix_v_num(argc));
    ombrix_thread_flush_output();
    return 0;
  }
  if (isFn && strcmp(target, "pong") == 0) {
    int m = ombrix_task_recv(args[0]);
    const char* parts[2] = {"pong ", ombrix_vh_str(m)};
    ombrix_task_send(args[1], ombrix_v_str(ombrix_strcat_n(parts, 2)));
    ombrix_thread_emit(ombrix_v_str("done"));
    ombrix_thread_flush_output();
    return 0;
  }
  if (isFn && strcmp(target, "fail") == 0) {
    ombrix_print_str("in worker");
    ombrix_field_str(10000001);
    ombrix_print_str("not reached");
    ombrix_thread_emit(ombrix_v_str("never"));
    ombrix_thread_flush_output();
    return 0;
  }
  return 2;
}

/* Off a worker there is no record to receive, and a bad handle installs
   nothing and fails nothing. */
static void outsideCase(void) {
  say("recv ", ombrix_int_to_str(ombrix_thread_recv_record()));
  int h = ombrix_v_str("x y");
  ombrix_thread_set_record(h);
  ombrix_thread_set_record(h + 1);
  ombrix_thread_set_record(-1);
  say("record ", ombrix_record_str());
  say("select ", ombrix_num_to_str(ombrix_task_select(0, 0)));
  say("fifo ", ombrix_num_to_str(ombrix_channel_capacity(ombrix_channel_new(0))));
  say("fifo ", ombrix_num_to_str(ombrix_channel_capacity(ombrix_channel_new(""))));
  say("shm ", ombrix_num_to_str(ombrix_channel_capacity(ombrix_channel_new("shm"))));
}

static void joinCase(void) {
  int args[2] = {ombrix_v_str("a"), ombrix_v_num(2)};
  int h = ombrix_hatch_thread("join", args, 2, 1, (void*)entry);
  int r = ombrix_task_recv(h);
  say("main: ", ombrix_vh_str(r));
  while (ombrix_is_alive(h) != 0) {
  }
  say("exit ", ombrix_num_to_str(ombrix_exit_code(h)));
  say("shutdown ", ombrix_int_to_str(ombrix_hatch_thread_shutdown()));
}

static void countCase(void) {
  int h = ombrix_hatch_thread("count", 0, 0, 1, (void*)entry);
  say("main: ", ombrix_vh_str(ombrix_task_recv(h)));
  say("shutdown ", ombrix_int_to_str(ombrix_hatch_thread_shutdown()));
}

static void namespaceCase(void) {
  int h = ombrix_hatch_thread("ns", 0, 0, 0, (void*)entry);
  ombrix_task_send(h, ombrix_v_str("a b c"));
  say("main: ", ombrix_vh_str(ombrix_task_recv(h)));
  ombrix_task_send(h, ombrix_v_str("d e"));
  say("main: ", ombrix_vh_str(ombrix_task_recv(h)));
  ombrix_task_close(h);
  say("shutdown ", ombrix_int_to_str(ombrix_hatch_thread_shutdown()));
}

/* A record that fails the worker: its loop ends there (the next receive
   is -1 while the failure is pending) and the parent's receive reports it. */
static void namespaceFailCase(void) {
  int h = ombrix_hatch_thread("ns", 0, 0, 0, (void*)entry);
  ombrix_task_send(h, ombrix_v_str("a b"));
  say("main: ", ombrix_vh_str(ombrix_task_recv(h)));
  ombrix_task_send(h, ombrix_v_str("boom x"));
  say("main: ", ombrix_vh_str(ombrix_task_recv(h)));
}

static void channelCase(const char* kind) {
  int args[2] = {ombrix_channel_new(kind), ombrix_channel_new(kind)};
  int h = ombrix_hatch_thread("pong", args, 2, 1, (void*)entry);
  ombrix_task_send(args[0], ombrix_v_str("ping"));
  say("main: ", ombrix_vh_str(ombrix_task_recv(args[1])));
  say("main: ", ombrix_vh_str(ombrix_task_recv(h)));
  ombrix_task_close(args[0]);
  ombrix_task_close(args[1]);
}

static void failCase(void) {
  int h = ombrix_hatch_thread("fail", 0, 0, 1, (void*)entry);
  int r = ombrix_task_recv(h);
  ombrix_vh_print(r);
  ombrix_print_str("main after");
}

/* A handle out of range starts nothing. */
static void badHandleCase(void) {
  int args[2] = {ombrix_v_str("a"), 999};
  int h = ombrix_hatch_thread("join", args, 2, 1, (void*)entry);
  ombrix_print_str(h == 0 ? "zero" : "nonzero");
}

/* A target the entry has no branch for: the worker's status is 2. */
static void unknownCase(void) {
  int h = ombrix_hatch_thread("nothing", 0, 0, 0, (void*)entry);
  while (ombrix_is_alive(h) != 0) {
  }
  say("exit ", ombrix_num_to_str(ombrix_exit_code(h)));
  ombrix_task_close(h);
  say("shutdown ", ombrix_int_to_str(ombrix_hatch_thread_shutdown()));
}

/* A process hatch hands the child the string forms of its arguments; the
   runner given in the environment stands in for the program here. */
static void processCase(void) {
  int args[2] = {ombrix_v_str("a b"), ombrix_v_num(2.5)};
  int h = ombrix_hatch("work", args, 2, 1);
  say("wait ", ombrix_num_to_str(ombrix_coproc_wait(h)));
  int n = ombrix_hatch("ns", 0, 0, 0);
  say("wait ", ombrix_num_to_str(ombrix_coproc_wait(n)));
}

static void actorCase(void) {
  int h = ombrix_hatch_actor_spawn("ns", "bob", 0, "reg");
  say("wait ", ombrix_num_to_str(ombrix_coproc_wait(h)));
}

/* What the program itself sees of the toolchain's name after its start. */
static void driverVarCase(void) {
  const char* v = getenv("OMBRIX_AOT_DRIVER");
  say("driver ", v ? v : "unset");
}

/* As a compiled program's main: its body on the runtime's large stack. */
static int body(int argc, char** argv) {
  const char* c = argc > 1 ? argv[1] : "";
  ombrix_rt_init();
  ombrix_init_args(1, argv);
  ombrix_call_push(8);
  if (strcmp(c, "outside") == 0) outsideCase();
  if (strcmp(c, "join") == 0) joinCase();
  if (strcmp(c, "count") == 0) countCase();
  if (strcmp(c, "namespace") == 0) namespaceCase();
  if (strcmp(c, "namespace-fail") == 0) namespaceFailCase();
  if (strcmp(c, "channel") == 0) channelCase(argc > 2 ? argv[2] : "");
  if (strcmp(c, "fail") == 0) failCase();
  if (strcmp(c, "bad-handle") == 0) badHandleCase();
  if (strcmp(c, "unknown") == 0) unknownCase();
  if (strcmp(c, "process") == 0) processCase();
  if (strcmp(c, "actor") == 0) actorCase();
  if (strcmp(c, "driver-var") == 0) driverVarCase();
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}

int main(int argc, char** argv) { return ombrix_run_on_large_stack(body, argc, argv); }
