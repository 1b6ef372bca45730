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
#define OMBRIX_ARG_ABSENT (-2147483647)
extern void ombrix_cap_push(unsigned int);
extern void ombrix_cap_pop(void);
extern void ombrix_thread_init(int, int);
#ifdef __cplusplus
}
#endif
#endif
