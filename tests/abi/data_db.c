/* The database and decompression entries through the C ABI: a SQLite file
   made, filled and queried with bound parameters, its errors read back, and
   data made by the real compressors decoded. Printed through the runtime;
   the compressed input is read with stdio. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ombrix_rt.h"

/* Drives the SQLite and decompression entries and prints their answers through the runtime.
   Arguments are boxed by s and n, bound parameters travel as an array of handles with a count, and
   the opened database is itself a handle passed to each later call. The cases work on files in the
   current directory, and badParam reopens the t.db that basic creates. */
static int s(const char* t) { return ombrix_v_str(t); }
static int n(double x) { return ombrix_v_num(x); }

static void line(const char* a, int h) {
  const char* parts[2] = {a, ombrix_vh_ostr(h)};
  ombrix_print_str(ombrix_strcat_n(parts, 2));
}

static void quoted(int h) {
  const char* parts[3] = {"(", ombrix_vh_ostr(h), ")"};
  ombrix_print_str(ombrix_strcat_n(parts, 3));
}

static void basic(void) {
  int db = ombrix_db_open_vh(s("t.db"), OMBRIX_ARG_ABSENT);
  ombrix_print_num(ombrix_db_exec_vh(db, s("create table t(a text, b integer)"), 0, 0));
  /* The quote and the comment marks would alter the statement if pasted into it. Bound to a
     placeholder they are plain data and come back unchanged in the query. */
  int row[2] = {s("x' or 1=1 --"), n(2)};
  ombrix_print_num(ombrix_db_exec_vh(db, s("insert into t values(?, ?)"), row, 2));
  /* An integer column in SQLite still keeps 3.5 as a real, since converting it would lose the
     fraction. */
  int row2[2] = {s("y"), n(3.5)};
  ombrix_print_num(ombrix_db_exec_vh(db, s("insert into t values(?, ?)"), row2, 2));
  ombrix_print_num(ombrix_db_last_insert_rowid_vh(db));
  /* Touches both rows: 2 becomes 3 and 3.5 becomes 4.5. The change count is therefore 2, and the
     query from 3 upwards returns both. */
  ombrix_print_num(ombrix_db_exec_vh(db, s("update t set b = b + 1"), 0, 0));
  ombrix_print_num(ombrix_db_changes_vh(db));
  int lo[1] = {n(3)};
  line("rows ", ombrix_db_query_vh(db, s("select a, b from t where b >= ? order by b"), lo, 1));
  line("none ", ombrix_db_query_vh(db, s("select a from t where b > 100"), 0, 0));
  ombrix_print_num(ombrix_db_exec_vh(db, s("insert into nowhere values(1)"), 0, 0));
  /* The message and code describe the failed insert, so they are read before any other statement
     runs on this handle. */
  line("errmsg ", ombrix_db_errmsg_vh(db));
  ombrix_print_num(ombrix_db_errcode_vh(db));
  ombrix_print_num(ombrix_db_close_vh(db));
}

static void modes(void) {
  quoted(ombrix_db_open_vh(s("missing.db"), s("r")));
  line("", ombrix_db_open_result_vh(s("missing.db"), s("rw")));
  int db = ombrix_db_open_result_vh(s("made.db"), -1);
  line("", ombrix_bi_type_name(db));
}

/* A bad parameter handle stops the statement before it reaches the file. */
static void badParam(void) {
  int db = ombrix_db_open_vh(s("t.db"), s("rw"));
  int row[2] = {s("z"), 999};
  ombrix_print_str("before");
  ombrix_db_exec_vh(db, s("insert into t values(?, ?)"), row, 2);
}

static void decode(const char* codec, const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return;
  /* Holds 65536 bytes; a longer input file is cut there. */
  static char buf[1 << 16];
  size_t len = fread(buf, 1, sizeof buf, f);
  fclose(f);
  /* Boxed with an explicit length because compressed data may contain zero bytes. */
  int data = ombrix_nstr_box(ombrix_nstr_lit(buf, (long)len));
  int r = 0;
  if (strcmp(codec, "xz") == 0) r = ombrix_xz_decompress_vh(data);
  if (strcmp(codec, "zstd") == 0) r = ombrix_zstd_decompress_vh(data);
  if (strcmp(codec, "bzip2") == 0) r = ombrix_bzip2_decompress_vh(data);
  ombrix_vh_print(r);
}

int main(int argc, char** argv) {
  const char* c = argc > 1 ? argv[1] : "";
  ombrix_rt_init();
  /* Drops the program name, so the case name takes its place and the runtime's arguments start
     after it. Without a case, argv is passed as it is. */
  ombrix_init_args(argc > 1 ? argc - 1 : argc, argc > 1 ? argv + 1 : argv);
  ombrix_call_push(8);
  if (strcmp(c, "basic") == 0) basic();
  if (strcmp(c, "modes") == 0) modes();
  if (strcmp(c, "bad-param") == 0) badParam();
  if (strcmp(c, "decode") == 0 && argc > 3) decode(argv[2], argv[3]);
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}
