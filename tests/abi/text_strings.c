/* The string built-ins on C strings and slots: substr, index, case, the
   number of a text read as input, and the substring-versus-literal test. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "ombrix_rt.h"

/* Main pushes a frame for the local slots and run performs the one case named by the first
   argument. Most cases call the same built-in on C strings and on global or local slots, after
   filling the slots, and print the results on one line through say. */
static void say(const char* fmt, ...) {
  char b[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(b, sizeof b, fmt, ap);
  va_end(ap);
  ombrix_print_str(b);
}

/* Passing a null pointer to %s is undefined in C, so a result that may be null goes through here
   first. */
static const char* orNull(const char* s) { return s ? s : "(null)"; }

static void run(const char* c) {
  if (strcmp(c, "substr") == 0) {
    /* Position 0 lies before the text but still uses up length, so (0, 2) gives just "h". The
       fractions tell rounding from cutting off: rounded they select "ell", cut off "he". */
    say("[%s] [%s] [%s] [%s] [%s]", ombrix_bi_substr3("hello", 0, 2),
        ombrix_bi_substr3("hello", 2, -1), ombrix_bi_substr2("hello", 9),
        ombrix_bi_substr3("hello", 1.9, 2.9), ombrix_bi_substr2(0, 1));
    ombrix_g_init(1);
    /* A slot holding a number is cut as its text: two characters from 2 are "23". */
    ombrix_g_set_num(0, 12345);
    ombrix_l_set_str(0, "local");
    say("[%s] [%s] [%s] [%s]", ombrix_g_substr3(0, 2, 2), ombrix_g_substr2(0, 4),
        ombrix_l_substr3(0, 2, 3), ombrix_l_substr2(0, -1));
  } else if (strcmp(c, "index") == 0) {
    ombrix_g_init(1);
    ombrix_g_set_str(0, "banana");
    ombrix_l_set_str(1, "xyz");
    say("%g %g %g %g %g", ombrix_bi_index("hello", "ll"), ombrix_bi_index("hello", "z"),
        ombrix_g_index(0, "nan"), ombrix_l_index(1, "z"), ombrix_bi_index(0, ""));
  } else if (strcmp(c, "case") == 0) {
    say("%s %s", ombrix_bi_toupper("abc-Def"), ombrix_bi_tolower("ABC-dEf"));
    ombrix_nstr_t u = ombrix_bi_toupper_nstr(ombrix_nstr_lit("a\0b", 3));
    ombrix_nstr_t l = ombrix_bi_tolower_nstr(ombrix_nstr_lit("Q\0R", 3));
    /* Lengths and memcmp are used because strcmp would stop at the NUL and miss the last letter. */
    say("%ld %d %ld %d", u.n, memcmp(u.p, "A\0B", 3) == 0, l.n, memcmp(l.p, "q\0r", 3) == 0);
  } else if (strcmp(c, "to-num") == 0) {
    say("%g %g %g %g", ombrix_str_to_num("12abc"), ombrix_str_to_num("abc"),
        ombrix_str_to_num(" 1e3 "), ombrix_str_to_num(0));
  } else if (strcmp(c, "cmp-lit") == 0) {
    ombrix_g_init(3);
    ombrix_g_set_str(0, "abcdef");
    ombrix_g_set_str(1, "ab");
    ombrix_g_set_num(2, 12345);
    /* Slot 1 holds only "ab", so asking for three characters yields a proper prefix of the literal
       "abc". The number after the literal is its length in bytes. */
    say("%d %d %d %d", ombrix_g_substr_cmp_lit(0, 1, 3, 1, "abc", 3, 4),
        ombrix_g_substr_cmp_lit(1, 1, 3, 1, "abc", 3, 4),
        ombrix_g_substr_cmp_lit(1, 1, 3, 1, "abc", 3, 0),
        ombrix_g_substr_cmp_lit(2, 2, 2, 1, "23", 2, 4));
    /* Codes 5 and 9 are both "not equal"; the literal's NUL counts. */
    say("%d %d %d %d", ombrix_g_substr_cmp_lit(0, 1, 3, 1, "abd", 3, 5),
        ombrix_g_substr_cmp_lit(0, 1, 3, 1, "abc", 3, 9),
        ombrix_g_substr_cmp_lit(1, 1, 0, 0, "ab\0", 3, 0),
        ombrix_g_substr_cmp_lit(0, 4, 0, 0, "def", 3, 4));
    ombrix_l_set_str(2, "zeta");
    /* The last call asks for nine characters from 2 in "zeta"; the range ends with the text,
       leaving "eta". */
    say("%d %d %d", ombrix_l_substr_cmp_lit(2, 1, 1, 1, "y", 1, 2),
        ombrix_l_substr_cmp_lit(2, 1, 1, 1, "z", 1, 3),
        ombrix_l_substr_cmp_lit(2, 2, 9, 1, "eta", 3, 1));
  } else if (strcmp(c, "no-frame") == 0) {
    ombrix_call_pop();
    say("%g", ombrix_l_index(0, "a"));
    ombrix_print_str("after");
    /* Main pops a frame after run returns, so the one removed above has to be put back. */
    ombrix_call_push(8);
  } else if (strcmp(c, "bad-slot") == 0) {
    /* One global slot exists, number 0, so slot 5 below is out of range. */
    ombrix_g_init(1);
    say("%s", orNull(ombrix_g_substr2(5, 1)));
  }
}

int main(int argc, char** argv) {
  ombrix_rt_init();
  ombrix_init_args(argc > 1 ? argc - 1 : argc, argc > 1 ? argv + 1 : argv);
  ombrix_call_push(8);
  run(argc > 1 ? argv[1] : "");
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}
