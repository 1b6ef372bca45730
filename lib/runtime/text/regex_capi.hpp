/* The regex functions that emitted C and foreign hosts call. Plain C types;
   handles of the raw functions are platform regex_t pointers passed as void*,
   so a C caller needs no <regex.h>. No C++ exception leaves these functions. */
#ifndef OMBRIX_RUNTIME_REGEX_CAPI_HPP
#define OMBRIX_RUNTIME_REGEX_CAPI_HPP

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* POSIX ERE text given to regcomp unchanged; NULL with *status 1 on failure. */
void* ombrix_regex_compile(const char* pattern, int32_t* status);
/* Search from subject + start; bounds are offsets into subject, end exclusive.
   Returns the regexec status, or -1 for a bad argument. */
int ombrix_regex_exec(void* handle, const char* subject, int64_t start, int64_t* out_start,
                      int64_t* out_end);
/* As ombrix_regex_exec over exactly [start, length); NUL bytes are ordinary. */
int ombrix_regex_exec_n(void* handle, const char* subject, int64_t length, int64_t start,
                        int64_t* out_start, int64_t* out_end);
/* count (1 to 32) groups; -1 and -1 for a group that did not take part. */
int ombrix_regex_exec_groups(void* handle, const char* subject, int64_t start, int32_t count,
                             int64_t* out_starts, int64_t* out_ends);
void ombrix_regex_free(void* handle);
void ombrix_regex_rt_init(void);
/* AWK ERE through the runtime's limits, rewriting and cache. The results are
   released with ombrix_extract_group_free; NULL when the pattern is rejected. */
char* ombrix_gsub(const char* pattern, const char* replacement, const char* subject);
char* ombrix_extract_group(const char* pattern, const char* subject, uint32_t group);
void ombrix_extract_group_free(char* text);

#ifdef __cplusplus
}
#endif

#endif
