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
    DC(atCore, acStructFinals, "void ombrix_register_struct_final_field(const char*, const char*)"),
    D(atCore, "void ombrix_rt_shutdown(void)"),
    D(atCore, "void ombrix_assert_fail(const char*, int)"),
    D(atCore, "int ombrix_next_record(void)"),
    D(atCore, "void ombrix_next_file(void)"),
    D(atCore, "const char* ombrix_record_str(void)"),
    D(atCore, "double ombrix_record_num(void)"),
    D(atCore, "const char* ombrix_field_str(int)"),
    D(atCore, "double ombrix_field_num(int)"),
    D(atCore, "double ombrix_nf(void)"),
    D(atCore, "double ombrix_nr(void)"),
    D(atCore, "double ombrix_fnr(void)"),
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
    D(atScalars, "double ombrix_coerce_checked(double, const char*, int, const char*)"),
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

    D(atScalars, "void ombrix_g_init(int)"),
    D(atScalars, "double ombrix_g_set_num(int, double)"),
    D(atScalars, "const char* ombrix_g_set_str(int, const char*)"),
    D(atScalars, "int ombrix_g_copy(int, int)"),
    D(atScalars, "double ombrix_g_num(int)"),
    D(atScalars, "const char* ombrix_g_str(int)"),
    D(atScalars, "void ombrix_g_print(int)"),
    D(atScalars, "void ombrix_v_reset(void)"),
    D(atScalars, "void ombrix_a_init(int)"),
    D(atScalars, "const char* ombrix_subsep(void)"),
    D(atScalars, "double ombrix_a_get_num(int, const char*)"),
    D(atScalars, "const char* ombrix_a_get_str(int, const char*)"),
    D(atScalars, "int ombrix_v_arr(int, const char*)"),
    D(atScalars, "void ombrix_a_set(int, const char*, int)"),
    D(atScalars, "double ombrix_a_incr(int, const char*, double)"),
    D(atScalars, "int ombrix_a_in(int, const char*)"),
    D(atScalars, "void ombrix_a_del(int, const char*)"),
    D(atScalars, "int ombrix_region_enter(void)"),
    D(atScalars, "void ombrix_region_own_l(int, int, int)"),
    D(atScalars, "void ombrix_region_own_g(int, int)"),
    D(atScalars, "void ombrix_region_leave(int)"),
    D(atScalars, "void ombrix_region_reset_all(void)"),
    D(atScalars, "int ombrix_v_num(double)"),
    D(atScalars, "int ombrix_v_int(long long)"),
    D(atScalars, "int ombrix_v_str(const char*)"),
    D(atScalars, "int ombrix_v_slot(int)"),
    D(atScalars, "int ombrix_v_field(int)"),
    D(atScalars, "int ombrix_v_cmp(int, int, int)"),
    D(atScalars, "int ombrix_cmp_num_l(double, int, int)"),
    D(atScalars, "int ombrix_cmp_num_g(double, int, int)"),
    D(atScalars, "int ombrix_v_truthy(int)"),

    // Arrays: subscripts, iteration, call frames, locals, conversions.
    D(atArrays, "double ombrix_a_get_num_i(int, long long)"),
    D(atArrays, "double ombrix_a_get_num_f(int, double)"),
    D(atArrays, "double ombrix_a_get_num_k(int, int, int)"),
    D(atArrays, "double ombrix_a_get_num_b(int, int)"),
    D(atArrays, "double ombrix_a_get_num_ii(int, long long, long long)"),
    D(atArrays, "double ombrix_a_get_num_ff(int, double, double)"),
    D(atArrays, "double ombrix_a_get_num_it(int, long long, int)"),
    D(atArrays, "double ombrix_a_get_num_ft(int, double, int)"),
    D(atArrays, "const char* ombrix_a_get_str_i(int, long long)"),
    D(atArrays, "const char* ombrix_a_get_str_f(int, double)"),
    D(atArrays, "const char* ombrix_a_get_str_k(int, int, int)"),
    D(atArrays, "const char* ombrix_a_get_str_b(int, int)"),
    D(atArrays, "const char* ombrix_a_get_str_ii(int, long long, long long)"),
    D(atArrays, "const char* ombrix_a_get_str_ff(int, double, double)"),
    D(atArrays, "const char* ombrix_a_get_str_it(int, long long, int)"),
    D(atArrays, "const char* ombrix_a_get_str_ft(int, double, int)"),
    D(atArrays, "int ombrix_v_arr_i(int, long long)"),
    D(atArrays, "int ombrix_v_arr_f(int, double)"),
    D(atArrays, "int ombrix_v_arr_k(int, int, int)"),
    D(atArrays, "int ombrix_v_arr_b(int, int)"),
    D(atArrays, "int ombrix_v_arr_ii(int, long long, long long)"),
    D(atArrays, "int ombrix_v_arr_ff(int, double, double)"),
    D(atArrays, "int ombrix_v_arr_it(int, long long, int)"),
    D(atArrays, "int ombrix_v_arr_ft(int, double, int)"),
    D(atArrays, "int ombrix_a_in_i(int, long long)"),
    D(atArrays, "int ombrix_a_in_f(int, double)"),
    D(atArrays, "int ombrix_a_in_k(int, int, int)"),
    D(atArrays, "int ombrix_a_in_b(int, int)"),
    D(atArrays, "int ombrix_a_in_ii(int, long long, long long)"),
    D(atArrays, "int ombrix_a_in_ff(int, double, double)"),
    D(atArrays, "int ombrix_a_in_it(int, long long, int)"),
    D(atArrays, "int ombrix_a_in_ft(int, double, int)"),
    D(atArrays, "void ombrix_a_set_i(int, long long, int)"),
    D(atArrays, "void ombrix_a_set_f(int, double, int)"),
    D(atArrays, "void ombrix_a_set_k(int, int, int, int)"),
    D(atArrays, "void ombrix_a_set_b(int, int, int)"),
    D(atArrays, "void ombrix_a_set_ii(int, long long, long long, int)"),
    D(atArrays, "void ombrix_a_set_ff(int, double, double, int)"),
    D(atArrays, "void ombrix_a_set_it(int, long long, int, int)"),
    D(atArrays, "void ombrix_a_set_ft(int, double, int, int)"),
    D(atArrays, "void ombrix_a_set_num_ii(int, long long, long long, double)"),
    D(atArrays, "void ombrix_a_set_num_ff(int, double, double, double)"),
    D(atArrays, "void ombrix_a_set_num_it(int, long long, int, double)"),
    D(atArrays, "void ombrix_a_set_num_ft(int, double, int, double)"),
    D(atArrays, "double ombrix_a_incr_i(int, long long, double)"),
    D(atArrays, "double ombrix_a_incr_f(int, double, double)"),
    D(atArrays, "double ombrix_a_incr_k(int, int, int, double)"),
    D(atArrays, "double ombrix_a_incr_b(int, int, double)"),
    D(atArrays, "double ombrix_a_incr_ii(int, long long, long long, double)"),
    D(atArrays, "double ombrix_a_incr_ff(int, double, double, double)"),
    D(atArrays, "double ombrix_a_incr_it(int, long long, int, double)"),
    D(atArrays, "double ombrix_a_incr_ft(int, double, int, double)"),
    D(atArrays, "void ombrix_a_del_i(int, long long)"),
    D(atArrays, "void ombrix_a_del_f(int, double)"),
    D(atArrays, "void ombrix_a_del_k(int, int, int)"),
    D(atArrays, "void ombrix_a_del_b(int, int)"),
    D(atArrays, "int ombrix_a_in_fk(int, int)"),
    D(atArrays, "double ombrix_a_get_num_fk(int, int)"),
    D(atArrays, "const char* ombrix_a_get_str_fk(int, int)"),
    D(atArrays, "int ombrix_v_arr_fk(int, int)"),
    D(atArrays, "void ombrix_a_set_fk(int, int, int)"),
    D(atArrays, "void ombrix_a_set_num_fk(int, int, double)"),
    D(atArrays, "double ombrix_a_incr_fk(int, int, double)"),
    D(atArrays, "void ombrix_a_del_fk(int, int)"),
    D(atArrays, "void ombrix_a_del_ii(int, long long, long long)"),
    D(atArrays, "void ombrix_a_del_ff(int, double, double)"),
    D(atArrays, "void ombrix_a_del_it(int, long long, int)"),
    D(atArrays, "void ombrix_a_del_ft(int, double, int)"),
    D(atArrays, "void ombrix_a_clear(int)"),
    D(atArrays, "int ombrix_a_iter_start(int)"),
    D(atArrays, "const char* ombrix_a_iter_key(int)"),
    D(atArrays, "const char* ombrix_a_live_next(int, long*)"),
    D(atArrays, "void ombrix_l_set_livekey(int)"),
    D(atArrays, "void ombrix_g_set_livekey(int)"),
    D(atArrays, "void ombrix_l_set_iterkey(int, int)"),
    D(atArrays, "void ombrix_g_set_iterkey(int, int)"),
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
    D(atArrays, "void ombrix_a_set_num_array(int)"),
    // Dense float and integer arrays, the integer-array view between them.
    D(atArrays, "double* ombrix_arr_num_data(int)"),
    D(atArrays, "long ombrix_arr_num_len(int)"),
    D(atArrays, "void ombrix_arr_num_reserve(int, long)"),
    D(atArrays, "unsigned char* ombrix_arr_num_packedset(int)"),
    D(atArrays, "unsigned char* ombrix_arr_num_assignedset(int)"),
    D(atArrays, "double ombrix_arr_get_num_f(int, double)"),
    D(atArrays, "double ombrix_arr_get_num_f_raw(int, double)"),
    D(atArrays, "double ombrix_arr_get_num_i(int, long long)"),
    D(atArrays, "double ombrix_arr_get_num_i_raw(int, long long)"),
    D(atArrays, "double ombrix_arr_set_num_f(int, double, double)"),
    D(atArrays, "double ombrix_arr_set_num_f_raw(int, double, double)"),
    D(atArrays, "double ombrix_arr_set_num_i(int, long long, double)"),
    D(atArrays, "double ombrix_arr_set_num_i_raw(int, long long, double)"),
    D(atArrays, "double ombrix_arr_incr_num_f(int, double, double)"),
    D(atArrays, "double ombrix_arr_incr_num_f_raw(int, double, double)"),
    D(atArrays, "double ombrix_arr_incr_num_i(int, long long, double)"),
    D(atArrays, "double ombrix_arr_incr_num_i_raw(int, long long, double)"),
    D(atArrays, "void ombrix_a_set_int_array(int, int)"),
    D(atArrays, "long long* ombrix_arr_int_data(int)"),
    D(atArrays, "unsigned char* ombrix_arr_int8_data(int)"),
    D(atArrays, "long ombrix_arr_int_len(int)"),
    D(atArrays, "void ombrix_arr_int_reserve(int, long)"),
    D(atArrays, "double ombrix_arr_get_int_f(int, double)"),
    D(atArrays, "double ombrix_arr_get_int_f_raw(int, double)"),
    D(atArrays, "double ombrix_arr_get_int_i(int, long long)"),
    D(atArrays, "double ombrix_arr_get_int_i_raw(int, long long)"),
    D(atArrays, "double ombrix_arr_set_int_f(int, double, double)"),
    D(atArrays, "double ombrix_arr_set_int_f_raw(int, double, double)"),
    D(atArrays, "double ombrix_arr_set_int_i(int, long long, double)"),
    D(atArrays, "double ombrix_arr_set_int_i_raw(int, long long, double)"),
    D(atArrays, "void ombrix_arr_set2_int_i(int, int, long long, double, double)"),
    L(atArrays,
      "#if !defined(OMBRIX_TCC) && !defined(OMBRIX_WASI) && !defined(OMBRIX_WASM_FREESTANDING)"),
    L(atArrays, "#define AWK_IVIEW 1"),
    L(atArrays, "typedef struct { long long len; void* p; } awk_seqhdr_t;"),
    L(atArrays, "typedef struct { long long vlen; long long* vbase; } awk_ivw_t;"),
    L(atArrays, "static const awk_seqhdr_t awk_ireg_none = {0, 0};"),
    L(atArrays, "static const awk_seqhdr_t* awk_ireg = &awk_ireg_none;"),
    L(atArrays, "#define AWK_IV_CAP 200000000LL"),
    L(atArrays, "static inline awk_ivw_t* awk_iview(int s) {"),
    L(atArrays, "  const awk_seqhdr_t* r = awk_ireg;"),
    L(atArrays,
      "  if (__builtin_expect((unsigned long long)(unsigned int)s < (unsigned long long)r->len, "
      "1))"),
    L(atArrays, "    return ((awk_ivw_t* const*)((const char*)r->p + sizeof(long long)))[s];"),
    L(atArrays, "  return (awk_ivw_t*)0;"),
    L(atArrays, "}"),
    L(atArrays,
      "#define AWK_IV_HIT(a, k) (__builtin_expect((a) != 0 && (unsigned long long)(k) < "
      "(unsigned long long)(a)->vlen && (k) < AWK_IV_CAP, 1))"),
    L(atArrays, "static inline double awk_inl_get_int_i(int s, long long k) {"),
    L(atArrays, "  awk_ivw_t* a = awk_iview(s);"),
    L(atArrays, "  if (AWK_IV_HIT(a, k)) return (double)a->vbase[k];"),
    L(atArrays, "  return (ombrix_arr_get_int_i)(s, k);"),
    L(atArrays, "}"),
    L(atArrays, "static inline double awk_inl_get_int_i_raw(int s, long long k) {"),
    L(atArrays, "  awk_ivw_t* a = awk_iview(s);"),
    L(atArrays, "  if (AWK_IV_HIT(a, k)) return (double)a->vbase[k];"),
    L(atArrays, "  return (ombrix_arr_get_int_i_raw)(s, k);"),
    L(atArrays, "}"),
    L(atArrays, "static inline double awk_inl_set_int_i(int s, long long k, double v) {"),
    L(atArrays, "  awk_ivw_t* a = awk_iview(s);"),
    L(atArrays, "  if (AWK_IV_HIT(a, k)) { a->vbase[k] = OMBRIX_D2I(v); return v; }"),
    L(atArrays, "  return (ombrix_arr_set_int_i)(s, k, v);"),
    L(atArrays, "}"),
    L(atArrays, "static inline double awk_inl_set_int_i_raw(int s, long long k, double v) {"),
    L(atArrays, "  awk_ivw_t* a = awk_iview(s);"),
    L(atArrays, "  if (AWK_IV_HIT(a, k)) { a->vbase[k] = OMBRIX_D2I(v); return v; }"),
    L(atArrays, "  return (ombrix_arr_set_int_i_raw)(s, k, v);"),
    L(atArrays, "}"),
    L(atArrays,
      "static inline void awk_inl_set2_int_i(int sa, int sb, long long k, double va, double vb) "
      "{"),
    L(atArrays, "  awk_ivw_t* a = awk_iview(sa);"),
    L(atArrays, "  awk_ivw_t* b = awk_iview(sb);"),
    L(atArrays,
      "  if (AWK_IV_HIT(a, k) && AWK_IV_HIT(b, k)) { a->vbase[k] = OMBRIX_D2I(va); b->vbase[k] = "
      "OMBRIX_D2I(vb); return; }"),
    L(atArrays, "  (ombrix_arr_set2_int_i)(sa, sb, k, va, vb);"),
    L(atArrays, "}"),
    L(atArrays, "#define ombrix_arr_get_int_i(s, k) awk_inl_get_int_i((s), (k))"),
    L(atArrays, "#define ombrix_arr_get_int_i_raw(s, k) awk_inl_get_int_i_raw((s), (k))"),
    L(atArrays, "#define ombrix_arr_set_int_i(s, k, v) awk_inl_set_int_i((s), (k), (v))"),
    L(atArrays, "#define ombrix_arr_set_int_i_raw(s, k, v) awk_inl_set_int_i_raw((s), (k), (v))"),
    L(atArrays,
      "#define ombrix_arr_set2_int_i(sa, sb, k, va, vb) awk_inl_set2_int_i((sa), (sb), (k), "
      "(va), (vb))"),
    D(atArrays, "void* ombrix_int_registry(void)"),
    L(atArrays, "#endif"),
    D(atArrays, "double ombrix_arr_incr_int_f(int, double, double)"),
    D(atArrays, "double ombrix_arr_incr_int_f_raw(int, double, double)"),
    D(atArrays, "double ombrix_arr_incr_int_i(int, long long, double)"),
    D(atArrays, "double ombrix_arr_incr_int_i_raw(int, long long, double)"),

    D(atArrays, "void ombrix_g_set_field(int, int)"),
    D(atArrays, "void ombrix_l_set_field(int, int)"),
    D(atArrays, "void ombrix_arg_set(int, int)"),
    D(atArrays, "void ombrix_arg_set_capture(int, int)"),
    D(atArrays, "int ombrix_ref_global(int)"),
    D(atArrays, "int ombrix_ref_local(int)"),
    D(atArrays, "void ombrix_arg_set_ref(int, int)"),
    D(atArrays, "void ombrix_arg_set_alias(int, int)"),
    D(atArrays, "void ombrix_ref_writeback(int, int)"),
    D(atArrays, "int ombrix_alloc_temp_arr(void)"),
    D(atArrays, "int ombrix_alloc_temp_num_arr(void)"),
    D(atArrays, "int ombrix_alloc_temp_int_arr(int)"),
    D(atArrays, "void ombrix_ret_set(int)"),
    D(atArrays, "void ombrix_ret_set_local(int)"),
    D(atArrays, "void ombrix_call_pop(void)"),
    D(atArrays, "int ombrix_v_ret(void)"),
    D(atArrays, "int ombrix_v_uninit(void)"),
    D(atArrays, "double ombrix_l_num(int)"),
    D(atArrays, "const char* ombrix_l_str(int)"),
    D(atArrays, "double ombrix_l_set_num(int, double)"),
    D(atArrays, "const char* ombrix_l_set_str(int, const char*)"),
    D(atArrays, "void ombrix_l_copy(int, int)"),
    D(atArrays, "double ombrix_l_set_coerced(int, double, const char*)"),

    // OS: the system services' stragglers.
    D(atOs, "double ombrix_l_incr(int, double)"),

    // Structs: value handles, structs, reflection, collections.
    D(atStructs, "void ombrix_l_print(int)"),
    D(atStructs, "int ombrix_v_local(int)"),
    D(atStructs, "double ombrix_vh_num(int)"),
    D(atStructs, "long long ombrix_vh_int(int)"),
    D(atStructs, "const char* ombrix_vh_str(int)"),
    D(atStructs, "void ombrix_vh_print(int)"),
    D(atStructs, "const char* ombrix_vh_ostr(int)"),
    D(atStructs, "void ombrix_g_set_vh(int, int)"),
    D(atStructs, "void ombrix_struct_def(const char*, const char*)"),
    D(atStructs, "void ombrix_struct_field_types(const char*, const char*)"),
    D(atStructs, "int ombrix_struct_construct_native(const char*, ombrix_struct_arg_t*, int)"),
    D(atStructs, "int ombrix_struct_get(int, const char*)"),
    D(atStructs, "int ombrix_struct_get_ordinal(int, const char*, int)"),
    D(atStructs, "long long ombrix_struct_get_int_ordinal(int, const char*, int)"),
    D(atStructs, "double ombrix_struct_get_float_ordinal(int, const char*, int)"),
    D(atStructs, "const char* ombrix_struct_get_string_ordinal(int, const char*, int)"),
    D(atStructs, "int ombrix_bi_make_struct(int, int, int)"),
    D(atStructs, "int ombrix_bi_enum_info(int)"),
    D(atStructs, "int ombrix_bi_make_enum(int, int, int)"),
    D(atStructs, "int ombrix_bi_collection_info(int)"),
    D(atStructs, "int ombrix_bi_make_collection(int, int, int, int, int, int, int)"),
    D(atStructs, "int ombrix_bi_type_name(int)"),
    D(atStructs, "int ombrix_bi_type_name_local(int)"),
    D(atStructs, "int ombrix_struct_op(int, const char*, const char*, int)"),
    D(atStructs, "int ombrix_struct_op_ordinal(int, const char*, int, const char*, int)"),
    D(atStructs, "int ombrix_struct_incr(int, const char*, const char*)"),
    D(atStructs, "int ombrix_coll_list(int*, int)"),
    D(atStructs, "int ombrix_coll_list_int(long long*, int, const char*, const char*)"),
    D(atStructs, "int ombrix_coll_list_float(double*, int, const char*, const char*)"),
    D(atStructs,
      "int ombrix_coll_dict_str_int(const char**, long long*, int, const char*, const char*)"),
    D(atStructs,
      "int ombrix_coll_dict_str_float(const char**, double*, int, const char*, const char*)"),
    D(atStructs,
      "int ombrix_coll_dict_int_int(long long*, long long*, int, const char*, const char*)"),
    D(atStructs,
      "int ombrix_coll_dict_int_float(long long*, double*, int, const char*, const char*)"),
    D(atStructs, "int ombrix_value_list(int*, int)"),
    D(atStructs, "int ombrix_coll_set(int*, int)"),
    D(atStructs, "int ombrix_coll_queue(int*, int)"),
    D(atStructs, "int ombrix_coll_deque(int*, int)"),
    D(atStructs, "int ombrix_coll_dict(int*, int*, int)"),
    D(atStructs, "int ombrix_value_dict(int*, int*, int)"),
    D(atStructs, "int ombrix_tag_collection(int, const char*, const char*, const char*)"),

    // Collections: built-ins, JSON, string scans.
    D(atCollections, "double ombrix_bi_length(int)"),
    D(atCollections, "double ombrix_bi_is_empty(int)"),
    D(atCollections, "int ombrix_bi_keys(int)"),
    D(atCollections, "int ombrix_bi_values(int)"),
    D(atCollections, "int ombrix_bi_items(int)"),
    D(atCollections, "int ombrix_bi_clone(int)"),
    D(atCollections, "int ombrix_bi_intent_copy(int)"),
    D(atCollections, "double ombrix_bi_contains(int, int)"),
    D(atCollections, "double ombrix_bi_index_of(int, int)"),
    D(atCollections, "int ombrix_bi_sort(int)"),
    D(atCollections, "int ombrix_bi_reverse(int)"),
    D(atCollections, "int ombrix_bi_merge(int, int)"),
    D(atCollections, "int ombrix_bi_extend(int, int)"),
    D(atCollections, "int ombrix_bi_slice(int, int, int)"),
    D(atCollections, "int ombrix_bi_union(int, int)"),
    D(atCollections, "int ombrix_bi_intersection(int, int)"),
    D(atCollections, "int ombrix_bi_difference(int, int)"),
    D(atCollections, "double ombrix_bi_is_subset(int, int)"),
    D(atCollections, "int ombrix_bi_enqueue(int, int)"),
    D(atCollections, "int ombrix_bi_dequeue(int)"),
    D(atCollections, "int ombrix_bi_peek_front(int)"),
    D(atCollections, "int ombrix_bi_push_front(int, int)"),
    D(atCollections, "int ombrix_bi_pop_front(int)"),
    D(atCollections, "int ombrix_bi_peek_back(int)"),
    D(atCollections, "int ombrix_bi_pop_back(int)"),
    D(atCollections, "int ombrix_bi_json_stringify(int)"),
    D(atCollections, "int ombrix_bi_json_parse(int)"),
    D(atCollections, "int ombrix_bi_json_native_parse(int, int, int, int, int)"),
    D(atCollections, "int ombrix_bi_json_native_stringify(int)"),
    D(atCollections, "double ombrix_bi_str_scan_class(int, int, int)"),
    D(atCollections, "double ombrix_bi_str_index_from(int, int, int)"),
    D(atCollections, "double ombrix_bi_str_prefix_at(int, int, int)"),
    D(atCollections, "double ombrix_g_str_index_from(int, int, double)"),
    D(atCollections, "double ombrix_l_str_index_from(int, int, double)"),
    D(atCollections, "double ombrix_g_str_prefix_at(int, int, double)"),
    D(atCollections, "double ombrix_l_str_prefix_at(int, int, double)"),
    D(atCollections, "double ombrix_bi_str_starts_with(int, int)"),
    D(atCollections, "double ombrix_bi_str_ends_with(int, int)"),
    D(atCollections, "double ombrix_g_str_starts_with(int, int)"),
    D(atCollections, "double ombrix_l_str_starts_with(int, int)"),
    D(atCollections, "double ombrix_g_str_ends_with(int, int)"),
    D(atCollections, "double ombrix_l_str_ends_with(int, int)"),

    // Collections: assert.
    D(atCollections, "int ombrix_bi_assert_fail(int)"),

    // Paths: struct fields, nested paths, typed collections, freezing, lengths.
    D(atPaths, "void ombrix_freeze_value(int)"),
    D(atPaths, "void ombrix_freeze_target(int)"),
    // Paths: struct fields, nested paths, typed collections, lengths.
    D(atPaths, "int ombrix_bi_fields(int)"),
    D(atPaths, "int ombrix_bi_struct_type(int)"),
    D(atPaths, "int ombrix_bi_get_field(int, int)"),
    D(atPaths, "int ombrix_bi_set_field(int, int, int)"),
    D(atPaths, "int ombrix_bi_get_path(int, int*, int)"),
    D(atPaths, "int ombrix_bi_get_path1(int, int)"),
    D(atPaths, "int ombrix_path1_get_num(int, double)"),
    D(atPaths, "int ombrix_path1_get_str(int, const char*)"),
    D(atPaths, "double ombrix_path1_num(int, int)"),
    D(atPaths, "int ombrix_path1_set_num(int, double, double)"),
    D(atPaths, "int ombrix_path1_push_num(int, double)"),
    D(atPaths, "double ombrix_bi_dict_i_num(int, double)"),
    D(atPaths, "double ombrix_bi_dict_s_num(int, const char*)"),
    D(atPaths, "int ombrix_bi_dict_i_str(int, double)"),
    D(atPaths, "int ombrix_bi_dict_s_str(int, const char*)"),
    D(atPaths, "int ombrix_bi_dict_i_set_num(int, double, double)"),
    D(atPaths, "int ombrix_bi_dict_s_set_num(int, const char*, double)"),
    D(atPaths, "int ombrix_bi_dict_i_set_str(int, double, int)"),
    D(atPaths, "int ombrix_bi_dict_s_set_str(int, const char*, int)"),
    D(atPaths, "long long ombrix_list_len(int)"),
    D(atPaths, "void ombrix_list_int_push(int, long long)"),
    D(atPaths, "long long ombrix_list_int_get(int, long long)"),
    D(atPaths, "void ombrix_list_int_set(int, long long, long long)"),
    D(atPaths, "void ombrix_list_float_push(int, double)"),
    D(atPaths, "double ombrix_list_float_get(int, long long)"),
    D(atPaths, "void ombrix_list_float_set(int, long long, double)"),
    D(atPaths, "void ombrix_dict_str_int_set(int, const char*, long long)"),
    D(atPaths, "long long ombrix_dict_str_int_get(int, const char*)"),
    D(atPaths, "void ombrix_dict_int_int_set(int, long long, long long)"),
    D(atPaths, "long long ombrix_dict_int_int_get(int, long long)"),
    D(atPaths, "void ombrix_dict_str_float_set(int, const char*, double)"),
    D(atPaths, "double ombrix_dict_str_float_get(int, const char*)"),
    D(atPaths, "void ombrix_dict_int_float_set(int, long long, double)"),
    D(atPaths, "double ombrix_dict_int_float_get(int, long long)"),
    D(atPaths, "int ombrix_dict_iter_start(int)"),
    D(atPaths, "long long ombrix_dict_iter_len(int)"),
    D(atPaths, "long long ombrix_dict_iter_int_key(int, long long)"),
    D(atPaths, "ombrix_nstr_t ombrix_dict_iter_str_key(int, long long)"),
    D(atPaths, "long long ombrix_dict_iter_int_val(int, long long)"),
    D(atPaths, "double ombrix_dict_iter_float_val(int, long long)"),
    D(atPaths, "void ombrix_dict_iter_end(int)"),
    D(atPaths, "double ombrix_bi_dict_i_compound_num(int, double, double, int)"),
    D(atPaths, "double ombrix_bi_dict_s_compound_num(int, const char*, double, int)"),
    D(atPaths, "double ombrix_bi_dict_i_step_num(int, double, double, int)"),
    D(atPaths, "double ombrix_bi_dict_s_step_num(int, const char*, double, int)"),
    D(atPaths, "int ombrix_bi_set_path(int, int*, int, int)"),
    D(atPaths, "int ombrix_bi_set_path1(int, int, int)"),
    D(atPaths, "int ombrix_path1_set_num_vh(int, double, int)"),
    D(atPaths, "int ombrix_path1_set_str(int, const char*, int)"),
    D(atPaths, "int ombrix_bi_intent_set_path(int, int*, int, int)"),
    D(atPaths, "double ombrix_bi_exists_path(int, int*, int)"),
    D(atPaths, "double ombrix_path1_exists_num(int, double)"),
    D(atPaths, "double ombrix_path1_exists_str(int, const char*)"),
    D(atPaths, "double ombrix_bi_exists_path1(int, int)"),
    D(atPaths, "int ombrix_bi_delete_path(int, int*, int)"),
    D(atPaths, "int ombrix_bi_delete_path1(int, int)"),
    D(atPaths, "int ombrix_path1_delete_num(int, double)"),
    D(atPaths, "int ombrix_path1_delete_str(int, const char*)"),
    D(atPaths, "int ombrix_bi_value_push(int, int)"),
    D(atPaths, "int ombrix_bi_value_set_path(int, int*, int, int)"),
    D(atPaths, "int ombrix_tag_collection_native(int, const char*, const char*, const char*)"),
    D(atPaths, "double ombrix_bi_value_cow_copies(void)"),
    D(atPaths, "int ombrix_bi_value_cow_reset(void)"),
    D(atPaths, "double ombrix_bi_length_str(const char*)"),
    D(atPaths, "double ombrix_bi_length_arr(int)"),

    // Text: built-ins, printf, regex, fields, redirections, arguments, specials.
    D(atText, "void ombrix_close_all_outputs(void)"),
    D(atText, "double ombrix_getline_main(int, int)"),
    D(atText, "double ombrix_getline_file(const char*, int, int)"),
    D(atText, "double ombrix_getline_cmd(const char*, int, int)"),
    D(atText, "double ombrix_getval_main(int, int, double, int)"),
    D(atText, "double ombrix_getval_file(const char*, int, int, double, int)"),
    D(atText, "double ombrix_getval_cmd(const char*, int, int, double, int)"),
    D(atText, "void ombrix_init_args(int, char**)"),
    D(atText, "int ombrix_input_exit_code(void)"),
    D(atText, "void ombrix_input_exit_clear(void)"),
    D(atText, "void ombrix_g_reg_name(int, const char*)"),
    D(atText, "void ombrix_cli_assign(const char*, const char*)"),
    D(atText, "double ombrix_argc(void)"),
    D(atText, "void ombrix_set_argc(double)"),
    D(atText, "const char* ombrix_filename(void)"),
    D(atText, "const char* ombrix_argv_get(const char*)"),
    D(atText, "double ombrix_argv_get_num(const char*)"),
    D(atText, "int ombrix_v_argv(const char*)"),
    D(atText, "void ombrix_argv_set(const char*, int)"),
    D(atText, "void ombrix_argv_set_str(const char*, const char*)"),
    D(atText, "void ombrix_argv_set_num(const char*, double)"),
    D(atText, "double ombrix_argv_incr(const char*, double)"),
    D(atText, "int ombrix_argv_in(const char*)"),
    D(atText, "void ombrix_argv_del(const char*)"),
    D(atText, "double ombrix_argv_length(void)"),
    D(atText, "void ombrix_environ_init(void)"),
    D(atText, "const char* ombrix_environ_get(const char*)"),
    D(atText, "double ombrix_environ_get_num(const char*)"),
    D(atText, "int ombrix_v_environ(const char*)"),
    D(atText, "void ombrix_environ_set(const char*, int)"),
    D(atText, "int ombrix_environ_in(const char*)"),
    D(atText, "void ombrix_environ_del(const char*)"),
    D(atText, "double ombrix_environ_length(void)"),
    D(atText, "int ombrix_argv_iter_start(void)"),
    D(atText, "int ombrix_environ_iter_start(void)"),
    D(atText, "void ombrix_set_fs(const char*)"),
    D(atText, "void ombrix_set_strict_paragraph_newline_split(int)"),
    D(atText, "void ombrix_set_strict_single_char_rs(int)"),
    D(atText, "void ombrix_set_raw_args(int)"),
    D(atText, "void ombrix_set_ofs(const char*)"),
    D(atText, "void ombrix_set_ors(const char*)"),
    D(atText, "void ombrix_set_rs(const char*)"),
    D(atText, "void ombrix_set_subsep(const char*)"),
    D(atText, "void ombrix_set_convfmt(const char*)"),
    D(atText, "void ombrix_set_ofmt(const char*)"),
    D(atText, "const char* ombrix_get_fs(void)"),
    D(atText, "const char* ombrix_get_ofs(void)"),
    D(atText, "const char* ombrix_get_ors(void)"),
    D(atText, "const char* ombrix_get_rs(void)"),
    D(atText, "const char* ombrix_get_subsep(void)"),
    D(atText, "const char* ombrix_get_convfmt(void)"),
    D(atText, "const char* ombrix_get_ofmt(void)"),

    // Length: the lengths the driver declares itself.
    D(atLength, "double ombrix_bi_length_rec(void)"),
    D(atLength, "double ombrix_g_length(int)"),
    D(atLength, "double ombrix_l_length(int)"),

    // Tasks: closures, capability scopes, hatch, threads, channels, actors.
    L(atTasks, "#define OMBRIX_ARG_ABSENT (-2147483647)"),
    D(atTasks, "void ombrix_cap_push(unsigned int)"),
    D(atTasks, "void ombrix_cap_pop(void)"),
    D(atTasks, "int ombrix_is_struct(int)"),
    D(atTasks, "void ombrix_thread_init(int, int)"),
    D(atTasks, "void ombrix_thread_flush_output(void)"),
    D(atTasks, "void ombrix_thread_emit(int)"),
    L(atTasks, ""),

    // Additions: functions the runs do not list.
    D(atAdditions, "void ombrix_a_iter_end(void)"),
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
