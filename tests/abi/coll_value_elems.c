/* Elements of the value a variable holds, through the C ABI: stores into
   lists, dictionaries and byte strings, membership, deletes, the keys of a
   for-in loop, sub on an element, freezing, and the refusals that end the
   run (a scalar used as an array among them). */
#include "coll_util.h"

/* Builds boxed Lists, Dicts, Sets and byte strings, changes or tests one element through a path of
   key handles, and prints the result. A path is an array with its length, so two keys reach into a
   nested collection. Changes are made in place, which is why the containers are printed after the
   calls. The cases in refusals each make one call that should end the run, between a "before" and
   an "after". */
static void stores(void) {
  int l = nums(2, 1.0, 2.0);
  out("%s ", txt(ombrix_value_elem_set(l, (int[]){num(0)}, 1, str("a"))));
  /* Index 2 equals the length of the two-element List, so this store appends. */
  ombrix_value_elem_set(l, (int[]){num(2)}, 1, num(3));
  int d = ombrix_coll_dict((int[]){str("k")}, (int[]){nums(1, 5.0)}, 1);
  /* Follows "k" to the inner List, which holds only 5, and stores at its end: the element becomes
     5, 6. */
  ombrix_value_elem_set(d, (int[]){str("k"), num(1)}, 2, num(6));
  ombrix_value_elem_set(d, (int[]){str("n")}, 1, num(7));
  int b = ombrix_bytes_from_str("abc");
  /* 511 is beyond the largest byte value, 255; the read of index 0 below shows what was stored. */
  out("%s ", txt(ombrix_value_elem_set(b, (int[]){num(0)}, 1, num(511))));
  out("%s %s %g\n", txt(l), txt(d), ombrix_bytes_get_index(b, 0));
}

static void testsAndDeletes(void) {
  int d = ombrix_coll_dict((int[]){str("a"), str("b")}, (int[]){num(1), nums(1, 2.0)}, 2);
  int s = ombrix_coll_set((int[]){str("x"), num(3)}, 2);
  /* "b" holds a one-element List, so the path "b", 0 exists, while "z" and "y" are absent from
     their containers. */
  out("%d %d %d %d %d\n", ombrix_value_elem_in(d, (int[]){str("a")}, 1),
      ombrix_value_elem_in(d, (int[]){str("z")}, 1),
      ombrix_value_elem_in(d, (int[]){str("b"), num(0)}, 2),
      ombrix_value_elem_in(s, (int[]){num(3)}, 1), ombrix_value_elem_in(s, (int[]){str("y")}, 1));
  ombrix_value_elem_del(d, (int[]){str("a")}, 1);
  ombrix_value_elem_del(s, (int[]){num(3)}, 1);
  ombrix_value_delete_all(num(1), "x");
  out("%s %s\n", txt(d), txt(s));
}

static void loops(void) {
  int d = ombrix_coll_dict((int[]){str("p"), str("o")}, (int[]){num(1), num(2)}, 2);
  /* The start answers only a count, and keys are then fetched by position with no iterator named.
     The current loop is thus state inside the runtime, and each start needs its matching end. */
  int n = ombrix_value_iter_start(d);
  for (int i = 0; i < n; i++) out("%s ", ombrix_a_iter_key(i));
  ombrix_a_iter_end();
  n = ombrix_value_iter_start(nums(3, 7.0, 8.0, 9.0));
  for (int i = 0; i < n; i++) out("%s ", ombrix_a_iter_key(i));
  ombrix_a_iter_end();
  out("\n");
}

static void substitutions(void) {
  int d = ombrix_coll_dict((int[]){str("k")}, (int[]){str("aXaX")}, 1);
  double a = ombrix_sub_value_elem(ombrix_re_lit("X"), "Y", d, (int[]){str("k")}, 1, 1);
  /* "Q" does not occur in the element, so this is the call without a match. Both calls finish
     before the Dict is printed. */
  double b = ombrix_sub_value_elem(ombrix_re_lit("Q"), "Y", d, (int[]){str("k")}, 1, 0);
  out("%g %g %s\n", a, b, txt(d));
}

static void freezing(void) {
  int l = nums(1, 1.0);
  out("%d %d\n", ombrix_freeze_var(l), ombrix_freeze_var(num(2)));
}

static void refusals(const char* which) {
  out("before\n");
  /* Index 5 leaves a gap after the single element, unlike the append at the exact end in stores. */
  if (strcmp(which, "past-end") == 0)
    ombrix_value_elem_set(nums(1, 1.0), (int[]){num(5)}, 1, num(2));
  /* a scalar takes no subscript: stored, tested or looped over; the unset
     value a lambda parameter holds neither, while a collection passes */
  if (strcmp(which, "scalar-store") == 0) ombrix_value_elem_set(num(1), (int[]){num(0)}, 1, num(2));
  if (strcmp(which, "scalar-in") == 0) ombrix_value_elem_in(num(4), (int[]){num(0)}, 1);
  if (strcmp(which, "scalar-loop") == 0) ombrix_value_iter_start(num(5));
  if (strcmp(which, "scalar-param") == 0) {
    int l = nums(1, 1.0);
    out("%d\n", ombrix_scalar_param(l) == l);
    ombrix_scalar_param(ombrix_v_uninit());
  }
  if (strcmp(which, "frozen") == 0) {
    int l = nums(1, 1.0);
    ombrix_freeze_var(l);
    ombrix_value_elem_set(l, (int[]){num(0)}, 1, num(2));
  }
  if (strcmp(which, "delete-all") == 0) ombrix_value_delete_all(nums(1, 1.0), "l");
  if (strcmp(which, "frozen-scalar") == 0) ombrix_frozen_scalar("x");
  if (strcmp(which, "frozen-sub") == 0) {
    /* "q" is not found in "k", so this call returns and its count is printed. The second pattern
       does match and would change the frozen value. */
    double n = ombrix_sub_frozen(ombrix_re_lit("q"), "z", str("k"), 0, "s");
    out("%g\n", n);
    ombrix_sub_frozen(ombrix_re_lit("k"), "z", str("k"), 0, "s");
  }
  if (strcmp(which, "unpaired") == 0) ombrix_value_dict_unpaired();
  if (strcmp(which, "overload") == 0) ombrix_overload_only(1);
  out("after\n");
}

static const DriverCase kCases[] = {
    {"stores", stores, NULL},   {"tests-deletes", testsAndDeletes, NULL},
    {"loops", loops, NULL},     {"sub", substitutions, NULL},
    {"freeze", freezing, NULL}, {"refuse-", NULL, refusals},
};

DRIVER_MAIN(kCases)
