/* Typed Lists and Dicts through the C ABI: element reads and stores on C
   scalars, compound assignments and steps, and the Dict iterator with its
   stack discipline. */
#include "coll_util.h"

/* Runs small typed Lists and Dicts through the entries that take plain C scalars and prints what
   each call answers beside what the collection then holds. The builders at the top make a fresh
   collection on every call, so a case can change its own without disturbing another. Handles are
   plain ints, and txt turns one into printable text. The driver's main picks the case by the first
   argument inside one pushed frame; an argument starting with "fail-" goes to failures, whose
   calls are expected to be refused. */
static int intDict(void) {
  long long ks[2] = {1, 2};
  long long vs[2] = {5, 7};
  return ombrix_coll_dict_int_int(ks, vs, 2, "int", "warn");
}

static int strFloatDict(void) {
  const char* ks[2] = {"a", ""};
  double vs[2] = {1.5, -2};
  return ombrix_coll_dict_str_float(ks, vs, 2, "f64", "warn");
}

/* A Dict of native string values: {"k": "x"}. */
static int strDict(void) {
  /* The element handles come before the key handles, so "x" is the value and "k" its key. The last
     argument is 0 here; failures passes 1 to get a frozen collection. */
  int d = ombrix_bi_make_collection(str("Dict"), ombrix_coll_list((int[]){str("x")}, 1),
                                    ombrix_coll_list((int[]){str("k")}, 1), str("str"), str("str"),
                                    str("warn"), num(0));
  return ombrix_tag_collection_native(d, "str", "str", "warn");
}

static void dictBuiltins(void) {
  int d = intDict();
  int f = strFloatDict();
  /* Keys 2 and "a" are present and hold 7 and 1.5. Key 9 is missing, and the last read passes a
     null pointer as the key. Both Dicts are printed whole further down, so an entry added by a
     mere read would show there. */
  out("%g %g %g %g\n", ombrix_bi_dict_i_num(d, 2), ombrix_bi_dict_i_num(d, 9),
      ombrix_bi_dict_s_num(f, "a"), ombrix_bi_dict_s_num(f, 0));
  out("%s [%s] %s\n", txt(ombrix_bi_dict_i_str(d, 1)), txt(ombrix_bi_dict_i_str(d, 3)),
      txt(ombrix_bi_dict_s_str(f, "a")));
  /* Each store answers a handle, and the comparison prints 1 when it is the receiver's own. 9.75
     goes into a Dict declared with int values, so the later print of d shows what was kept of it. */
  out("%d %d\n", ombrix_bi_dict_i_set_num(d, 3, 9.75) == d,
      ombrix_bi_dict_s_set_num(f, "b", 4) == f);
  out("%s %s\n", txt(d), txt(f));
  /* a read on a value that is no collection: 0, nothing made */
  int n = num(3);
  out("%g %s\n", ombrix_bi_dict_i_num(n, 1), txt(n));
  /* a Dict without native values reads its boxed elements, as interpreted */
  int boxed = ombrix_coll_dict((int[]){num(1)}, (int[]){num(5)}, 1);
  /* Read in a statement of its own: C leaves the order of call arguments open, and the print below
     has to show the Dict as it is after the read. */
  double got = ombrix_bi_dict_i_num(boxed, 1);
  out("%g %s\n", got, txt(boxed));
  int s = ombrix_coll_dict_str_int((const char*[]){"k"}, (long long[]){1}, 1, "int", "warn");
  ombrix_bi_dict_s_set_str(s, "k", str("12"));
  out("%s\n", txt(s));
}

static void compound(void) {
  int d = intDict();
  /* Key 9 is not in intDict, so this update starts from a missing entry. */
  double added = ombrix_bi_dict_i_compound_num(d, 9, 4, 0);
  out("%g %s\n", added, txt(d));
  /* Each row is a current value, an operand and an operator code. The first two rows swap the
     signs of 7 and 2 under the same code, so the sign of the result can be compared. */
  static const struct {
    double cur, x;
    int code;
  } rows[] = {{7, -2, 4}, {-7, 2, 4}, {7, 2, 1}, {7, 2, 2},
              {7, 2, 3},  {2, 10, 5}, {7, 3, 9}, {7, 3, -1}};
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
    int f = strFloatDict();
    /* Seeds "k", which the fresh Dict lacks, through the entry under test with code -1 instead of
       a setter. Every row therefore relies on that code leaving cur in the Dict. */
    ombrix_bi_dict_s_compound_num(f, "k", rows[i].cur, -1);
    double r = ombrix_bi_dict_s_compound_num(f, "k", rows[i].x, rows[i].code);
    /* The answer and the stored value are printed side by side, so a store that disagrees with its
       answer shows. */
    out("%g=%g ", r, ombrix_dict_str_float_get(f, "k"));
  }
  out("\n");
  /* an int-valued Dict keeps an integer; the answer is the number computed */
  double half = ombrix_bi_dict_i_compound_num(d, 1, 2, 3);
  /* Key 1 still held 5 before this update, since the one above touched key 9 only. */
  out("%g %lld\n", half, ombrix_dict_int_int_get(d, 1));
  int s = ombrix_coll_dict_str_int((const char*[]){"n"}, (long long[]){5}, 1, "int", "warn");
  /* With the last argument 1 the step answers the value before it, with 0 the value after. "n"
     starts at 5, so post is 5, the plain read gives 6 and pre is 7. Each call builds on the store
     of the one before, hence separate statements. */
  double post = ombrix_bi_dict_s_step_num(s, "n", 1, 1);
  double after = ombrix_dict_str_int_get(s, "n");
  double pre = ombrix_bi_dict_s_step_num(s, "n", 1, 0);
  out("%g %g %g %g\n", post, after, pre, ombrix_bi_dict_i_step_num(d, 2, -1, 1));
  /* not native-valued: the general update, as interpreted; no collection: 0 */
  int boxed = ombrix_coll_dict((int[]){num(1)}, (int[]){num(5)}, 1);
  double sum = ombrix_bi_dict_i_compound_num(boxed, 1, 1, 0);
  double none = ombrix_bi_dict_s_step_num(nums(1, 1.0), "0", 1, 0);
  out("%g %s %g\n", sum, txt(boxed), none);
}

static void accessors(void) {
  int l = ombrix_coll_list_int((long long[]){1, 2}, 2, "int", "warn");
  ombrix_list_int_push(l, 3);
  ombrix_list_int_set(l, 0, 10);
  ombrix_list_int_set(l, 3, 4); /* at the end: appends */
  /* By now the List holds 10, 2, 3, 4, so index 1 gives 2 and the length is 4. Index 99 is the
     read past the end. */
  out("%s %lld %lld %lld\n", txt(l), ombrix_list_int_get(l, 1), ombrix_list_int_get(l, 99),
      ombrix_list_len(l));
  int u = ombrix_coll_list_int(0, 0, "u8", "warn");
  /* 300 does not fit a u8, which ends at 255, so the read back shows what the store makes of it.
     The i8 Dict below gets 200, past 127, for the same reason. */
  ombrix_list_int_push(u, 300);
  out("%lld\n", ombrix_list_int_get(u, 0));
  int f = ombrix_coll_list_float((double[]){0.5}, 1, "f64", "warn");
  ombrix_list_float_push(f, 1.25);
  ombrix_list_float_set(f, 0, -1);
  out("%s %g %g %lld\n", txt(f), ombrix_list_float_get(f, 1), ombrix_list_float_get(f, 5),
      ombrix_list_len(f));
  int si = ombrix_coll_dict_str_int(0, 0, 0, "i8", "warn");
  ombrix_dict_str_int_set(si, "a", 200);
  int ii = ombrix_coll_dict_int_int(0, 0, 0, "int", "warn");
  /* This key is 2^53 + 1, the first positive integer a double cannot hold. A key passed through a
     double anywhere would turn into 9007199254740992, and the print of the Dict would show it. */
  ombrix_dict_int_int_set(ii, 9007199254740993LL, 1);
  int sf = ombrix_coll_dict_str_float(0, 0, 0, "f64", "warn");
  ombrix_dict_str_float_set(sf, "x", 0.25);
  int ifl = ombrix_coll_dict_int_float(0, 0, 0, "f64", "warn");
  ombrix_dict_int_float_set(ifl, -3, 2.5);
  out("%lld %lld %g %g\n", ombrix_dict_str_int_get(si, "a"),
      ombrix_dict_int_int_get(ii, 9007199254740993LL), ombrix_dict_str_float_get(sf, "x"),
      ombrix_dict_int_float_get(ifl, -3));
  out("%s %s %s %s\n", txt(si), txt(ii), txt(sf), txt(ifl));
  out("%lld %lld\n", ombrix_dict_str_int_get(si, "missing"), ombrix_list_len(str("abc")));
}

static void iterators(void) {
  int d = intDict();
  int f = strFloatDict();
  int outer = ombrix_dict_iter_start(d);
  int inner = ombrix_dict_iter_start(f);
  out("%d %d %lld %lld\n", outer, inner, ombrix_dict_iter_len(outer), ombrix_dict_iter_len(inner));
  for (long long i = 0; i < ombrix_dict_iter_len(outer); i++)
    out("%lld=%lld ", ombrix_dict_iter_int_key(outer, i), ombrix_dict_iter_int_val(outer, i));
  for (long long i = 0; i < ombrix_dict_iter_len(inner); i++) {
    /* The key comes as a pointer with a length and is printed by that length, not up to a
       terminating zero. The precision of %.*s must be an int, hence the cast from long. */
    ombrix_nstr_t k = ombrix_dict_iter_str_key(inner, i);
    out("[%.*s]%ld=%g ", (int)k.n, k.p, k.n, ombrix_dict_iter_float_val(inner, i));
  }
  out("\n");
  /* a snapshot: stores during the loop are not seen */
  ombrix_dict_int_int_set(d, 3, 1);
  out("%lld %lld\n", ombrix_dict_iter_len(outer), ombrix_dict_iter_len(ombrix_dict_iter_start(d)));
  /* Ends the snapshot started inside the print above, whose number was not kept: numbers count up
     from 0, so after outer and inner it is 2. It has to go first, because only the newest iterator
     can be ended. */
  ombrix_dict_iter_end(2);
  /* ending the outer first does nothing; inner then outer frees both */
  ombrix_dict_iter_end(outer);
  out("%lld\n", ombrix_dict_iter_len(outer));
  ombrix_dict_iter_end(inner);
  ombrix_dict_iter_end(outer);
  /* Taken before the print because the start below can reuse the number just freed, and the order
     of arguments is open. */
  long long gone = ombrix_dict_iter_len(outer);
  out("%lld %d\n", gone, ombrix_dict_iter_start(d));
  /* empty: an empty Dict, a boxed Dict, a value that is no collection, an invalid handle */
  int e = ombrix_coll_dict_int_int(0, 0, 0, "int", "warn");
  /* Ends the iterator started in the print above, which got number 0 again. */
  ombrix_dict_iter_end(0);
  int boxed = ombrix_coll_dict((int[]){num(1)}, (int[]){num(5)}, 1);
  out("%lld %lld %lld %lld %lld\n", ombrix_dict_iter_len(ombrix_dict_iter_start(e)),
      ombrix_dict_iter_len(ombrix_dict_iter_start(boxed)),
      ombrix_dict_iter_len(ombrix_dict_iter_start(num(1))),
      ombrix_dict_iter_len(ombrix_dict_iter_start(-4)), ombrix_dict_iter_len(99));
  /* string values: no int or float values in the snapshot */
  int sv = strDict();
  /* The iterators started just above are not ended, so this one is reached through its returned
     handle, not an assumed number. */
  int it = ombrix_dict_iter_start(sv);
  ombrix_nstr_t k = ombrix_dict_iter_str_key(it, 0);
  out("%lld %.*s %s\n", ombrix_dict_iter_len(it), (int)k.n, k.p, txt(sv));
}

/* Runs the one refusal named by what follows "fail-". Cases that print before the refused call
   show how far the run came, and the closing "after" appears only if control returns here. A name
   that matches nothing prints "after" alone. */
static void failures(const char* which) {
  if (strcmp(which, "iter-val") == 0) {
    int it = ombrix_dict_iter_start(strDict());
    out("%lld\n", ombrix_dict_iter_len(it));
    out("%lld\n", ombrix_dict_iter_int_val(it, 0));
  }
  if (strcmp(which, "iter-pos") == 0) {
    int it = ombrix_dict_iter_start(intDict());
    /* The snapshot has two entries, at 0 and 1, so position 2 is the first one outside it. */
    out("%lld\n", ombrix_dict_iter_int_key(it, 2));
  }
  /* No iterator has been started in this run, so number 3 names none. */
  if (strcmp(which, "iter-id") == 0) out("%g\n", ombrix_dict_iter_float_val(3, 0));
  if (strcmp(which, "variant") == 0) out("%g\n", ombrix_bi_dict_i_num(nums(1, 1.0), 0));
  if (strcmp(which, "frozen-bi") == 0) {
    int f = ombrix_bi_make_collection(str("Dict"), ombrix_coll_list((int[]){num(1)}, 1),
                                      ombrix_coll_list((int[]){str("k")}, 1), str("int"),
                                      str("str"), str("warn"), num(1));
    ombrix_tag_collection_native(f, "int", "str", "warn");
    out("%g %s\n", ombrix_bi_dict_s_num(f, "k"), txt(f));
    out("%g\n", ombrix_bi_dict_s_compound_num(f, "k", 1, 0));
  }
  /* a store on a value that is no collection is refused as the
     interpreter refuses a scalar's subscript: nothing is lost silently */
  if (strcmp(which, "scalar-bi") == 0) {
    int n = num(3);
    out("%d %s\n", ombrix_bi_dict_i_set_num(n, 1, 2) == n, txt(n));
  }
  if (strcmp(which, "frozen-set") == 0) {
    int l = ombrix_coll_list_int((long long[]){1}, 1, "int", "warn");
    int f = ombrix_bi_make_collection(str("List"), l, ombrix_coll_list(0, 0), str("int"), str(""),
                                      str("warn"), num(1));
    ombrix_list_int_push(f, 2);
  }
  out("after\n");
}

/* An entry with run must match the whole argument, one with rest only its beginning:
   "fail-iter-val" reaches failures as "iter-val". */
static const DriverCase kCases[] = {
    {"dict-builtins", dictBuiltins, NULL},
    {"compound", compound, NULL},
    {"accessors", accessors, NULL},
    {"iterators", iterators, NULL},
    {"fail-", NULL, failures},
};

DRIVER_MAIN(kCases)
