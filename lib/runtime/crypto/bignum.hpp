// Big-number handles: small positive integers naming arbitrary-precision
// integers held by libcrypto in one process-wide table, so that interpreted,
// compiled and native programs all compute with them through plain integers.
// The table is locked: hatch threads may share it.
#pragma once

#include <stdint.h>

extern "C" {

// A new handle set to v (a freed handle is reused first), or 0 when memory
// runs out.
long long ombrix_bn_new(long long v);
// A new handle parsed from decimal text (an optional "-", then digits up to
// the first other character); 0 when memory runs out.
long long ombrix_bn_from_str(const char* text);
// Frees a live handle for reuse; a second free of one handle, or a free of a
// handle never issued, is ignored. Always 0.
long long ombrix_bn_free(long long h);
// The arithmetic answers its result handle, or -1 when a handle is not live
// (the result handle may be an operand).
long long ombrix_bn_set_int(long long h, long long v);
long long ombrix_bn_copy(long long dst, long long src);
long long ombrix_bn_add(long long r, long long a, long long b);
long long ombrix_bn_sub(long long r, long long a, long long b);
long long ombrix_bn_mul(long long r, long long a, long long b);
// q = a / b truncated, rem = a mod b with the sign of a; q and rem may be
// handles that are not live (that result is not wanted). -1 when a or b is
// not live or b is zero (then nothing changes).
long long ombrix_bn_div(long long q, long long rem, long long a, long long b);
long long ombrix_bn_add_word(long long h, long long w);
long long ombrix_bn_sub_word(long long h, long long w);
long long ombrix_bn_mul_word(long long h, long long w);
// h = h / w for w > 0, answering the remainder of the magnitude; -1 for a
// handle that is not live or w <= 0.
long long ombrix_bn_div_word(long long h, long long w);
long long ombrix_bn_lshift(long long r, long long a, long long n);
long long ombrix_bn_exp_word(long long h, long long base, long long exp);
// -1, 0 or 1; -2 when a handle is not live.
long long ombrix_bn_cmp(long long a, long long b);
// The low 64-bit word of the magnitude with the sign applied; 0 when not live.
long long ombrix_bn_get_int64(long long h);
// A new malloc'd decimal text (ombrix_libressl_free releases it), or null.
char* ombrix_bn_to_cstr_alloc(long long h);
}
