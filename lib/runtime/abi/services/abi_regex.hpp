// Regex ids of compiled programs: indices into the thread's list of
// compiled expressions, shared by match, split, sub and gsub.
#pragma once

#include <string_view>

#include "runtime/abi/core/abi_state.hpp"
#include "runtime/text/posixregex.hpp"

namespace ombrix {

// The expression of an id; nil for an id outside the list (not a failure).
inline Regex* abiRegexById(AbiState& s, int id) noexcept {
  if (id < 0 || size_t(id) >= s.ombrixReList.size()) return nullptr;
  return static_cast<Regex*>(s.ombrixReList[size_t(id)].get());
}

// sub (flag 0, the first match) or gsub (any other flag, every match) on
// the target: the number of replacements made.
double abiSubstitute(const Regex& re, std::string_view repl, int flag, AwkValue& target);

}  // namespace ombrix
