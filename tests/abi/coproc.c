/* Coprocesses from a shell line and from argument vectors, their line and
   whole-output reads with and without deadlines, the fixed-zero entries,
   and FIFOs made by ombrix_pipe_safe. Printed only through the runtime. */
#include <string.h>

#include "ombrix_rt.h"

/* Starts child processes from a shell line or an argument vector, exchanges text with them and
   prints every answer in brackets, so an empty read is still visible. Spawning yields a token,
   which is boxed as a number because the later calls take value handles. Within a case the order
   is spawn, read or write, then close or wait, and exit statuses are chosen distinct so that each
   result can be traced to its child. One argument selects one case, run between a frame push and
   pop. */
static void say(const char* a, const char* b) {
  const char* parts[3] = {a, b, "]"};
  ombrix_print_str(ombrix_strcat_n(parts, 3));
}

static void sayNum(const char* a, double x) { say(a, ombrix_num_to_str(x)); }

static int list3(const char* a, const char* b, const char* c) {
  int hs[3] = {ombrix_v_str(a), ombrix_v_str(b), ombrix_v_str(c)};
  return ombrix_coll_list(hs, 3);
}

static int pipes(void) {
  int keys[2] = {ombrix_v_str("stdout"), ombrix_v_str("stderr")};
  int vals[2] = {ombrix_v_num(1), ombrix_v_num(1)};
  return ombrix_coll_dict(keys, vals, 2);
}

static void shellCase(void) {
  int t = ombrix_v_num(ombrix_coproc_spawn(ombrix_v_str("cat")));
  /* cat sends the line back and runs until its input is closed, so the read comes before the close
     and the exit code is asked last. */
  sayNum("write [", ombrix_coproc_write(t, ombrix_v_str("hello")));
  say("read [", ombrix_vh_str(ombrix_coproc_read(t)));
  sayNum("close [", ombrix_coproc_close(t));
  sayNum("exit [", ombrix_exit_code(t));
  int e = ombrix_v_num(ombrix_coproc_spawn(ombrix_v_str("echo one")));
  say("read [", ombrix_vh_str(ombrix_coproc_read(e)));
  /* The child wrote a single line, so this second read meets the end of its output. */
  say("read [", ombrix_vh_str(ombrix_coproc_read(e)));
  sayNum("wait [", ombrix_coproc_wait(e));
  int w = ombrix_v_num(ombrix_coproc_spawn(ombrix_v_str("exit 3")));
  sayNum("wait [", ombrix_coproc_wait(w));
}

static void argvCase(void) {
  sayNum("exec [", ombrix_coproc_exec_argv(list3("sh", "-c", "exit 4")));
  int key = ombrix_v_str("cwd"), root = ombrix_v_str("/");
  int cwd = ombrix_coll_dict(&key, &root, 1);
  /* The script exits with 5 only if the child really runs in the root directory; otherwise the
     failed test gives 1. */
  sayNum("exec opts [",
         ombrix_coproc_exec_argv_opts(list3("sh", "-c", "[ \"$(pwd)\" = / ] && exit 5"), cwd));
  int t = ombrix_v_num(ombrix_coproc_spawn_argv(list3("sh", "-c", "exit 7")));
  sayNum("wait [", ombrix_coproc_wait(t));
  /* The child writes one line to each stream, and the two reads below must return them unmixed.
     Its status 6 is collected after both. */
  int u = ombrix_v_num(
      ombrix_coproc_spawn_argv_opts(list3("sh", "-c", "echo out; echo oops >&2; exit 6"), pipes()));
  say("read [", ombrix_vh_str(ombrix_coproc_read(u)));
  say("read err [", ombrix_vh_str(ombrix_coproc_read_err(u)));
  sayNum("wait [", ombrix_coproc_wait(u));
}

static void timingCase(void) {
  int t = ombrix_v_num(ombrix_coproc_spawn(ombrix_v_str("sleep 5")));
  say("deadline [", ombrix_vh_str(ombrix_coproc_read_deadline(t, ombrix_v_num(50))));
  /* The flag takes no token, so it tells about the latest read and has to be asked before another
     one. */
  sayNum("timed out [", ombrix_coproc_timed_out());
  sayNum("kill [", ombrix_coproc_kill(t));
  sayNum("close [", ombrix_coproc_close(t));
  /* The doubled backslashes leave \r\n for the shell's printf to expand. The declared length 2
     matches the body "hi". */
  int a = ombrix_v_num(ombrix_coproc_spawn(
      ombrix_v_str("printf 'HTTP/1.0 200 OK\\r\\nContent-Length: 2\\r\\n\\r\\nhi'")));
  say("all [", ombrix_vh_str(ombrix_coproc_read_all(a, ombrix_v_num(5000))));
  int d = ombrix_v_num(ombrix_coproc_spawn(ombrix_v_str("echo quick")));
  say("deadline [", ombrix_vh_str(ombrix_coproc_read_deadline(d, ombrix_v_num(5000))));
  sayNum("timed out [", ombrix_coproc_timed_out());
  ombrix_coproc_close(a);
  ombrix_coproc_close(d);
}

/* Token 999 names no child: the fixed-zero entries answer 0 all the same. */
static void unknownCase(void) {
  int t = ombrix_v_num(999);
  sayNum("write [", ombrix_coproc_write(t, ombrix_v_str("x")));
  sayNum("kill [", ombrix_coproc_kill(t));
  sayNum("close [", ombrix_coproc_close(t));
}

static void badHandleCase(void) {
  /* Here 999 itself stands where a handle belongs, whereas unknownCase boxes 999 as a valid number
     that names no child. */
  sayNum("write [", ombrix_coproc_write(999, 0));
  ombrix_print_str("not printed");
}

/* The FIFO goes when the program ends: a child looks at it before. */
static void pipeCase(int given) {
  int h = given ? ombrix_pipe_safe(ombrix_v_str("."), ombrix_v_str("640"))
                : ombrix_pipe_safe(OMBRIX_ARG_ABSENT, -1);
  /* With sh -c, the argument after the script becomes $0, so the FIFO's path arrives without being
     quoted into the script. The script checks that it is a FIFO, prints its directory by cutting
     off the file name, then its octal mode; && stops at the first failure. */
  int argv[4] = {
      ombrix_v_str("sh"), ombrix_v_str("-c"),
      ombrix_v_str("test -p \"$0\" && echo \"${0%/ombrix_fifo_?*}\" && stat -c %a \"$0\""), h};
  ombrix_coproc_exec_argv(ombrix_coll_list(argv, 4));
}

int main(int argc, char** argv) {
  const char* c = argc > 1 ? argv[1] : "";
  ombrix_rt_init();
  /* The runtime is given the program name only, so the case name is not among its arguments. */
  ombrix_init_args(1, argv);
  ombrix_call_push(8);
  if (strcmp(c, "shell") == 0) shellCase();
  if (strcmp(c, "argv") == 0) argvCase();
  if (strcmp(c, "timing") == 0) timingCase();
  if (strcmp(c, "unknown") == 0) unknownCase();
  if (strcmp(c, "bad-handle") == 0) badHandleCase();
  if (strcmp(c, "pipe-default") == 0) pipeCase(0);
  if (strcmp(c, "pipe-given") == 0) pipeCase(1);
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}
