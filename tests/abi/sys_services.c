/* The service entries of the crypto, UTF-8, temporary-file, time, OS, file
   system and byte I/O families as a compiled program calls them: value
   handles in, a new handle or a number out, a bad handle left pending for
   the next report point. Everything is printed through the runtime. */
#include <string.h>
#include <unistd.h>

#include "ombrix_rt.h"

static int s(const char* t) { return ombrix_v_str(t); }
static int n(double x) { return ombrix_v_num(x); }
static void pn(double x) { ombrix_print_num(x); }
static void ph(int h) { ombrix_vh_print(h); }

static void digests(void) {
  ph(ombrix_crypto_sha256_hex_vh(s("abc")));
  ph(ombrix_crypto_md5_hex_vh(s("abc")));
  ph(ombrix_crypto_bytes_hex_vh(ombrix_crypto_sha256_vh(s("abc")), n(4)));
  ph(ombrix_crypto_hmac_sha256_hex_vh(s("key"), s("msg")));
  pn(ombrix_crypto_ct_equal_vh(s("xy"), s("xy")));
  pn(ombrix_crypto_ct_equal_vh(s("xy"), s("xz")));
  pn((double)strlen(ombrix_vh_str(ombrix_crypto_random_hex_vh(n(3)))));
  ombrix_l_set_str(0, "abc");
  ph(ombrix_crypto_md5_hex_local_vh(0));
}

/* The digest of a concatenation, never built: numbers as concatenation
   writes them (CONVFMT), no parts at all the empty text. */
static void catDigest(void) {
  int hs[3] = {s("a"), n(1), 0};
  ph(ombrix_crypto_sha256_hex_cat_vh(hs, 2));
  ph(ombrix_crypto_sha256_hex_cat_vh(hs, 0));
  ombrix_set_convfmt("%.2f");
  hs[2] = n(0.5);
  ph(ombrix_crypto_sha256_hex_cat_vh(hs, 3));
  ph(ombrix_crypto_sha256_hex_vh(s("a10.50")));
}

static void utf8(void) {
  int word = s("h\303\251llo");
  pn(ombrix_utf8_rune_len_vh(word));
  pn(ombrix_utf8_valid_vh(s("\377")));
  pn(ombrix_utf8_invalid_at_vh(s("a\377")));
  pn(ombrix_utf8_rune_index_vh(word, s("l")));
  pn(ombrix_utf8_rune_width_vh(word, n(2)));
  pn(ombrix_utf8_rune_code_vh(word, n(2)));
  ph(ombrix_utf8_chr_vh(n(233)));
  ph(ombrix_utf8_rune_substr_vh(word, n(2), n(3)));
  ph(ombrix_utf8_case_vh(s("abc"), n(0), s("")));
  ph(ombrix_utf8_sanitize_vh(s("a\377b")));
}

static void tempfiles(void) {
  int t = s("t1");
  pn(ombrix_tempfile_cleanup_all_vh());
  pn(ombrix_tempfile_mkstemp_vh(t));
  pn(ombrix_tempfile_get_mode_vh(t));
  pn(ombrix_tempfile_mkstemp_vh(t));
  pn(ombrix_tempfile_get_mode_vh(s("missing")));
  pn(ombrix_tempfile_register_vh(t));
  pn(ombrix_tempfile_cleanup_all_vh());
  pn(ombrix_tempfile_exists_vh(t));
  int d = s("d1");
  pn(ombrix_tempfile_mkdtemp_vh(d));
  pn(ombrix_tempfile_get_mode_vh(d));
  pn(ombrix_tempfile_remove_vh(d));
  pn(ombrix_tempfile_exists_vh(d));
}

static void times(void) {
  pn(ombrix_time_sleep(n(-1)));
  pn(ombrix_time_sleep_vh(n(0.001)));
  double a = ombrix_time_monotonic(), b = ombrix_time_monotonic();
  pn(a >= 0 && b >= a);
  pn(ombrix_time_now_vh() > 1.7e9);
}

static void os(void) {
  pn(ombrix_os_chdir(s("missing")));
  pn(ombrix_fs_mkdir_p(s("sub")));
  pn(ombrix_os_chdir(s("sub")));
  const char* cwd = ombrix_vh_str(ombrix_os_getcwd());
  size_t len = strlen(cwd);
  ombrix_print_str(len >= 4 ? cwd + len - 4 : cwd);
  pn(ombrix_os_getpid() == (double)getpid());
  pn(ombrix_os_getuid() == (double)getuid());
  pn(ombrix_os_kill(n(ombrix_os_getpid()), s("NOSUCHSIG")));
  pn(ombrix_os_alarm(n(0)));
  pn(ombrix_os_setenv(s("OMBRIX_SVC_T"), s("v")));
  pn(ombrix_os_unsetenv(s("OMBRIX_SVC_T")));
  pn(ombrix_os_sleep(n(-1)));
  pn(ombrix_os_sleep_vh(n(0)));
}

static void files(void) {
  pn(ombrix_fs_mkdir_p(s("d")));
  int f = s("d/f");
  double fd = ombrix_io_open(f, s("w"));
  pn(ombrix_io_write(n(fd), s("hello\n")));
  pn(ombrix_io_close(n(fd)));
  pn(ombrix_fs_file_size(f));
  ph(ombrix_fs_read_dir(s("d")));
  ph(ombrix_fs_read_dir(s("missing")));
  pn(ombrix_fs_exists(f));
  pn(ombrix_fs_is_dir(s("d")));
  pn(ombrix_fs_remove_dir(s("d"), OMBRIX_ARG_ABSENT));
  ph(ombrix_fs_last_error());
  pn(ombrix_fs_remove_dir(s("d"), n(1)));
  ph(ombrix_fs_last_error());
  pn(ombrix_fs_exists(s("d")));
}

static void links(void) {
  int g = s("g");
  ombrix_io_close(n(ombrix_io_open(g, s("w"))));
  pn(ombrix_fs_utime(g, n(100), n(200)));
  ph(ombrix_path1_get_str(ombrix_fs_stat(g), "mtime"));
  pn(ombrix_fs_chmod(g, s("0600")));
  pn(ombrix_tempfile_get_mode_vh(g));
  pn(ombrix_fs_symlink(g, s("l")));
  ph(ombrix_fs_readlink(s("l")));
  pn(ombrix_fs_copy_file(g, s("h")));
  pn(ombrix_fs_rename(s("h"), s("i")));
  pn(ombrix_fs_access(s("i"), n(0)));
  pn(ombrix_fs_remove_file(s("i")));
  pn(ombrix_fs_access(s("i"), n(0)));
}

/* An absent byte count reads up to 4096 bytes, whatever negative handle
   stands for it. */
static void reads(void) {
  int f = s("f");
  double fd = ombrix_io_open(f, s("w"));
  ombrix_io_write(n(fd), s("abc"));
  ombrix_io_close(n(fd));
  fd = ombrix_io_open(f, s("r"));
  ph(ombrix_io_read(n(fd), -5));
  ph(ombrix_io_read(n(fd), OMBRIX_ARG_ABSENT));
  ph(ombrix_io_last_error());
  pn(ombrix_io_seek(n(fd), n(1), s("set")));
  ph(ombrix_io_read(n(fd), n(1)));
  pn(ombrix_io_close(n(fd)));
  pn(ombrix_io_close(n(fd)));
  pn(ombrix_io_isatty(n(fd)));
}

/* A bad handle: the entry returns its zero, nothing after it runs, and the
   next report point ends the run with the failure. */
static void badHandle(int which) {
  ombrix_print_str("before");
  int x = s("x");
  int past = n(0) + 1;
  double r = 0;
  if (which == 0) r = ombrix_fs_exists(past);
  if (which == 1) r = ombrix_fs_exists(-1);
  if (which == 2) r = ombrix_os_exit(past);
  if (which == 3) r = (double)ombrix_crypto_md5_hex_local_vh(99);
  if (which == 4) r = ombrix_fs_remove_dir(x, past);
  if (r != 0) ombrix_print_str("not zero");
  ombrix_print_str("after");
  ombrix_v_reset();
}

/* The runtime's GUI functions by symbol: arguments converted by the
   function's C shape (a text width is its number, a missing one 0), results
   as numbers or texts; a symbol it does not serve is a failure. */
static void gui(void) {
  int use[1] = {s("mock")};
  pn(ombrix_vh_num(ombrix_gui_call("ombrix_gui_use", use, 1)));
  int open[3] = {s("t"), n(2.9), s("1")};
  int w = ombrix_gui_call("ombrix_gui_open", open, 3);
  int win[1] = {w};
  pn(ombrix_vh_num(ombrix_gui_call("ombrix_gui_width", win, 1)));
  pn(ombrix_vh_num(ombrix_gui_call("ombrix_gui_height", win, 1)));
  int poll[1] = {n(9)};
  ombrix_print_str(ombrix_vh_str(ombrix_gui_call("ombrix_gui_poll", poll, 1)));
  ph(ombrix_gui_call("ombrix_gui_backend", 0, 0));
  ombrix_gui_call("nope", 0, 0);
  ombrix_print_str("not reached");
}

/* A grant narrowed to a directory, registered as a program's start does:
   inside it the file service runs, outside it the run ends refused. */
static void narrowed(void) {
  const char* dirs[1] = {"d"};
  unsigned int id = ombrix_cap_narrowing(0, 0, 0, 1, dirs, 1);
  ombrix_fs_mkdir_p(s("d"));
  ombrix_cap_push(2U | id);
  pn(ombrix_fs_exists(s("d/x")));
  pn(ombrix_fs_exists(s("x")));
  ombrix_print_str("not reached");
}

int main(int argc, char** argv) {
  const char* c = argc > 1 ? argv[1] : "";
  ombrix_rt_init();
  ombrix_init_args(argc > 1 ? argc - 1 : argc, argc > 1 ? argv + 1 : argv);
  ombrix_call_push(8);
  if (strcmp(c, "digests") == 0) digests();
  if (strcmp(c, "cat") == 0) catDigest();
  if (strcmp(c, "utf8") == 0) utf8();
  if (strcmp(c, "tempfiles") == 0) tempfiles();
  if (strcmp(c, "times") == 0) times();
  if (strcmp(c, "os") == 0) os();
  if (strcmp(c, "files") == 0) files();
  if (strcmp(c, "links") == 0) links();
  if (strcmp(c, "reads") == 0) reads();
  if (strcmp(c, "gui") == 0) gui();
  if (strcmp(c, "narrowed") == 0) narrowed();
  if (strcmp(c, "exit") == 0) {
    ombrix_print_str("x");
    ombrix_os_exit(n(3));
    ombrix_print_str("not reached");
  }
  if (strcmp(c, "bad-past") == 0) badHandle(0);
  if (strcmp(c, "bad-negative") == 0) badHandle(1);
  if (strcmp(c, "bad-exit") == 0) badHandle(2);
  if (strcmp(c, "bad-local") == 0) badHandle(3);
  if (strcmp(c, "bad-optional") == 0) badHandle(4);
  if (strcmp(c, "no-frame") == 0) {
    ombrix_call_pop();
    ombrix_crypto_md5_hex_local_vh(0);
    ombrix_rt_shutdown();
    return 0;
  }
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}
