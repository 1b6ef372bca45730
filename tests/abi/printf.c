/* printf and sprintf from compiled code: argument lists, the literal
   fast path and its plan cache, %c writers and raw text, all in program
   order with print; format errors end the run as the interpreter does. */
#include <string.h>

#include "ombrix_rt.h"

static void printfCase(const char* c) {
  if (strcmp(c, "order") == 0) {
    ombrix_print_str("a");
    ombrix_pf_begin();
    ombrix_pf_push(ombrix_v_num(1));
    ombrix_printf_do("%d\n");
    ombrix_printf_char_code(66);
    ombrix_printf_raw("\n");
    ombrix_printf_lit("%s\n", 1, ombrix_v_str("c"), 0);
  } else if (strcmp(c, "not-enough") == 0) {
    ombrix_print_str("kept");
    ombrix_pf_begin();
    ombrix_pf_push(ombrix_v_num(1));
    ombrix_printf_do("%d %d\n");
    ombrix_print_str("not printed");
  } else if (strcmp(c, "lit-not-enough") == 0) {
    ombrix_printf_lit("%d %d\n", 1, ombrix_v_num(1), 0);
    ombrix_print_str("not printed");
  } else if (strcmp(c, "nested") == 0) {
    /* An argument that is itself a sprintf, between the outer begin and push. */
    ombrix_pf_begin();
    ombrix_pf_begin();
    ombrix_pf_push(ombrix_v_num(1));
    int inner = ombrix_v_str(ombrix_sprintf_do("%d"));
    ombrix_pf_push(inner);
    ombrix_pf_push(ombrix_v_num(2));
    ombrix_printf_do("%s-%s\n");
  } else if (strcmp(c, "sprintf-texts") == 0) {
    ombrix_pf_begin();
    const char* e = ombrix_sprintf_do("");
    ombrix_print_str(e != 0 && e[0] == 0 ? "empty text" : "null");
    ombrix_pf_begin();
    ombrix_nstr_t n = ombrix_sprintf_do_nstr("");
    ombrix_print_str(n.p != 0 && n.n == 0 ? "empty pair" : "null pair");
    ombrix_pf_begin();
    ombrix_pf_push(ombrix_v_str("a"));
    ombrix_pf_push(ombrix_v_num(0));
    ombrix_pf_push(ombrix_v_str("b"));
    n = ombrix_sprintf_do_nstr("%s%c%s");
    ombrix_print_num((double)n.n);
    ombrix_print_str(n.p[1] == 0 && n.p[2] == 'b' ? "nul kept" : "nul lost");
    ombrix_pf_begin();
    ombrix_pf_push(ombrix_v_num(3.5));
    ombrix_pf_push(ombrix_v_str("x"));
    ombrix_print_str(ombrix_sprintf_do("[%5.2f|%-3s]"));
  } else if (strcmp(c, "pushed-copy") == 0) {
    /* A later change of the slot does not reach the pushed value. */
    ombrix_call_push(1);
    ombrix_l_set_num(0, 7);
    ombrix_pf_begin();
    ombrix_pf_push(ombrix_v_num(ombrix_l_num(0)));
    ombrix_l_set_num(0, 8);
    ombrix_printf_do("%d\n");
    ombrix_call_pop();
  } else if (strcmp(c, "char-code") == 0) {
    ombrix_printf_char_code(-1);
    ombrix_printf_char_code(1114112);
    ombrix_printf_char_code(233);
    ombrix_printf_char_code(65);
    ombrix_printf_char_code(0x20AC);
    ombrix_printf_char_code(0x1F600);
    ombrix_printf_raw("\n");
  } else if (strcmp(c, "char-direct") == 0) {
    ombrix_printf_char_direct(ombrix_v_str("abc"));
    ombrix_printf_char_direct(ombrix_v_str(""));
    ombrix_printf_char_direct(ombrix_v_num(65.9));
    ombrix_printf_char_direct(ombrix_v_num(-3));
    ombrix_printf_char_num(66.5);
    ombrix_printf_char_num(233);
    ombrix_printf_char_num(1e300);
    ombrix_printf_raw(0);
    ombrix_printf_raw("\n");
  } else if (strcmp(c, "lit") == 0) {
    /* Count 0 reads neither handle. */
    ombrix_printf_lit("x\n", 0, 99999, -5);
    ombrix_printf_lit("%d:%s\n", 2, ombrix_v_num(3.9), ombrix_v_str("y"));
    ombrix_printf_lit("%i|%5.1f|\n", 2, ombrix_v_num(-2), ombrix_v_num(2.25));
    /* Not a plan the fast path runs: the general formatter gives the text. */
    ombrix_printf_lit("%x %c\n", 2, ombrix_v_num(255), ombrix_v_num(65));
  } else if (strcmp(c, "lit-same-address") == 0) {
    /* A buffer reused for another literal gets its own plan. */
    char buf[16];
    int h = ombrix_v_num(5);
    for (int i = 0; i < 2; i++) {
      strcpy(buf, "%d\n");
      ombrix_printf_lit(buf, 1, h, 0);
      strcpy(buf, "<%d>\n");
      ombrix_printf_lit(buf, 1, h, 0);
    }
  } else if (strcmp(c, "no-list") == 0) {
    ombrix_print_str("before");
    ombrix_printf_do("%d\n");
    ombrix_print_str("not printed");
  } else if (strcmp(c, "push-no-list") == 0) {
    ombrix_pf_push(ombrix_v_num(1));
    ombrix_print_str("not printed");
  } else if (strcmp(c, "bad-handle") == 0) {
    ombrix_pf_begin();
    ombrix_pf_push(99999);
    ombrix_printf_do("%d\n");
  } else if (strcmp(c, "lit-bad-handle") == 0) {
    ombrix_printf_lit("%d\n", 1, 99999, 0);
  } else if (strcmp(c, "char-bad-handle") == 0) {
    ombrix_printf_char_direct(-1);
  } else if (strcmp(c, "many") == 0) {
    /* The fast path and the general form interleave with print in order. */
    for (int i = 0; i < 30000; i++) {
      int h = ombrix_v_num(i);
      ombrix_printf_lit("%d ", 1, h, 0);
      ombrix_pf_begin();
      ombrix_pf_push(h);
      ombrix_printf_do("%d ");
      ombrix_print_num(i);
      ombrix_v_reset();
    }
  }
}

int main(int argc, char** argv) {
  const char* c = argc > 1 ? argv[1] : "";
  ombrix_rt_init();
  ombrix_init_args(argc > 1 ? argc - 1 : argc, argc > 1 ? argv + 1 : argv);
  ombrix_call_push(8);
  printfCase(c);
  ombrix_call_pop();
  ombrix_rt_shutdown();
  return ombrix_input_exit_code();
}
