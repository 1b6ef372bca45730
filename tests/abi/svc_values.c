/* Values of compiled programs beyond plain scalars: fixed-width coercions
   and bit operations on doubles, closures called from C and from the
   collection and Option/Result procedures, and byte strings. Each case
   prints its results through the runtime, one line per group. */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "ombrix_rt.h"

/* One line: the numbers through the runtime's number text, OFS between. */
static void nums(int n, const double* xs) {
  ombrix_print_begin();
  for (int i = 0; i < n; i++) ombrix_print_arg(ombrix_v_num(xs[i]));
  ombrix_print_end();
}
// The array converts each argument to double and supplies the count, so a group can have any
// length from one up. The do-while wrapper makes the macro a single statement that is usable in an
// if branch.
#define NUMS(...)                                 \
  do {                                            \
    const double xs_[] = {__VA_ARGS__};           \
    nums((int)(sizeof xs_ / sizeof xs_[0]), xs_); \
  } while (0)

/* A failed entry answers zero and leaves its failure pending: the prints
   after it then do nothing and the shutdown reports it. */
static void zero(double r) {
  // An abort ends the process by a signal, which cannot be mistaken for the status of a reported
  // failure. The double parameter lets the same check take handles and numbers.
  if (r != 0) abort();
}

// An argument is missing either because the count is too small or because its slot holds the
// absent marker. The count is tested first, so args is not read past its end or when it is null.
static int given(int* args, int nargs, int i) { return i < nargs && args[i] != OMBRIX_ARG_ABSENT; }

/* lambda(x) { return x + cap } with cap captured */
static int addCapture(int* args, int nargs, int* caps, int ncaps) {
  // A missing argument or capture counts as 0; with 5 passed and 10 captured the result is 15.
  double x = given(args, nargs, 0) ? ombrix_vh_num(args[0]) : 0;
  return ombrix_v_num(x + (ncaps > 0 ? ombrix_vh_num(caps[0]) : 0));
}

/* Shows how it was called: the count, each argument's text or "-" when
   absent, and whether the capture pointer was null. */
static int showCall(int* args, int nargs, int* caps, int ncaps) {
  // Sixteen slots: the loop stops at 14 so that the two parts after it always fit. With the count
  // in the first slot, at most 13 arguments are shown.
  const char* parts[16];
  int k = 0;
  parts[k++] = ombrix_int_to_str(nargs);
  for (int i = 0; i < nargs && k < 14; i++)
    parts[k++] = ombrix_concat(" ", given(args, nargs, i) ? ombrix_vh_str(args[i]) : "-");
  parts[k++] = caps ? " caps" : " nocaps";
  // A zero capture count adds a 0 at the end, so x and 2 passed without captures print as "2 x 2
  // nocaps0".
  parts[k++] = ncaps ? "" : "0";
  ombrix_print_str(ombrix_strcat_n(parts, k));
  return ombrix_v_num(0);
}

/* Assigns to its captured scalar, then returns what it saw first. */
static int bumpCapture(int* args, int nargs, int* caps, int ncaps) {
  (void)args, (void)nargs, (void)ncaps;
  // Reads the capture before writing global 0, and never writes caps itself. The global exists
  // because main sets up one slot.
  double seen = ombrix_vh_num(caps[0]);
  ombrix_g_set_vh(0, ombrix_v_num(seen + 1));
  return ombrix_v_num(seen);
}

static int isEven(int* args, int nargs, int* caps, int ncaps) {
  (void)caps, (void)ncaps;
  // A missing argument is taken as 1, which is odd, so the answer is then 0.
  return ombrix_v_num(fmod(given(args, nargs, 0) ? ombrix_vh_num(args[0]) : 1, 2) == 0);
}

// Called by reduce with the accumulator first and the element second. Both are read without a
// check, so it needs two arguments.
static int joinAcc(int* args, int nargs, int* caps, int ncaps) {
  (void)nargs, (void)caps, (void)ncaps;
  return ombrix_v_str(ombrix_concat(ombrix_vh_str(args[0]), ombrix_vh_str(args[1])));
}

static int someTimesTen(int* args, int nargs, int* caps, int ncaps);
// Returns a number that stands for no value, to show how a caller treats a bad result from its
// callback.
static int badHandle(int* args, int nargs, int* caps, int ncaps) {
  (void)args, (void)nargs, (void)caps, (void)ncaps;
  return 99999;
}

static int list3(double a, double b, double c) {
  int hs[3] = {ombrix_v_num(a), ombrix_v_num(b), ombrix_v_num(c)};
  return ombrix_coll_list(hs, 3);
}

// Must run before wrap builds any of these types, which is why hofCase calls it first.
static void defineOptRes(void) {
  ombrix_struct_def("Some", "value");
  ombrix_struct_def("None", "");
  ombrix_struct_def("Ok", "value");
  ombrix_struct_def("Err", "error");
}
// Builds one of the four types around h. None has no fields, so the count passed is 0 and h is not
// used; callers give 0 there.
static int wrap(const char* type, int h) {
  ombrix_struct_arg_t a = {2, 0, 0.0, h};
  return ombrix_struct_construct_native(type, &a, strcmp(type, "None") == 0 ? 0 : 1);
}
static int someTimesTen(int* args, int nargs, int* caps, int ncaps) {
  (void)nargs, (void)caps, (void)ncaps;
  // The result is itself wrapped, as a step chained on an Option has to be: 2 gives Some holding
  // 20.
  return wrap("Some", ombrix_v_num(ombrix_vh_num(args[0]) * 10));
}

// A negative cap means no captures and passes a null pointer with count 0, the state that showCall
// prints as nocaps. The array is local, so the closure must not rely on its address after this
// returns.
static int closure(void* fn, int cap, const char* const* names, int nnames) {
  int caps[1] = {cap};
  return ombrix_make_closure(fn, cap < 0 ? 0 : caps, cap < 0 ? 0 : 1, (const char**)names, nnames);
}

static void bitsCase(const char* c) {
  if (strcmp(c, "accept") == 0) {
    // The inputs lie just outside the target range, as 200 is over 127 and 3e9 over 2147483647, or
    // far beyond 64 bits. A shift by 64 equals the full width, which C's own operator leaves
    // undefined.
    NUMS(ombrixCoerceI8(200), ombrixCoerceU8(-1), ombrixCoerceI32(3e9), ombrixCoerceI32(1e300),
         ombrixCoerceU32(1e300), ombrixCoerceU64(-1e300), ombrixBitLShift(1, 63),
         ombrixBitLShift(1, 64), ombrixBitRShift(-8, 1), ombrixBitCompl(0, 32),
         ombrixBitCompl(5, 12));
  } else if (strcmp(c, "coerce") == 0) {
    // 256 and -129 are the first values past the 8-bit unsigned and signed ranges, and 40000 is
    // over the signed 16-bit limit of 32767. NaN has no integer value, so a plain C cast could not
    // be relied on.
    NUMS(ombrixCoerceU8(256), ombrixCoerceI32(-1e300), ombrixCoerceU16(-1e300),
         ombrixCoerceI16(40000), ombrixCoerceU16(-1), ombrixCoerceI8(-129), ombrixCoerceI8(NAN));
    // The same edges for 64 bits, with a negative fraction, and with 4294967296, which is 2 to the
    // power 32 and the first value that needs more than 32 bits.
    NUMS(ombrixCoerceI64(-2.7), ombrixCoerceI64(NAN), ombrixCoerceI64(1e300),
         ombrixCoerceI64(-1e300), ombrixCoerceU64(-1), ombrixCoerceU64(1e300),
         ombrixCoerceU64(4294967296.0));
    // Needed to see the rounding: 0.1 held as a float is 0.10000000149011612, which a shorter
    // format would print as 0.1. It stays in force for the rest of the run.
    ombrix_set_ofmt("%.17g");
    // The last entry compares a result with itself, which is 1 only for NaN, so the line does not
    // depend on how NaN is spelled.
    NUMS(ombrixCoerceF32(0.1), ombrixCoerceF32(1e300), ombrixCoerceF32(-1e300),
         ombrixCoerceF32(3.4028235e38), ombrixCoerceF32(NAN) != ombrixCoerceF32(NAN));
  } else if (strcmp(c, "bitops") == 0) {
    // 5.9 and 3.1 have fractions that a bit operation cannot use; cut to 5 and 3 they give 6.
    NUMS(ombrixBitAnd(12, 10), ombrixBitOr(12, NAN), ombrixBitXor(-1, 0), ombrixBitAnd(-1, 1e300),
         ombrixBitOr(-1e300, 0), ombrixBitXor(5.9, 3.1));
    // Shift counts that are negative, NaN, huge or fractional. Shifting 3 by 62 fills the top two
    // bits of a 64-bit word, including the sign bit, and -0.5 is negative but becomes 0 when cut
    // to an integer.
    NUMS(ombrixBitLShift(1, -1), ombrixBitLShift(1, NAN), ombrixBitLShift(3, 62),
         ombrixBitLShift(1, 1e300), ombrixBitRShift(16, 2.9), ombrixBitRShift(-1, 63),
         ombrixBitRShift(1, -0.5));
    NUMS(ombrixBitCompl(0, 8), ombrixBitCompl(0, 16), ombrixBitCompl(0, 64),
         ombrixBitCompl(NAN, 64), ombrixBitCompl(1e300, 64), ombrixBitCompl(-1e300, 64),
         ombrixBitCompl(-1, 8));
  }
}

static void closureCase(const char* c) {
  static const char* const ab[] = {"a", "b"};
  static const char* const abc[] = {"a", "b", "c"};
  if (strcmp(c, "accept") == 0) {
    // The captured 10 and the argument 5 meet in addCapture, so 15 is printed.
    int f = closure((void*)addCapture, ombrix_v_num(10), ab, 1);
    int a[1] = {ombrix_v_num(5)};
    ombrix_vh_print(ombrix_invoke(f, a, 1));
  } else if (strcmp(c, "invoke-number") == 0 || strcmp(c, "invoke-minus-one") == 0 ||
             strcmp(c, "invoke-past-end") == 0) {
    ombrix_print_str("before");
    // The character at index 7 of the case name picks the handle: n a number that cannot be
    // called, m the negative -1, and p 4000, which no value here has.
    int h = c[7] == 'n' ? ombrix_v_num(3) : c[7] == 'm' ? -1 : 4000;
    ombrix_invoke(h, 0, 0);
    ombrix_print_str("not reached");
  } else if (strcmp(c, "no-captures") == 0) {
    int f = closure((void*)showCall, -1, ab, 2);
    int a[2] = {ombrix_v_str("x"), ombrix_v_num(2)};
    ombrix_invoke(f, a, 2);
  } else if (strcmp(c, "named") == 0) {
    int f = closure((void*)showCall, ombrix_v_num(0), ab, 2);
    int a[2] = {ombrix_v_str("first"), ombrix_v_str("second")};
    // Names run parallel to the arguments: the first entry sends "first" to parameter b, although
    // a is declared before it.
    const char* names[2] = {"b", ""};
    ombrix_invoke_named(f, a, 2, names, 2);
    int g = closure((void*)showCall, ombrix_v_num(0), abc, 3);
    // A null name list with count 0 makes the one argument positional, which leaves b and c
    // without a value.
    ombrix_invoke_named(g, a, 1, 0, 0);
    const char* late[1] = {"c"};
    int a2[2] = {ombrix_v_str("p"), ombrix_v_str("q")};
    // The null entry keeps p positional while q goes to c, so b is skipped and shows as absent in
    // the middle.
    const char* names2[2] = {0, "c"};
    ombrix_invoke_named(g, a2, 2, names2, 2);
    ombrix_invoke_named(g, a2, 1, late, 1);
  } else if (strcmp(c, "named-unknown") == 0 || strcmp(c, "named-twice") == 0) {
    int f = closure((void*)showCall, -1, ab, 2);
    int a[2] = {ombrix_v_num(1), ombrix_v_num(2)};
    const char* unknown[1] = {"z"};
    const char* twice[2] = {"a", "a"};
    ombrix_print_str("before");
    // The character at index 6 tells the two cases apart, u for unknown and t for twice.
    if (c[6] == 'u')
      ombrix_invoke_named(f, a, 1, unknown, 1);
    else
      ombrix_invoke_named(f, a, 2, twice, 2);
    ombrix_print_str("not reached");
  } else if (strcmp(c, "captures-fresh") == 0) {
    int f = closure((void*)bumpCapture, ombrix_v_num(7), 0, 0);
    // The first call sets global 0 to 8. If the capture stays 7, the second call prints 7 too and
    // the global still ends at 8; a capture that followed the assignment would print 8 here.
    ombrix_vh_print(ombrix_invoke(f, 0, 0));
    ombrix_vh_print(ombrix_invoke(f, 0, 0));
    ombrix_g_print(0);
  } else if (strcmp(c, "bad-capture") == 0) {
    // Only the second handle is bad, so the check has to go through the whole capture list.
    int caps[2] = {ombrix_v_num(1), 5000};
    zero(ombrix_make_closure((void*)addCapture, caps, 2, 0, 0));
    ombrix_print_str("pending");
  } else if (strcmp(c, "text") == 0) {
    ombrix_vh_print(closure((void*)addCapture, -1, 0, 0));
  }
}

static void hofCase(const char* c) {
  defineOptRes();
  int add10 = closure((void*)addCapture, ombrix_v_num(10), 0, 0);
  int even = closure((void*)isEven, -1, 0, 0);
  int join = closure((void*)joinAcc, -1, 0, 0);
  if (strcmp(c, "walks") == 0) {
    // With this list map gives 11, 12 and 14, filter keeps 2 and 4, reduce builds ">124" and find
    // stops at 2.
    int l = list3(1, 2, 4);
    ombrix_vh_print(ombrix_coll_map(l, add10));
    ombrix_vh_print(ombrix_coll_filter(l, even));
    ombrix_vh_print(ombrix_coll_reduce(l, ombrix_v_str(">"), join));
    ombrix_vh_print(ombrix_coll_find(l, even));
    // No element is even, so this shows what a search without a match answers.
    ombrix_vh_print(ombrix_coll_find(list3(1, 3, 5), even));
    ombrix_vh_print(ombrix_coll_map(wrap("Some", ombrix_v_num(3)), add10));
    ombrix_vh_print(ombrix_coll_map(wrap("None", 0), add10));
    // An empty list is made from a null array with count 0. Neither callback has an element to run
    // on, so the reduce below can only answer its start value.
    ombrix_vh_print(ombrix_coll_filter(ombrix_coll_list(0, 0), even));
    ombrix_vh_print(ombrix_coll_reduce(ombrix_coll_list(0, 0), ombrix_v_str("init"), join));
  } else if (strcmp(c, "find-bytes") == 0) {
    // On bytes the second argument is what to look for and not a function: 98 is the code of b,
    // found at index 1 counting from zero, z does not occur, and bc also starts at 1.
    int b = ombrix_bytes_from_str("abc");
    NUMS(ombrix_vh_num(ombrix_coll_find(b, ombrix_v_num(98))),
         ombrix_vh_num(ombrix_coll_find(b, ombrix_v_str("z"))),
         ombrix_vh_num(ombrix_coll_find(b, ombrix_bytes_from_str("bc"))));
  } else if (strcmp(c, "map-number") == 0) {
    ombrix_print_str("before");
    ombrix_coll_map(ombrix_v_num(5), add10);
  } else if (strcmp(c, "map-not-callable") == 0) {
    ombrix_print_str("before");
    // The list is empty, so the 5 would never be called; it is noticed only if the function is
    // checked before the walk.
    ombrix_coll_map(ombrix_coll_list(0, 0), ombrix_v_num(5));
  } else if (strcmp(c, "reduce-not-callable") == 0) {
    ombrix_coll_reduce(list3(1, 2, 3), ombrix_v_num(0), ombrix_v_str("f"));
  } else if (strcmp(c, "bad-function-handle") == 0) {
    // Both arguments are wrong, as 5 is no collection and 4000 no handle, so the failure reported
    // tells which is checked first.
    zero(ombrix_coll_map(ombrix_v_num(5), 4000));
    ombrix_print_str("pending");
  } else if (strcmp(c, "callback-bad-result") == 0) {
    int bad = closure((void*)badHandle, -1, 0, 0);
    zero(ombrix_coll_map(list3(1, 2, 3), bad));
    ombrix_print_str("pending");
  } else if (strcmp(c, "options") == 0) {
    int some = wrap("Some", ombrix_v_num(2)), none = wrap("None", 0);
    int ok = wrap("Ok", ombrix_v_num(1)), err = wrap("Err", ombrix_v_str("bad"));
    int five = ombrix_v_num(5);
    // The predicates answer handles, which is why each goes through ombrix_vh_num. The plain 5 is
    // included as a value that is neither Option nor Result.
    NUMS(ombrix_vh_num(ombrix_opt_is_some(some)), ombrix_vh_num(ombrix_opt_is_some(five)),
         ombrix_vh_num(ombrix_opt_is_none(none)), ombrix_vh_num(ombrix_res_is_ok(ok)),
         ombrix_vh_num(ombrix_res_is_err(ok)), ombrix_vh_num(ombrix_res_is_err(err)));
    ombrix_vh_print(ombrix_opt_unwrap(some));
    ombrix_vh_print(ombrix_opt_unwrap_or(err, ombrix_v_num(7)));
    ombrix_vh_print(ombrix_opt_ok_or(none, ombrix_v_str("missing")));
    ombrix_vh_print(ombrix_opt_ok_or(ok, ombrix_v_str("missing")));
    ombrix_vh_print(ombrix_opt_ok_or(some, ombrix_v_str("missing")));
    int tens = closure((void*)someTimesTen, -1, 0, 0);
    ombrix_vh_print(ombrix_opt_and_then(some, tens));
    ombrix_vh_print(ombrix_opt_and_then(none, tens));
    // An Ok has no error to map. The callback would return a Some, so calling it by mistake would
    // be visible in the output.
    ombrix_vh_print(ombrix_res_map_err(ok, tens));
    ombrix_vh_print(ombrix_res_map_err(err, add10));
  } else {
    ombrix_print_str("before");
    if (strcmp(c, "unwrap-none") == 0) ombrix_opt_unwrap(wrap("None", 0));
    if (strcmp(c, "unwrap-err") == 0) ombrix_opt_unwrap(wrap("Err", ombrix_v_str("bad")));
    if (strcmp(c, "unwrap-or-number") == 0) ombrix_opt_unwrap_or(ombrix_v_num(5), ombrix_v_num(1));
    // None gives the callback nothing to work on, so the 5 is noticed only if it is checked before
    // the Option is looked into.
    if (strcmp(c, "and-then-not-callable") == 0)
      ombrix_opt_and_then(wrap("None", 0), ombrix_v_num(5));
    if (strcmp(c, "is-some-bad-handle") == 0) {
      zero(ombrix_opt_is_some(4000));
      ombrix_print_str("pending");
    }
  }
}

static void bytesCase(const char* c) {
  if (strcmp(c, "basics") == 0) {
    int b = ombrix_bytes_from_str("abc");
    NUMS(ombrix_bi_length(b), ombrix_bytes_get_index(b, 0), ombrix_bytes_set_index(b, 0, 321),
         ombrix_bytes_get_index(b, 0));
    // 321 does not fit a byte; its low eight bits are 65, the code of A, so keeping just those
    // turns the text into Abc.
    ombrix_vh_print(ombrix_bytes_to_str_vh(b));
    int m = ombrix_bytes_new_vh(ombrix_v_str("hello"));
    ombrix_vh_print(ombrix_bytes_to_str_vh(ombrix_bytes_get_slice(m, 1, 3)));
    ombrix_vh_print(ombrix_bytes_to_str_vh(ombrix_bytes_set_slice(m, 1, 3, ombrix_v_str("EYY"))));
    // The letter c is at 2 and 5, so a search from 3 has to pass over the first and give 5. The
    // byte 97 is a, which from 1 on is next found at 3.
    int abc = ombrix_bytes_from_str("abcabc");
    NUMS(ombrix_vh_num(ombrix_coll_find_from(abc, ombrix_v_str("c"), 3)),
         ombrix_vh_num(ombrix_coll_find_from(abc, ombrix_v_num(97), 1)),
         ombrix_vh_num(ombrix_bytes_parse_int_vh(ombrix_bytes_from_str("-42"))),
         ombrix_vh_num(ombrix_bytes_parse_dec1_vh(ombrix_bytes_from_str("-12.5"))));
  } else if (strcmp(c, "mmap") == 0) {
    // The name is relative, so the case needs a file called data in the working directory.
    int m = ombrix_mmap_vh(ombrix_v_str("data"), ombrix_v_str("fs"));
    int v = ombrix_bytes_new_vh(m);
    NUMS(ombrix_bi_length(v), ombrix_bytes_get_index(v, 1));
    ombrix_vh_print(ombrix_bytes_to_str_vh(ombrix_bytes_get_slice(v, 0, 4)));
  } else if (strcmp(c, "result-index") == 0) {
    // Bytes give the byte at the first key; a collection the element.
    int b = ombrix_bytes_from_str("abc");
    // The second key is surplus for bytes: with both passed, the byte at 1, which is 98, is the
    // answer. The later calls pass only the first key.
    int k[2] = {ombrix_v_num(1), ombrix_v_num(9)};
    ombrix_vh_print(ombrix_result_get_path(b, k, 2));
    int xs[2] = {ombrix_v_str("x"), ombrix_v_str("y")};
    int l = ombrix_coll_list(xs, 2);
    ombrix_vh_print(ombrix_result_get_path(l, k, 1));
    ombrix_vh_print(ombrix_result_get_path(ombrix_v_num(5), k, 1));
    ombrix_print_str("|");
    // The same by a number key: a byte, an element as a number.
    int ns[2] = {ombrix_v_num(7), ombrix_v_num(8)};
    NUMS(ombrix_value_elem_num(b, 2), ombrix_value_elem_num(ombrix_coll_list(ns, 2), 1));
  } else if (strcmp(c, "redir-nul") == 0) {
    // Text with NUL bytes reaches the file whole.
    ombrix_redir_write_nstr("out", 1, ombrix_nstr_lit("a\0b\n", 4));
    // Closing writes out what is buffered, so the file is complete. The length 4 given above
    // counts the zero byte, where strlen would have stopped after the a.
    ombrix_bi_close_vh(ombrix_v_str("out"));
  } else if (strcmp(c, "bad-handle") == 0) {
    zero(ombrix_bytes_get_index(4000, 0));
    ombrix_print_str("pending");
  } else {
    ombrix_print_str("before");
    int b = ombrix_bytes_from_str("abc");
    // The valid indexes of abc are 0 to 2, so 3 is the first one past the end.
    if (strcmp(c, "index-past-end") == 0) ombrix_bytes_get_index(b, 3);
    if (strcmp(c, "result-past-end") == 0) {
      int k = ombrix_v_num(3);
      ombrix_result_get_path(b, &k, 1);
    }
    if (strcmp(c, "frozen") == 0)
      ombrix_bytes_set_index(ombrix_bytes_view_new_vh(ombrix_v_str("abc")), 0, 1);
    if (strcmp(c, "to-str-number") == 0) ombrix_bytes_to_str_vh(ombrix_v_num(5));
    // Two digits follow the point here, against the single one in the -12.5 that the basics case
    // parses.
    if (strcmp(c, "dec1-malformed") == 0)
      ombrix_bytes_parse_dec1_vh(ombrix_bytes_from_str("12.50"));
    if (strcmp(c, "mmap-capability") == 0)
      ombrix_mmap_vh(ombrix_v_str("data"), ombrix_v_str("net"));
    if (strcmp(c, "find-from-past-end") == 0) ombrix_coll_find_from(b, ombrix_v_str("a"), 7);
    // Printed only when the chosen call returns, or when the case name matches none of the tests
    // above.
    ombrix_print_str("not reached");
  }
}

int main(int argc, char** argv) {
  const char* group = argc > 1 ? argv[1] : "";
  const char* c = argc > 2 ? argv[2] : "";
  ombrix_rt_init();
  // A count of 1 passes on just the program name, so the group and case names are not taken for
  // operands.
  ombrix_init_args(1, argv);
  ombrix_g_init(1);
  ombrix_call_push(8);
  if (strcmp(group, "bits") == 0) bitsCase(c);
  if (strcmp(group, "closure") == 0) closureCase(c);
  if (strcmp(group, "hof") == 0) hofCase(c);
  if (strcmp(group, "bytes") == 0) bytesCase(c);
  ombrix_call_pop();
  ombrix_rt_shutdown();
  // Read after the shutdown, because that is where a failure left pending by a case is reported.
  return ombrix_input_exit_code();
}
