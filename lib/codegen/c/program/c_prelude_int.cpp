// The fixed helpers of the 4-lane integer loops: the magnitude tests of
// the overflow guards, and, where the C compiler has vector extensions,
// the 32-byte lane type with its loads, stores, splats and sums. Lane
// arithmetic uses unsigned lanes, so it wraps instead of being undefined.
#include "codegen/c/loops/c_loops.hpp"

namespace ombrix {

std::string cgenI64SafeHelpers() {
  return "#include <stdint.h>\n"
         "#ifndef OMBRIX_I64_SAFE_HELPERS\n"
         "#define OMBRIX_I64_SAFE_HELPERS 1\n"
         "static inline int _awk_i64_safe18(long long x) {\n"
         "  return (((uint64_t)x) + 262144ULL) < 524288ULL;\n"
         "}\n"
         "static inline int _awk_i64_safe60(long long x) {\n"
         "  return (((uint64_t)x) + (1ULL << 60)) < (1ULL << 61);\n"
         "}\n"
         "#endif\n"
         "#if !defined(DKV_FORCE_SCALAR) && (defined(__GNUC__) || defined(__clang__)) && "
         "!defined(__TINYC__)\n"
         "#define OMBRIX_AUTOVEC_EXT 1\n"
         "typedef int64_t _awk_v4i64 __attribute__((vector_size(32)));\n"
         "typedef uint64_t _awk_v4u64 __attribute__((vector_size(32)));\n"
         "static inline _awk_v4u64 _awk_v4u64_load(const long long* p) {\n"
         "  _awk_v4u64 v; memcpy(&v, p, 32); return v;\n"
         "}\n"
         "static inline void _awk_v4u64_store(long long* p, _awk_v4u64 v) {\n"
         "  memcpy(p, &v, 32);\n"
         "}\n"
         "static inline _awk_v4u64 _awk_v4u64_splat(long long x) {\n"
         "  uint64_t u = (uint64_t)x;\n"
         "  _awk_v4u64 v = { u, u, u, u };\n"
         "  return v;\n"
         "}\n"
         "static inline _awk_v4u64 _awk_v4u64_iota(long long base) {\n"
         "  uint64_t b = (uint64_t)base;\n"
         "  _awk_v4u64 v = { b, b + 1ULL, b + 2ULL, b + 3ULL };\n"
         "  return v;\n"
         "}\n"
         "static inline long long _awk_v4u64_hsum(_awk_v4u64 v) {\n"
         "  return (long long)(v[0] + v[1] + v[2] + v[3]);\n"
         "}\n"
         "static inline int _awk_v4u64_safe18(_awk_v4u64 v) {\n"
         "  const uint64_t b = 262144ULL, lim = 524288ULL;\n"
         "  return ((v[0] + b) < lim) && ((v[1] + b) < lim) && ((v[2] + b) < lim) && "
         "((v[3] + b) < lim);\n"
         "}\n"
         "static inline int _awk_v4u64_safe60(_awk_v4u64 v) {\n"
         "  const uint64_t b = (1ULL << 60), lim = (1ULL << 61);\n"
         "  return ((v[0] + b) < lim) && ((v[1] + b) < lim) && ((v[2] + b) < lim) && "
         "((v[3] + b) < lim);\n"
         "}\n"
         "#endif\n";
}

}  // namespace ombrix
