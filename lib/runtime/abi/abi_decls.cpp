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
    D(atCore, "void ombrix_print_record(void)"),
    D(atCore, "void ombrix_field_print(int)"),
    D(atCore, "const char* ombrix_ofs(void)"),
    D(atCore, "void ombrix_print_num(double)"),
    D(atCore, "void ombrix_print_str(const char*)"),
    D(atCore, "void ombrix_print_begin(void)"),
    D(atCore, "void ombrix_print_arg(int)"),
    D(atCore, "void ombrix_print_end(void)"),
    D(atCore, "const char* ombrix_concat(const char*, const char*)"),
    D(atCore, "const char* ombrix_strcat_n(const char* const*, int)"),
    D(atCore, "const char* ombrix_num_to_str(double)"),
    L(atCore, "#ifndef OMBRIX_NSTR_T_DEFINED"),
    L(atCore, "#define OMBRIX_NSTR_T_DEFINED"),
    L(atCore, "typedef struct { const char* p; long n; } ombrix_nstr_t;"),
    L(atCore,
      "typedef struct { int kind; long long intValue; double floatValue; int valueHandle; } "
      "ombrix_struct_arg_t;"),
    L(atCore, "#endif"),

    // Scalars: native integers, signals, integer macros, globals, regions, values.
    D(atScalars, "const char* ombrix_int_to_str(long long)"),
    D(atScalars, "long long ombrix_clamp_int(double)"),
    D(atScalars, "long long ombrix_iadd_trap(long long, long long, const char*, int)"),
    D(atScalars, "long long ombrix_iadd_wrap(long long, long long)"),
    D(atScalars, "long long ombrix_isub_trap(long long, long long, const char*, int)"),
    D(atScalars, "long long ombrix_isub_wrap(long long, long long)"),
    D(atScalars, "long long ombrix_imul_trap(long long, long long, const char*, int)"),
    D(atScalars, "long long ombrix_imul_wrap(long long, long long)"),
    D(atScalars, "void ombrix_overflow_trap(const char*, int)"),
    D(atScalars, "long long ombrix_int_normalize(long long, int, int, const char*, int)"),
    D(atScalars, "long long ombrix_int_from_double(double, int, int, const char*, int)"),
    D(atScalars, "long long ombrix_int_from_value(int, int, int, const char*, int)"),
    D(atScalars, "long long ombrix_int_from_field(int, int, int, const char*, int)"),
    DC(atScalars, acSignalRules, "int ombrix_sig_num(const char*)"),
    DC(atScalars, acSignalRules, "void ombrix_sig_install(const char*)"),
    DC(atScalars, acSignalRules, "void ombrix_sig_install_catch_all(void)"),
    DC(atScalars, acSignalRules, "int ombrix_sig_has_pending(void)"),
    DC(atScalars, acSignalRules, "int ombrix_sig_enter(void)"),
    DC(atScalars, acSignalRules, "int ombrix_sig_next(void)"),
    DC(atScalars, acSignalRules, "void ombrix_sig_leave(void)"),
    DC(atScalars, acSignalRules, "void ombrix_sig_bind(int, int, int)"),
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
    D(atArrays, "void ombrix_call_push(int)"),
    D(atArrays, "void ombrix_call_pop(void)"),

    // Collections: assert.
    D(atCollections, "int ombrix_bi_assert_fail(int)"),

    // Paths: freezing.
    D(atPaths, "void ombrix_freeze_value(int)"),
    D(atPaths, "void ombrix_freeze_target(int)"),

    // Text: built-ins, printf, regex, fields, redirections, arguments, specials.
    D(atText, "void ombrix_close_all_outputs(void)"),
    D(atText, "void ombrix_init_args(int, char**)"),
    D(atText, "int ombrix_input_exit_code(void)"),

    // Tasks: closures, capability scopes, hatch, threads, channels, actors.
    L(atTasks, "#define OMBRIX_ARG_ABSENT (-2147483647)"),
    D(atTasks, "void ombrix_cap_push(unsigned int)"),
    D(atTasks, "void ombrix_cap_pop(void)"),
    D(atTasks, "void ombrix_thread_init(int, int)"),
    D(atTasks, "void ombrix_thread_flush_output(void)"),
    D(atTasks, "void ombrix_thread_emit(int)"),
    L(atTasks, ""),

    // Additions: libraries and foreign handles, declared by units that use them.
    D(atAdditions, "double ombrix_lib_have(int, int)"),
    D(atAdditions, "void ombrix_lib_require(const char*, const char*)"),
    D(atAdditions, "void* ombrix_lib_sym(const char*, const char*, const char*)"),
    D(atAdditions, "int ombrix_ffi_new_handle(const char*, void*)"),
    D(atAdditions, "void* ombrix_ffi_resolve_handle(const char*, int)"),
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
