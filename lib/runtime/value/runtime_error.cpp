// Out-of-line raise, so that the throw sites of hot code stay small.
#include "runtime/value/runtime_error.hpp"

namespace ombrix {

void ombrixRaiseFatal(std::string_view message) { throw AwkFatalError(std::string(message)); }

}  // namespace ombrix
