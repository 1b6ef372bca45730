/* The collection built-ins through the C ABI: queries and transforms give
   new handles or numbers, in-place changes reach every holder of the same
   collection, and refused changes end the program with status 2. */
#include "coll_util.h"

/* Calls the collection built-ins on integer value handles and prints the answers. Handles made by
   the literals and small helpers go straight into a built-in, and its result goes into the next
   one or is turned into text. The table at the end names the scenarios for DRIVER_MAIN. The
   refusal cases print a line on either side of the call, so the output shows how far the program
   got. */
static void queries(void) {
  int l = nums(4, 3.0, 1.0, 2.0, 1.0);
  int a = str("a"), b = str("b");
  int ks[2] = {a, b};
  int vs[2] = {num(1), num(2)};
  int d = ombrix_coll_dict(ks, vs, 2);
  out("%g %g %g %g\n", ombrix_bi_length(l), ombrix_bi_length(str("hello")), ombrix_bi_is_empty(l),
      ombrix_bi_is_empty(ombrix_coll_list(0, 0)));
  out("%s %s %s\n", txt(ombrix_bi_keys(d)), txt(ombrix_bi_values(d)), txt(ombrix_bi_items(d)));
  /* The list 3, 1, 2, 1 holds 1 twice, so the index tells which of the two is found; 9 is absent. */
  out("%g %g %g %g\n", ombrix_bi_contains(l, num(2)), ombrix_bi_contains(d, b),
      ombrix_bi_index_of(l, num(1)), ombrix_bi_index_of(l, num(9)));
  out("%s %s\n", txt(ombrix_bi_sort(l)), txt(ombrix_bi_reverse(l)));
  out("%s %s\n", txt(ombrix_bi_slice(l, num(1), num(3))),
      txt(ombrix_bi_slice(l, num(-5), num(99))));
  int ks2[1] = {b};
  int vs2[1] = {num(7)};
  /* Both dicts have the key b, with 2 on the left and 7 on the right, so the merged text shows
     which side wins. */
  out("%s %s\n", txt(ombrix_bi_merge(d, ombrix_coll_dict(ks2, vs2, 1))),
      txt(ombrix_bi_extend(l, nums(1, 5.0))));
  int s1 = ombrix_coll_set((int[]){num(1), num(2), num(3)}, 3);
  int s2 = ombrix_coll_set((int[]){num(2), num(3), num(4)}, 3);
  /* The sets 1, 2, 3 and 2, 3, 4 share 2 and 3. That intersection is a subset of s1, while s1 is
     no subset of s2 because of its 1. */
  out("%s %s %s %g %g\n", txt(ombrix_bi_union(s1, s2)), txt(ombrix_bi_intersection(s1, s2)),
      txt(ombrix_bi_difference(s1, s2)), ombrix_bi_is_subset(ombrix_bi_intersection(s1, s2), s1),
      ombrix_bi_is_subset(s1, s2));
  /* clone is deep; the list itself is untouched by every query */
  int nested = ombrix_coll_list((int[]){l}, 1);
  int c = ombrix_bi_clone(nested);
  /* nested holds l itself and the clone has its own copy, so the 8 appears only in the first text. */
  ombrix_bi_enqueue(l, num(8));
  out("%s %s\n", txt(nested), txt(c));
}

static void ends(void) {
  int q = ombrix_coll_queue((int[]){num(1), num(2)}, 2);
  /* the answer is the element as stored, as the interpreter's is */
  int r = ombrix_bi_enqueue(q, num(3));
  out("%s %s\n", txt(q), txt(r));
  out("%s %s\n", txt(ombrix_bi_peek_front(q)), txt(ombrix_bi_peek_back(q)));
  int first = ombrix_bi_dequeue(q);
  out("%s %s\n", txt(first), txt(q));
  int d = ombrix_coll_deque(0, 0);
  int back = ombrix_bi_pop_back(d), front = ombrix_bi_pop_front(d);
  out("[%s] [%s] %s\n", txt(back), txt(front), txt(d));
  /* The pushes build 0, 1, 2: 1 first, 0 in front of it and 2 at the back. Popping both ends then
     takes 2 and 0 and leaves 1. */
  ombrix_bi_push_front(d, num(1));
  ombrix_bi_push_front(d, num(0));
  ombrix_bi_enqueue(d, num(2));
  back = ombrix_bi_pop_back(d);
  front = ombrix_bi_pop_front(d);
  out("%s %s %s\n", txt(back), txt(front), txt(d));
}

static void typing(void) {
  int l = nums(2, 1.0, 2.0);
  /* This compares handles, not contents: 1 means that tagging answered with the same list. */
  out("%d\n", ombrix_tag_collection(l, "int", "", "warn") == l);
  out("%s\n", txt(ombrix_bi_collection_info(l)));
  int t = ombrix_tag_collection_native(nums(1, 1.0), "f64", 0, 0);
  ombrix_list_float_push(t, 2.5);
  out("%s %g\n", txt(t), ombrix_list_float_get(t, 1));
  /* value collections: a push gives the List to keep, the old one is left */
  int v = ombrix_value_list((int[]){num(1)}, 1);
  int w = ombrix_bi_value_push(v, num(2));
  out("%s %s\n", txt(v), txt(w));
  /* the bound copy has storage of its own */
  int copy = ombrix_bi_intent_copy(w);
  int pushed = ombrix_bi_value_push(copy, num(3));
  out("%s %s\n", txt(w), txt(pushed));
  /* The repeated 1 leaves a Set of two elements. The last argument is the frozen flag, 0 here and
     1 in the refusal cases. */
  int made = ombrix_bi_make_collection(str("Set"), nums(3, 1.0, 1.0, 2.0), ombrix_coll_list(0, 0),
                                       str(""), str(""), str(""), num(0));
  out("%s %s\n", txt(made), txt(ombrix_bi_type_name(made)));
}

static void refusals(const char* which) {
  out("before\n");
  if (strcmp(which, "push-number") == 0) ombrix_bi_value_push(num(1), num(2));
  if (strcmp(which, "push-dict") == 0) {
    int d = ombrix_value_dict((int[]){str("k")}, (int[]){num(1)}, 1);
    ombrix_bi_value_push(d, num(2));
  }
  if (strcmp(which, "frozen") == 0) {
    int f = ombrix_bi_make_collection(str("List"), nums(1, 1.0), ombrix_coll_list(0, 0), str(""),
                                      str(""), str(""), num(1));
    ombrix_bi_enqueue(f, num(2));
  }
  if (strcmp(which, "frozen-pop") == 0) {
    int f = ombrix_bi_make_collection(str("Deque"), nums(1, 1.0), ombrix_coll_list(0, 0), str(""),
                                      str(""), str(""), num(1));
    ombrix_bi_pop_back(f);
  }
  if (strcmp(which, "handle") == 0) {
    /* The result is stored first, so the call on handle 0 is sure to run after the one on 123. */
    double n = ombrix_bi_length(123);
    out("%g %d\n", n, ombrix_bi_keys(0));
  }
  out("after\n");
}

/* Plain scenarios fill the second field; the "refuse-" row fills the third, whose function takes
   the name of a case. */
static const DriverCase kCases[] = {
    {"queries", queries, NULL},
    {"ends", ends, NULL},
    {"typing", typing, NULL},
    {"refuse-", NULL, refusals},
};

DRIVER_MAIN(kCases)
