// Big-number handles: small positive integers naming arbitrary-precision
// integers held by libcrypto in one process-wide table, so that interpreted,
// compiled and native programs all compute with them through plain integers.
// The table is locked: hatch threads may share it.
#pragma once

#include <stdint.h>

extern "C" {

// A new handle set to v (a freed handle is reused first), or 0 when memory
// runs out.
int64_t ombrix_bn_new(int64_t v);
// A new handle parsed from decimal text (an optional "-", then digits up to
// the first other character); 0 when memory runs out.
int64_t ombrix_bn_from_str(const char* text);
// Frees a live handle for reuse; a second free of one handle, or a free of a
// handle never issued, is ignored. Always 0.
int64_t ombrix_bn_free(int64_t h);
// The arithmetic answers its result handle, or -1 when a handle is not live
// (the result handle may be an operand).
int64_t ombrix_bn_set_int(int64_t h, int64_t v);
int64_t ombrix_bn_copy(int64_t dst, int64_t src);
int64_t ombrix_bn_add(int64_t r, int64_t a, int64_t b);
int64_t ombrix_bn_sub(int64_t r, int64_t a, int64_t b);
int64_t ombrix_bn_mul(int64_t r, int64_t a, int64_t b);
// q = a / b truncated, rem = a mod b with the sign of a; q and rem may be
// handles that are not live (that result is not wanted). -1 when a or b is
// not live or b is zero (then nothing changes).
int64_t ombrix_bn_div(int64_t q, int64_t rem, int64_t a, int64_t b);
int64_t ombrix_bn_add_word(int64_t h, int64_t w);
int64_t ombrix_bn_sub_word(int64_t h, int64_t w);
int64_t ombrix_bn_mul_word(int64_t h, int64_t w);
// h = h / w for w > 0, answering the remainder of the magnitude; -1 for a
// handle that is not live or w <= 0.
int64_t ombrix_bn_div_word(int64_t h, int64_t w);
int64_t ombrix_bn_lshift(int64_t r, int64_t a, int64_t n);
int64_t ombrix_bn_exp_word(int64_t h, int64_t base, int64_t exp);
// -1, 0 or 1; -2 when a handle is not live.
int64_t ombrix_bn_cmp(int64_t a, int64_t b);
// The low 64-bit word of the magnitude with the sign applied; 0 when not live.
int64_t ombrix_bn_get_int64(int64_t h);
// A new malloc'd decimal text (ombrix_libressl_free releases it), or null.
char* ombrix_bn_to_cstr_alloc(int64_t h);
}
