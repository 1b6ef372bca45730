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
extern void ombrix_v_reset(void);
extern void ombrix_call_push(int);
extern void ombrix_call_pop(void);
extern int ombrix_bi_assert_fail(int);
extern void ombrix_freeze_value(int);
extern void ombrix_freeze_target(int);
extern void ombrix_close_all_outputs(void);
extern void ombrix_init_args(int, char**);
extern int ombrix_input_exit_code(void);
#define OMBRIX_ARG_ABSENT (-2147483647)
extern void ombrix_cap_push(unsigned int);
extern void ombrix_cap_pop(void);
extern void ombrix_thread_init(int, int);
extern void ombrix_thread_flush_output(void);
extern void ombrix_thread_emit(int);
extern double ombrix_lib_have(int, int);
extern void ombrix_lib_require(const char*, const char*);
extern void* ombrix_lib_sym(const char*, const char*, const char*);
extern int ombrix_ffi_new_handle(const char*, void*);
extern void* ombrix_ffi_resolve_handle(const char*, int);
#ifdef __cplusplus
}
#endif
#endif
