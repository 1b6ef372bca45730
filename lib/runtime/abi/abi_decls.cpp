// The C ABI's declaration table. A row's run and place follow the blocks
// emitted units carry; rows for functions the runtime does not define yet
// join when their functions do, so the header never promises a missing one.
#include "runtime/abi/abi_decls.hpp"

namespace ombrix {

namespace {

#define D(tpl, text) \
  AbiRow { tpl, acAlways, arkDecl, text }
#define DC(tpl, cond, text) \
  AbiRow { tpl, cond, arkDecl, text }
#define L(tpl, text) \
  AbiRow { tpl, acAlways, arkLine, text }
#define LC(tpl, cond, text) \
  AbiRow { tpl, cond, arkLine, text }

const std::vector<AbiRow> kRows = {
    // Core: start and end, records and fields, print, concatenation, native strings.
    D(atCore, "void ombrix_rt_init(void)"),
    D(atCore, "void ombrix_rt_shutdown(void)"),
    D(atCore, "void ombrix_assert_fail(const char*, int)"),
    L(atCore, "#ifndef OMBRIX_NSTR_T_DEFINED"),
    L(atCore, "#define OMBRIX_NSTR_T_DEFINED"),
    L(atCore, "typedef struct { const char* p; long n; } ombrix_nstr_t;"),
    L(atCore,
      "typedef struct { int kind; long long intValue; double floatValue; int valueHandle; } "
      "ombrix_struct_arg_t;"),
    L(atCore, "#endif"),
    D(atCore, "ombrix_nstr_t ombrix_nstr_empty(void)"),
    D(atCore, "ombrix_nstr_t ombrix_nstr_lit(const char*, long)"),
    D(atCore, "ombrix_nstr_t ombrix_nstr_of_cstr(const char*)"),
    D(atCore, "ombrix_nstr_t ombrix_nstr_of_vh(int)"),
    D(atCore, "ombrix_nstr_t ombrix_nstr_of_arr_i(int, long long)"),
    D(atCore, "ombrix_nstr_t ombrix_nstr_cat(ombrix_nstr_t, ombrix_nstr_t)"),
    D(atCore, "ombrix_nstr_t ombrix_nstr_catn(const ombrix_nstr_t*, int)"),
    D(atCore, "double ombrix_nstr_len(ombrix_nstr_t)"),
    D(atCore, "int ombrix_nstr_box(ombrix_nstr_t)"),
    D(atCore, "const char* ombrix_nstr_cstr(ombrix_nstr_t)"),
    D(atCore, "ombrix_nstr_t ombrix_l_set_nstr(int, ombrix_nstr_t)"),
    D(atCore, "void ombrix_str_concat_assign(int, ombrix_nstr_t)"),
    D(atCore, "void ombrix_str_concat_assign_g(int, ombrix_nstr_t)"),
    D(atCore, "int ombrix_v_nstr(ombrix_nstr_t)"),
    D(atCore, "void ombrix_g_append_nstr(int, ombrix_nstr_t)"),
    D(atCore, "void ombrix_l_append_nstr(int, ombrix_nstr_t)"),
    D(atCore, "void ombrix_a_append_nstr(int, const char*, ombrix_nstr_t)"),
    D(atCore, "double ombrix_bi_index_nstr(ombrix_nstr_t, ombrix_nstr_t)"),
    D(atCore, "double ombrix_g_index_nstr(int, ombrix_nstr_t)"),
    D(atCore, "double ombrix_l_index_nstr(int, ombrix_nstr_t)"),
    D(atCore, "ombrix_nstr_t ombrix_bi_substr_nstr2(ombrix_nstr_t, double)"),
    D(atCore, "ombrix_nstr_t ombrix_bi_substr_nstr3(ombrix_nstr_t, double, double)"),
    D(atCore, "ombrix_nstr_t ombrix_g_substr_nstr2(int, double)"),
    D(atCore, "ombrix_nstr_t ombrix_g_substr_nstr3(int, double, double)"),
    D(atCore, "ombrix_nstr_t ombrix_l_substr_nstr2(int, double)"),
    D(atCore, "ombrix_nstr_t ombrix_l_substr_nstr3(int, double, double)"),
    D(atCore, "void ombrix_print_substr_g2(int, double)"),
    D(atCore, "void ombrix_print_substr_g3(int, double, double)"),
    D(atCore, "void ombrix_print_substr_l2(int, double)"),
    D(atCore, "void ombrix_print_substr_l3(int, double, double)"),
    D(atCore, "void ombrix_print_substr_ns2(ombrix_nstr_t, double)"),
    D(atCore, "void ombrix_print_substr_ns3(ombrix_nstr_t, double, double)"),
    D(atCore, "double ombrix_a_incr_substr_g(int, int, double, double, int, double)"),
    D(atCore, "double ombrix_a_incr_substr_l(int, int, double, double, int, double)"),
    D(atCore, "double ombrix_a_incr_substr_bi(int, ombrix_nstr_t, double, double, int, double)"),
    D(atCore, "int ombrix_g_byte_at(int, double)"),
    D(atCore, "int ombrix_l_byte_at(int, double)"),
    D(atCore, "int ombrix_bi_byte_at(ombrix_nstr_t, double)"),
    D(atCore, "double ombrix_index_byte_in_lit(const char*, long, int)"),
    D(atCore, "void ombrix_g_str_concat_assign(int, ombrix_nstr_t)"),
    D(atCore, "void ombrix_l_str_concat_assign(int, ombrix_nstr_t)"),

    // Scalars: native integers, signals, integer macros, globals, regions, values.
    LC(atScalars, acSignalRulesEmitOnly, "static void awk_check_signals(void);"),
    LC(atScalars, acSignalRulesEmitOnly,
       "#define OMBRIX_SIG_POLL() do { if (ombrix_sig_has_pending()) awk_check_signals(); } while "
       "(0)"),
    L(atScalars, "#ifdef OMBRIX_TCC"),
    L(atScalars, "#define OMBRIX_C_ADD_TRAP(a,b,f,l) ombrix_iadd_trap((a),(b),(f),(l))"),
    L(atScalars, "#define OMBRIX_C_SUB_TRAP(a,b,f,l) ombrix_isub_trap((a),(b),(f),(l))"),
    L(atScalars, "#define OMBRIX_C_MUL_TRAP(a,b,f,l) ombrix_imul_trap((a),(b),(f),(l))"),
    L(atScalars, "#else"),
    L(atScalars,
      "#define OMBRIX_C_ADD_TRAP(a,b,f,l) ({ long long _v; if "
      "(__builtin_add_overflow((a),(b),&_v)) "
      "ombrix_overflow_trap((f),(l)); _v; })"),
    L(atScalars,
      "#define OMBRIX_C_SUB_TRAP(a,b,f,l) ({ long long _v; if "
      "(__builtin_sub_overflow((a),(b),&_v)) "
      "ombrix_overflow_trap((f),(l)); _v; })"),
    L(atScalars,
      "#define OMBRIX_C_MUL_TRAP(a,b,f,l) ({ long long _v; if "
      "(__builtin_mul_overflow((a),(b),&_v)) "
      "ombrix_overflow_trap((f),(l)); _v; })"),
    L(atScalars, "#endif"),
    L(atScalars,
      "#define OMBRIX_D2I(x) ({ double _ombrix_d2i = (x); (_ombrix_d2i == _ombrix_d2i && "
      "_ombrix_d2i < 9223372036854775808.0 && _ombrix_d2i > -9223372036854775808.0) ? (long "
      "long)_ombrix_d2i : ombrix_clamp_int(_ombrix_d2i); })"),

    D(atScalars, "void ombrix_v_reset(void)"),

    // Arrays: subscripts, iteration, call frames, locals, conversions.
    D(atArrays, "int ombrix_v_arr_n(int, ombrix_nstr_t)"),
    D(atArrays, "void ombrix_a_set_n(int, ombrix_nstr_t, int)"),
    D(atArrays, "int ombrix_a_in_n(int, ombrix_nstr_t)"),
    D(atArrays, "double ombrix_a_incr_n(int, ombrix_nstr_t, double)"),
    D(atArrays, "double ombrix_a_get_num_n(int, ombrix_nstr_t)"),
    D(atArrays, "const char* ombrix_a_get_str_n(int, ombrix_nstr_t)"),
    D(atArrays, "void ombrix_a_del_n(int, ombrix_nstr_t)"),
    D(atArrays, "ombrix_nstr_t ombrix_a_iter_key_nstr(int)"),
    D(atArrays, "ombrix_nstr_t ombrix_a_live_next_nstr(int, long*)"),
    D(atArrays, "void ombrix_g_set_nstr(int, ombrix_nstr_t)"),
    D(atArrays, "void ombrix_call_push(int)"),
    D(atArrays, "void ombrix_call_pop(void)"),

    // Text: built-ins, printf, regex, fields, redirections, arguments, specials.
    D(atText, "void ombrix_close_all_outputs(void)"),
    D(atText, "void ombrix_init_args(int, char**)"),
    D(atText, "int ombrix_input_exit_code(void)"),

    // Tasks: closures, capability scopes, hatch, threads, channels, actors.
    L(atTasks, "#define OMBRIX_ARG_ABSENT (-2147483647)"),
    D(atTasks, "void ombrix_cap_push(unsigned int)"),
    D(atTasks, "void ombrix_cap_pop(void)"),
    D(atTasks, "void ombrix_thread_init(int, int)"),
    L(atTasks, ""),
};

#undef D
#undef DC
#undef L
#undef LC

bool rowWanted(const AbiRow& r, const AbiBlockInputs& in) {
  switch (r.cond) {
    case acAlways:
      return true;
    case acStructFinals:
      return in.hasStructFinals;
    case acSignalRules:
    case acSignalRulesEmitOnly:
      return in.hasSignalRules;
    case acThreadHatch:
    case acThreadHatchEmitOnly:
      return in.hasThreadHatch;
  }
  return false;
}

void appendRow(std::string& out, const AbiRow& r) {
  if (r.kind == arkDecl) {
    out += "extern ";
    out += r.text;
    out += ";\n";
  } else {
    out += r.text;
    out += '\n';
  }
}

}  // namespace

const std::vector<AbiRow>& abiRows() { return kRows; }

std::string_view abiRowName(const AbiRow& r) {
  std::string_view t(r.text);
  size_t open = t.find('(');
  if (r.kind != arkDecl || open == std::string_view::npos) return {};
  size_t start = t.rfind(' ', open);
  start = start == std::string_view::npos ? 0 : start + 1;
  if (start < open && t[start] == '*') ++start;
  return t.substr(start, open - start);
}

std::string renderAbiTemplate(AbiTemplate t, const AbiBlockInputs& in) {
  std::string out;
  for (const AbiRow& r : kRows)
    if (r.tpl == t && rowWanted(r, in)) appendRow(out, r);
  return out;
}

std::string renderAbiHeader() {
  std::string out =
      "/* ombrix_rt.h: the C ABI of libombrix_rt, the runtime that compiled\n"
      "   programs link. Rendered from the runtime's declaration table (the\n"
      "   abi_header test renders it again); do not edit by hand. */\n"
      "#ifndef OMBRIX_RT_H\n"
      "#define OMBRIX_RT_H\n"
      "#ifdef __cplusplus\n"
      "extern \"C\" {\n"
      "#endif\n";
  for (const AbiRow& r : kRows) {
    if (r.cond == acSignalRulesEmitOnly || r.cond == acThreadHatchEmitOnly) continue;
    // The block's closing empty line belongs to emitted units only.
    if (r.kind == arkLine && r.text[0] == '\0') continue;
    appendRow(out, r);
  }
  out +=
      "#ifdef __cplusplus\n"
      "}\n"
      "#endif\n"
      "#endif\n";
  return out;
}

}  // namespace ombrix
