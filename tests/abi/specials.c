/* The special variables, the command line, ARGV and ENVIRON of a compiled
   program. The case is argv[1]; the operands follow. Also built with clang
   and with tcc, so it stays plain C. Everything is printed through the
   runtime's writer. */
#include <stdio.h>
#include <string.h>

#include "ombrix_rt.h"

static void out(const char* s) { ombrix_printf_raw(s ? s : "(null)"); }

/* Seventeen significant digits tell any two doubles apart, and snprintf keeps the text independent
   of the CONVFMT and OFMT that some cases change. */
static void num(double x) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.17g", x);
  ombrix_printf_raw(buf);
}

/* A text with its control bytes as \ooo, to show tabs and SUBSEP. */
static void shown(const char* s) {
  char buf[4096];
  size_t n = 0;
  if (!s) s = "(null)";
  /* The margin of 5 leaves room for a four-character escape and the final zero byte; a longer text
     is cut there. */
  for (; *s && n + 5 < sizeof buf; s++) {
    /* Without the cast a byte above 127 could be negative, pass the test below and be written as
       an escape. */
    unsigned char c = (unsigned char)*s;
    if (c < 32)
      n += (size_t)snprintf(buf + n, sizeof buf - n, "\\%03o", c);
    else
      buf[n++] = (char)c;
  }
  buf[n] = 0;
  ombrix_printf_raw(buf);
}

/* Writes FS, OFS, ORS, RS, SUBSEP, CONVFMT and OFMT in that order on one line, with bars between
   them so that an empty value still shows. */
static void allSpecials(void) {
  shown(ombrix_get_fs());
  out("|");
  shown(ombrix_get_ofs());
  out("|");
  shown(ombrix_get_ors());
  out("|");
  shown(ombrix_get_rs());
  out("|");
  shown(ombrix_get_subsep());
  out("|");
  shown(ombrix_get_convfmt());
  out("|");
  shown(ombrix_get_ofmt());
  out("\n");
}

static void runCase(const char* c) {
  if (strcmp(c, "defaults") == 0) {
    const char* sep = ombrix_get_subsep();
    out("[");
    out(ombrix_get_fs());
    out("] ");
    /* Packs the length and the first byte into one number: a single byte of code 28 gives 1 * 100
       + 28 = 128. */
    num((double)(strlen(sep) * 100 + (unsigned char)sep[0]));
    out(" ");
    out(ombrix_get_convfmt());
    out(" ");
    out(ombrix_get_ofmt());
    out("\n");
  }
  if (strcmp(c, "all") == 0) allSpecials();
  if (strcmp(c, "set") == 0) {
    ombrix_set_fs(":");
    ombrix_set_ofs("-");
    ombrix_set_ors("\r\n");
    ombrix_set_rs("");
    ombrix_set_subsep("@");
    ombrix_set_convfmt("%.2f");
    ombrix_set_ofmt("%d");
    allSpecials();
    /* A null text is the empty text. */
    ombrix_set_fs(0);
    /* Only FS is set between the two dumps, so any other field that differs is a side effect. */
    allSpecials();
  }
  if (strcmp(c, "cli-assign") == 0) {
    /* This value holds a real tab, the next one a backslash and a t, so the dump shows what the
       assignment does with each. */
    ombrix_cli_assign("FS", "\t");
    ombrix_cli_assign("OFS", "\\t");
    ombrix_cli_assign("nosuch", "1");
    ombrix_cli_assign("CONVFMT", "%.3f");
    allSpecials();
  }
  if (strcmp(c, "operands") == 0) {
    /* The walk assigns the operands; the escapes are interpreted. */
    while (ombrix_next_record()) ombrix_v_reset();
    allSpecials();
  }
  if (strcmp(c, "argv") == 0) {
    num(ombrix_argc());
    out(" ");
    /* Element 0 is the program name, because main moves it over the case name; the operands start
       at 1. */
    out(ombrix_argv_get("0"));
    out(" ");
    out(ombrix_argv_get("1"));
    out(" ");
    out(ombrix_argv_get("2"));
    out(" ");
    num(ombrix_argv_get_num("2"));
    out(" ");
    num(ombrix_argv_length());
    out(" ");
    num(ombrix_argv_iter_start());
    out("\n");
  }
  if (strcmp(c, "argv-missing") == 0) {
    out("[");
    /* This read comes before the membership test and the length, so those show whether a missed
       read leaves an element behind. */
    out(ombrix_argv_get("9"));
    out("] ");
    num(ombrix_argv_get_num("9"));
    out(" ");
    num(ombrix_argv_in("9"));
    out(" ");
    num(ombrix_argv_length());
    out(" ");
    num(ombrix_argv_incr("9", 1));
    out(" ");
    num(ombrix_argv_incr("9", 2.5));
    out(" ");
    num(ombrix_argv_in("9"));
    out(" ");
    ombrix_argv_del("9");
    num(ombrix_argv_in("9"));
    out("\n");
  }
  if (strcmp(c, "argv-set") == 0) {
    ombrix_argv_set_str("1", "x");
    ombrix_argv_set_num("2", 2.5);
    /* The handle is taken after element 1 was set, so element 3 receives x and not the operand. */
    ombrix_argv_set("3", ombrix_v_argv("1"));
    out(ombrix_argv_get("1"));
    out(" ");
    out(ombrix_argv_get("2"));
    out(" ");
    out(ombrix_argv_get("3"));
    out(" ");
    num(ombrix_argv_length());
    out("\n");
  }
  if (strcmp(c, "argv-bad-handle") == 0) {
    ombrix_argv_set("1", 99);
    out("after\n");
  }
  if (strcmp(c, "argc") == 0) {
    /* A fraction, a negative number, a value below one and a count larger than the operands given;
       each is read back before the next is set. */
    double xs[] = {2.9, -1, 0.5, 7};
    for (int i = 0; i < 4; i++) {
      ombrix_set_argc(xs[i]);
      num(ombrix_argc());
      out(" ");
    }
    out("\n");
  }
  if (strcmp(c, "environ") == 0) {
    /* Nothing before ombrix_environ_init. */
    out("[");
    out(ombrix_environ_get("ABI_T"));
    out("] ");
    num(ombrix_environ_in("ABI_T"));
    num(ombrix_environ_length());
    num(ombrix_environ_iter_start());
    /* These two calls must stay ahead of the init, since they check that changing the table early
       does no harm. */
    ombrix_environ_set("ABI_T", 0);
    ombrix_environ_del("ABI_T");
    ombrix_environ_init();
    out(" ");
    out(ombrix_environ_get("ABI_T"));
    out(" ");
    num(ombrix_environ_get_num("ABI_N"));
    out(" ");
    num(ombrix_environ_in("ABI_T"));
    out(" ");
    ombrix_environ_set("ABI_T", ombrix_v_argv("1"));
    out(ombrix_environ_get("ABI_T"));
    out(" ");
    ombrix_environ_del("ABI_T");
    num(ombrix_environ_in("ABI_T"));
    out(" ");
    /* The size of the environment varies between machines, so the case prints whether the two
       counts agree and not the counts. */
    num(ombrix_environ_length() == ombrix_environ_iter_start());
    out("\n");
  }
  if (strcmp(c, "keyed") == 0) {
    /* Keys with their length: "k\0x" and "k" are two keys. A read makes
       the element it misses. */
    ombrix_nstr_t k = ombrix_nstr_lit("k\0x", 3), shortKey = ombrix_nstr_lit("k", 1);
    out("[");
    out(ombrix_argv_get_n(k));
    out("] ");
    /* The read above has made the long key, while the short one has not been touched yet, so the
       two tests must differ. */
    num(ombrix_argv_in_n(k));
    num(ombrix_argv_in_n(shortKey));
    num(ombrix_argv_get_num_n(shortKey));
    num(ombrix_vh_num(ombrix_v_argv_n(ombrix_nstr_lit("m", 1))));
    out(" ");
    /* By now the long key, the short key and m have each been read, so the length includes the
       elements those reads made. */
    num(ombrix_argv_length());
    ombrix_argv_set_n(k, ombrix_v_num(4));
    out(" ");
    /* The element was just set to 4, so adding 1.5 makes it 5.5. */
    num(ombrix_argv_incr_n(k, 1.5));
    out(" ");
    num(ombrix_argv_in_n(shortKey));
    ombrix_argv_del_n(k);
    num(ombrix_argv_in_n(k));
    out(" | ");
    /* Before ombrix_environ_init too. */
    out(ombrix_environ_get_n(k));
    num(ombrix_environ_in_n(k));
    num(ombrix_environ_length());
    ombrix_environ_init();
    out(" ");
    out(ombrix_environ_get_n(ombrix_nstr_lit("ABI_T", 5)));
    out(" ");
    num(ombrix_environ_get_num_n(ombrix_nstr_lit("ABI_N", 5)));
    out(" ");
    num(ombrix_environ_incr_n(k, 2));
    ombrix_environ_set_n(shortKey, ombrix_v_num(7));
    out(" ");
    out(ombrix_environ_get_n(shortKey));
    num(ombrix_vh_num(ombrix_v_environ_n(k)));
    ombrix_environ_del_n(k);
    num(ombrix_environ_in_n(k));
    /* The short key is tested after the long one is deleted, since a delete that stopped at the
       zero byte would remove the wrong element. */
    num(ombrix_environ_in_n(shortKey));
    out("\n");
  }
}

int main(int argc, char** argv) {
  const char* c = argc > 1 ? argv[1] : "";
  if (argc > 1) {
    /* Drops the case name but keeps the program name in front: "prog argv a b" becomes "prog a b"
       with a count of 3. The case name stays usable, as c already points to its text. */
    argv[1] = argv[0];
    argv++;
    argc--;
  }
  ombrix_rt_init();
  ombrix_init_args(argc, argv);
  ombrix_call_push(8);
  runCase(c);
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}
