/* Nested paths through the C ABI: the four key encodings, the three store
   semantics, existence, deletes, the numeric List read and the
   copy-on-write copy counter. */
#include "coll_util.h"

/* {"a": [10, 20, 30], "b": {"c": 1}} */
static int tree(void) {
  /* The inner dict is built first because the outer one takes handles of values that already
     exist. */
  int inner = ombrix_coll_dict((int[]){str("c")}, (int[]){num(1)}, 1);
  int ks[2] = {str("a"), str("b")};
  int vs[2] = {nums(3, 10.0, 20.0, 30.0), inner};
  return ombrix_coll_dict(ks, vs, 2);
}

static void reads(void) {
  int t = tree();
  int a = str("a"), one = num(1);
  int path[2] = {a, one};
  /* The count decides how many keys of the same array are used: 2 leads to the element 20, 0 uses
     none of them, and 1 below stops at the list. */
  out("%s %s\n", txt(ombrix_bi_get_path(t, path, 2)), txt(ombrix_bi_get_path(t, path, 0)));
  out("%s %s\n", txt(ombrix_bi_get_path(t, path, 1)), txt(ombrix_bi_get_path1(t, a)));
  int l = ombrix_path1_get_str(t, "a");
  /* The list has the positions 0 to 2, so 3 is one past its end. The brackets keep an empty answer
     visible, here and for the null key. */
  out("%s %s [%s] [%s]\n", txt(ombrix_path1_get_num(l, 2)), txt(l), txt(ombrix_path1_get_num(l, 3)),
      txt(ombrix_path1_get_str(t, 0)));
  /* "zz" is missing inside b, so the path breaks at its second key with one more still to follow. */
  int missing[3] = {str("b"), str("zz"), num(0)};
  out("[%s]\n", txt(ombrix_bi_get_path(t, missing, 3)));
}

static void numberRead(void) {
  int l = nums(3, 10.0, 20.0, 30.0);
  /* The texts "01" and "1.0" are set against the plain number 1 to show which spellings count as
     that position; 7 lies past the end. */
  out("%g %g %g %g\n", ombrix_path1_num(l, num(1)), ombrix_path1_num(l, str("01")),
      ombrix_path1_num(l, str("1.0")), ombrix_path1_num(l, num(7)));
  int typed = ombrix_coll_list_int((long long[]){4, 5}, 2, "int", "warn");
  int d = ombrix_coll_dict((int[]){str("k")}, (int[]){str("12abc")}, 1);
  /* The root of the last read is a number, not a collection. */
  out("%g %g %g\n", ombrix_path1_num(typed, num(1)), ombrix_path1_num(d, str("k")),
      ombrix_path1_num(num(3), num(0)));
}

static void stores(void) {
  int t = tree();
  /* Position 3 is the place just behind the three elements of a, so 40 has nothing to replace
     there. */
  int path[2] = {str("a"), num(3)};
  out("%s ", txt(ombrix_bi_set_path(t, path, 2, num(40))));
  /* The tree has no key n, so the levels n and m are needed before "x" can be placed under o. */
  int deep[3] = {str("n"), str("m"), str("o")};
  ombrix_bi_set_path(t, deep, 3, str("x"));
  out("%s\n", txt(t));
  out("%s ", txt(ombrix_bi_set_path1(t, str("b"), num(2))));
  out("%s ", txt(ombrix_path1_set_str(t, "c", num(3))));
  int l = nums(2, 1.0, 2.0);
  out("%s ", txt(ombrix_path1_set_num_vh(l, 0, str("z"))));
  out("%s %s\n", txt(t), txt(l));
  int n = nums(2, 1.0, 2.0);
  /* C may run these two calls in either order. Both orders leave 1, 7.5, 9, since position 1
     exists before the push. Each comparison prints 1 if the call answers with the list it was
     given. */
  out("%d %d ", ombrix_path1_set_num(n, 1, 7.5) == n, ombrix_path1_push_num(n, 9) == n);
  int typed = ombrix_coll_list_int((long long[]){1}, 1, "int", "warn");
  ombrix_path1_push_num(typed, 2);
  out("%s %s\n", txt(n), txt(typed));
}

static void semantics(void) {
  /* reference semantics: every holder sees the store */
  int ref = nums(1, 1.0);
  int holder = ombrix_coll_list(&ref, 1);
  ombrix_bi_set_path(ref, (int[]){num(0)}, 1, num(5));
  out("%s %s\n", txt(ref), txt(holder));
  /* value semantics: a shared value collection is copied, the root value
     given back; the copy counter counts it */
  int v = ombrix_value_list((int[]){num(1), num(2)}, 2);
  /* The counter is cleared before anything is shared, so it counts only the copies made from here
     on. */
  ombrix_bi_value_cow_reset();
  int shared = ombrix_bi_intent_copy(v);
  int other = ombrix_value_dict((int[]){str("k")}, &shared, 1); /* a second holder */
  int root = ombrix_bi_value_set_path(shared, (int[]){num(0)}, 1, num(9));
  /* The count is saved now because the reset below clears it. */
  double copies = ombrix_bi_value_cow_copies();
  out("%s %s %s %g\n", txt(root), txt(shared), txt(other), copies);
  int reset = ombrix_bi_value_cow_reset();
  out("%s %g\n", txt(reset), ombrix_bi_value_cow_copies());
  /* intent: the root's own semantics */
  int r = ombrix_bi_intent_set_path(ref, (int[]){num(0)}, 1, num(6));
  /* holder contains ref itself, so the 6 shows through it just as the 5 did. */
  out("%s %s\n", txt(r), txt(holder));
}

static void existsAndDelete(void) {
  int t = tree();
  int path[2] = {str("a"), num(2)};
  /* These checks come before the deletes, which change the same tree. Position 3 is one past the
     end of a, and q is no key at all. */
  out("%g %g %g %g %g %g\n", ombrix_bi_exists_path(t, path, 2), ombrix_bi_exists_path(t, path, 1),
      ombrix_bi_exists_path1(t, str("q")), ombrix_path1_exists_str(t, "b"),
      ombrix_path1_exists_num(ombrix_path1_get_str(t, "a"), 3),
      ombrix_path1_exists_num(ombrix_path1_get_str(t, "a"), 0));
  /* The last position goes first, so position 0 still means the element 10 when it is deleted
     below. */
  out("[%s] ", txt(ombrix_bi_delete_path(t, path, 2)));
  out("[%s] ", txt(ombrix_path1_delete_str(t, "nope")));
  /* The delete works on the inner list directly, and the final print of t shows whether it reached
     the tree. */
  ombrix_path1_delete_num(ombrix_path1_get_str(t, "a"), 0);
  ombrix_bi_delete_path1(ombrix_path1_get_str(t, "b"), str("c"));
  out("%s\n", txt(t));
}

static void refusals(const char* which) {
  /* The final argument 1 makes the list frozen. It has two elements, so the cases that use
     position 0 aim at one that exists. */
  int f = ombrix_bi_make_collection(str("List"), nums(2, 1.0, 2.0), ombrix_coll_list(0, 0), str(""),
                                    str(""), str(""), num(1));
  out("before\n");
  if (strcmp(which, "set") == 0) ombrix_bi_set_path(f, (int[]){num(0)}, 1, num(3));
  if (strcmp(which, "set-num") == 0) ombrix_path1_set_num(f, 0, 3);
  if (strcmp(which, "push-num") == 0) ombrix_path1_push_num(f, 3);
  if (strcmp(which, "delete") == 0) ombrix_path1_delete_num(f, 0);
  if (strcmp(which, "value-set") == 0) ombrix_bi_value_set_path(num(1), (int[]){num(0)}, 1, num(3));
  if (strcmp(which, "handles") == 0) {
    /* general keys are checked before the root; nothing runs on a bad one */
    double e = ombrix_bi_exists_path(88, (int[]){num(0), 77}, 2);
    out("%g %d\n", e, ombrix_bi_get_path(0, 0, 0));
  }
  out("after\n");
}

static const DriverCase kCases[] = {
    {"reads", reads, NULL},
    {"number-read", numberRead, NULL},
    {"stores", stores, NULL},
    {"semantics", semantics, NULL},
    {"exists-delete", existsAndDelete, NULL},
    {"refuse-", NULL, refusals},
};

DRIVER_MAIN(kCases)
