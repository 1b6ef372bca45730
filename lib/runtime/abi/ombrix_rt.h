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
extern double ombrix_coerce_checked(double, const char*, int, const char*);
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
extern const char* ombrix_a_get_str_i(int, long long);
extern const char* ombrix_a_get_str_f(int, double);
extern const char* ombrix_a_get_str_k(int, int, int);
extern const char* ombrix_a_get_str_b(int, int);
extern int ombrix_v_arr_i(int, long long);
extern int ombrix_v_arr_f(int, double);
extern int ombrix_v_arr_k(int, int, int);
extern int ombrix_v_arr_b(int, int);
extern int ombrix_a_in_i(int, long long);
extern int ombrix_a_in_f(int, double);
extern int ombrix_a_in_k(int, int, int);
extern int ombrix_a_in_b(int, int);
extern void ombrix_a_set_i(int, long long, int);
extern void ombrix_a_set_f(int, double, int);
extern void ombrix_a_set_k(int, int, int, int);
extern void ombrix_a_set_b(int, int, int);
extern double ombrix_a_incr_i(int, long long, double);
extern double ombrix_a_incr_f(int, double, double);
extern double ombrix_a_incr_k(int, int, int, double);
extern double ombrix_a_incr_b(int, int, double);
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
extern void ombrix_a_set_int_array(int, int);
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
extern void ombrix_a_iter_end(void);
#ifdef __cplusplus
}
#endif
#endif
