/* String scans, JSON and reflection through the C ABI on value handles. */
#include "coll_util.h"

/* Passes strings, JSON texts and structs to the runtime as value handles and prints what comes
   back. Each scenario builds its own input and is reached by name through the table at the end. A
   struct type is defined before a value of it is constructed, and a field is marked final before
   the write that tests it. The failing cases print a line before and after, which shows whether
   the program went on. */
static void scans(void) {
  int s = str("ab cd");
  /* The starts probe the edges: -3 lies before the text, and 2 is already past the only "ab". */
  out("%g %g %g %g\n", ombrix_bi_str_index_from(s, str("cd"), num(-3)),
      ombrix_bi_str_index_from(s, str("ab"), num(2)), ombrix_bi_str_index_from(s, str(""), num(4)),
      ombrix_bi_str_index_from(s, str("x"), num(1)));
  /* Counted from 1, position 4 of "ab cd" is the c; 9 is past its five bytes, tried with an empty
     prefix. */
  out("%g %g %g %g\n", ombrix_bi_str_prefix_at(s, str("cd"), num(4)),
      ombrix_bi_str_prefix_at(s, str(""), num(9)), ombrix_bi_str_starts_with(s, str("")),
      ombrix_bi_str_starts_with(s, str("b")));
  out("%g %g\n", ombrix_bi_str_ends_with(s, str("cd")), ombrix_bi_str_ends_with(s, str("c")));
  /* the needle and the subject by their text: a number scans as its digits */
  int n = num(1234);
  out("%g %g\n", ombrix_bi_str_index_from(n, num(3), str("1")),
      ombrix_bi_str_starts_with(n, num(12)));
  /* no byte of the class at or after start: length + 1 */
  for (int cls = 0; cls < 6; cls++) out("%g ", ombrix_bi_str_scan_class(s, num(1), num(cls)));
  out("%g\n", ombrix_bi_str_scan_class(str("abc"), str("2"), num(1)));
}

static void json(void) {
  /* The quote inside a"b needs escaping in JSON, and the empty list adds a nested level to the
     round trip. */
  int l = ombrix_coll_list((int[]){num(1), str("a\"b"), ombrix_coll_list(0, 0)}, 3);
  int j = ombrix_bi_json_stringify(l);
  out("%s\n", txt(j));
  int back = ombrix_bi_json_parse(j);
  out("%s %s\n", txt(back), txt(ombrix_bi_type_name(back)));
  int doc = str("{\"k\": [1, 2.5, \"x\"], \"t\": true}");
  int parsed = ombrix_bi_json_native_parse(doc, num(0), num(0), num(0), num(0));
  out("%s %s\n", txt(parsed), txt(ombrix_bi_json_native_stringify(parsed)));
}

static void reflection(void) {
  /* The byte 0x1f separates the field names x and y. A hex escape in C runs on through every hex
     digit, so it ends here only because y is not one. */
  ombrix_struct_def("P", "x\x1fy");
  /* The leading 2 in each argument selects the value handle in the last place; the native numbers
     beside it are not used. */
  int p = ombrix_struct_construct_native(
      "P", (ombrix_struct_arg_t[]){{2, 0, 0.0, num(1)}, {2, 0, 0.0, num(2)}}, 2);
  out("%s %s %s %s %s\n", txt(ombrix_bi_type_name(p)), txt(ombrix_bi_type_name(str("s"))),
      txt(ombrix_bi_type_name(num(1))), txt(ombrix_bi_type_name(ombrix_coll_list(0, 0))),
      txt(ombrix_bi_struct_type(p)));
  out("%s %s [%s]\n", txt(ombrix_bi_fields(p)), txt(ombrix_bi_get_field(p, str("y"))),
      txt(ombrix_bi_struct_type(num(3))));
  int set = ombrix_bi_set_field(p, str("x"), num(5));
  out("%s %s\n", txt(set), txt(p));
  /* Names and values are paired by position, giving x 7 and y 8. */
  int m = ombrix_bi_make_struct(str("P"), ombrix_coll_list((int[]){str("x"), str("y")}, 2),
                                ombrix_coll_list((int[]){num(7), num(8)}, 2));
  out("%s\n", txt(m));
  int e = ombrix_bi_make_enum(str("Color"), str("Green"), num(1));
  out("%s %s\n", txt(ombrix_bi_enum_info(e)), txt(ombrix_bi_struct_type(e)));
}

static void failures(const char* which) {
  out("before\n");
  if (strcmp(which, "json") == 0) {
    /* what the reader can keep it keeps; a lone surrogate ends the program */
    out("%s\n", txt(ombrix_bi_json_parse(str("[1,"))));
    /* Once the C escapes are resolved, the JSON text is a string with a high surrogate and no low
       one after it. */
    ombrix_bi_json_parse(str("\"\\ud83d\""));
  }
  if (strcmp(which, "final") == 0) {
    ombrix_struct_def("F", "id");
    ombrix_register_struct_final_field("F", "id");
    /* The constructor gives id its first value, 1; the later write of 2 is the one that meets the
       final mark. */
    int f = ombrix_struct_construct_native("F", (ombrix_struct_arg_t[]){{2, 0, 0.0, num(1)}}, 1);
    ombrix_bi_set_field(f, str("id"), num(2));
  }
  if (strcmp(which, "scan-handle") == 0) {
    /* Handle 55 is used in a statement of its own, so the second scan is sure to run after it. */
    double r = ombrix_bi_str_index_from(str("abc"), 55, num(1));
    out("%g %g\n", r, ombrix_bi_str_ends_with(str("abc"), str("c")));
  }
  if (strcmp(which, "local") == 0) out("%g\n", ombrix_l_str_starts_with(8, str("a")));
  if (strcmp(which, "global") == 0) out("%g\n", ombrix_g_str_ends_with(0, str("a")));
  out("after\n");
}

static const DriverCase kCases[] = {
    {"scans", scans, NULL},
    {"json", json, NULL},
    {"reflection", reflection, NULL},
    {"fail-", NULL, failures},
};

DRIVER_MAIN(kCases)
