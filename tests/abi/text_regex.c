/* Regular expressions by id, regex values, match with RSTART and RLENGTH,
   split in its forms, and sub and gsub on every kind of target. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "ombrix_rt.h"

/* The first argument picks one case, which regexCases or subCases runs inside the frame that main
   pushes. Patterns are first turned into ids, and the match, split and substitution calls take
   those ids or, in some forms, a text or a value handle. Results come back partly as return values
   and partly through shared state: RSTART and RLENGTH, the current record, and the global, local
   and array slots. Say and showArr print that state after each step. */
static void say(const char* fmt, ...) {
  char b[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(b, sizeof b, fmt, ap);
  va_end(ap);
  ombrix_print_str(b);
}

/* Elements 1..n of array h in brackets, and the array's length. */
static void showArr(int h, int n) {
  char b[256];
  size_t at = 0;
  /* Elements are looked up by the decimal text of their index, "1" for the first, as array keys
     are strings. */
  for (int i = 1; i <= n && at < sizeof b - 64; i++) {
    char k[16];
    snprintf(k, sizeof k, "%d", i);
    at += (size_t)snprintf(b + at, sizeof b - at, "[%s]", ombrix_a_get_str(h, k));
  }
  /* The length is printed apart from the n elements asked for, so leftovers of an earlier, longer
     split would show. */
  snprintf(b + at, sizeof b - at, " %g", ombrix_bi_length_arr(h));
  ombrix_print_str(b);
}

static void show(void) { say("[%s] %g", ombrix_record_str(), ombrix_nf()); }

static void regexCases(const char* c) {
  if (strcmp(c, "accept") == 0) {
    int id = ombrix_re_get("a+");
    int again = ombrix_re_get("a+");
    /* The match is a statement of its own because C leaves the order of argument evaluation open:
       inside the say call, RSTART and RLENGTH could be read before it ran. Here "aa" is found at 2
       with length 2. */
    double m = ombrix_bi_match("xaab", id);
    say("%d %g %g %g", id == again, m, ombrix_rstart(), ombrix_rlength());
  } else if (strcmp(c, "ids") == 0) {
    int a = ombrix_re_get("a+"), b = ombrix_re_get("(a+)");
    say("%d %d %d", a != b, ombrix_re_matches(a, "baa"), ombrix_re_matches(b, "bbb"));
    /* Bad ids and handles are no failures. */
    say("%d %d", ombrix_re_matches(-1, "a"), ombrix_reid_of_value(-1));
    double m = ombrix_bi_match("aaa", -5);
    say("%g %g %g", m, ombrix_rstart(), ombrix_rlength());
    /* A failed match gives 0, sets RSTART to 0 and RLENGTH to -1, replacing what the match before
       it left. */
    m = ombrix_bi_match("xyz", a);
    say("%g %g %g", m, ombrix_rstart(), ombrix_rlength());
    ombrix_set_rstart(7);
    ombrix_set_rlength(8);
    say("%g %g", ombrix_rstart(), ombrix_rlength());
  } else if (strcmp(c, "values") == 0) {
    /* A regex value keeps one id however often it is used as a pattern:
       the next new pattern gets the very next id. */
    int v = ombrix_make_regex("b+");
    int first = ombrix_reid_of_value(v), same = 1;
    for (int i = 0; i < 1000; i++) same &= ombrix_reid_of_value(v) == first;
    int next = ombrix_re_get("c");
    say("%d %d %d", same, next == first + 1, ombrix_re_matches(first, "abbc"));
    /* Text values compile as patterns, through the same cache. */
    int t = ombrix_reid_of_value(ombrix_v_str("c"));
    int n = ombrix_reid_of_value(ombrix_v_num(12));
    say("%d %d", t == next, ombrix_re_matches(n, "x12"));
    ombrix_g_init(1);
    ombrix_g_set_str(0, "xxabbb");
    ombrix_l_set_str(0, "b");
    /* RLENGTH is saved at once, since the local match in the next statement overwrites it. In
       "xxabbb" the run of b starts at 4 and is 3 long. */
    double g = ombrix_g_match(0, first), gl = ombrix_rlength();
    say("%g %g %g", g, gl, ombrix_l_match(0, first));
  } else if (strcmp(c, "bad-regex") == 0) {
    ombrix_print_str("before");
    /* An unclosed group, given directly as pattern text; the next two cases bring a bad pattern in
       through a regex value and through a text value. */
    ombrix_re_get("a+(");
    ombrix_print_str("after");
  } else if (strcmp(c, "bad-regex-value") == 0) {
    ombrix_make_regex("[b");
    ombrix_print_str("after");
  } else if (strcmp(c, "bad-regex-text") == 0) {
    ombrix_reid_of_value(ombrix_v_str("x{2,1}"));
    ombrix_print_str("after");
  } else if (strcmp(c, "split") == 0) {
    ombrix_a_init(2);
    /* A single space as separator splits on runs of blanks, so the two spaces before c make no
       empty element. */
    say("%g", ombrix_bi_split("a b  c", 0, " "));
    showArr(0, 3);
    say("%g", ombrix_bi_split("abc", 0, ""));
    showArr(0, 3);
    /* Splitting the empty text gives 0 and must also clear the three elements of the split before. */
    say("%g", ombrix_bi_split("", 0, ","));
    showArr(0, 0);
    say("%g", ombrix_bi_split("x1y22z", 0, "[0-9]+"));
    showArr(0, 3);
    /* A bad id or handle leaves the array as it was. */
    say("%g %g", ombrix_bi_split_re("p q", 0, -1), ombrix_bi_split_vh("p q", 0, 9999));
    showArr(0, 3);
    say("%g", ombrix_bi_split_re("a1b2c", 0, ombrix_re_get("[0-9]")));
    showArr(0, 3);
    /* The explicit length 5 keeps the NUL and what follows it in the text; read as a C string it
       would end after "u" and the comma would never be seen. */
    say("%g", ombrix_bi_split_re_nstr(ombrix_nstr_lit("u\0v,w", 5), 0, ombrix_re_get(",")));
    say("%g", ombrix_bi_split_nstr(ombrix_nstr_lit("k:l:m", 5), 1, ombrix_nstr_lit(":", 1)));
    showArr(1, 3);
    say("%g", ombrix_bi_split_vh("a,,b", 1, ombrix_make_regex(",+")));
    showArr(1, 2);
    /* A one-character text separator is taken literally, giving "a" and "b"; as a regex the dot
       would match every character. */
    say("%g", ombrix_bi_split_vh("a.b", 1, ombrix_v_str(".")));
    showArr(1, 2);
    ombrix_set_fs(":");
    say("%s", ombrix_default_fs());
  } else if (strcmp(c, "split-bad-array") == 0) {
    ombrix_a_init(1);
    ombrix_bi_split("a b", 5, " ");
    ombrix_v_reset();
  }
}

static void subCases(const char* c) {
  if (strcmp(c, "sub-accept") == 0) {
    ombrix_g_init(1);
    ombrix_g_set_str(0, "banana");
    /* The C literal is a backslash and an ampersand, which stands for a plain "&" and not for the
       matched text: "banana" becomes "b&n&n&" with 3 replacements. */
    double n = ombrix_sub_var(ombrix_re_get("a"), "\\&", 0, 1);
    say("%g %s", n, ombrix_g_str(0));
  } else if (strcmp(c, "sub-record") == 0) {
    ombrix_set_ofs("-");
    ombrix_setfield_str(0, "foo bar");
    /* The substitution changes $0 as a whole and splits it again, so the space stays and the OFS
       "-" does not appear. */
    say("%g", ombrix_sub_rec(ombrix_re_get("o"), "0", 0));
    show();
    say("[%s]", ombrix_field_str(2));
    say("%g", ombrix_sub_rec(ombrix_re_get("z"), "0", 1));
    show();
  } else if (strcmp(c, "sub-field") == 0) {
    ombrix_set_ofs("-");
    ombrix_setfield_str(0, "foo bar");
    /* Each "&" is the matched text, so both o's double and $1 becomes "foooo"; storing it rebuilds
       $0 with "-". */
    say("%g", ombrix_sub_field(ombrix_re_get("o"), "&&", 1, 1));
    show();
    ombrix_set_ofs(" ");
    ombrix_setfield_str(0, "a b c");
    say("%g", ombrix_sub_field(ombrix_re_get("x"), "", 5, 1));
    show();
    /* "^" matches even the empty $5, so the store extends the record to "a b c  y" with an empty
       $4. */
    say("%g", ombrix_sub_field(ombrix_re_get("^"), "y", 5, 0));
    show();
    /* Field 0 is the whole record: its four spaces are replaced, and "a_b_c__y" is then a single
       field. */
    say("%g", ombrix_sub_field(ombrix_re_get(" "), "_", 0, 1));
    show();
  } else if (strcmp(c, "sub-slots") == 0) {
    ombrix_l_set_str(0, "aaa");
    ombrix_g_init(1);
    ombrix_g_set_num(0, 1212);
    double n = ombrix_sub_local(ombrix_re_get("a"), "b", 0, 1);
    say("%g %s", n, ombrix_l_str(0));
    /* The slot holds a number; the substitution works on its text "1212" and changes the first 2
       only, giving "1512". */
    n = ombrix_sub_var(ombrix_re_get("2"), "5", 0, 0);
    say("%g %s", n, ombrix_g_str(0));
    n = ombrix_sub_var(-1, "x", 0, 1);
    say("%g %s", n, ombrix_g_str(0));
  } else if (strcmp(c, "sub-array") == 0) {
    ombrix_a_init(2);
    /* The element named exists afterwards, as in the interpreter. */
    double n = ombrix_sub_arr(ombrix_re_get("x"), "y", 0, "k", 0);
    say("%g %d", n, ombrix_a_in(0, "k"));
    n = ombrix_sub_arr(ombrix_re_get("^"), "b", 0, "j", 0);
    say("%g [%s]", n, ombrix_a_get_str(0, "j"));
    n = ombrix_sub_arr(-1, "y", 0, "m", 0);
    say("%g %d", n, ombrix_a_in(0, "m"));
    ombrix_a_set_num_array(1);
    ombrix_a_incr(1, "n", 12);
    /* In a numeric array the element is edited as text and read back as a number: 12 becomes 15. */
    n = ombrix_sub_arr(ombrix_re_get("2"), "5", 1, "n", 0);
    say("%g %g", n, ombrix_a_get_num(1, "n"));
  } else if (strcmp(c, "sub-bad-field") == 0) {
    ombrix_setfield_str(0, "a");
    ombrix_sub_field(ombrix_re_get("a"), "b", -1, 0);
    ombrix_v_reset();
  }
}

int main(int argc, char** argv) {
  const char* c = argc > 1 ? argv[1] : "";
  ombrix_rt_init();
  ombrix_init_args(argc > 1 ? argc - 1 : argc, argc > 1 ? argv + 1 : argv);
  ombrix_call_push(8);
  /* Both functions are called each time, but their case names do not overlap, so at most one
     branch runs. */
  regexCases(c);
  subCases(c);
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}
