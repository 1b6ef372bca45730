/* The calls emitted code makes for the program beside this file
 * (runtime-calls.awk), written out by hand: the WebAssembly runtime's
 * printf, regular expressions, string built-ins and arrays, compared with
 * what the interpreter prints for that program. */
#include "ombrix_rt.h"

/* Numbers the global slots that the calls below use to pass values between steps. Values travel as
   int handles: a call makes a handle from a number, string, slot or array element, and the print
   helpers output a list of them. main first sets up slots, names, arrays and arguments, then runs
   printf, substitution, matching, splitting, strings, arrays and number formats in turn. Output
   order matters, since the result is compared as a whole. */
enum { gS, gT, gN, gK, gX, gCONVFMT, gOFMT, gRSTART, gRLENGTH, gSUBSEP, gCount };
/* aCount must stay last, because it is the number of arrays handed to ombrix_a_init. */
enum { aA, aB, aC, aArr, aParts, aCount };

static void print2(int h0, int h1) {
  ombrix_print_begin();
  ombrix_print_arg(h0);
  ombrix_print_arg(h1);
  ombrix_print_end();
}

static void printN(const int* hs, int n) {
  ombrix_print_begin();
  for (int i = 0; i < n; i++) ombrix_print_arg(hs[i]);
  ombrix_print_end();
}

/* Prints the replacement count and then the text. The text is read from gT whatever slot is
   passed, so callers must pass gT. */
static void subInto(const char* re, const char* repl, int slot, int global) {
  double n = ombrix_sub_var(ombrix_re_get(re), repl, slot, global);
  ombrix_g_set_num(gN, n);
  print2(ombrix_v_slot(gN), ombrix_v_slot(gT));
}

int main(int argc, char** argv) {
  ombrix_rt_init();
  ombrix_g_init(gCount);
  /* The order must follow the enum above, since the loop registers each name under its index. */
  const char* names[gCount] = {"s",       "t",    "n",      "k",       "x",
                               "CONVFMT", "OFMT", "RSTART", "RLENGTH", "SUBSEP"};
  for (int i = 0; i < gCount; i++) ombrix_g_reg_name(i, names[i]);
  ombrix_a_init(aCount);
  ombrix_init_args(argc, argv);

  /* Arguments are pushed in the order the format takes them. %5% takes none and %*d takes two, the
     width 6 and the value 42, so ten pushes match the format. */
  ombrix_pf_begin();
  ombrix_pf_push(ombrix_v_num(3.14159));
  ombrix_pf_push(ombrix_v_str("ab"));
  ombrix_pf_push(ombrix_v_num(65));
  ombrix_pf_push(ombrix_v_num(-7.9));
  ombrix_pf_push(ombrix_v_num(255));
  ombrix_pf_push(ombrix_v_str("hello"));
  ombrix_pf_push(ombrix_v_str("abcdef"));
  ombrix_pf_push(ombrix_v_num(6));
  ombrix_pf_push(ombrix_v_num(42));
  ombrix_pf_push(ombrix_v_num(1234.5));
  ombrix_g_set_nstr(gS, ombrix_sprintf_do_nstr("%5.2f|%-4s|%c|%d|%x|%c|%.3s|%5%|%*d|%e"));
  ombrix_g_print(gS);

  ombrix_g_set_str(gT, "hello world");
  subInto("o", "0", gT, 1);
  ombrix_g_set_str(gT, "aaa");
  /* An unescaped & stands for the matched text, so only the first a becomes [a]. */
  subInto("a", "[&]", gT, 0);
  ombrix_g_set_str(gT, "abc");
  /* x* also matches the empty string, so this covers insertion between characters and at both
     ends. */
  subInto("x*", "-", gT, 1);
  ombrix_g_set_str(gT, "a.b.c");
  /* In C source "\\&" is a backslash and an ampersand, which asks for a literal &. */
  subInto("\\.", "\\&", gT, 1);
  ombrix_g_set_str(gT, "xay");
  subInto("a|", "<&>", gT, 1);

  int m[3];
  /* The match must run before the two slots are read, as it sets them: "o+" is found at position 2
     with length 2. */
  m[0] = ombrix_v_num(ombrix_bi_match("foobar", ombrix_re_get("o+")));
  m[1] = ombrix_v_slot(gRSTART);
  m[2] = ombrix_v_slot(gRLENGTH);
  printN(m, 3);
  m[0] = ombrix_v_num(ombrix_bi_match("foobar", ombrix_re_get("z")));
  m[1] = ombrix_v_num(ombrix_rstart());
  m[2] = ombrix_v_num(ombrix_rlength());
  printN(m, 3);

  int p[4];
  /* Two colons in a row enclose an empty field, so there are four parts and the third is empty. */
  p[0] = ombrix_v_num(
      ombrix_bi_split_nstr(ombrix_nstr_of_cstr("a:b::c"), aArr, ombrix_nstr_of_cstr(":")));
  p[1] = ombrix_v_arr_i(aArr, 1);
  p[2] = ombrix_v_arr_i(aArr, 3);
  p[3] = ombrix_v_arr_i(aArr, 4);
  printN(p, 4);
  /* Default splitting ignores blanks at both ends, leaving x and y. The elements are then read by
     a double and by a string key, which must reach the same entries as integer keys. */
  p[0] = ombrix_v_num(ombrix_bi_split("  x  y ", aArr, ombrix_default_fs()));
  p[1] = ombrix_v_arr_f(aArr, 1);
  p[2] = ombrix_v_arr(aArr, "2");
  printN(p, 3);
  p[0] = ombrix_v_num(
      ombrix_bi_split_re_nstr(ombrix_nstr_of_cstr("a1b22c"), aArr, ombrix_re_get("[0-9]+")));
  p[1] = ombrix_v_arr_i(aArr, 3);
  printN(p, 2);
  p[0] = ombrix_v_num(ombrix_bi_split("abc", aArr, ""));
  p[1] = ombrix_v_arr_i(aArr, 2);
  printN(p, 2);

  ombrix_nstr_t hello = ombrix_nstr_of_cstr("hello");
  /* The accented letter takes two bytes, so this tells a count of characters from a count of
     bytes. */
  p[0] = ombrix_v_num(ombrix_bi_length_str("h\xc3\xa9llo"));
  p[1] = ombrix_nstr_box(ombrix_bi_substr_nstr3(hello, 2, 3));
  p[2] = ombrix_nstr_box(ombrix_bi_substr_nstr2(hello, 0));
  /* By awk's rules this covers positions -1 to 1, of which only the first character exists. */
  p[3] = ombrix_nstr_box(ombrix_bi_substr_nstr3(hello, -1, 3));
  int q[5] = {p[0], p[1], p[2], p[3],
              ombrix_v_num(ombrix_bi_index_nstr(hello, ombrix_nstr_of_cstr("ll")))};
  printN(q, 5);
  int up = ombrix_nstr_box(ombrix_bi_toupper_nstr(ombrix_nstr_of_cstr("abc\xc3\xa9")));
  print2(up, ombrix_v_str(ombrix_bi_tolower("ABC")));

  /* Each row is text, then pattern. "x{2}" and "xx" against the same pattern tell a repeat count
     from literal braces. */
  static const char* const tests[][2] = {
      {"ab", "^a"}, {"ab", "b$"},     {"a+b", "a\\+b"}, {"x{2}", "x{2}"}, {"xx", "x{2}"},
      {"]", "[]]"}, {"a-", "[\\-]$"}, {"a{", "a{"},     {"\t", "\\t"},    {"/", "\\/"}};
  int r[10];
  for (int i = 0; i < 10; i++)
    r[i] = ombrix_v_num(ombrix_re_matches(ombrix_re_get(tests[i][1]), tests[i][0]));
  printN(r, 10);

  /* The results are dropped on purpose: in awk, merely referring to an element creates it. x is
     then deleted and set again. */
  ombrix_v_arr(aA, "x");
  ombrix_v_arr_i(aA, 3);
  ombrix_v_arr_f(aA, 1);
  ombrix_v_arr_n(aA, ombrix_nstr_of_cstr("b"));
  ombrix_v_arr_i(aA, 10);
  ombrix_a_del(aA, "x");
  ombrix_a_set(aA, "x", ombrix_v_num(1));
  ombrix_a_set_i(aA, 5000, ombrix_v_num(2));
  {
    /* The count is taken once before the loop, and each start is paired with an end after it. */
    int n0 = ombrix_a_iter_start(aA);
    for (int i0 = 0; i0 < n0; i0++) {
      ombrix_g_set_nstr(gK, ombrix_a_iter_key_nstr(i0));
      ombrix_v_reset();
      ombrix_pf_begin();
      ombrix_pf_push(ombrix_v_slot(gK));
      ombrix_printf_do("%s ");
    }
    ombrix_a_iter_end();
  }
  m[0] = ombrix_v_num(ombrix_bi_length_arr(aA));
  m[1] = ombrix_v_num(ombrix_a_in(aA, "x"));
  m[2] = ombrix_v_num(ombrix_a_in_n(aA, ombrix_nstr_of_cstr("y")));
  printN(m, 3);

  /* This must come before the fractional subscript is stored, because the format decides the key's
     text: 0.123 becomes "0.12". */
  ombrix_set_convfmt("%.2f");
  ombrix_a_set_f(aB, 0.123, ombrix_v_num(1));
  {
    /* The cursor starts at 0 and is carried from call to call; a null p ends the walk. */
    long cur = 0;
    ombrix_nstr_t k;
    while ((k = ombrix_a_live_next_nstr(aB, &cur)).p != 0) {
      ombrix_g_set_nstr(gK, k);
      ombrix_g_print(gK);
    }
  }
  ombrix_g_set_str(gX, ombrix_num_to_str(0.5));
  ombrix_g_print(gX);
  /* This format applies to printed numbers that are not whole: 3.14159 becomes 3.1, while 17 stays
     17. */
  ombrix_g_set_str(gOFMT, "%.1f");
  int o[4] = {ombrix_v_num(3.14159), ombrix_v_num(17), ombrix_v_num(1e20), ombrix_v_num(-0.25)};
  printN(o, 4);
  ombrix_bi_srand(1);
  /* The first draw has its own statement because C leaves the order of argument evaluation open,
     and two draws in one call could swap. */
  int r0 = ombrix_v_num(ombrix_bi_rand());
  print2(r0, ombrix_v_num(ombrix_bi_rand()));

  ombrix_a_set_it(aC, 1, 'x', ombrix_v_num(5));
  {
    int n1 = ombrix_a_iter_start(aC);
    for (int i1 = 0; i1 < n1; i1++) {
      ombrix_g_set_nstr(gK, ombrix_a_iter_key_nstr(i1));
      /* Splitting the key on SUBSEP recovers the parts of the combined subscript. */
      double n = ombrix_bi_split(ombrix_g_str(gK), aParts, ombrix_g_str(gSUBSEP));
      int t[3] = {ombrix_v_num(n), ombrix_v_arr_i(aParts, 1), ombrix_v_arr_i(aParts, 2)};
      printN(t, 3);
    }
    ombrix_a_iter_end();
  }
  ombrix_rt_shutdown();
  return 0;
}
