// The fixed-width lane kernels behind Vec values: raw 64-byte lane buffers in,
// a small status out (0 done, 1 division by zero, 2 unsupported). They keep no
// state and allocate nothing, so any thread may call them.
#pragma once

#include <cstdint>

extern "C" {

int32_t ombrix_simdvec_bin(int32_t elem, int32_t lanes, int32_t op, const void* a, const void* b,
                           void* out);
int32_t ombrix_simdvec_cmp(int32_t elem, int32_t lanes, int32_t op, const void* a, const void* b,
                           void* out);
int32_t ombrix_simdvec_un(int32_t elem, int32_t lanes, int32_t op, const void* v, void* out);
int32_t ombrix_simdvec_sel(int32_t elem, int32_t lanes, const void* mask, const void* a,
                           const void* b, void* out);
int32_t ombrix_simdvec_red(int32_t elem, int32_t lanes, int32_t op, const void* v, int64_t* result);
int32_t ombrix_simdvec_load(int32_t elem, int32_t lanes, const void* src, void* out);
int32_t ombrix_simdvec_store(int32_t elem, int32_t lanes, const void* v, void* dst);
const char* ombrix_simdvec_lowering(void);

}  // extern "C"

namespace ombrix {

constexpr int32_t vecStatusDone = 0;
constexpr int32_t vecStatusDivZero = 1;
constexpr int32_t vecStatusUnsupported = 2;

}  // namespace ombrix
