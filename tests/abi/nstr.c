/* Native strings through the C ABI as compiled programs use them: joins,
   conversions, appends, array elements by native-string subscript, and
   substr, index and byte reads on slots and native strings. Everything
   prints through the runtime (ombrix_print_substr_ns2). */
#include <stdio.h>
#include <string.h>

#include "ombrix_rt.h"

/* Runs one named case per process against the runtime's native-string entries. main sets up four
   globals and four arrays, opens a frame, looks the first argument up in kCases and calls the
   match; an unknown name runs nothing. The cases build strings, pass them through global slots,
   local slots or array handles, and print what comes back, mostly through show, which makes NUL
   bytes and lengths visible. A failure raised in a case surfaces at the frame's pop, so the exit
   code is read last. */
enum { G0, G1, G2, G3 };
enum { A0, A1, A2, A3 };

/* strlen stops at the first NUL, so texts with a NUL inside must call ombrix_nstr_lit with an
   explicit length instead. */
static ombrix_nstr_t lit(const char* s) { return ombrix_nstr_lit(s, (long)strlen(s)); }

static void say(const char* s) { ombrix_print_substr_ns2(ombrix_nstr_of_cstr(s), 1); }

/* fmt must consume exactly one double; text past 63 characters is cut. */
static void sayf(const char* fmt, double x) {
  char b[64];
  snprintf(b, sizeof b, fmt, x);
  say(b);
}

/* The bytes with NUL written as \0, in brackets, and the length. */
static void show(ombrix_nstr_t x) {
  char b[256];
  size_t at = 0;
  b[at++] = '[';
  /* The last pass can start at 247 and write two bytes, leaving 7 for the bracket, up to five
     digits and the terminator. A longer string is cut, but the printed length is still x.n. With n
     0 the pointer is never read, so a null string prints as []0. */
  for (long i = 0; i < x.n && at < sizeof b - 8; i++) {
    if (x.p[i] == '\0') {
      b[at++] = '\\';
      b[at++] = '0';
    } else {
      b[at++] = x.p[i];
    }
  }
  snprintf(b + at, sizeof b - at, "]%ld", x.n);
  say(b);
}

static void caseJoins(void) {
  ombrix_nstr_t anb = ombrix_nstr_lit("a\0b", 3);
  sayf("%g", ombrix_nstr_len(anb));
  show(ombrix_nstr_cat(anb, anb));
  /* The middle part is a null string, so the join has to pass over it to give abc. */
  ombrix_nstr_t parts[3] = {lit("a"), {0, 0}, lit("bc")};
  show(ombrix_nstr_catn(parts, 3));
  show(ombrix_nstr_catn(parts, 0));
  show(ombrix_nstr_catn(NULL, -1));
  ombrix_nstr_t e1 = ombrix_nstr_of_cstr(NULL), e2 = ombrix_nstr_empty();
  /* show prints []0 for null and empty alike, so the pointer is tested here directly, and before
     p[0] is read. */
  say(e1.p && e1.p[0] == '\0' && e1.n == 0 ? "of_cstr(null): empty, non-null"
                                           : "of_cstr(null): bad");
  say(e2.p && e2.p[0] == '\0' && e2.n == 0 ? "empty: empty, non-null" : "empty: bad");
  ombrix_nstr_t none = {0, 0};
  show(ombrix_nstr_of_vh(ombrix_nstr_box(none)));
  show(ombrix_nstr_of_vh(ombrix_v_nstr(lit("boxed"))));
  say(ombrix_nstr_cstr(none) == NULL ? "cstr(none): null" : "cstr(none): bad");
  say(ombrix_nstr_cstr(lit("as C text")));
}

static void caseSlots(void) {
  /* Three different append entries add to one slot; with each landing once, the read from position
     1 gives [abcdef]6. */
  ombrix_g_set_nstr(G0, lit("abc"));
  ombrix_g_append_nstr(G0, lit("d"));
  ombrix_str_concat_assign_g(G0, lit("e"));
  ombrix_g_str_concat_assign(G0, lit("f"));
  show(ombrix_g_substr_nstr2(G0, 1));
  ombrix_nstr_t back = ombrix_l_set_nstr(0, lit("L"));
  show(back);
  ombrix_l_append_nstr(0, lit("1"));
  ombrix_str_concat_assign(0, lit("2"));
  /* The appended piece is two bytes, 3 and NUL. An append that measured with strlen would lose the
     second and show length 4 instead of 5. */
  ombrix_l_str_concat_assign(0, ombrix_nstr_lit("3\0", 2));
  show(ombrix_l_substr_nstr2(0, 1));
}

/* substr on a global holding abcdef: (start, length or none) -> piece. */
static void caseSubstr(void) {
  /* n counts only where hasLen is 1. By awk's substr rule start -1 with length 3 covers positions
     -1, 0 and 1, so only a remains. The NaN and 1e300 starts have no integer value to convert to. */
  static const struct {
    double m, n;
    int hasLen;
  } rows[] = {{2, 3, 1},         {0, 2, 1},  {5, 10, 1},  {3, -1, 1}, {7, 0, 0},
              {0.0 / 0.0, 0, 0}, {-3, 0, 0}, {1, 2.9, 1}, {-1, 3, 1}, {1e300, 0, 0}};
  ombrix_g_set_nstr(G1, lit("abcdef"));
  ombrix_nstr_t ns = lit("abcdef");
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
    ombrix_nstr_t g = rows[i].hasLen ? ombrix_g_substr_nstr3(G1, rows[i].m, rows[i].n)
                                     : ombrix_g_substr_nstr2(G1, rows[i].m);
    ombrix_nstr_t b = rows[i].hasLen ? ombrix_bi_substr_nstr3(ns, rows[i].m, rows[i].n)
                                     : ombrix_bi_substr_nstr2(ns, rows[i].m);
    /* Lengths are compared first, so memcmp reads the same count from both. A difference adds a
       line and the loop goes on. */
    if (g.n != b.n || memcmp(g.p, b.p, (size_t)g.n) != 0) say("slot and native forms differ");
    show(g);
    /* The third route prints straight from the slot, so each row gives a bracketed line and then
       the bare piece. */
    if (rows[i].hasLen)
      ombrix_print_substr_g3(G1, rows[i].m, rows[i].n);
    else
      ombrix_print_substr_g2(G1, rows[i].m);
  }
}

static void caseBytes(void) {
  ombrix_nstr_t abc = lit("abc");
  ombrix_g_set_nstr(G2, abc);
  /* Positions count from 1: 1 and 3 are the ends of abc, while 0, 4 and -5 lie outside it. */
  static const double pos[] = {0, 1, 3, 4, -5};
  for (size_t i = 0; i < sizeof pos / sizeof pos[0]; i++) {
    char b[64];
    snprintf(b, sizeof b, "%g: %d %d", pos[i], ombrix_bi_byte_at(abc, pos[i]),
             ombrix_g_byte_at(G2, pos[i]));
    say(b);
  }
  sayf("empty: %g", ombrix_bi_byte_at(ombrix_nstr_empty(), 1));
}

static void caseIndex(void) {
  ombrix_g_set_nstr(G2, lit("abcabc"));
  sayf("%g", ombrix_bi_index_nstr(lit("abcabc"), lit("ca")));
  sayf("%g", ombrix_g_index_nstr(G2, lit("ca")));
  sayf("%g", ombrix_bi_index_nstr(lit("abc"), ombrix_nstr_empty()));
  sayf("%g", ombrix_bi_index_nstr(ombrix_nstr_empty(), lit("x")));
  /* c matches at 3 but is followed by a, and the c at 6 has no byte after it, so a partial match
     must not count. */
  sayf("%g", ombrix_g_index_nstr(G2, lit("cx")));
  sayf("%g", ombrix_index_byte_in_lit("", 0, -1));
  sayf("%g", ombrix_index_byte_in_lit("abc", 3, 'c'));
  /* This is 355, whose low byte equals c; a comparison narrowed to one byte would wrongly find it. */
  sayf("%g", ombrix_index_byte_in_lit("abc", 3, 'c' + 256));
  sayf("%g", ombrix_index_byte_in_lit("", 0, 'a'));
}

static void casePrint(void) {
  ombrix_nstr_t ns = ombrix_nstr_lit("a\0bcd", 5);
  /* Start 10 lies past the five bytes, the next piece spans the NUL, and the last is cd. These
     bypass show, so a NUL goes out as a raw byte. */
  ombrix_print_substr_ns3(ns, 10, 2);
  ombrix_print_substr_ns3(ns, 1, 3);
  ombrix_print_substr_ns2(ns, 4);
}

static void caseCount(void) {
  ombrix_g_set_nstr(G3, lit("2024-01-05"));
  /* The arguments after the slot are start, length, whether the length counts, and the amount to
     add. Start 1 and length 4 of the date give the key 2024. */
  sayf("%g", ombrix_a_incr_substr_g(A0, G3, 1, 4, 1, 1));
  sayf("%g", ombrix_a_incr_substr_g(A0, G3, 1, 4, 1, 1));
  /* The text key 2024 and the piece name one element. */
  sayf("%g", ombrix_a_get_num_n(A0, lit("2024")));
  sayf("%g", ombrix_a_incr_substr_bi(A0, lit("x2024"), 2, 0, 0, 1));
  /* Short text keys, counted, then read through the ordinary forms. */
  sayf("%g", ombrix_a_incr_substr_bi(A1, lit("ab-cd"), 1, 2, 1, 1));
  /* Start 4 and length 2 give cd, raised by 2. With the calls around it the totals come to ab 2,
     cd 2, abc 1 and 7 5. */
  sayf("%g", ombrix_a_incr_substr_bi(A1, lit("ab-cd"), 4, 2, 1, 2));
  sayf("%g", ombrix_a_incr_substr_bi(A1, lit("ab-cd"), 1, 2, 1, 1));
  sayf("%g", ombrix_a_incr_substr_bi(A1, lit("abc"), 1, 0, 0, 1));
  sayf("%g", ombrix_a_incr_substr_bi(A1, lit("7"), 1, 0, 0, 5));
  sayf("ab %g", ombrix_a_get_num_n(A1, lit("ab")));
  sayf("cd %g", ombrix_a_get_num_n(A1, lit("cd")));
  sayf("abc %g", ombrix_a_get_num_n(A1, lit("abc")));
  sayf("7 %g", ombrix_a_get_num_n(A1, lit("7")));
  /* The cursor must start at 0 and belongs to the walk. Only a null pointer ends it, since an
     empty key has length 0 too. */
  long c = 0;
  ombrix_nstr_t k;
  while ((k = ombrix_a_live_next_nstr(A1, &c)).p != NULL) show(k);
}

static void caseElems(void) {
  ombrix_a_set_n(A0, lit("k"), ombrix_v_nstr(lit("v")));
  sayf("in k %g", ombrix_a_in_n(A0, lit("k")));
  sayf("in j %g", ombrix_a_in_n(A0, lit("j")));
  /* Asked twice because a membership test must not create the element, unlike the read of new
     further down. */
  sayf("in j %g", ombrix_a_in_n(A0, lit("j")));
  say(ombrix_a_get_str_n(A0, lit("k")));
  sayf("%g", ombrix_a_incr_n(A0, ombrix_nstr_lit("n\0", 2), 2.5));
  sayf("%g", ombrix_a_incr_n(A0, ombrix_nstr_lit("n\0", 2), 2.5));
  /* The increments used a two-byte key, n and NUL; this asks for the one-byte key n. */
  sayf("in n %g", ombrix_a_in_n(A0, lit("n")));
  show(ombrix_nstr_of_vh(ombrix_v_arr_n(A0, lit("k"))));
  ombrix_a_del_n(A0, lit("k"));
  sayf("in k %g", ombrix_a_in_n(A0, lit("k")));
  /* A read creates the element empty. */
  sayf("%g", ombrix_a_get_num_n(A0, lit("new")));
  sayf("in new %g", ombrix_a_in_n(A0, lit("new")));
  /* Read by integer while nothing is stored there, then again after a store under the text 5: both
     spellings name one element. */
  show(ombrix_nstr_of_arr_i(A0, 5));
  ombrix_a_set_n(A0, lit("5"), ombrix_v_nstr(lit("five")));
  show(ombrix_nstr_of_arr_i(A0, 5));
  ombrix_a_set_n(A0, lit("-3"), ombrix_v_nstr(lit("minus three")));
  show(ombrix_nstr_of_arr_i(A0, -3));
}

static void caseAppendElem(void) {
  ombrix_a_append_nstr(A2, "7", lit("x"));
  /* 7 and 07 are different texts and so different elements: integer 7 finds xz, and 07 holds y
     alone. */
  ombrix_a_append_nstr(A2, "07", lit("y"));
  ombrix_a_append_nstr(A2, "7", lit("z"));
  ombrix_a_append_nstr(A2, "", lit("e"));
  show(ombrix_nstr_of_arr_i(A2, 7));
  show(ombrix_nstr_of_vh(ombrix_v_arr_n(A2, lit("07"))));
  show(ombrix_nstr_of_vh(ombrix_v_arr_n(A2, ombrix_nstr_empty())));
  long c = 0;
  ombrix_nstr_t k;
  while ((k = ombrix_a_live_next_nstr(A2, &c)).p != NULL) show(k);
  c = 0;
  k = ombrix_a_live_next_nstr(A3, &c);
  say(k.p == NULL && k.n == 0 ? "empty array: no key" : "empty array: a key");
}

/* A failure stays pending: later calls give their zero results, and the
   frame's pop reports it once with status 2. */
static void caseNegative(void) {
  ombrix_nstr_t bad = {"abc", -1};
  ombrix_nstr_t r = ombrix_nstr_cat(lit("a"), bad);
  /* Written to stderr directly, because a print through the runtime gives nothing while the
     failure is pending. */
  if (r.p == NULL && r.n == 0) fputs("no-string\n", stderr);
  say("not printed");
}

static void caseBadSlot(void) {
  /* main registers only four globals, so slot 99 is out of range. */
  ombrix_print_substr_g2(99, 1);
  say("not printed");
}

static void caseBadHandle(void) { sayf("%g", ombrix_a_incr_substr_bi(-1, lit("ab"), 1, 0, 0, 1)); }

static void caseOverflow(void) {
  /* One more byte overflows this length. Only the text x lies behind the pointer, so the join must
     be refused before any copying. */
  ombrix_nstr_t big = {"x", 0x7fffffffffffffffL};
  ombrix_nstr_cat(big, lit("y"));
}

static const struct {
  const char* name;
  void (*run)(void);
} kCases[] = {
    {"joins", caseJoins},       {"slots", caseSlots},      {"substr", caseSubstr},
    {"bytes", caseBytes},       {"index", caseIndex},      {"print", casePrint},
    {"count", caseCount},       {"elems", caseElems},      {"append-elem", caseAppendElem},
    {"negative", caseNegative}, {"bad-slot", caseBadSlot}, {"bad-handle", caseBadHandle},
    {"overflow", caseOverflow},
};

int main(int argc, char** argv) {
  const char* name = argc > 1 ? argv[1] : "";
  ombrix_rt_init();
  /* The case name takes the program name's place: with arguments joins and a, the runtime gets a
     count of 2 starting at joins. */
  ombrix_init_args(argc > 1 ? argc - 1 : argc, argc > 1 ? argv + 1 : argv);
  /* Stands in for the program's registrations: four globals, four arrays. */
  ombrix_thread_init(4, 4);
  ombrix_call_push(8);
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; i++)
    if (strcmp(kCases[i].name, name) == 0) kCases[i].run();
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}
