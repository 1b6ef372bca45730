/* ombrix_rt.h: the C ABI of libombrix_rt, the runtime that compiled
   programs link. Rendered from the runtime's declaration table (the
   abi_header test renders it again); do not edit by hand. */
#ifndef OMBRIX_RT_H
#define OMBRIX_RT_H
#ifdef __cplusplus
extern "C" {
#endif
extern void ombrix_rt_init(void);
extern void ombrix_rt_shutdown(void);
extern void ombrix_assert_fail(const char*, int);
extern int ombrix_next_record(void);
extern void ombrix_next_file(void);
extern const char* ombrix_record_str(void);
extern double ombrix_record_num(void);
extern const char* ombrix_field_str(int);
extern double ombrix_field_num(int);
extern double ombrix_nf(void);
extern double ombrix_nr(void);
extern double ombrix_fnr(void);
extern void ombrix_print_record(void);
extern void ombrix_field_print(int);
extern const char* ombrix_ofs(void);
extern void ombrix_print_num(double);
extern void ombrix_print_str(const char*);
extern void ombrix_print_begin(void);
extern void ombrix_print_arg(int);
extern void ombrix_print_end(void);
extern const char* ombrix_concat(const char*, const char*);
extern const char* ombrix_strcat_n(const char* const*, int);
extern const char* ombrix_num_to_str(double);
#ifndef OMBRIX_NSTR_T_DEFINED
#define OMBRIX_NSTR_T_DEFINED
typedef struct { const char* p; long n; } ombrix_nstr_t;
typedef struct { int kind; long long intValue; double floatValue; int valueHandle; } ombrix_struct_arg_t;
#endif
extern ombrix_nstr_t ombrix_nstr_empty(void);
extern ombrix_nstr_t ombrix_nstr_lit(const char*, long);
extern ombrix_nstr_t ombrix_nstr_of_cstr(const char*);
extern ombrix_nstr_t ombrix_nstr_of_vh(int);
extern ombrix_nstr_t ombrix_nstr_of_arr_i(int, long long);
extern ombrix_nstr_t ombrix_nstr_cat(ombrix_nstr_t, ombrix_nstr_t);
extern ombrix_nstr_t ombrix_nstr_catn(const ombrix_nstr_t*, int);
extern double ombrix_nstr_len(ombrix_nstr_t);
extern int ombrix_nstr_box(ombrix_nstr_t);
extern const char* ombrix_nstr_cstr(ombrix_nstr_t);
extern ombrix_nstr_t ombrix_l_set_nstr(int, ombrix_nstr_t);
extern void ombrix_str_concat_assign(int, ombrix_nstr_t);
extern void ombrix_str_concat_assign_g(int, ombrix_nstr_t);
extern int ombrix_v_nstr(ombrix_nstr_t);
extern void ombrix_g_append_nstr(int, ombrix_nstr_t);
extern void ombrix_l_append_nstr(int, ombrix_nstr_t);
extern void ombrix_a_append_nstr(int, const char*, ombrix_nstr_t);
extern double ombrix_bi_index_nstr(ombrix_nstr_t, ombrix_nstr_t);
extern double ombrix_g_index_nstr(int, ombrix_nstr_t);
extern double ombrix_l_index_nstr(int, ombrix_nstr_t);
extern ombrix_nstr_t ombrix_bi_substr_nstr2(ombrix_nstr_t, double);
extern ombrix_nstr_t ombrix_bi_substr_nstr3(ombrix_nstr_t, double, double);
extern ombrix_nstr_t ombrix_g_substr_nstr2(int, double);
extern ombrix_nstr_t ombrix_g_substr_nstr3(int, double, double);
extern ombrix_nstr_t ombrix_l_substr_nstr2(int, double);
extern ombrix_nstr_t ombrix_l_substr_nstr3(int, double, double);
extern void ombrix_print_substr_g2(int, double);
extern void ombrix_print_substr_g3(int, double, double);
extern void ombrix_print_substr_l2(int, double);
extern void ombrix_print_substr_l3(int, double, double);
extern void ombrix_print_substr_ns2(ombrix_nstr_t, double);
extern void ombrix_print_substr_ns3(ombrix_nstr_t, double, double);
extern double ombrix_a_incr_substr_g(int, int, double, double, int, double);
extern double ombrix_a_incr_substr_l(int, int, double, double, int, double);
extern double ombrix_a_incr_substr_bi(int, ombrix_nstr_t, double, double, int, double);
extern int ombrix_g_byte_at(int, double);
extern int ombrix_l_byte_at(int, double);
extern int ombrix_bi_byte_at(ombrix_nstr_t, double);
extern double ombrix_index_byte_in_lit(const char*, long, int);
extern void ombrix_g_str_concat_assign(int, ombrix_nstr_t);
extern void ombrix_l_str_concat_assign(int, ombrix_nstr_t);
extern const char* ombrix_int_to_str(long long);
extern long long ombrix_clamp_int(double);
extern long long ombrix_iadd_trap(long long, long long, const char*, int);
extern long long ombrix_iadd_wrap(long long, long long);
extern long long ombrix_isub_trap(long long, long long, const char*, int);
extern long long ombrix_isub_wrap(long long, long long);
extern long long ombrix_imul_trap(long long, long long, const char*, int);
extern long long ombrix_imul_wrap(long long, long long);
extern void ombrix_overflow_trap(const char*, int);
extern long long ombrix_int_normalize(long long, int, int, const char*, int);
extern long long ombrix_int_from_double(double, int, int, const char*, int);
extern long long ombrix_int_from_value(int, int, int, const char*, int);
extern long long ombrix_int_from_field(int, int, int, const char*, int);
extern double ombrix_coerce_checked(double, const char*, int, const char*);
extern int ombrix_sig_num(const char*);
extern void ombrix_sig_install(const char*);
extern void ombrix_sig_install_catch_all(void);
extern int ombrix_sig_has_pending(void);
extern int ombrix_sig_enter(void);
extern int ombrix_sig_next(void);
extern void ombrix_sig_leave(void);
extern void ombrix_sig_bind(int, int, int);
#ifdef OMBRIX_TCC
#define OMBRIX_C_ADD_TRAP(a,b,f,l) ombrix_iadd_trap((a),(b),(f),(l))
#define OMBRIX_C_SUB_TRAP(a,b,f,l) ombrix_isub_trap((a),(b),(f),(l))
#define OMBRIX_C_MUL_TRAP(a,b,f,l) ombrix_imul_trap((a),(b),(f),(l))
#else
#define OMBRIX_C_ADD_TRAP(a,b,f,l) ({ long long _v; if (__builtin_add_overflow((a),(b),&_v)) ombrix_overflow_trap((f),(l)); _v; })
#define OMBRIX_C_SUB_TRAP(a,b,f,l) ({ long long _v; if (__builtin_sub_overflow((a),(b),&_v)) ombrix_overflow_trap((f),(l)); _v; })
#define OMBRIX_C_MUL_TRAP(a,b,f,l) ({ long long _v; if (__builtin_mul_overflow((a),(b),&_v)) ombrix_overflow_trap((f),(l)); _v; })
#endif
#define OMBRIX_D2I(x) ({ double _ombrix_d2i = (x); (_ombrix_d2i == _ombrix_d2i && _ombrix_d2i < 9223372036854775808.0 && _ombrix_d2i > -9223372036854775808.0) ? (long long)_ombrix_d2i : ombrix_clamp_int(_ombrix_d2i); })
extern void ombrix_g_init(int);
extern double ombrix_g_set_num(int, double);
extern const char* ombrix_g_set_str(int, const char*);
extern int ombrix_g_copy(int, int);
extern double ombrix_g_num(int);
extern const char* ombrix_g_str(int);
extern void ombrix_g_print(int);
extern void ombrix_v_reset(void);
extern void ombrix_a_init(int);
extern const char* ombrix_subsep(void);
extern double ombrix_a_get_num(int, const char*);
extern const char* ombrix_a_get_str(int, const char*);
extern int ombrix_v_arr(int, const char*);
extern void ombrix_a_set(int, const char*, int);
extern double ombrix_a_incr(int, const char*, double);
extern int ombrix_a_in(int, const char*);
extern void ombrix_a_del(int, const char*);
extern int ombrix_region_enter(void);
extern void ombrix_region_own_l(int, int, int);
extern void ombrix_region_own_g(int, int);
extern void ombrix_region_leave(int);
extern void ombrix_region_reset_all(void);
extern int ombrix_v_num(double);
extern int ombrix_v_int(long long);
extern int ombrix_v_str(const char*);
extern int ombrix_v_slot(int);
extern int ombrix_v_field(int);
extern int ombrix_v_cmp(int, int, int);
extern int ombrix_cmp_num_l(double, int, int);
extern int ombrix_cmp_num_g(double, int, int);
extern int ombrix_v_truthy(int);
extern double ombrix_a_get_num_i(int, long long);
extern double ombrix_a_get_num_f(int, double);
extern double ombrix_a_get_num_k(int, int, int);
extern double ombrix_a_get_num_b(int, int);
extern double ombrix_a_get_num_ii(int, long long, long long);
extern double ombrix_a_get_num_ff(int, double, double);
extern double ombrix_a_get_num_it(int, long long, int);
extern double ombrix_a_get_num_ft(int, double, int);
extern const char* ombrix_a_get_str_i(int, long long);
extern const char* ombrix_a_get_str_f(int, double);
extern const char* ombrix_a_get_str_k(int, int, int);
extern const char* ombrix_a_get_str_b(int, int);
extern const char* ombrix_a_get_str_ii(int, long long, long long);
extern const char* ombrix_a_get_str_ff(int, double, double);
extern const char* ombrix_a_get_str_it(int, long long, int);
extern const char* ombrix_a_get_str_ft(int, double, int);
extern int ombrix_v_arr_i(int, long long);
extern int ombrix_v_arr_f(int, double);
extern int ombrix_v_arr_k(int, int, int);
extern int ombrix_v_arr_b(int, int);
extern int ombrix_v_arr_ii(int, long long, long long);
extern int ombrix_v_arr_ff(int, double, double);
extern int ombrix_v_arr_it(int, long long, int);
extern int ombrix_v_arr_ft(int, double, int);
extern int ombrix_a_in_i(int, long long);
extern int ombrix_a_in_f(int, double);
extern int ombrix_a_in_k(int, int, int);
extern int ombrix_a_in_b(int, int);
extern int ombrix_a_in_ii(int, long long, long long);
extern int ombrix_a_in_ff(int, double, double);
extern int ombrix_a_in_it(int, long long, int);
extern int ombrix_a_in_ft(int, double, int);
extern void ombrix_a_set_i(int, long long, int);
extern void ombrix_a_set_f(int, double, int);
extern void ombrix_a_set_k(int, int, int, int);
extern void ombrix_a_set_b(int, int, int);
extern void ombrix_a_set_ii(int, long long, long long, int);
extern void ombrix_a_set_ff(int, double, double, int);
extern void ombrix_a_set_it(int, long long, int, int);
extern void ombrix_a_set_ft(int, double, int, int);
extern void ombrix_a_set_num_ii(int, long long, long long, double);
extern void ombrix_a_set_num_ff(int, double, double, double);
extern void ombrix_a_set_num_it(int, long long, int, double);
extern void ombrix_a_set_num_ft(int, double, int, double);
extern double ombrix_a_incr_i(int, long long, double);
extern double ombrix_a_incr_f(int, double, double);
extern double ombrix_a_incr_k(int, int, int, double);
extern double ombrix_a_incr_b(int, int, double);
extern double ombrix_a_incr_ii(int, long long, long long, double);
extern double ombrix_a_incr_ff(int, double, double, double);
extern double ombrix_a_incr_it(int, long long, int, double);
extern double ombrix_a_incr_ft(int, double, int, double);
extern void ombrix_a_del_i(int, long long);
extern void ombrix_a_del_f(int, double);
extern void ombrix_a_del_k(int, int, int);
extern void ombrix_a_del_b(int, int);
extern int ombrix_a_in_fk(int, int);
extern double ombrix_a_get_num_fk(int, int);
extern const char* ombrix_a_get_str_fk(int, int);
extern int ombrix_v_arr_fk(int, int);
extern void ombrix_a_set_fk(int, int, int);
extern void ombrix_a_set_num_fk(int, int, double);
extern double ombrix_a_incr_fk(int, int, double);
extern void ombrix_a_del_fk(int, int);
extern void ombrix_a_del_ii(int, long long, long long);
extern void ombrix_a_del_ff(int, double, double);
extern void ombrix_a_del_it(int, long long, int);
extern void ombrix_a_del_ft(int, double, int);
extern void ombrix_a_clear(int);
extern int ombrix_a_iter_start(int);
extern const char* ombrix_a_iter_key(int);
extern const char* ombrix_a_live_next(int, long*);
extern void ombrix_l_set_livekey(int);
extern void ombrix_g_set_livekey(int);
extern void ombrix_l_set_iterkey(int, int);
extern void ombrix_g_set_iterkey(int, int);
extern int ombrix_v_arr_n(int, ombrix_nstr_t);
extern void ombrix_a_set_n(int, ombrix_nstr_t, int);
extern int ombrix_a_in_n(int, ombrix_nstr_t);
extern double ombrix_a_incr_n(int, ombrix_nstr_t, double);
extern double ombrix_a_get_num_n(int, ombrix_nstr_t);
extern const char* ombrix_a_get_str_n(int, ombrix_nstr_t);
extern void ombrix_a_del_n(int, ombrix_nstr_t);
extern ombrix_nstr_t ombrix_a_iter_key_nstr(int);
extern ombrix_nstr_t ombrix_a_live_next_nstr(int, long*);
extern void ombrix_g_set_nstr(int, ombrix_nstr_t);
extern void ombrix_call_push(int);
extern void ombrix_a_set_num_array(int);
extern double* ombrix_arr_num_data(int);
extern long ombrix_arr_num_len(int);
extern void ombrix_arr_num_reserve(int, long);
extern unsigned char* ombrix_arr_num_packedset(int);
extern unsigned char* ombrix_arr_num_assignedset(int);
extern double ombrix_arr_get_num_f(int, double);
extern double ombrix_arr_get_num_f_raw(int, double);
extern double ombrix_arr_get_num_i(int, long long);
extern double ombrix_arr_get_num_i_raw(int, long long);
extern double ombrix_arr_set_num_f(int, double, double);
extern double ombrix_arr_set_num_f_raw(int, double, double);
extern double ombrix_arr_set_num_i(int, long long, double);
extern double ombrix_arr_set_num_i_raw(int, long long, double);
extern double ombrix_arr_incr_num_f(int, double, double);
extern double ombrix_arr_incr_num_f_raw(int, double, double);
extern double ombrix_arr_incr_num_i(int, long long, double);
extern double ombrix_arr_incr_num_i_raw(int, long long, double);
extern void ombrix_a_set_int_array(int, int);
extern long long* ombrix_arr_int_data(int);
extern unsigned char* ombrix_arr_int8_data(int);
extern long ombrix_arr_int_len(int);
extern void ombrix_arr_int_reserve(int, long);
extern double ombrix_arr_get_int_f(int, double);
extern double ombrix_arr_get_int_f_raw(int, double);
extern double ombrix_arr_get_int_i(int, long long);
extern double ombrix_arr_get_int_i_raw(int, long long);
extern double ombrix_arr_set_int_f(int, double, double);
extern double ombrix_arr_set_int_f_raw(int, double, double);
extern double ombrix_arr_set_int_i(int, long long, double);
extern double ombrix_arr_set_int_i_raw(int, long long, double);
extern void ombrix_arr_set2_int_i(int, int, long long, double, double);
#if !defined(OMBRIX_TCC) && !defined(OMBRIX_WASI) && !defined(OMBRIX_WASM_FREESTANDING)
#define AWK_IVIEW 1
typedef struct { long long len; void* p; } awk_seqhdr_t;
typedef struct { long long vlen; long long* vbase; } awk_ivw_t;
static const awk_seqhdr_t awk_ireg_none = {0, 0};
static const awk_seqhdr_t* awk_ireg = &awk_ireg_none;
#define AWK_IV_CAP 200000000LL
static inline awk_ivw_t* awk_iview(int s) {
  const awk_seqhdr_t* r = awk_ireg;
  if (__builtin_expect((unsigned long long)(unsigned int)s < (unsigned long long)r->len, 1))
    return ((awk_ivw_t* const*)((const char*)r->p + sizeof(long long)))[s];
  return (awk_ivw_t*)0;
}
#define AWK_IV_HIT(a, k) (__builtin_expect((a) != 0 && (unsigned long long)(k) < (unsigned long long)(a)->vlen && (k) < AWK_IV_CAP, 1))
static inline double awk_inl_get_int_i(int s, long long k) {
  awk_ivw_t* a = awk_iview(s);
  if (AWK_IV_HIT(a, k)) return (double)a->vbase[k];
  return (ombrix_arr_get_int_i)(s, k);
}
static inline double awk_inl_get_int_i_raw(int s, long long k) {
  awk_ivw_t* a = awk_iview(s);
  if (AWK_IV_HIT(a, k)) return (double)a->vbase[k];
  return (ombrix_arr_get_int_i_raw)(s, k);
}
static inline double awk_inl_set_int_i(int s, long long k, double v) {
  awk_ivw_t* a = awk_iview(s);
  if (AWK_IV_HIT(a, k)) { a->vbase[k] = OMBRIX_D2I(v); return v; }
  return (ombrix_arr_set_int_i)(s, k, v);
}
static inline double awk_inl_set_int_i_raw(int s, long long k, double v) {
  awk_ivw_t* a = awk_iview(s);
  if (AWK_IV_HIT(a, k)) { a->vbase[k] = OMBRIX_D2I(v); return v; }
  return (ombrix_arr_set_int_i_raw)(s, k, v);
}
static inline void awk_inl_set2_int_i(int sa, int sb, long long k, double va, double vb) {
  awk_ivw_t* a = awk_iview(sa);
  awk_ivw_t* b = awk_iview(sb);
  if (AWK_IV_HIT(a, k) && AWK_IV_HIT(b, k)) { a->vbase[k] = OMBRIX_D2I(va); b->vbase[k] = OMBRIX_D2I(vb); return; }
  (ombrix_arr_set2_int_i)(sa, sb, k, va, vb);
}
#define ombrix_arr_get_int_i(s, k) awk_inl_get_int_i((s), (k))
#define ombrix_arr_get_int_i_raw(s, k) awk_inl_get_int_i_raw((s), (k))
#define ombrix_arr_set_int_i(s, k, v) awk_inl_set_int_i((s), (k), (v))
#define ombrix_arr_set_int_i_raw(s, k, v) awk_inl_set_int_i_raw((s), (k), (v))
#define ombrix_arr_set2_int_i(sa, sb, k, va, vb) awk_inl_set2_int_i((sa), (sb), (k), (va), (vb))
extern void* ombrix_int_registry(void);
#endif
extern double ombrix_arr_incr_int_f(int, double, double);
extern double ombrix_arr_incr_int_f_raw(int, double, double);
extern double ombrix_arr_incr_int_i(int, long long, double);
extern double ombrix_arr_incr_int_i_raw(int, long long, double);
extern void ombrix_g_set_field(int, int);
extern void ombrix_l_set_field(int, int);
extern void ombrix_arg_set(int, int);
extern void ombrix_arg_set_capture(int, int);
extern int ombrix_ref_global(int);
extern int ombrix_ref_local(int);
extern void ombrix_arg_set_ref(int, int);
extern void ombrix_arg_set_alias(int, int);
extern void ombrix_ref_writeback(int, int);
extern int ombrix_alloc_temp_arr(void);
extern int ombrix_alloc_temp_num_arr(void);
extern int ombrix_alloc_temp_int_arr(int);
extern void ombrix_ret_set(int);
extern void ombrix_ret_set_local(int);
extern void ombrix_call_pop(void);
extern int ombrix_v_ret(void);
extern int ombrix_v_uninit(void);
extern double ombrix_l_num(int);
extern const char* ombrix_l_str(int);
extern double ombrix_l_set_num(int, double);
extern const char* ombrix_l_set_str(int, const char*);
extern void ombrix_l_copy(int, int);
extern double ombrix_l_set_coerced(int, double, const char*);
extern double ombrix_l_incr(int, double);
extern void ombrix_l_print(int);
extern int ombrix_v_local(int);
extern double ombrix_vh_num(int);
extern long long ombrix_vh_int(int);
extern const char* ombrix_vh_str(int);
extern void ombrix_vh_print(int);
extern const char* ombrix_vh_ostr(int);
extern void ombrix_g_set_vh(int, int);
extern int ombrix_bi_assert_fail(int);
extern void ombrix_freeze_value(int);
extern void ombrix_freeze_target(int);
extern double ombrix_bi_length_str(const char*);
extern double ombrix_bi_length_arr(int);
extern void ombrix_close_all_outputs(void);
extern double ombrix_getline_main(int, int);
extern double ombrix_getline_file(const char*, int, int);
extern double ombrix_getline_cmd(const char*, int, int);
extern double ombrix_getval_main(int, int, double, int);
extern double ombrix_getval_file(const char*, int, int, double, int);
extern double ombrix_getval_cmd(const char*, int, int, double, int);
extern void ombrix_init_args(int, char**);
extern int ombrix_input_exit_code(void);
extern void ombrix_input_exit_clear(void);
extern void ombrix_g_reg_name(int, const char*);
extern void ombrix_cli_assign(const char*, const char*);
extern double ombrix_argc(void);
extern void ombrix_set_argc(double);
extern const char* ombrix_filename(void);
extern const char* ombrix_argv_get(const char*);
extern double ombrix_argv_get_num(const char*);
extern int ombrix_v_argv(const char*);
extern void ombrix_argv_set(const char*, int);
extern void ombrix_argv_set_str(const char*, const char*);
extern void ombrix_argv_set_num(const char*, double);
extern double ombrix_argv_incr(const char*, double);
extern int ombrix_argv_in(const char*);
extern void ombrix_argv_del(const char*);
extern double ombrix_argv_length(void);
extern void ombrix_environ_init(void);
extern const char* ombrix_environ_get(const char*);
extern double ombrix_environ_get_num(const char*);
extern int ombrix_v_environ(const char*);
extern void ombrix_environ_set(const char*, int);
extern int ombrix_environ_in(const char*);
extern void ombrix_environ_del(const char*);
extern double ombrix_environ_length(void);
extern int ombrix_argv_iter_start(void);
extern int ombrix_environ_iter_start(void);
extern void ombrix_set_fs(const char*);
extern void ombrix_set_strict_paragraph_newline_split(int);
extern void ombrix_set_strict_single_char_rs(int);
extern void ombrix_set_raw_args(int);
extern void ombrix_set_ofs(const char*);
extern void ombrix_set_ors(const char*);
extern void ombrix_set_rs(const char*);
extern void ombrix_set_subsep(const char*);
extern void ombrix_set_convfmt(const char*);
extern void ombrix_set_ofmt(const char*);
extern const char* ombrix_get_fs(void);
extern const char* ombrix_get_ofs(void);
extern const char* ombrix_get_ors(void);
extern const char* ombrix_get_rs(void);
extern const char* ombrix_get_subsep(void);
extern const char* ombrix_get_convfmt(void);
extern const char* ombrix_get_ofmt(void);
extern double ombrix_bi_length_rec(void);
extern double ombrix_g_length(int);
extern double ombrix_l_length(int);
#define OMBRIX_ARG_ABSENT (-2147483647)
extern void ombrix_cap_push(unsigned int);
extern void ombrix_cap_pop(void);
extern void ombrix_thread_init(int, int);
extern void ombrix_thread_flush_output(void);
extern void ombrix_thread_emit(int);
extern void ombrix_a_iter_end(void);
extern double ombrix_lib_have(int, int);
extern void ombrix_lib_require(const char*, const char*);
extern void* ombrix_lib_sym(const char*, const char*, const char*);
extern int ombrix_ffi_new_handle(const char*, void*);
extern void* ombrix_ffi_resolve_handle(const char*, int);
#ifdef __cplusplus
}
#endif
#endif
