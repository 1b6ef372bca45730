/* Redirected output of compiled code: one stream per name for the whole
   process (threads share it, `>` truncates once), failures reported with
   the interpreter's text and status 2. */
#include <pthread.h>
#include <sched.h>
#include <string.h>

#include "ombrix_rt.h"

static void* writer(void* arg) {
  const char* line = (const char*)arg;
  for (int i = 0; i < 200; i++) ombrix_redir_write("out", 1, line);
  return 0;
}

/* Closing a pipe waits for its command; the command here waits for a line
   that the second thread writes through another redirection. */
static volatile int piped;
static void* fifoWriter(void* arg) {
  (void)arg;
  while (!piped) sched_yield();
  ombrix_redir_write("fifo", 1, "from-thread\n");
  ombrix_bi_close("fifo");
  return 0;
}

static void redirCase(const char* c) {
  if (strcmp(c, "missing-dir") == 0) {
    ombrix_print_str("before");
    ombrix_redir_write("/nonexistent/f", 1, "x\n");
    ombrix_print_str("not printed");
  } else if (strcmp(c, "directory") == 0) {
    ombrix_redir_write(".", 2, "x\n");
  } else if (strcmp(c, "full") == 0) {
    ombrix_redir_write("/dev/full", 1, "x\n");
    ombrix_print_str("not printed");
  } else if (strcmp(c, "threads") == 0) {
    static char a[101], b[101];
    memset(a, 'a', 99);
    memset(b, 'b', 99);
    a[99] = b[99] = '\n';
    pthread_t t1, t2;
    if (pthread_create(&t1, 0, writer, a) != 0) return;
    if (pthread_create(&t2, 0, writer, b) != 0) return;
    pthread_join(t1, 0);
    pthread_join(t2, 0);
  } else if (strcmp(c, "close-waits-unlocked") == 0) {
    pthread_t t;
    if (pthread_create(&t, 0, fifoWriter, 0) != 0) return;
    ombrix_redir_write("read l < fifo; echo \"got $l\"", 3, "x\n");
    piped = 1;
    ombrix_print_num(ombrix_bi_close("read l < fifo; echo \"got $l\""));
    pthread_join(t, 0);
  } else if (strcmp(c, "truncate-once") == 0) {
    ombrix_redir_write("f", 1, "a\n");
    ombrix_redir_write("f", 1, "b\n");
    ombrix_redir_write("f", 2, "c\n");
    ombrix_print_num(ombrix_bi_close("f"));
    ombrix_print_num(ombrix_bi_close("f"));
    ombrix_redir_write("g", 1, "old\n");
    ombrix_bi_close("g");
    ombrix_redir_write("g", 1, "new\n");
  } else if (strcmp(c, "print-end") == 0) {
    ombrix_set_ors("|\n");
    ombrix_print_begin();
    ombrix_print_arg(ombrix_v_str("x"));
    ombrix_print_arg(ombrix_v_num(2));
    ombrix_redir_print_end("f", 1);
    /* An unknown kind still takes the staged line. */
    ombrix_print_begin();
    ombrix_print_arg(ombrix_v_str("lost"));
    ombrix_redir_print_end("f", 7);
    ombrix_redir_write("f", 0, "lost\n");
    ombrix_print_str("done");
  } else if (strcmp(c, "print-record") == 0) {
    /* `print > "f"` alone: each record as read, then ORS. */
    ombrix_set_ors("|\n");
    while (ombrix_next_record()) ombrix_redir_print_record("f", 1);
  } else if (strcmp(c, "pipe") == 0) {
    /* A file and a command of one name are two streams; close takes the
       file first. */
    ombrix_redir_write("cat", 1, "file\n");
    ombrix_redir_write("cat", 3, "one\n");
    ombrix_print_begin();
    ombrix_print_arg(ombrix_v_str("two"));
    ombrix_redir_print_end("cat", 3);
    ombrix_print_num(ombrix_bi_close("cat"));
    ombrix_print_num(ombrix_bi_close("cat"));
    ombrix_print_str("after");
  } else if (strcmp(c, "pipe-at-exit") == 0) {
    ombrix_redir_write("sort", 3, "b\n");
    ombrix_redir_write("sort", 3, "a\n");
  } else if (strcmp(c, "fail-closes") == 0) {
    /* A failure ends the run with the streams flushed and closed. */
    ombrix_redir_write("f", 1, "kept\n");
    ombrix_redir_write("/nonexistent/f", 1, "x\n");
  }
}

int main(int argc, char** argv) {
  const char* c = argc > 1 ? argv[1] : "";
  ombrix_rt_init();
  ombrix_init_args(argc > 1 ? argc - 1 : argc, argc > 1 ? argv + 1 : argv);
  ombrix_call_push(8);
  redirCase(c);
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}
