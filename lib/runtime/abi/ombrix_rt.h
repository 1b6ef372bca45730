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
extern void ombrix_g_set_field(int, int);
extern void ombrix_l_set_field(int, int);
extern void ombrix_call_push(int);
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
