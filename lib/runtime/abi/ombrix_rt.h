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
extern void ombrix_v_reset(void);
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
extern void ombrix_call_pop(void);
extern void ombrix_close_all_outputs(void);
extern void ombrix_init_args(int, char**);
extern int ombrix_input_exit_code(void);
#define OMBRIX_ARG_ABSENT (-2147483647)
extern void ombrix_cap_push(unsigned int);
extern void ombrix_cap_pop(void);
extern void ombrix_thread_init(int, int);
#ifdef __cplusplus
}
#endif
#endif
