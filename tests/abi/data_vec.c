/* Vec values and big numbers through the C ABI: the lane operations, loads
   and stores between vectors and bytes, Lists and the program's arrays, the
   vector errors that end the program, and a big number's decimal text.
   Everything is printed through the runtime. */
#include <string.h>

#include "ombrix_rt.h"

/* The big-number arithmetic lives beside the crypto layer; only its text
   form comes back as a value. */
extern long long ombrix_bn_new(long long);
extern long long ombrix_bn_free(long long);
extern long long ombrix_bn_mul_word(long long, long long);

static int s(const char* t) { return ombrix_v_str(t); }
static int n(double x) { return ombrix_v_num(x); }

static void lanes(void) {
  int v = ombrix_vec_splat_vh(s("i32"), n(4), n(7));
  ombrix_vh_print(v);
  ombrix_vh_print(ombrix_vec_lanes_vh(v));
  ombrix_vh_print(ombrix_vec_lane_vh(v, n(2)));
  int w = ombrix_vec_with_vh(v, n(1), n(3));
  ombrix_vh_print(w);
  ombrix_vh_print(ombrix_vec_bin_vh(n(0), v, w));
  ombrix_vh_print(ombrix_vec_reduce_vh(n(0), w));
  int mask = ombrix_vec_cmp_vh(n(0), v, w);
  ombrix_vh_print(mask);
  ombrix_vh_print(ombrix_vec_select_vh(mask, v, n(9)));
  ombrix_vh_print(ombrix_vec_un_vh(n(0), w));
  ombrix_vh_print(ombrix_vec_expect_vh(s("i32"), n(4), w));
}

/* Loads and stores between values: a List, read and written in place. */
static void values(void) {
  int list = ombrix_coll_list((int[]){n(1), n(2), n(3), n(4), n(5)}, 5);
  int v = ombrix_vec_load_vh(s("i64"), n(2), list, n(3));
  ombrix_vh_print(v);
  ombrix_vh_print(ombrix_vec_store_vh(list, v, n(0)));
  ombrix_vh_print(list);
}

/* Arrays by id: the integer and float forms are read and written in place. */
static void arrays(void) {
  ombrix_a_init(3);
  ombrix_a_set_int_array(0, 0);
  for (long long k = 0; k < 4; k++) ombrix_arr_set_int_i(0, k, (double)(10 * k));
  int v = ombrix_vec_load_arr_vh(s("i64"), n(4), 0, n(0));
  ombrix_vh_print(v);
  ombrix_vec_store_arr_vh(0, ombrix_vec_splat_vh(s("i64"), n(2), n(-5)), n(1));
  ombrix_print_num(ombrix_arr_get_int_i(0, 1));
  ombrix_print_num(ombrix_arr_get_int_i(0, 2));
  ombrix_print_num(ombrix_arr_get_int_i(0, 3));
  /* A float array: whole numbers in, its float storage written back. */
  ombrix_a_set_num_array(2);
  ombrix_arr_set_num_i(2, 0, 1.0);
  ombrix_arr_set_num_i(2, 1, 2.0);
  ombrix_vh_print(ombrix_vec_load_arr_vh(s("i32"), n(2), 2, n(0)));
  ombrix_vec_store_arr_vh(2, ombrix_vec_splat_vh(s("i32"), n(2), n(-4)), n(0));
  ombrix_print_num(ombrix_arr_get_num_i(2, 1));
  /* A general array, element by element under its keys. */
  ombrix_a_set(1, "0", n(4));
  ombrix_a_set(1, "1", n(6));
  ombrix_vh_print(ombrix_vec_load_arr_vh(s("i32"), n(2), 1, n(0)));
  ombrix_vec_store_arr_vh(1, ombrix_vec_splat_vh(s("i32"), n(2), n(8)), n(0));
  ombrix_print_str(ombrix_a_get_str(1, "1"));
}

/* Pending two-part cells reach the array before the load reads it. */
static void pooled(void) {
  ombrix_a_init(1);
  ombrix_set_subsep("");
  ombrix_a_set_num_it(0, 1, '0', 21);
  ombrix_a_set_num_it(0, 1, '1', 22);
  ombrix_vh_print(ombrix_vec_load_arr_vh(s("i64"), n(2), 0, n(10)));
}

static void bignum(void) {
  long long h = ombrix_bn_new(12345678901LL);
  ombrix_bn_mul_word(h, 1000);
  ombrix_vh_print(ombrix_bn_to_str_vh(h));
  ombrix_bn_free(h);
  ombrix_vh_print(ombrix_bn_to_str_vh(h));
  ombrix_vh_print(ombrix_bn_to_str_vh(-3));
}

int main(int argc, char** argv) {
  const char* c = argc > 1 ? argv[1] : "";
  ombrix_rt_init();
  ombrix_init_args(argc > 1 ? argc - 1 : argc, argc > 1 ? argv + 1 : argv);
  ombrix_call_push(8);
  if (strcmp(c, "lanes") == 0) lanes();
  if (strcmp(c, "values") == 0) values();
  if (strcmp(c, "arrays") == 0) arrays();
  if (strcmp(c, "pooled") == 0) pooled();
  if (strcmp(c, "bignum") == 0) bignum();
  if (strcmp(c, "lane-range") == 0) {
    ombrix_print_str("before");
    ombrix_vec_lane_vh(ombrix_vec_splat_vh(s("i32"), n(4), n(1)), n(9));
    ombrix_print_str("not reached");
  }
  if (strcmp(c, "expect") == 0)
    ombrix_vec_expect_vh(s("i64"), n(4), ombrix_vec_splat_vh(s("i32"), n(4), n(1)));
  if (strcmp(c, "not-vec") == 0) ombrix_vec_lane_vh(n(3), n(1));
  if (strcmp(c, "bad-handle") == 0) {
    ombrix_print_str("before");
    ombrix_vec_splat_vh(s("i32"), 999, n(1));
    ombrix_print_str("not reached");
  }
  if (strcmp(c, "bad-array") == 0) ombrix_vec_load_arr_vh(s("i32"), n(2), 5, n(0));
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}
