// Texts handed to C: every `const char*` result of the ABI is made here,
// in region memory while a region is active, else in the thread's arena.
#pragma once

#include <cstddef>
#include <string_view>

#include "runtime/abi/core/abi_state.hpp"

namespace ombrix {

// A NUL-terminated copy owned by the runtime; also left in rgTop.
const char* rootPush(AbiState& s, const char* p, size_t n);
inline const char* rootPush(AbiState& s, std::string_view t) {
  return rootPush(s, t.data(), t.size());
}
inline const char* rootPush(AbiState& s, const Str& t) { return rootPush(s, t.data(), t.size()); }

// C text in: a null pointer is the empty text.
inline std::string_view cText(const char* p) noexcept {
  return p ? std::string_view(p) : std::string_view();
}

}  // namespace ombrix
