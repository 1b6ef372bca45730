/* Structs and collection literals through the C ABI: struct types and
   native constructor arguments, field reads with right and wrong position
   hints, field operators and their refusals, and collections built from
   handles and from native arrays. */
#include <pthread.h>

#include "coll_util.h"

static void point(int nargs) {
  ombrix_struct_def("Point", "x\x1fy");
  ombrix_struct_field_types("Point",
                            "int\x1f"
                            "f64");
  ombrix_struct_arg_t a[3] = {{0, 3, 0.0, 0}, {1, 0, 2.5, 0}, {0, 9, 0.0, 0}};
  int p = ombrix_struct_construct_native("Point", a, nargs);
  out("%s %d\n", txt(p), ombrix_is_struct(p));
  out("%lld %g\n", ombrix_struct_get_int_ordinal(p, "x", 0),
      ombrix_struct_get_float_ordinal(p, "y", 1));
  /* a wrong hint costs a lookup and still finds the field; a field that is
     missing or was never given reads as unset, as field access does */
  out("%s %s [%s]\n", txt(ombrix_struct_get_ordinal(p, "x", 1)), txt(ombrix_struct_get(p, "y")),
      txt(ombrix_struct_get(p, "z")));
}

/* A u64 field holds 64 bits that read unsigned, by the right hint and by
   name; the signed getter sees the same bits as an int64. */
static void unsignedField(void) {
  ombrix_struct_def("U",
                    "s\x1f"
                    "e");
  ombrix_struct_field_types("U",
                            "i64\x1f"
                            "u64");
  ombrix_struct_arg_t a[2] = {{0, -5, 0.0, 0}, {2, 0, 0.0, str("18446744073709551615")}};
  int p = ombrix_struct_construct_native("U", a, 2);
  out("%llu %llu %lld %lld\n", ombrix_struct_get_u64_ordinal(p, "e", 1),
      ombrix_struct_get_u64_ordinal(p, "e", 0), ombrix_struct_get_int_ordinal(p, "e", 1),
      ombrix_struct_get_int_ordinal(p, "s", 0));
  a[1].valueHandle = str("9223372036854775808");
  int q = ombrix_struct_construct_native("U", a, 2);
  out("%llu %llu [%llu]\n", ombrix_struct_get_u64_ordinal(q, "e", 1),
      ombrix_struct_get_u64_ordinal(q, "e", -1), ombrix_struct_get_u64_ordinal(q, "z", 0));
}

/* Without field types every field is dynamic: the value handle counts,
   not the native int or float beside it. */
static void dynamicFields(void) {
  ombrix_struct_def("Pair",
                    "a\x1f"
                    "b");
  ombrix_struct_arg_t a[2] = {{0, 7, 0.0, str("seven")}, {1, 0, 1.5, num(4)}};
  int p = ombrix_struct_construct_native("Pair", a, 2);
  out("%s %s\n", txt(p), txt(ombrix_struct_get_ordinal(p, "b", 1)));
  /* an undefined type has no fields */
  int q = ombrix_struct_construct_native("Nothing", a, 2);
  out("%s %d\n", txt(q), ombrix_is_struct(q));
}

static void ops(void) {
  ombrix_struct_def("C", "n\x1fs");
  ombrix_struct_field_types("C", "int\x1fstr");
  ombrix_struct_arg_t a[2] = {{0, 4, 0.0, 0}, {2, 0, 0.0, str("x")}};
  int c = ombrix_struct_construct_native("C", a, 2);
  int alias = ombrix_struct_get_ordinal(ombrix_coll_list(&c, 1), "n", 0); /* not a struct: empty */
  int old = ombrix_struct_incr(c, "n", "post++");
  out("%s %s [%s]\n", txt(old), txt(ombrix_struct_get(c, "n")), txt(alias));
  out("%s\n", txt(ombrix_struct_incr(c, "n", "pre--")));
  out("%s\n", txt(ombrix_struct_op(c, "n", "+=", num(10.9))));
  out("%s\n", txt(ombrix_struct_op_ordinal(c, "n", 0, "%=", num(4))));
  out("%s\n", txt(ombrix_struct_op_ordinal(c, "s", 0, "=", num(2.5))));
  /* the struct is shared: a List holding it sees the change */
  int l = ombrix_coll_list(&c, 1);
  ombrix_struct_op(c, "n", "=", num(1));
  out("%s\n", txt(l));
}

static void refusals(const char* which) {
  ombrix_struct_def("F", "id\x1fv");
  ombrix_register_struct_final_field("F", "id");
  ombrix_struct_arg_t a[2] = {{2, 0, 0.0, num(1)}, {2, 0, 0.0, num(2)}};
  int f = ombrix_struct_construct_native("F", a, 2);
  out("before\n");
  if (strcmp(which, "final") == 0) ombrix_struct_op(f, "id", "=", num(5));
  if (strcmp(which, "frozen") == 0) {
    int keys[1] = {str("v")};
    int vals[1] = {f};
    int frozen =
        ombrix_bi_make_collection(str("List"), ombrix_coll_list(vals, 1), ombrix_coll_list(keys, 0),
                                  str(""), str(""), str(""), num(1));
    ombrix_struct_op(ombrix_path1_get_num(frozen, 0), "v", "=", num(5));
  }
  out("not reached\n");
}

/* A worker thread sees the field kinds and finals the main thread
   registered: native arguments land in their int and float slots, and a
   final field refuses a write there too. */
static void* worker(void* arg) {
  ombrix_thread_init(0, 0);
  ombrix_call_push(0);
  ombrix_struct_arg_t a[2] = {{0, 3, 0.0, 0}, {1, 0, 2.5, 0}};
  int p = ombrix_struct_construct_native("Point", a, 2);
  out("%lld %g %s\n", ombrix_struct_get_int_ordinal(p, "x", 0),
      ombrix_struct_get_float_ordinal(p, "y", 1), txt(p));
  if (arg) ombrix_struct_op(p, "x", "=", num(1));
  return 0;
}

static void threads(int final) {
  ombrix_struct_def("Point", "x\x1fy");
  ombrix_struct_field_types("Point",
                            "int\x1f"
                            "f64");
  if (final) ombrix_register_struct_final_field("Point", "x");
  pthread_t t;
  pthread_create(&t, 0, worker, final ? &t : 0);
  pthread_join(t, 0);
  out("joined\n");
}

static void collections(void) {
  int one = num(1), two = num(2), a = str("a");
  int hs[3] = {one, two, one};
  out("%s %s\n", txt(ombrix_coll_set(hs, 3)), txt(ombrix_coll_list(hs, 3)));
  out("[%s] %g\n", txt(ombrix_coll_list(0, 0)), ombrix_bi_length(ombrix_coll_list(0, 0)));
  out("%s %s\n", txt(ombrix_coll_queue(hs, 2)), txt(ombrix_coll_deque(hs, 2)));
  int ks[2] = {a, str("b")};
  int vs[2] = {two, one};
  out("%s %s\n", txt(ombrix_coll_dict(ks, vs, 2)), txt(ombrix_value_dict(ks, vs, 2)));
  out("%s\n", txt(ombrix_value_list(hs, 3)));
  out("%s %s\n", txt(ombrix_bi_type_name(ombrix_coll_queue(hs, 1))),
      txt(ombrix_bi_type_name(ombrix_coll_deque(hs, 1))));
}

static void typed(void) {
  long long is[3] = {1, 300, -2};
  double fs[2] = {0.5, 2};
  const char* sk[2] = {"x", "y"};
  long long ik[2] = {10, 20};
  out("%s %s\n", txt(ombrix_coll_list_int(is, 3, "int", "warn")),
      txt(ombrix_coll_list_float(fs, 2, "f64", "warn")));
  int d1 = ombrix_coll_dict_str_int(sk, is, 2, "int", "warn");
  int d2 = ombrix_coll_dict_str_float(sk, fs, 2, "f64", "warn");
  int d3 = ombrix_coll_dict_int_int(ik, is, 2, "int", "warn");
  int d4 = ombrix_coll_dict_int_float(ik, fs, 2, "f64", "warn");
  out("%s %s %s %s\n", txt(d1), txt(d2), txt(d3), txt(d4));
  out("%lld %g %lld %g\n", ombrix_dict_str_int_get(d1, "y"), ombrix_dict_str_float_get(d2, "x"),
      ombrix_dict_int_int_get(d3, 20), ombrix_dict_int_float_get(d4, 10));
}

static void failures(const char* which) {
  int hs[2] = {num(1), 99};
  int ks[2] = {num(1), num(2)};
  out("%d\n", ombrix_is_struct(-1));
  if (strcmp(which, "dict-key") == 0) {
    int bad[2] = {num(1), 77};
    out("%d\n", ombrix_coll_dict(bad, ks, 2));
  }
  if (strcmp(which, "list") == 0) out("%d\n", ombrix_coll_list(hs, 2));
  if (strcmp(which, "count") == 0) out("%d\n", ombrix_coll_list(hs, -1));
  if (strcmp(which, "arg") == 0) {
    ombrix_struct_def("One", "a");
    ombrix_struct_arg_t a = {2, 0, 0.0, 500};
    out("%d\n", ombrix_struct_construct_native("One", &a, 1));
  }
  /* while the failure is pending, later calls stop at once */
  out("%d %d\n", ombrix_coll_list(ks, 2), ombrix_is_struct(0));
}

int main(int argc, char** argv) {
  ombrix_rt_init();
  ombrix_init_args(argc, argv);
  ombrix_call_push(8);
  const char* c = argc > 1 ? argv[1] : "";
  if (strcmp(c, "point") == 0) point(2);
  if (strcmp(c, "point-three") == 0) point(3);
  if (strcmp(c, "point-one") == 0) point(1);
  if (strcmp(c, "unsigned") == 0) unsignedField();
  if (strcmp(c, "dynamic") == 0) dynamicFields();
  if (strcmp(c, "ops") == 0) ops();
  if (strncmp(c, "refuse-", 7) == 0) refusals(c + 7);
  if (strcmp(c, "thread") == 0) threads(0);
  if (strcmp(c, "thread-final") == 0) threads(1);
  if (strcmp(c, "collections") == 0) collections();
  if (strcmp(c, "typed") == 0) typed();
  if (strncmp(c, "fail-", 5) == 0) failures(c + 5);
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}
