/* Arrays through the C ABI: handles and their storage kinds, the subscript
   forms reaching one element, element operations on each kind, for-in
   snapshots (nested) and cursors, clearing and length. Output goes through
   the runtime's writer. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "ombrix_rt.h"

/* Runs the one array scenario named by the first program argument and prints what the runtime's
   array calls return. main brackets the scenario with runtime start, a pushed call frame, the
   frame's pop and shutdown. Scenarios share no C state: each begins with ombrix_a_init, and its
   arrays live in the runtime under small integer handles counted from 0. Keys can also pass
   through the local slots of the pushed frame, which the _l_ calls write and the _k calls read. */
static void out(const char* fmt, ...) {
  char buf[4096];
  va_list ap;
  va_start(ap, fmt);
  /* The size bound keeps a long line inside the buffer: text over 4095 bytes is cut, and the
     result still ends in a zero byte. */
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  ombrix_printf_raw(buf);
}

/* Passing a null pointer to %s is undefined in C, so a null result is turned into visible text
   first. */
static const char* txt(const char* p) { return p ? p : "(null)"; }

/* The keys of a snapshot loop over h, joined by commas; the loop ends with
   ombrix_a_iter_end. */
static void printKeys(int h) {
  int n = ombrix_a_iter_start(h);
  for (int i = 0; i < n; i++) out("%s%s", i ? "," : "", txt(ombrix_a_iter_key(i)));
  ombrix_a_iter_end();
  out("\n");
}

/* Three increments through _f 3.0, _i 3 and "3" reach one element; so do
   the three spellings of 2024; -0.0 is element 0; texts beyond the dense
   range and beyond 2^53 stay exact. */
static void keys(void) {
  ombrix_a_init(1);
  ombrix_a_incr_f(0, 3.0, 1);
  ombrix_a_incr_i(0, 3, 1);
  ombrix_a_incr(0, "3", 1);
  /* Three increments of 1 on one shared element give the value 3 and the length 1. */
  out("%g %g %d\n", ombrix_a_get_num(0, "3"), ombrix_bi_length_arr(0), ombrix_a_in(0, "3.0"));
  ombrix_a_incr_i(0, 2024, 1);
  ombrix_a_incr_f(0, 2024.0, 1);
  ombrix_a_incr(0, "2024", 1);
  out("%g %g\n", ombrix_a_get_num_i(0, 2024), ombrix_bi_length_arr(0));
  ombrix_a_incr_f(0, -0.0, 1);
  ombrix_a_incr_f(0, 200000000.0, 1);
  ombrix_a_incr_i(0, -1, 1);
  /* 9007199254740993 is 2^53 + 1, which a double cannot hold: it would round to 9007199254740992.
     The checks below ask for both texts, so a key that went through a double shows up under the
     wrong one. */
  ombrix_a_incr_i(0, 9007199254740993LL, 1);
  ombrix_a_incr_f(0, 0.5, 1);
  out("%d %d %d %d %d %d\n", ombrix_a_in(0, "0"), ombrix_a_in(0, "200000000"), ombrix_a_in(0, "-1"),
      ombrix_a_in(0, "9007199254740993"), ombrix_a_in(0, "9007199254740992"),
      ombrix_a_in(0, "0.5"));
  /* 65 is the ASCII code of A, the key read back below; 256 and -1 lie on either side of the byte
     range 0 to 255. */
  ombrix_a_incr_b(0, 65, 1);
  ombrix_a_incr_b(0, 256, 1);
  ombrix_a_incr_b(0, -1, 1);
  out("%g %g %d\n", ombrix_a_get_num(0, "A"), ombrix_a_get_num(0, ""), ombrix_a_in_b(0, 66));
  printKeys(0);
  const char* sep = ombrix_subsep();
  /* The separator is shown as a length and the numeric value of its first byte, which stays
     readable even for a control character. */
  out("%d %d\n", (int)strlen(sep), sep[0]);
}

/* A variable key: a string read in place keeps its spelling (007 is not 7). */
static void varKeys(void) {
  ombrix_a_init(2);
  ombrix_a_incr(0, "007", 1);
  ombrix_a_incr(0, "x y", 1);
  int n = ombrix_a_iter_start(0);
  for (int i = 0; i < n; i++) {
    ombrix_l_set_iterkey(i, i);
    /* The second argument says how the third is read: 1 means a local slot, 0 a value handle. Here
       slot i has just received key i of the loop. */
    ombrix_a_incr_k(1, 1, i, 10);
  }
  ombrix_a_iter_end();
  /* This check for "7" has to come before the integer path below stores exactly that key; until
     then, finding it would mean that 007 had been turned into a number. */
  out("%g %g %d\n", ombrix_a_get_num(1, "007"), ombrix_a_get_num(1, "x y"), ombrix_a_in(1, "7"));
  /* A value handle holding a plain number takes the integer path. */
  ombrix_a_incr(0, "n", 7);
  int vh = ombrix_v_arr(0, "n");
  ombrix_a_set_k(1, 0, vh, vh);
  out("%s ", txt(ombrix_a_get_str_k(1, 0, vh)));
  out("%d\n", ombrix_a_in_i(1, 7));
  /* Slot 0 still holds the first key the loop visited, although the loop has ended. The delete
     takes array 1 from three elements (007, x y and 7) to two. */
  ombrix_a_del_k(1, 1, 0);
  out("%d %g\n", ombrix_a_in(1, "007"), ombrix_bi_length_arr(1));
}

/* After ombrix_a_init(3) the valid handles are 0 to 2, so 3 and -1 lie just outside either end.
   The argument is the text behind "handles-". */
static void handles(const char* which) {
  ombrix_a_init(3);
  ombrix_a_set_num_array(7); /* outside the table: ignored */
  if (strcmp(which, "bad-high") == 0) out("%g\n", ombrix_a_get_num(3, "x"));
  if (strcmp(which, "bad-low") == 0) out("%s\n", txt(ombrix_a_get_str_f(-1, 1)));
  if (strcmp(which, "bad-vh") == 0) ombrix_a_set(0, "k", 999);
  if (strcmp(which, "kinds") == 0) {
    ombrix_a_set_int_array(1, 1);
    ombrix_a_incr_f(1, 0, 250);
    out("%g ", ombrix_a_incr_f(1, 0, 10));
    out("%g %s\n", ombrix_a_get_num_f(1, 0), txt(ombrix_a_get_str(1, "0")));
    ombrix_a_set_num_array(1);
    /* The handle already held element 0 when its kind changed. The length is printed in a call of
       its own, before the read, so the read cannot influence it. */
    out("%g ", ombrix_bi_length_arr(1));
    out("[%s]\n", txt(ombrix_a_get_str(1, "0")));
    out("%g %g %g\n", ombrix_bi_length_arr(0), ombrix_bi_length_arr(1), ombrix_bi_length_arr(2));
  }
}

/* General arrays: reads create, membership does not, sums, stores that
   outlive their value handle. */
static void general(void) {
  ombrix_a_init(1);
  /* The read stands in its own call because C leaves the order of evaluating arguments open, and
     it must create "a" before the membership test runs. */
  out("%g ", ombrix_a_get_num(0, "a"));
  out("%d [%s]\n", ombrix_a_in(0, "a"), txt(ombrix_a_get_str(0, "a")));
  out("%d %d\n", ombrix_a_in(0, "b"), ombrix_a_in(0, "b"));
  out("%g ", ombrix_a_incr(0, "c", 2.5));
  out("%g\n", ombrix_a_incr(0, "c", 2.5));
  ombrix_a_set(0, "d", ombrix_v_arr(0, "c"));
  /* "c" is 5 after two increments of 2.5. The reset drops the value handle that carried it, so "d"
     reads 5 only if the store kept the value itself. The length is 3: a, c and d, as testing for b
     creates nothing. */
  ombrix_v_reset();
  out("%s %g\n", txt(ombrix_a_get_str(0, "d")), ombrix_bi_length_arr(0));
  ombrix_a_del(0, "c");
  /* No element has the key 1.5, so the length falls only by the one for "c", from 3 to 2. */
  ombrix_a_del_f(0, 1.5);
  out("%d %g\n", ombrix_a_in(0, "c"), ombrix_bi_length_arr(0));
  /* The integer path on a general array. */
  out("%g ", ombrix_a_get_num_f(0, 7));
  out("%d [%s]\n", ombrix_a_in_f(0, 7), txt(ombrix_a_get_str_f(0, 7)));
  /* Plain %g formatting would spell this subscript 1e+07; asking for the text "10000000" below
     shows whether the key is written out in digits. */
  ombrix_a_set_f(0, 10000000.0, ombrix_v_arr(0, "d"));
  out("%d %g %d\n", ombrix_a_in_f(0, 10000000.0), ombrix_a_get_num_f(0, 10000000.0),
      ombrix_a_in(0, "10000000"));
  printKeys(0);
}

static void intArray(void) {
  ombrix_a_init(2);
  ombrix_a_set_int_array(0, 0);
  out("%g %d\n", ombrix_a_get_num(0, "5"), ombrix_a_in(0, "5"));
  out("%g ", ombrix_a_get_num(0, "x"));
  out("%d\n", ombrix_a_in(0, "x"));
  /* Storing 9 first lets the read after the delete tell a cleared element from a stale one. */
  ombrix_a_incr_i(0, 3, 9);
  ombrix_a_del_i(0, 3);
  out("%d %g %g\n", ombrix_a_in_i(0, 3), ombrix_a_get_num_i(0, 3), ombrix_bi_length_arr(0));
  printKeys(0);
  ombrix_a_set_int_array(1, 1);
  ombrix_a_incr_f(1, 2, 250);
  /* 250 + 10 passes 255, so the sum shows the element's width: 260 if it is wider than a byte, 4
     if it wraps at 256. The next call reads the stored value to compare it with the returned one. */
  out("%g ", ombrix_a_incr_f(1, 2, 10));
  out("%g %s\n", ombrix_a_get_num_i(1, 2), txt(ombrix_a_get_str_i(1, 2)));
  out("%g ", ombrix_a_incr(1, "k", 2.7));
  out("%s\n", txt(ombrix_a_get_str(1, "k")));
}

static void floatArray(void) {
  ombrix_a_init(2);
  ombrix_a_set_num_array(0);
  out("%g [%s]\n", ombrix_a_get_num_f(0, 3), txt(ombrix_a_get_str_f(0, 3)));
  /* Adding 0 creates an element that holds the number 0. Storing it at 3, which was read unset
     just before, shows whether the storage tells a stored zero from an unset element. */
  ombrix_a_incr(1, "zero", 0);
  ombrix_a_set_f(0, 3, ombrix_v_arr(1, "zero"));
  out("[%s]\n", txt(ombrix_a_get_str_f(0, 3)));
  ombrix_a_del_f(0, 3);
  out("%d ", ombrix_a_in_f(0, 3));
  out("%g\n", ombrix_a_incr_f(0, 3, 1));
  /* Array 1 already holds the key "zero" when its kind changes, so the key list below also shows
     what is left from before the switch. */
  ombrix_a_set_num_array(1);
  ombrix_a_incr(1, "5", 1);
  ombrix_a_incr(1, "x", 1);
  ombrix_a_incr_f(1, 2, 1);
  printKeys(1);
  out("[%s] ", txt(ombrix_a_get_str(1, "never")));
  out("%g\n", ombrix_bi_length_arr(1));
}

/* Two snapshot loops at once keep their own keys. */
static void nested(void) {
  ombrix_a_init(2);
  ombrix_a_incr(0, "a", 1);
  ombrix_a_incr(0, "b", 1);
  ombrix_a_incr(1, "x", 1);
  ombrix_a_incr(1, "y", 1);
  ombrix_a_incr(1, "z", 1);
  int n = ombrix_a_iter_start(0);
  for (int i = 0; i < n; i++) {
    /* ombrix_a_iter_key names no loop and reads the innermost open one, so the outer key i is read
       only after the inner loop has ended. With x, y and z, seen reaches 3 each time. */
    int m = ombrix_a_iter_start(1), seen = 0;
    for (int j = 0; j < m; j++) seen += ombrix_a_iter_key(j) != 0;
    ombrix_a_iter_end();
    out("%s %d\n", txt(ombrix_a_iter_key(i)), seen);
  }
  ombrix_a_iter_end();
}

/* A snapshot keeps deleted keys; a cursor sees the array as it is now. */
static void walks(void) {
  ombrix_a_init(3);
  for (int k = 0; k < 3; k++) ombrix_a_incr_i(0, k, 1);
  ombrix_a_incr(0, "x", 1);
  int n = ombrix_a_iter_start(0);
  for (int i = 0; i < n; i++) {
    ombrix_a_del(0, ombrix_a_iter_key(i));
    out("%s ", txt(ombrix_a_iter_key(i)));
  }
  ombrix_a_iter_end();
  out("%g\n", ombrix_bi_length_arr(0));
  for (int k = 0; k < 3; k++) ombrix_a_incr_i(1, k, 1);
  ombrix_a_incr(1, "p", 1);
  ombrix_a_incr(1, "q", 1);
  /* The cursor's position is held here by the caller. It starts at 0, has to be set back to 0 for
     another walk, and needs no ombrix_a_iter_end. */
  long c = 0;
  const char* p;
  while ((p = ombrix_a_live_next(1, &c)) != 0) {
    ombrix_l_set_livekey(0);
    out("%s ", p);
    /* Both changes happen in mid-walk. Whether 2 and r are printed depends on whether the cursor
       meets them before or after the change. */
    if (strcmp(p, "0") == 0) ombrix_a_del(1, "2");
    if (strcmp(p, "p") == 0) ombrix_a_incr(1, "r", 1);
  }
  /* Slot 0 was overwritten at every step, so it now holds the last key visited. */
  out("| %s %g\n", txt(ombrix_a_get_str_k(1, 1, 0)), ombrix_l_length(0));
  c = 0;
  /* Array 2 was never filled. A snapshot without keys is still an open loop and gets its
     ombrix_a_iter_end below. */
  out("%d ", ombrix_a_iter_start(2));
  out("%s\n", ombrix_a_live_next(2, &c) ? "key" : "null");
  ombrix_a_iter_end();
}

static void clearAndLength(void) {
  ombrix_a_init(2);
  /* Handle 0 stays a general array, so the loop puts both storage kinds through the same steps. */
  ombrix_a_set_int_array(1, 0);
  for (int h = 0; h < 2; h++) {
    ombrix_a_incr(h, "k", 1);
    ombrix_a_incr_i(h, 4, 1);
    /* A text key and an integer key are both present here. The handle stays usable after the
       clear, and the next increment brings the length from 0 to 1. */
    ombrix_a_clear(h);
    out("%g %d ", ombrix_bi_length_arr(h), ombrix_a_in(h, "k"));
    out("%d ", ombrix_a_iter_start(h));
    ombrix_a_iter_end();
    ombrix_a_incr_i(h, 1, 1);
    out("%g\n", ombrix_bi_length_arr(h));
  }
  /* The literal is h and an accented e in UTF-8, three bytes but two characters, so the answer
     shows which of them is counted. */
  out("%g %g %g\n", ombrix_bi_length_str("h\xc3\xa9"), ombrix_bi_length_str(0),
      ombrix_bi_length_rec());
  out("%g\n", ombrix_l_length(3));
}

static void failures(const char* which) {
  ombrix_a_init(1);
  ombrix_a_incr(0, "k", 1);
  if (strcmp(which, "iterkey-past-end") == 0) {
    int n = ombrix_a_iter_start(0);
    /* The loop's positions run from 0 to n - 1, so n is the first one past the end. */
    ombrix_l_set_iterkey(0, n);
  }
  if (strcmp(which, "iterkey-no-loop") == 0) out("%s\n", txt(ombrix_a_iter_key(0)));
  if (strcmp(which, "iterkey-no-frame") == 0) {
    /* A frame's pop drops its loops: this loop runs outside every frame. */
    ombrix_call_pop();
    ombrix_a_iter_start(0);
    ombrix_l_set_iterkey(0, 0);
    /* main still pops one frame at the end, so the one taken off above has to be replaced. */
    ombrix_call_push(8);
  }
  /* A frame pushed with 8 has the slots 0 to 7, which makes 8 the first one outside. */
  if (strcmp(which, "local-slot") == 0) out("%g\n", ombrix_a_get_num_k(0, 1, 8));
  if (strcmp(which, "a-init-negative") == 0) ombrix_a_init(-1);
  if (strcmp(which, "pending-first") == 0) {
    ombrix_a_get_num(5, "k");
    ombrix_a_get_num(-2, "k");
  }
  out("reached\n");
}

int main(int argc, char** argv) {
  ombrix_rt_init();
  ombrix_init_args(argc, argv);
  ombrix_call_push(8);
  /* Without an argument the name is empty and matches no scenario, so the runtime just starts and
     shuts down. */
  const char* c = argc > 1 ? argv[1] : "";
  if (strcmp(c, "keys") == 0) keys();
  if (strcmp(c, "var-keys") == 0) varKeys();
  /* The count must equal the length of the prefix: "handles-kinds" passes on "kinds". */
  if (strncmp(c, "handles-", 8) == 0) handles(c + 8);
  if (strcmp(c, "general") == 0) general();
  if (strcmp(c, "int") == 0) intArray();
  if (strcmp(c, "float") == 0) floatArray();
  if (strcmp(c, "nested") == 0) nested();
  if (strcmp(c, "walks") == 0) walks();
  if (strcmp(c, "clear-length") == 0) clearAndLength();
  if (strncmp(c, "fail-", 5) == 0) failures(c + 5);
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}
