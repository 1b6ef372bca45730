// Out-of-line raise, so that the throw sites of hot code stay small.
#include "runtime/value/runtime_error.hpp"

namespace ombrix {

void ombrixRaiseFatal(std::string_view message) { throw AwkFatalError(std::string(message)); }

std::string assertFailureText(std::string_view text) {
  for (std::string_view kind :
       {"assertion failed", "precondition failed", "postcondition failed", "invariant failed"})
    if (text.starts_with(kind)) return std::string(text);
  return "assertion failed: " + std::string(text);
}

}  // namespace ombrix
