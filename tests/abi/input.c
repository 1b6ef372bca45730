/* Main input of a compiled program: the operand walk, records and fields,
   nextfile, getline and getval. The case is argv[1]; the operands follow.
   Everything is printed through the runtime's writer. */
#include <stdio.h>
#include <string.h>

#include "ombrix_rt.h"

static void out(const char* s) { ombrix_printf_raw(s ? s : "(null)"); }

static void num(double x) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.17g", x);
  ombrix_printf_raw(buf);
}

/* $2, the number of $2, [$3], NR and FILENAME of every record. */
static void recordLoop(void) {
  while (ombrix_next_record()) {
    out(ombrix_field_str(2));
    out(" ");
    num(ombrix_field_num(2));
    out(" [");
    out(ombrix_field_str(3));
    out("] ");
    num(ombrix_nr());
    out(" ");
    out(ombrix_filename());
    out("\n");
    ombrix_v_reset();
  }
}

/* NR, FNR, NF and $0 of every record. */
static void countLoop(void) {
  while (ombrix_next_record()) {
    num(ombrix_nr());
    out(" ");
    num(ombrix_fnr());
    out(" ");
    num(ombrix_nf());
    out(" <");
    out(ombrix_record_str());
    out(">\n");
    ombrix_v_reset();
  }
}

/* Fields read at once, each beside its single read: the same numbers,
   for assigned fields, $0 and fields past NF too. */
static void fieldsAtOnce(void) {
  static const int at[6] = {3, 1, 2, 0, 9, 2};
  while (ombrix_next_record()) {
    if (ombrix_nr() == 2) ombrix_setfield_str(2, "0x1A");
    double got[6];
    ombrix_fields_num(at, 6, got);
    for (int k = 0; k < 6; ++k) {
      num(got[k]);
      out(got[k] == ombrix_field_num(at[k]) ? " " : "! ");
    }
    out("\n");
    ombrix_v_reset();
  }
}

static void runCase(const char* c) {
  if (strcmp(c, "rec") == 0) recordLoop();
  if (strcmp(c, "raw-rec") == 0) {
    ombrix_set_raw_args(1);
    recordLoop();
  }
  if (strcmp(c, "del1") == 0) {
    ombrix_argv_del("1");
    recordLoop();
  }
  if (strcmp(c, "argc2") == 0) {
    ombrix_set_argc(2);
    recordLoop();
  }
  if (strcmp(c, "add-operand") == 0) {
    /* An element added before the walk reaches it is read. */
    ombrix_argv_set_str("2", "g");
    ombrix_set_argc(3);
    recordLoop();
  }
  if (strcmp(c, "count") == 0) countLoop();
  if (strcmp(c, "fields-num") == 0) fieldsAtOnce();
  if (strcmp(c, "fields-num-huge") == 0) {
    static const int at[3] = {1, 10000001, 2};
    double got[3] = {-1, -1, -1};
    ombrix_next_record();
    ombrix_fields_num(at, 3, got);
    num(got[0] + got[1] + got[2]);
    out("\n");
    ombrix_next_record();
  }
  if (strcmp(c, "para") == 0) {
    ombrix_set_rs("");
    countLoop();
  }
  if (strcmp(c, "regex-rs") == 0) {
    ombrix_set_rs("x+");
    countLoop();
  }
  if (strcmp(c, "strict-rs") == 0) {
    ombrix_set_strict_single_char_rs(1);
    ombrix_set_rs("ab");
    countLoop();
  }
  if (strcmp(c, "fs-colon") == 0) {
    ombrix_set_fs(":");
    countLoop();
  }
  if (strcmp(c, "nextfile") == 0) {
    while (ombrix_next_record()) {
      out(ombrix_field_str(1));
      out(" ");
      ombrix_next_file();
    }
    out("\n");
  }
  if (strcmp(c, "fields") == 0) {
    /* Past NF, $0 and negative or huge numbers. */
    ombrix_next_record();
    out("[");
    out(ombrix_field_str(7));
    out("] ");
    num(ombrix_field_num(7));
    out(" ");
    num(ombrix_record_num());
    out(" ");
    num(ombrix_field_num(0));
    out(" [");
    out(ombrix_field_str(0));
    out("]\n");
  }
  if (strcmp(c, "field-huge") == 0) {
    ombrix_next_record();
    out(ombrix_field_str(10000001));
    out("\n");
  }
  if (strcmp(c, "field-negative") == 0) {
    ombrix_next_record();
    num(ombrix_field_num(-1));
    out("\n");
  }
  if (strcmp(c, "getline") == 0) {
    /* Plain getline into $0 counts NR and FNR. */
    ombrix_next_record();
    num(ombrix_getline_main(0, 0));
    out(" ");
    num(ombrix_nr());
    out(" ");
    num(ombrix_nf());
    out(" <");
    out(ombrix_record_str());
    out(">\n");
    countLoop();
  }
  if (strcmp(c, "getline-end") == 0) {
    num(ombrix_getline_main(0, 0));
    out(" ");
    num(ombrix_getline_main(0, 0));
    out(" ");
    num(ombrix_nr());
    out("\n");
  }
  if (strcmp(c, "getline-file") == 0 || strcmp(c, "getline-cmd") == 0) {
    /* From a file or command into $0: NF is new, NR is not. The source is
       the last operand, read twice. */
    const char* src = ombrix_argv_get("1");
    int file = c[8] == 'f';
    ombrix_set_argc(1);
    ombrix_next_record();
    for (int i = 0; i < 2; i++) {
      double r = file ? ombrix_getline_file(src, 0, 0) : ombrix_getline_cmd(src, 0, 0);
      num(r);
      out(" ");
      num(ombrix_nf());
      out(" ");
      num(ombrix_nr());
      out(" <");
      out(ombrix_record_str());
      out(">\n");
    }
  }
  if (strcmp(c, "getval") == 0) {
    /* Three bytes, then up to the newline, then the end. */
    for (int i = 0; i < 3; i++) {
      num(ombrix_getval_main(0, 0, 0, i == 0 ? 3 : 0));
      out(" <");
      out(ombrix_record_str());
      out(">\n");
    }
  }
  if (strcmp(c, "getval-timeout") == 0) {
    num(ombrix_getval_cmd("sleep 1", 0, 0, 0.2, 0));
    out("\n");
  }
  if (strcmp(c, "getval-file") == 0) {
    num(ombrix_getval_file(ombrix_argv_get("1"), 0, 0, 0, 2));
    out(" ");
    out(ombrix_field_str(0));
    out(" ");
    num(ombrix_getval_file("nosuch", 0, 0, 0, 2));
    out("\n");
  }
  if (strcmp(c, "bad-target") == 0) {
    /* A global slot the program never made: the failure ends the run. */
    out("x");
    num(ombrix_getline_main(1, 5));
    out("\n");
  }
}

int main(int argc, char** argv) {
  const char* c = argc > 1 ? argv[1] : "";
  if (argc > 1) {
    argv[1] = argv[0];
    argv++;
    argc--;
  }
  ombrix_rt_init();
  ombrix_init_args(argc, argv);
  ombrix_call_push(8);
  runCase(c);
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}
