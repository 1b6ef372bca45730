// What the native-string entries share: reading an incoming pointer and
// length, rooting a result in the thread's arena, and the array of a handle
// in dispatch order (integer, float, general).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/abi/core/abi_arrays.hpp"
#include "runtime/abi/core/abi_state.hpp"
#include "runtime/abi/ombrix_rt.h"

namespace ombrix {

inline constexpr ombrix_nstr_t kNoString = {nullptr, 0};

// The bytes of a native string; a negative length is a range failure and a
// length of 0 reads nothing (a null pointer is fine then). Inline: every
// entry taking a native string starts here.
[[noreturn]] void nstrBadView(ombrix_nstr_t x);
inline std::string_view nstrView(ombrix_nstr_t x) {
  if (__builtin_expect(x.n > 0 && x.p, 1)) return {x.p, size_t(x.n)};
  if (x.n != 0) nstrBadView(x);
  return {};
}

// A C string as a native string (nullptr as the empty text), for the
// entries that have a C-string form beside their native-string one.
inline ombrix_nstr_t nstrOfCText(const char* p) noexcept {
  return p ? ombrix_nstr_t{p, long(std::char_traits<char>::length(p))} : kNoString;
}

// A copy of the bytes in the arena, NUL-terminated; the empty text is the
// static empty C string. Unlike rootPush, never region memory: emitted code
// keeps these until the frame's next value reset.
ombrix_nstr_t nstrRoot(AbiState& s, const char* p, size_t n);
inline ombrix_nstr_t nstrRoot(AbiState& s, std::string_view t) {
  return nstrRoot(s, t.data(), t.size());
}

// The storages of one array handle; exactly one is the handle's array, the
// first set in the order ints, nums, general.
struct AbiArrayOf {
  AwkIntArray* ints = nullptr;
  AwkNumArray* nums = nullptr;
  AwkArray* general = nullptr;
};
// An index failure outside the tables. The handle's pooled two-part keys are
// written into the array first when it has any.
AbiArrayOf abiArrayFor(AbiState& s, int h);

// The value's text under CONVFMT: its own string when it has one.

}  // namespace ombrix
